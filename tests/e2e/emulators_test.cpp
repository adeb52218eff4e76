// The same sessions in two terminal emulators, tmux and GNU screen, against the same expected
// screens: the program's bytes must be drawn alike by both.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "form_screen.h"
#include "harness.h"
#include "table_screen.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;
// The resize goes from a wide window to the usual one and out to a wider one: every size at
// least as wide as the tables.
constexpr int kWideColumns = 100;
constexpr int kWideRows = 30;
constexpr int kWiderColumns = 132;
constexpr int kWiderRows = 40;

void menuSession(MultiplexerSession& session) {
    ASSERT_TRUE(startAtMenu(session));
    EXPECT_EQ(session.cursor(), kMenuCursor);
    session.type("7");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_TRUE(session.waitForScreen({}));
    EXPECT_EQ(session.ttyAfter(), session.ttyBefore());
}

// Two students, the first name typed with a slip that Backspace takes back.
void entryFormSession(MultiplexerSession& session) {
    const Answers sara = {"Sara", "8343000", "CS", "Rasht", "17.5"};
    const Answers bob = {"Bob", "8343799", "Math", "Tabriz", "15.25"};
    writeRegister(session, {});
    ASSERT_TRUE(startAtMenu(session));
    session.type("1");
    answer(session, "2");
    session.type("Sarx");
    session.key("BSpace");
    answerStudent(session, {"a", sara.id, sara.major, sara.city, sara.average});
    answerStudent(session, bob);

    Rows expected = formHeading("2");
    append(append(append(expected, studentRows(1, sara)), studentRows(2, bob)), countLine(2));
    ASSERT_TRUE(session.waitForScreen(expected));
    EXPECT_EQ(
        readFileBytes(session.path(kDataFileName)),
        registerBytes(kSlotCount, {{0, recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f)},
                                   {799, recordBytes(8343799, "Bob", "Math", "Tabriz", 15.25f)}}));
    session.type(" ");
    EXPECT_TRUE(session.waitForScreen(menuScreen()));
}

// 800 students by ID: every row once, in order, across the scrollback and the screen.
void fullListingSession(MultiplexerSession& session) {
    writeRegister(session, fullRegister());
    ASSERT_TRUE(startAtMenu(session));
    session.type(kById.key);
    const std::string lastRow = fullRegisterRow(kSlotCount - 1);
    ASSERT_TRUE(session.waitFor(showsRow(lastRow))) << ::testing::PrintToString(session.screen());
    ASSERT_TRUE(session.staysUnchanged());

    Rows expected = {kById.title, kById.underline, kHeaderRow, ""};
    for (int slot = 0; slot < kSlotCount; ++slot)
        expected.push_back(fullRegisterRow(slot));
    EXPECT_EQ(rowsFromLast(session.scrollback(), kById.title), expected);
    EXPECT_EQ(session.screen().back(), lastRow);
    session.type("k");
    EXPECT_TRUE(session.waitForScreen(menuScreen()));
}

// A listing waiting for its key is drawn again, whole and with the cursor where it was, after
// each resize; the key then brings the menu at the last size.
void resizeSession(MultiplexerSession& session) {
    writeRegister(session, {{0, recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f)},
                            {5, recordBytes(8343005, "ANN", "Law", "Yazd", 20.0f)}});
    ASSERT_TRUE(startAtMenu(session));
    session.type(kById.key);
    const Rows listing = listingScreen(kById, {tableRow(8343000, "Sara", "17.5", "CS", "Rasht"),
                                               tableRow(8343005, "ANN", "20", "Law", "Yazd")});
    ASSERT_TRUE(session.waitForScreen(listing));
    const auto cursor = session.cursor();
    for (const auto& [columns, rows] : {std::pair{kColumns, kRows}, {kWiderColumns, kWiderRows}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        session.resize(columns, rows);
        EXPECT_TRUE(session.waitForScreen(listing));
        EXPECT_EQ(session.cursor(), cursor);
        EXPECT_TRUE(session.staysUnchanged());
    }
    session.type("k");
    EXPECT_TRUE(session.waitForScreen(menuScreen()));
    EXPECT_EQ(session.cursor(), kMenuCursor);
}

// Fields that run into the next: a 19-letter name under the average, an average of 11
// characters under the major, majors longer than the gap before the city. Only what stays
// visible of them is sent; the screen is as if each field had been written whole.
void overlappingFieldsSession(MultiplexerSession& session) {
    writeRegister(
        session,
        {{0, recordBytes(8343000, "Alexandra Konstanti", "Electrical Engineer", "Qom", 1234567.0f)},
         {1, recordBytes(8343001, "Sara", "Mathematics", "S\xc3\xa3o Paulo", 17.5f)},
         {2, recordBytes(8343002, "Zo\xc3\xab", "Math\xc3\xa9matiques", "Rasht", 9.0f)},
         {3, recordBytes(8343003, "Li", "Computer Science", "", 12.0f)}});
    ASSERT_TRUE(startAtMenu(session));
    session.type(kById.key);
    const Rows listing = listingScreen(
        kById,
        {tableRow(8343000, "Alexandra Konstanti", "1.23457e+06", "Electrical Engineer", "Qom"),
         tableRow(8343001, "Sara", "17.5", "Mathematics", "S\xc3\xa3o Paulo"),
         // tableRow counts bytes, so a row of other characters is written out.
         "8343002        Zo\xc3\xab" + std::string(15, ' ') + "9" + std::string(7, ' ') +
             "Math\xc3\xa9maRashts",
         tableRow(8343003, "Li", "12", "Computer Science", "")});
    EXPECT_TRUE(session.waitForScreen(listing));
    EXPECT_TRUE(session.staysUnchanged());
    session.type("k");
    EXPECT_TRUE(session.waitForScreen(menuScreen()));
}

struct SessionCase {
    const char* label;
    int columns;
    int rows;
    void (*play)(MultiplexerSession&);
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.label; }

const SessionCase kSessions[] = {
    {"Menu", kColumns, kRows, menuSession},
    {"EntryFormWithTwoStudents", kColumns, kRows, entryFormSession},
    {"FullListingWithScrollback", kColumns, kRows, fullListingSession},
    {"ListingOfFieldsRunningIntoTheNext", kColumns, kRows, overlappingFieldsSession},
    {"ResizeNarrowThenWide", kWideColumns, kWideRows, resizeSession},
};

class BothEmulators : public ::testing::TestWithParam<std::tuple<Emulator, SessionCase>> {};

TEST_P(BothEmulators, ShowTheExpectedScreens) {
    const auto& [emulator, session] = GetParam();
    SessionOptions options;
    options.emulator = emulator;
    options.columns = session.columns;
    options.rows = session.rows;
    MultiplexerSession terminal(options);
    session.play(terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, BothEmulators,
    ::testing::Combine(::testing::Values(Emulator::Tmux, Emulator::Screen),
                       ::testing::ValuesIn(kSessions)),
    [](const ::testing::TestParamInfo<std::tuple<Emulator, SessionCase>>& info) {
        return std::string(emulatorName(std::get<0>(info.param))) + "_" +
               std::get<1>(info.param).label;
    });

}  // namespace
