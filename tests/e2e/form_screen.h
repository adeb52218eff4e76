// What the entry form looks like on the screen, and how a test answers it, for whole-screen
// checks.
#pragma once

#include <string>

#include "harness.h"

inline const std::string kFormTitle = "Enter New Student's Information:";
inline const std::string kFormUnderline(32, '-');
inline const std::string kCountPrompt = " How many student? ";

// A session whose standard input is the file kPipedKeys of its directory, written before start().
inline constexpr const char* kPipedKeys = "keys";
inline SessionOptions pipedSession() {
    SessionOptions options;
    options.stdinPath = kPipedKeys;
    return options;
}

// One student's five answers, as typed.
struct Answers {
    std::string name;
    std::string id;
    std::string major;
    std::string city;
    std::string average;
};

inline Rows& append(Rows& rows, const Rows& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The form's first rows on a screen the menu has just cleared.
inline Rows formHeading(const std::string& countAnswer) {
    return {"", kFormTitle, kFormUnderline, kCountPrompt + countAnswer};
}

// Student `number` as the form shows it: its number, the five echoed answers, an empty row, and
// then, for a student that was not stored, the empty row and the message that say so.
inline Rows studentRows(int number, const Answers& typed, const std::string& message = "") {
    Rows rows = {std::to_string(number) + ")",
                 "Name: " + typed.name,
                 "ID: " + typed.id,
                 "Major: " + typed.major,
                 "City: " + typed.city,
                 "Avrage: " + typed.average,
                 ""};
    if (!message.empty()) append(rows, {"", message});
    return rows;
}

inline Rows countLine(int stored) { return {"", std::to_string(stored) + " New entry."}; }

inline void answer(MultiplexerSession& session, const std::string& text) {
    session.type(text);
    session.key("Enter");
}

inline void answerStudent(MultiplexerSession& session, const Answers& typed) {
    for (const auto* text : {&typed.name, &typed.id, &typed.major, &typed.city, &typed.average}) {
        answer(session, *text);
    }
}
