// Typed answers at a real keyboard, in tmux and GNU screen: the editing keys, the history of each
// question, numbers that are numbers (the bell for an Enter refused), texts that fit their field,
// the wrap of a narrow window; and from a pipe, the same screen bytes as ever. The hints, the
// note beside a replacing ID and Ctrl-D are in answer_hints_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "form_screen.h"
#include "harness.h"
#include "table_screen.h"
#include "typed_keys.h"

namespace {

constexpr int kNarrowColumns = 40;

// Every byte a piped entry of two students sent to the terminal before line editing came (and
// sends still), for SendTheSameScreenBytesAsEver; as the terminal got them, each line end's LF
// made CR LF by the terminal driver.
const std::string kPipedEntryBytes =
    "\x1b[H\x1b[2JStudent's DataBase \r\r\n"
    "------------------ \r\r\n"
    "\r\r\n"
    "\x1b[8C 0) Reset Data File.\r\r\n"
    "\x1b[8C 1) Enter New Student.\r\r\n"
    "\x1b[8C 2) View list by ID.\r\r\n"
    "\x1b[8C 3) View list by Name.\r\r\n"
    "\x1b[8C 4) View list by Avrage.\r\r\n"
    "\x1b[8C 5) Find by ID.\r\r\n"
    "\x1b[8C 6) Find by Name.\r\r\n"
    "\x1b[8C 7) Exit\r\r\n"
    "\r\r\n"
    " Select: \x1b[H\x1b[2J\r\r\n"
    "Enter New Student's Information:\r\r\n"
    "--------------------------------\r\r\n"
    " How many student? 2 students\r\r\n"
    "1) \r\r\n"
    "Name: Abcdefghijklmnopqrstuvwxyz\r\r\n"
    "ID: 8343010 is mine\r\r\n"
    "Major: Computer Engineering\r\r\n"
    "City: Rasht\r\r\n"
    "Avrage: 14,5\r\r\n"
    "\r\r\n"
    "2) \r\r\n"
    "Name: No\xc3\xa9mie\r\r\n"
    "ID: abc\r\r\n"
    "Major: CS\r\r\n"
    "City: "
    "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\xe5\x8d\x83\xe4\xbb\xa3\xe7\x94\xb0\xe5\x8c\xba\xe4\xb8"
    "\xb8\xe3\x81\xae\xe5\x86\x85\r\r\n"
    "Avrage: 3O\r\r\n"
    "\r\r\n"
    "\r\r\n"
    "ID is out of range.\r\r\n"
    "\r\r\n"
    "1 New entry.\r\r\n";

class TypedAnswers : public AtAKeyboard {};

// A batch of three students typed with every editing key; the later ones recall the answers of
// the first. Each Enter on what is not a number and each Up past the oldest answer rings the
// bell once.
TEST_P(TypedAnswers, EditingKeysAndHistoryOverABatchOfThree) {
    MultiplexerSession session(options());
    ASSERT_TRUE(openForm(session));
    answer(session, "3a");  // the letter is shown, the Enter refused
    ASSERT_TRUE(waitForBells(session, 1));
    keys(session, {"BSpace", "Enter"});

    // 1: Home and Right mend "Bnjamin"; Ctrl-W takes back a word; a letter in the ID, a point
    // in the city's place; Alt-B and Left reach into a word; Delete; a decimal comma.
    session.type("Bnjamin");
    keys(session, {"Home", "Right"});
    session.type("e");
    keys(session, {"End"});
    session.type(" Ford");
    keys(session, {"C-w"});
    answer(session, "Fox");
    answer(session, "8343x000");
    ASSERT_TRUE(waitForBells(session, 2));
    keys(session, {"Left", "Left", "Left", "BSpace", "Enter"});
    session.type("Computr Science");
    keys(session, {"M-b", "Left", "Left"});
    session.type("e");
    keys(session, {"C-e", "Enter"});
    session.type("XRasht");
    keys(session, {"C-a", "DC", "Enter"});
    answer(session, "17,5");

    // 2: Ctrl-U erases a first try at the name; Up recalls the major; Ctrl-Left, Ctrl-Right
    // and Ctrl-K mend the city; an average with a letter, refused at Enter and erased.
    session.type("Bita");
    session.key("C-u");  // erased whole
    answer(session, "Sara");
    answer(session, "8343001");
    keys(session, {"Up", "Enter"});
    session.type("Tabrizzz");
    keys(session, {"C-Left", "C-Right", "Left", "Left", "C-k", "Enter"});
    answer(session, "1a5");
    ASSERT_TRUE(waitForBells(session, 3));
    keys(session, {"Left", "BSpace", "Enter"});

    // 3: Ctrl-B and Ctrl-F; Enter on "834300 2" rings and leaves it, the blank is erased. Up
    // past the oldest major rings; Up twice in the city gives the first city, Down once the
    // second; Alt-F goes to the end of the average.
    session.type("Al");
    keys(session, {"C-b", "C-f"});
    answer(session, "i");
    answer(session, "834300 2");
    ASSERT_TRUE(waitForBells(session, 4));
    keys(session, {"Left", "BSpace", "Enter"});
    keys(session, {"Up", "Up"});
    ASSERT_TRUE(waitForBells(session, 5));
    session.key("Enter");
    keys(session, {"Up", "Up", "Down", "Enter"});
    session.type("9.75");
    keys(session, {"C-a"});
    session.type("1");
    keys(session, {"M-f", "Enter"});

    const Answers benjamin = {"Benjamin Fox", "8343000", "Computer Science", "Rasht", "17,5"};
    const Answers sara = {"Sara", "8343001", "Computer Science", "Tabriz", "15"};
    const Answers ali = {"Ali", "8343002", "Computer Science", "Tabriz", "19.75"};
    Rows expected = formHeading("3");
    append(expected, studentRows(1, benjamin));
    append(expected, studentRows(2, sara));
    append(append(expected, studentRows(3, ali)), countLine(3));
    ASSERT_TRUE(session.waitForScreen(expected));
    EXPECT_EQ(bellsIn(session), 5u);
    EXPECT_EQ(readFileBytes(session.path(kDataFileName)),
              registerBytes(
                  kSlotCount,
                  {{0, recordBytes(8343000, "Benjamin Fox", "Computer Science", "Rasht", 17.5f)},
                   {1, recordBytes(8343001, "Sara", "Computer Science", "Tabriz", 15)},
                   {2, recordBytes(8343002, "Ali", "Computer Science", "Tabriz", 19.75f)}}));
    session.type("k7");
    EXPECT_EQ(session.waitForExit(), 0);
}

// The ID query shows every key and rings at Enter on what is not a whole number (a sign alone,
// letters); the name query stops at 19 bytes, each key past them refused with the bell.
TEST_P(TypedAnswers, QueriesRefuseWhatCannotBeAsked) {
    MultiplexerSession session(options());
    writeRegister(session,
                  {{0, recordBytes(8343000, "Alexandra Konstanti", "CS", "Rasht", 17.5f)}});
    ASSERT_TRUE(startAtMenu(session));
    session.type("5");
    ASSERT_TRUE(session.waitForText("Enter Student ID:"));
    answer(session, "-");
    ASSERT_TRUE(waitForBells(session, 1));
    session.key("BSpace");
    answer(session, "8343OOO");  // three letters O, shown, then refused at Enter
    ASSERT_TRUE(waitForBells(session, 2));
    EXPECT_EQ(padRows(session.screen(), 8)[3], "Enter Student ID: 8343OOO");
    keys(session, {"BSpace", "BSpace", "BSpace"});
    answer(session, "000");
    ASSERT_TRUE(session.waitForText("Alexandra"));
    EXPECT_EQ(padRows(session.screen(), 8)[3], "Enter Student ID: 8343000");
    session.type("k");
    ASSERT_TRUE(session.waitForScreen(menuScreen()));

    session.type("6");
    ASSERT_TRUE(session.waitForText("Enter Student Name:"));
    answer(session, "alexandra konstantinova");
    ASSERT_TRUE(session.waitForText("1 item(s) found."));
    EXPECT_EQ(padRows(session.screen(), 8)[3], "Enter Student Name: alexandra konstanti");
    EXPECT_EQ(bellsIn(session), 6u);
}

// An average long enough to wrap at 40 columns, edited on both of its rows.
TEST_P(TypedAnswers, EditingAcrossTheWrapOfANarrowWindow) {
    MultiplexerSession session(options(kNarrowColumns, 24));
    ASSERT_TRUE(openForm(session));
    answer(session, "1");
    for (const char* text : {"Sara", "8343000", "CS", "Rasht"})
        answer(session, text);
    const std::string zeros(36, '0');
    session.type("7.5" + zeros);  // "Avrage: " and 39 characters: 7 of them on the next row
    keys(session, {"Home"});
    session.type("1");  // every character moves on, one across the wrap
    keys(session,
         {"End", "Left", "Left", "Left", "Left", "Left", "Left", "Left", "Left", "BSpace"});
    const std::string answerText = "17.5" + std::string(35, '0');
    const std::string prompt = "Avrage: ";
    const std::size_t onFirstRow = kNarrowColumns - prompt.size();
    Rows expected = formHeading("1");
    append(expected, {"1)", "Name: Sara", "ID: 8343000", "Major: CS", "City: Rasht",
                      prompt + answerText.substr(0, onFirstRow), answerText.substr(onFirstRow)});
    ASSERT_TRUE(session.waitForScreen(expected));
    // Before the character that the erased one's place now holds, the last on the first row.
    EXPECT_EQ(session.cursor(),
              std::make_pair(kNarrowColumns, static_cast<int>(expected.size()) - 1));
    session.key("Enter");
    ASSERT_TRUE(session.waitForText("1 New entry."));
    EXPECT_EQ(readFileBytes(session.path(kDataFileName)),
              registerBytes(kSlotCount, {{0, recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f)}}));
}

INSTANTIATE_TEST_SUITE_P(Emulators, TypedAnswers,
                         ::testing::Values(Emulator::Tmux, Emulator::Screen), emulatorOfTest);

// Names of exactly 19 bytes that end in a 2-, 3- and 4-byte character: the next key is refused,
// the row shows what is stored. In tmux only: GNU screen's hardcopy cannot read back characters
// past U+00FF.
TEST(TypedAnswersInTmux, NamesOfNineteenBytesEndingInLongerCharacters) {
    const std::vector<std::string> names = {std::string(17, 'a') + "\xc3\xa9",
                                            std::string(16, 'b') + "\xe4\xb8\xad",
                                            std::string(15, 'c') + "\xf0\x9f\x98\x80"};
    SessionOptions tall;
    tall.rows = kTallRows;
    MultiplexerSession session(tall);
    ASSERT_TRUE(openForm(session));
    answer(session, std::to_string(names.size()));
    Rows expected = formHeading(std::to_string(names.size()));
    std::vector<std::pair<int, std::string>> stored;
    for (std::size_t k = 0; k < names.size(); ++k) {
        session.type(names[k]);
        session.type("z\xc3\xa9");  // two more keys, both refused
        ASSERT_TRUE(waitForBells(session, 2 * (k + 1)));
        const Answers student = {names[k], std::to_string(8343000 + k), "M", "C", "1"};
        session.key("Enter");
        for (const auto* text : {&student.id, &student.major, &student.city, &student.average})
            answer(session, *text);
        append(expected, studentRows(static_cast<int>(k) + 1, student));
        stored.emplace_back(static_cast<int>(k), recordBytes(8343000 + static_cast<std::int32_t>(k),
                                                             names[k], "M", "C", 1));
    }
    ASSERT_TRUE(session.waitForScreen(append(expected, countLine(3))));
    EXPECT_EQ(readFileBytes(session.path(kDataFileName)), registerBytes(kSlotCount, stored));
}

// From a pipe: the average's decimal comma, and every byte the terminal gets exactly as before
// line editing came (no bell, texts cut at 19 bytes, numbers read as their leading part).
TEST(TypedAnswersFromAPipe, SendTheSameScreenBytesAsEver) {
    MultiplexerSession session(pipedSession());
    writeFileBytes(session.path(kPipedKeys),
                   "12 students\nAbcdefghijklmnopqrstuvwxyz\n8343010 is mine\nComputer "
                   "Engineering\nRasht\n14,5\nNo\xc3\xa9mie\nabc\nCS\n"
                   "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd\xe5\x8d\x83\xe4\xbb\xa3\xe7\x94\xb0\xe5"
                   "\x8c\xba\xe4\xb8\xb8\xe3\x81\xae\xe5\x86\x85\n3O\n");
    writeRegister(session, {});
    session.start();
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.output(), kPipedEntryBytes);
    EXPECT_EQ(
        readFileBytes(session.path(kDataFileName)),
        registerBytes(kSlotCount, {{10, recordBytes(8343010, "Abcdefghijklmnopqrs",
                                                    "Computer Engineerin", "Rasht", 14.5f)}}));
}

}  // namespace
