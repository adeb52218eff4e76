// Windows narrower or shorter than the screens: each row is the usual 80-column row cut at the
// window's right edge (nothing wraps, nothing lands on another cell), a typed answer still wraps
// as it is typed, and no answer is dropped when its row has scrolled out of the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "table_screen.h"

namespace {

// Fields long enough to reach past a 40-column window, and a major that runs under the city.
const std::vector<std::pair<int, std::string>> kStudents = {
    {0, recordBytes(8343000, "Sara", "Computer Science", "Rasht", 17.5f)},
    {1, recordBytes(8343001, "bob", "Art", "Yazd", 12.25f)},
    {5, recordBytes(8343005, "Mina", "EE", "Qom", 9.25f)},
};

const std::vector<std::pair<int, std::string>>& fullRegisters() {
    static const auto placed = fullRegister();
    return placed;
}

// A step of a session: keys typed, then a text that the 80-column screen shows once they are
// taken.
struct Step {
    std::string keys;
    std::string shows;
};

struct Scenario {
    const char* label;
    std::vector<Step> steps;
    bool typesAnswers;  // an answer typed after a prompt, which wraps in the narrowest window
    bool fullRegister = false;  // 800 students, whose listing scrolls
};

const Scenario kScenarios[] = {
    {"menu", {{"", "Select:"}}, false},
    {"list by ID", {{"2", "Qom"}}, false},
    {"list by name", {{"3", "Yazd"}}, false},
    {"list by average", {{"4", "Yazd"}}, false},
    {"reset question", {{"0", "(Y/N)"}}, false},
    {"full listing by name", {{"3", "Student1800"}}, false, true},
    {"find by ID", {{"5", "ID:"}, {"8343000\n", "Rasht"}}, true},
    {"find by name", {{"6", "Name:"}, {"bo\n", "found."}}, true},
    {"entry form",
     {{"1", "student?"},
      {"1\n", "Name:"},
      {"Ali\n", "ID:"},
      {"8343002\n", "Major:"},
      {"Math\n", "City:"},
      {"Tabriz\n", "Avrage:"},
      {"17.5\n", "New entry."}},
     true},
};

// Starts the program on `placed` and waits for its menu, whole or cut.
testing::AssertionResult startOn(MultiplexerSession& session,
                                 const std::vector<std::pair<int, std::string>>& placed) {
    writeRegister(session, placed);
    session.start();
    return session.waitForText("Select:");
}

// From the menu to the question of the lookup by ID.
testing::AssertionResult askForId(MultiplexerSession& session) {
    session.type("5");
    return session.waitForText("Enter Student ID:");
}

SessionOptions sized(int columns, int rows) {
    SessionOptions options;
    options.columns = columns;
    options.rows = rows;
    return options;
}

// Every row cut at `width` columns, trailing blanks dropped.
Rows cutAt(Rows rows, int width) {
    for (std::string& row : rows)
        row = shown(row.substr(0, static_cast<std::size_t>(width)));
    return rows;
}

struct WindowSize {
    int columns;
    int rows;
};

void PrintTo(const WindowSize& size, std::ostream* out) {
    *out << size.columns << "x" << size.rows;
}

class NarrowWindow : public ::testing::TestWithParam<WindowSize> {};

// Each screen of every command, step by step, is the 80-column screen of the same height cut at
// the window's width. Each scenario runs a fresh copy of the program in a new window of the same
// two emulators, on a register written anew.
TEST_P(NarrowWindow, ShowsTheUsualScreenCutAtItsEdge) {
    const WindowSize size = GetParam();
    // The shortest prompt and its answer take 25 columns; below that the answer wraps.
    constexpr int kAnswerColumns = 25;
    MultiplexerSession wide(sized(80, size.rows));
    MultiplexerSession narrow(sized(size.columns, size.rows));
    for (const Scenario& scenario : kScenarios) {
        if (scenario.typesAnswers && size.columns < kAnswerColumns) continue;
        SCOPED_TRACE(scenario.label);
        const auto& placed = scenario.fullRegister ? fullRegisters() : kStudents;
        ASSERT_TRUE(startOn(wide, placed));
        ASSERT_TRUE(startOn(narrow, placed));
        ASSERT_TRUE(narrow.waitForScreen(cutAt(wide.screen(), size.columns)));
        for (const Step& step : scenario.steps) {
            wide.type(step.keys);
            narrow.type(step.keys);
            ASSERT_TRUE(wide.waitForText(step.shows)) << step.keys;
            ASSERT_TRUE(narrow.waitForScreen(cutAt(wide.screen(), size.columns))) << step.keys;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, NarrowWindow,
                         ::testing::Values(WindowSize{20, 24}, WindowSize{40, 10},
                                           WindowSize{40, 100}, WindowSize{79, 5},
                                           WindowSize{120, 24}, WindowSize{200, 24},
                                           WindowSize{20, 5}),
                         [](const auto& info) {
                             return std::to_string(info.param.columns) + "x" +
                                    std::to_string(info.param.rows);
                         });

const std::string kSaraRow = tableRow(8343000, "Sara", "17.5", "Computer Science", "Rasht");

// The cells cut off at the edge are kept: a wider window shows them again.
TEST(NarrowWindowResize, ShowsTheCutCellsWhenTheWindowWidens) {
    MultiplexerSession session(sized(30, 24));
    ASSERT_TRUE(startOn(session, kStudents));
    session.type("2");
    ASSERT_TRUE(session.waitFor(showsRow(cutAt({kSaraRow}, 30)[0])));
    session.resize(80, 24);
    EXPECT_TRUE(session.waitFor(showsRow(kSaraRow)));
    EXPECT_TRUE(session.waitFor(showsRow(kHeaderRow)));
}

// A name whose last letter carries a combining mark, that letter on the window's last column:
// the mark is drawn over it, not over the letter before it.
TEST(NarrowWindowEdge, DrawsACombiningMarkOverTheLastColumnsCharacter) {
    constexpr int kColumns = 19;              // the name from column 16: its "e" on the last column
    const std::string name = "Jose\xcc\x81";  // "e" and U+0301, a combining acute
    MultiplexerSession session(sized(kColumns, 24));
    ASSERT_TRUE(startOn(session, {{0, recordBytes(8343000, name, "CS", "Rasht", 17.5f)}}));
    session.type("2");
    EXPECT_TRUE(session.waitFor(showsRow("8343000        " + name)));
}

// In a 20-column window the ID typed after "Enter Student ID: " wraps onto the next row as it
// is typed, and Backspace walks back over the wrap.
TEST(NarrowWindowEcho, WrapsATypedAnswerAndBackspaceWalksBackOverTheWrap) {
    MultiplexerSession session(sized(20, 24));
    ASSERT_TRUE(startOn(session, kStudents));
    ASSERT_TRUE(askForId(session));
    session.type("8343000");
    const Rows question = cutAt({"", kByIdTitle, kByIdUnderline, "Enter Student ID: 83"}, 20);
    Rows typed = question;
    typed.push_back("43000");
    ASSERT_TRUE(session.waitForScreen(typed));
    EXPECT_EQ(session.cursor(), (std::pair<int, int>{6, 5}));
    for (int i = 0; i < 6; ++i)
        session.key("BSpace");
    Rows erased = question;
    erased.back() = "Enter Student ID: 8";
    ASSERT_TRUE(session.waitForScreen(erased));
    EXPECT_EQ(session.cursor(), (std::pair<int, int>{20, 4}));
    session.type("343000\n");
    EXPECT_TRUE(session.waitFor(showsRow(cutAt({kSaraRow}, 20)[0])));
}

// A short window: blank answers scroll the question away. The student's row, placed at its usual
// row that has scrolled out by then, is drawn on the window's top row; "Not found." follows the
// header as ever.
TEST(ShortWindow, ShowsTheAnswerAfterManyBlankAnswers) {
    struct ShortCase {
        int rows;
        const char* id;
        Rows shows;
    };
    const ShortCase cases[] = {
        {10, "8343000", {kSaraRow, "", "", "", "", "8343000", "", kHeaderRow}},
        {5, "8343004", {"8343004", "", kHeaderRow, "", "Not found."}},
    };
    constexpr int kBlankAnswers = 12;
    for (const ShortCase& c : cases) {
        MultiplexerSession session(sized(80, c.rows));
        ASSERT_TRUE(startOn(session, kStudents));
        ASSERT_TRUE(askForId(session));
        for (int i = 0; i < kBlankAnswers; ++i)
            session.key("Enter");
        session.type(std::string(c.id) + "\n");
        EXPECT_TRUE(session.waitForScreen(c.shows)) << c.rows << " rows";
    }
}

}  // namespace
