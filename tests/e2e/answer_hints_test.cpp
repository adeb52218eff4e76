// At a real keyboard, in tmux and GNU screen: a refused answer keeps what was typed and shows a
// hint on the row under it until the next change; once the answer is taken the screen is what it
// would have been without the hint, also where the hint scrolled the window. An ID that names a
// student of the register shows that student's name beside it until the student is done, and
// Ctrl-D on an empty answer ends the batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_screen.h"
#include "harness.h"
#include "table_screen.h"
#include "typed_keys.h"

namespace {

const std::string kCountHint = "A whole number, such as 3";
const std::string kIdHint = "A whole number, such as 8343005";
const std::string kRangeHint = "An ID from 8343000 to 8343799";
const std::string kAverageHint = "A number, such as 17.5 or 17,5";
const std::string kLimitHint = "At most 19 bytes";
const std::string kSara = recordBytes(8343005, "Sara Ahmadi", "Physics", "Tabriz", 18.5f);

// The rows and more rows after them.
Rows with(Rows rows, const Rows& more) { return append(rows, more); }

// The last `count` rows, as a window of that height shows the end of them.
Rows lastRows(const Rows& rows, std::size_t count) {
    return rows.size() <= count ? rows
                                : Rows(rows.end() - static_cast<std::ptrdiff_t>(count), rows.end());
}

class AnswerHints : public AtAKeyboard {};

// Each hint with the bell at the Enter (or the key) refused, the whole screen compared while it
// is shown and once it has gone; `1O` as an average mended to 15, an ID out of the register
// mended at its Enter and stored.
TEST_P(AnswerHints, EveryHintShowsUnderItsAnswerUntilTheAnswerChanges) {
    MultiplexerSession session(options());
    ASSERT_TRUE(openForm(session));
    answer(session, "2x");
    ASSERT_TRUE(session.waitForScreen(with(formHeading("2x"), {kCountHint})));
    EXPECT_EQ(session.cursor(), std::make_pair(22, 4));  // where it was, after the x
    keys(session, {"Left", "Right"});                    // moves keep the hint
    ASSERT_TRUE(session.waitForScreen(with(formHeading("2x"), {kCountHint})));
    session.key("BSpace");
    ASSERT_TRUE(session.waitForScreen(formHeading("2")));
    EXPECT_EQ(bellsIn(session), 1u);
    session.key("Enter");

    // 1: a name at its limit, an ID with a letter O, an average of one-oh.
    const std::string full(19, 'a');
    session.type(full + "z");
    Rows shown = formHeading("2");
    append(shown, {"1)", "Name: " + full});
    ASSERT_TRUE(session.waitForScreen(with(shown, {kLimitHint})));
    session.key("Enter");
    answer(session, "83430O9");
    append(shown, {"ID: 83430O9"});
    ASSERT_TRUE(session.waitForScreen(with(shown, {kIdHint})));
    keys(session, {"Left", "BSpace"});
    shown.back() = "ID: 834309";
    ASSERT_TRUE(session.waitForScreen(shown));
    answer(session, "0");
    answer(session, "CS");
    answer(session, "Rasht");
    answer(session, "1O");
    shown.back() = "ID: 8343009";
    append(shown, {"Major: CS", "City: Rasht", "Avrage: 1O"});
    ASSERT_TRUE(session.waitForScreen(with(shown, {kAverageHint})));
    keys(session, {"BSpace"});
    session.type("5");
    session.key("Enter");

    // 2: an ID past the register, erased and typed anew.
    answer(session, "Sara");
    answer(session, "8343900");
    const Answers first = {full, "8343009", "CS", "Rasht", "15"};
    Rows expected = formHeading("2");
    append(expected, studentRows(1, first));
    ASSERT_TRUE(
        session.waitForScreen(with(expected, {"2)", "Name: Sara", "ID: 8343900", kRangeHint})));
    keys(session, {"C-u"});
    const Answers second = {"Sara", "8343010", "M", "C", "17,5"};
    for (const auto* text : {&second.id, &second.major, &second.city, &second.average})
        answer(session, *text);
    append(append(expected, studentRows(2, second)), countLine(2));
    ASSERT_TRUE(session.waitForScreen(expected));
    EXPECT_EQ(bellsIn(session), 5u);
    EXPECT_EQ(readFileBytes(session.path(kDataFileName)),
              registerBytes(kSlotCount, {{9, recordBytes(8343009, full, "CS", "Rasht", 15)},
                                         {10, recordBytes(8343010, "Sara", "M", "C", 17.5f)}}));
}

// A hint under an average that wraps in a narrow window and ends on the window's last row: the
// window scrolls for it, and once the average is taken the screen is the one typed without it.
TEST_P(AnswerHints, AHintUnderAWrappedAnswerOnTheLastRow) {
    constexpr int kColumns = 40;
    constexpr std::size_t kRows = 8;
    MultiplexerSession session(options(kColumns, 24));
    ASSERT_TRUE(openForm(session));
    answer(session, "1");
    ASSERT_TRUE(session.waitForText("1)"));
    session.resize(kColumns, static_cast<int>(kRows));  // the menu is taller
    for (const char* text : {"Sara", "8343000", "CS", "Rasht"})
        answer(session, text);
    const std::string average = "17.5" + std::string(36, '0');  // wraps after 32 characters
    answer(session, average + "x");
    Rows rows = formHeading("1");
    append(rows, {"1)", "Name: Sara", "ID: 8343000", "Major: CS", "City: Rasht",
                  "Avrage: " + average.substr(0, 32), average.substr(32) + "x"});
    ASSERT_TRUE(session.waitForScreen(lastRows(with(rows, {kAverageHint}), kRows)));
    session.key("BSpace");
    rows.back() = average.substr(32);
    ASSERT_TRUE(session.waitForScreen(lastRows(with(rows, {""}), kRows)));
    session.key("Enter");
    append(append(rows, {""}), countLine(1));
    ASSERT_TRUE(session.waitForScreen(lastRows(rows, kRows)));
    EXPECT_EQ(readFileBytes(session.path(kDataFileName)),
              registerBytes(kSlotCount, {{0, recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f)}}));
}

// An ID whose slot holds a student: "replaces" and the name beside it, two blanks after the ID,
// until that student is stored; an ID of a free slot gets no note.
TEST_P(AnswerHints, AnIdThatReplacesAStudentShowsTheirNameUntilTheStudentIsDone) {
    MultiplexerSession session(options());
    ASSERT_TRUE(openForm(session, {{5, kSara}}));
    answer(session, "2");
    answer(session, "Bob");
    answer(session, "8343005");
    Rows shown = formHeading("2");
    append(shown, {"1)", "Name: Bob", "ID: 8343005  replaces Sara Ahmadi", "Major:"});
    ASSERT_TRUE(session.waitForScreen(shown));
    answer(session, "CS");
    answer(session, "Rasht");
    session.type("15");
    append(shown, {"City: Rasht", "Avrage: 15"});
    shown[shown.size() - 3] = "Major: CS";
    ASSERT_TRUE(session.waitForScreen(shown));
    session.key("Enter");
    const Answers bob = {"Bob", "8343005", "CS", "Rasht", "15"};
    Rows expected = formHeading("2");
    append(expected, studentRows(1, bob));
    ASSERT_TRUE(session.waitForScreen(with(expected, {"2)", "Name:"})));
    answer(session, "Ann");
    answer(session, "8343006");
    ASSERT_TRUE(
        session.waitForScreen(with(expected, {"2)", "Name: Ann", "ID: 8343006", "Major:"})));
    for (const char* text : {"Bio", "Sari", "14"})
        answer(session, text);
    append(append(expected, studentRows(2, {"Ann", "8343006", "Bio", "Sari", "14"})), countLine(2));
    ASSERT_TRUE(session.waitForScreen(expected));
    EXPECT_EQ(readFileBytes(session.path(kDataFileName)),
              registerBytes(kSlotCount, {{5, recordBytes(8343005, "Bob", "CS", "Rasht", 15)},
                                         {6, recordBytes(8343006, "Ann", "Bio", "Sari", 14)}}));
}

// Ctrl-D on an empty answer ends the batch: the students stored so far stay and are counted, the
// one being answered is not stored (the student its ID would replace stays, the note goes), and
// the form returns to the menu after its key wait. Ctrl-D on an answer that is not empty erases
// under the cursor; on the count it ends the form at once.
TEST_P(AnswerHints, CtrlDOnAnEmptyAnswerEndsTheBatch) {
    MultiplexerSession session(options());
    ASSERT_TRUE(openForm(session, {{5, kSara}}));
    answer(session, "3");
    const Answers ann = {"Ann", "8343001", "Bio", "Sari", "14"};
    answerStudent(session, ann);
    answer(session, "Bob");
    answer(session, "8343005");
    session.type("XY");
    keys(session, {"C-d", "Left", "C-d", "BSpace"});  // nothing under the cursor, then the Y
    Rows expected = formHeading("3");
    append(expected, studentRows(1, ann));
    ASSERT_TRUE(session.waitForScreen(
        with(expected, {"2)", "Name: Bob", "ID: 8343005  replaces Sara Ahmadi", "Major:"})));
    session.key("C-d");
    append(append(expected, {"2)", "Name: Bob", "ID: 8343005", "Major:", ""}), countLine(1));
    ASSERT_TRUE(session.waitForScreen(expected));
    EXPECT_EQ(readFileBytes(session.path(kDataFileName)),
              registerBytes(kSlotCount,
                            {{1, recordBytes(8343001, "Ann", "Bio", "Sari", 14)}, {5, kSara}}));
    EXPECT_EQ(bellsIn(session), 0u);
    session.type("k");
    ASSERT_TRUE(session.waitForScreen(menuScreen()));

    session.type("1");
    ASSERT_TRUE(session.waitForText("How many student?"));
    session.key("C-d");
    Rows ended = {"", kFormTitle, kFormUnderline, " How many student?"};
    ASSERT_TRUE(session.waitForScreen(append(ended, countLine(0))));
    session.type("k");
    ASSERT_TRUE(session.waitForScreen(menuScreen()));
}

INSTANTIATE_TEST_SUITE_P(Emulators, AnswerHints,
                         ::testing::Values(Emulator::Tmux, Emulator::Screen), emulatorOfTest);

}  // namespace
