// Menu key 1 driven through the terminal: what the form shows and what lands in stud.dat.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "form_screen.h"
#include "harness.h"
#include "store/student_record.h"

namespace {

const std::string kDataFile = kDataFileName;
// What the tab of the reset's texts turns into on the screen.
const std::string kTabIndent(8, ' ');

const Rows kResetQuestion = {
    "Student's DataBase",
    "------------------",
    "",
    kTabIndent + " Do you want to create blank data file ? (Y/N)",
};

const Rows kMenuTop = {"Student's DataBase", "------------------", "",
                       kTabIndent + " 0) Reset Data File."};

bool showsMenu(const Rows& rows) { return Rows(rows.begin(), rows.begin() + 4) == kMenuTop; }

// Starts the program with the given stud.dat (none when empty) and opens the entry form.
void openForm(MultiplexerSession& session, const std::string& contents = "") {
    if (!contents.empty()) writeFileBytes(session.path(kDataFile), contents);
    session.start();
    ASSERT_TRUE(session.waitFor(showsMenu));
    session.type("1");
}

SessionOptions tallScreen(int rows) {
    SessionOptions options;
    options.rows = rows;
    return options;
}

const std::string kBlankRegister = registerBytes(kSlotCount, {});

}  // namespace

TEST(EntryForm, FreshDirectoryCreatesTheRegisterThenTakesTheForm) {
    MultiplexerSession session;
    openForm(session);
    ASSERT_TRUE(session.waitForScreen(kResetQuestion));
    EXPECT_EQ(session.cursor(), std::make_pair(56, 4));

    session.type("y");
    Rows created = kResetQuestion;
    created.back() += " Y";
    created.push_back(kTabIndent + " New data file created.");
    ASSERT_TRUE(session.waitForScreen(created));
    EXPECT_EQ(readFileBytes(session.path(kDataFile)), kBlankRegister);

    session.type(" ");
    Rows form = created;
    // The prompt's trailing space is not part of the trimmed row; the cursor shows it.
    append(form, {kFormTitle, kFormUnderline, " How many student?"});
    ASSERT_TRUE(session.waitForScreen(form));
    EXPECT_EQ(session.cursor(), std::make_pair(20, 8));

    answer(session, "1");
    const Answers sara = {"Sara", "8343000", "CS", "Rasht", "17.5"};
    answerStudent(session, sara);
    form.back() = kCountPrompt + "1";
    append(append(form, studentRows(1, sara)), countLine(1));
    ASSERT_TRUE(session.waitForScreen(form));
    EXPECT_EQ(readFileBytes(session.path(kDataFile)),
              registerBytes(kSlotCount, {{0, recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f)}}));

    session.type(" ");
    EXPECT_TRUE(session.waitFor(showsMenu));
}

// At a keyboard an ID outside the register is refused at its Enter, with the register's range
// under it, and mended there (from a pipe it is refused after the last answer: see
// TypedAnswersFromAPipe).
TEST(EntryForm, BatchStoresEveryIdOfTheRegisterInItsSlotAndRefusesTheOthers) {
    // Tall enough that the whole batch stays on the screen.
    MultiplexerSession session(tallScreen(60));
    openForm(session, kBlankRegister);

    struct Case {
        Answers typed;
        int slot;                    // where the student is stored
        std::string record;          // what the slot holds afterwards
        std::string refusedId = "";  // typed first, refused at its Enter
    };
    const std::vector<Case> batch = {
        {{"First", "8343000", "CS", "Rasht", "17.5"},
         0,
         recordBytes(8343000, "First", "CS", "Rasht", 17.5f)},
        {{"Last", "8343799", "Math", "Tabriz", "19"},
         799,
         recordBytes(8343799, "Last", "Math", "Tabriz", 19)},
        {{"Below", "8343001", "Art", "Qom", "12"},
         1,
         recordBytes(8343001, "Below", "Art", "Qom", 12),
         "8342999"},
        {{"Above", "8343798", "Law", "Yazd", "13"},
         798,
         recordBytes(8343798, "Above", "Law", "Yazd", 13),
         "8343800"},
        {{"Ann", "8343005", "Bio", "Sari", "14.5"},
         5,
         recordBytes(8343005, "Ann", "Bio", "Sari", 14.5f)},
        // The same ID again replaces Ann's record.
        {{"Bob", "8343005", "Chem", "Karaj", "15.25"},
         5,
         recordBytes(8343005, "Bob", "Chem", "Karaj", 15.25f)},
    };
    answer(session, std::to_string(batch.size()));
    Rows expected = formHeading(std::to_string(batch.size()));
    std::map<int, std::string> placed;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        SCOPED_TRACE("student " + std::to_string(number));
        const Case& c = batch[i];
        if (!c.refusedId.empty()) {
            answer(session, c.typed.name);
            answer(session, c.refusedId);
            Rows refused = expected;
            append(refused, {std::to_string(number) + ")", "Name: " + c.typed.name,
                             "ID: " + c.refusedId, "An ID from 8343000 to 8343799"});
            ASSERT_TRUE(session.waitForScreen(refused));
            session.key("C-u");
            for (const auto* text : {&c.typed.id, &c.typed.major, &c.typed.city, &c.typed.average})
                answer(session, *text);
        } else {
            answerStudent(session, c.typed);
        }
        append(expected, studentRows(number, c.typed));
        placed[c.slot] = c.record;
        if (number == static_cast<int>(batch.size())) break;
        // While the form asks for the next student, the file already holds this one.
        Rows asking = expected;
        append(asking, {std::to_string(number + 1) + ")", "Name:"});
        ASSERT_TRUE(session.waitForScreen(asking));
        EXPECT_EQ(readFileBytes(session.path(kDataFile)),
                  registerBytes(kSlotCount, {placed.begin(), placed.end()}));
    }
    // Ann and Bob are both counted, though only Bob is left in the file.
    append(expected, countLine(6));
    ASSERT_TRUE(session.waitForScreen(expected));
    EXPECT_EQ(readFileBytes(session.path(kDataFile)),
              registerBytes(kSlotCount, {placed.begin(), placed.end()}));
}

TEST(EntryForm, CountOfZeroOrBelowAsksForNoStudent) {
    for (const std::string count : {"0", "-3"}) {
        SCOPED_TRACE("count " + count);
        MultiplexerSession session;
        openForm(session, kBlankRegister);
        answer(session, count);
        Rows expected = formHeading(count);
        append(expected, countLine(0));
        EXPECT_TRUE(session.waitForScreen(expected));
        EXPECT_EQ(readFileBytes(session.path(kDataFile)), kBlankRegister);
    }
}

// From a pipe, as scripts expect (at a keyboard such answers are refused as they are typed).
TEST(EntryForm, TextAnswersKeepTheirFirst19BytesAndNumbersEndTheirLine) {
    MultiplexerSession session(pipedSession());

    struct Case {
        const char* what;
        Answers typed;
        std::string record;
    };
    const std::vector<Case> cases = {
        {"26 ASCII bytes, one of exactly 20",
         {"Abcdefghijklmnopqrstuvwxyz", "8343010 is mine", "Computer Engineering", "Rasht",
          "17.25 of 20"},
         recordBytes(8343010, "Abcdefghijklmnopqrs", "Computer Engineerin", "Rasht", 17.25f)},
        // The 19th byte starts a two-byte é; the 3-byte characters of the city end at byte 18.
        {"UTF-8 cut before a split character",
         {"Noémie Lefèvre Gérard", "8343011", "Physics", "東京都千代田区丸の内", "18 points"},
         recordBytes(8343011, "Noémie Lefèvre G", "Physics", "東京都千代田", 18)},
    };
    // Trailing words after the count: the next answer still starts on a line of its own.
    std::string keys = "12 students\n";
    Rows expected = formHeading("2 students");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Answers& typed = cases[i].typed;
        for (const auto* text : {&typed.name, &typed.id, &typed.major, &typed.city, &typed.average})
            keys += *text + "\n";
        append(expected, studentRows(static_cast<int>(i) + 1, typed));
    }
    append(expected, countLine(2));
    writeFileBytes(session.path(kPipedKeys), keys);
    writeFileBytes(session.path(kDataFile), kBlankRegister);
    session.start();
    EXPECT_EQ(session.waitForExit(), 0);
    ASSERT_TRUE(session.waitForScreen(expected));

    const std::string file = readFileBytes(session.path(kDataFile));
    ASSERT_EQ(file.size(), kBlankRegister.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StudentRecord record{};
        std::memcpy(&record, c.record.data(), sizeof record);
        const auto slot = static_cast<std::size_t>(record.id - kFirstStudentId);
        EXPECT_EQ(file.substr(slot * kRecordSize, kRecordSize), c.record);
    }
}

// A byte that is not UTF-8, or a control character, is stored as the '?' its row shows, so that
// the register holds what the user saw (the form's echo, the listings, studentdb-file).
TEST(EntryForm, TextIsStoredAsItsRowShowsIt) {
    MultiplexerSession session(pipedSession());
    const Answers typed{"Ren\xe9 M\xfcller", "8343012", "Art\xc2\x9b", "Tabriz\xe2\x82", "15"};
    const Answers shown{"Ren? M?ller", "8343012", "Art??", "Tabriz??", "15"};
    // The menu's key 1, then a count of 1.
    writeFileBytes(session.path(kPipedKeys), "11\n" + typed.name + "\n" + typed.id + "\n" +
                                                 typed.major + "\n" + typed.city + "\n" +
                                                 typed.average + "\n");
    writeFileBytes(session.path(kDataFile), kBlankRegister);
    session.start();
    EXPECT_EQ(session.waitForExit(), 0);
    Rows expected = formHeading("1");
    append(append(expected, studentRows(1, shown)), countLine(1));
    ASSERT_TRUE(session.waitForScreen(expected));
    EXPECT_EQ(readFileBytes(session.path(kDataFile)),
              registerBytes(kSlotCount,
                            {{12, recordBytes(8343012, shown.name, shown.major, shown.city, 15)}}));
}

// The message the form shows instead of a count for a register it cannot open for update.
std::string notWritable(const std::string& reason) {
    return "The register stud.dat cannot be written: " + reason;
}

TEST(EntryForm, RegisterThatCannotBeOpenedForUpdateAsksNothing) {
    struct Case {
        const char* what;
        bool unprivileged;
        std::string contents;  // none when empty
        std::string keys;
        Rows screen;
    };
    Rows afterNo = kResetQuestion;
    afterNo.push_back(notWritable("No such file or directory"));
    const std::vector<Case> cases = {
        {"N to the reset question", false, "", "n", afterNo},
        // Made by root with mode 644: readable, but not writable by the program's user.
        {"stud.dat that the user may not write",
         true,
         kBlankRegister,
         "",
         {"", notWritable("Permission denied")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionOptions options;
        options.unprivileged = c.unprivileged;
        MultiplexerSession session(options);
        openForm(session, c.contents);
        session.type(c.keys);
        EXPECT_TRUE(session.waitForScreen(c.screen));
        EXPECT_TRUE(session.staysUnchanged());
        session.type(" ");
        EXPECT_TRUE(session.waitFor(showsMenu));
        if (c.contents.empty()) {
            EXPECT_FALSE(std::filesystem::exists(session.path(kDataFile)));
        } else {
            EXPECT_EQ(readFileBytes(session.path(kDataFile)), c.contents);
        }
    }
}

// A file-size limit that ends half-way through slot 100: the first student's write stops
// part-way (its slot gets its earlier bytes back), the second one's slot lies wholly beyond it.
TEST(EntryForm, StudentThatCannotBeWrittenIsReportedAndNotCounted) {
    SessionOptions options = tallScreen(30);
    options.fileSizeLimit = 100 * kRecordSize + kRecordSize / 2;
    MultiplexerSession session(options);
    openForm(session, kBlankRegister);

    const std::vector<Answers> batch = {
        {"Sara", "8343100", "CS", "Rasht", "17.5"},
        {"Bob", "8343101", "Math", "Tabriz", "15"},
    };
    answer(session, "2");
    Rows expected = formHeading("2");
    for (std::size_t i = 0; i < batch.size(); ++i) {
        answerStudent(session, batch[i]);
        append(expected, studentRows(static_cast<int>(i) + 1, batch[i],
                                     "This student was not saved: File too large"));
    }
    append(expected, countLine(0));
    EXPECT_TRUE(session.waitForScreen(expected));
    EXPECT_EQ(readFileBytes(session.path(kDataFile)), kBlankRegister);
}

TEST(EntryForm, EndOfInputKeepsTheStudentsAlreadyAnswered) {
    // The input file lies in the session's own directory, like every file the test writes.
    constexpr const char* kInput = "keys";
    SessionOptions options;
    options.stdinPath = kInput;
    MultiplexerSession session(options);
    // Key 1, a batch of 2, one whole student, then the input ends at the second one's city.
    writeFileBytes(session.path(kInput),
                   "12\nSara\n8343000\nCS\nRasht\n17.5\nAli\n8343001\nMath\n");
    writeFileBytes(session.path(kDataFile), kBlankRegister);
    session.start();

    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(readFileBytes(session.path(kDataFile)),
              registerBytes(kSlotCount, {{0, recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f)}}));
    Rows expected = formHeading("2");
    append(expected, studentRows(1, {"Sara", "8343000", "CS", "Rasht", "17.5"}));
    append(expected, {"2)", "Name: Ali", "ID: 8343001", "Major: Math", "City:"});
    EXPECT_TRUE(session.waitForScreen(expected));
}

namespace {

// Another copy of the program resets the register while the form is open: the student stored
// after the reset goes into the new register, not into the file it replaced.
TEST(EntryForm, StudentStoredAfterAnotherCopyResetsIsInTheNewRegister) {
    MultiplexerSession session(tallScreen(30));
    const std::string kept = recordBytes(8343009, "Kept", "Law", "Bonn", 11);
    openForm(session, registerBytes(kSlotCount, {{9, kept}}));
    const Answers sara = {"Sara", "8343000", "CS", "Rasht", "17.5"};
    const Answers ali = {"Ali", "8343001", "Math", "Tabriz", "15"};
    answer(session, "2");
    answerStudent(session, sara);
    Rows expected = formHeading("2");
    append(expected, studentRows(1, sara));
    Rows waiting = expected;
    EXPECT_TRUE(session.waitForScreen(append(waiting, {"2)", "Name:"})));

    session.start();
    ASSERT_TRUE(session.waitFor(showsMenu));
    session.type("0y");
    EXPECT_TRUE(session.waitForText("New data file created."));
    session.type("k7");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(readFileBytes(session.path(kDataFile)), kBlankRegister);

    session.switchTo(1);
    answerStudent(session, ali);
    append(expected, studentRows(2, ali));
    EXPECT_TRUE(session.waitForScreen(append(expected, countLine(2))));
    EXPECT_EQ(readFileBytes(session.path(kDataFile)),
              registerBytes(kSlotCount, {{1, recordBytes(8343001, "Ali", "Math", "Tabriz", 15)}}));
    session.type("k7");
    EXPECT_EQ(session.waitForExit(), 0);
}

}  // namespace
