// The screen drawn again from the console's copy (after a resize, after fg): what the copy kept of
// wide characters, combining marks, rows wider than the rows kept as bytes, and blanks written
// over text, drawn as the terminal showed it. Each test compares the screen a terminal shows
// after the redraw (tests/unit/vt_screen.h) with the one it showed before, and holds the redraw's
// bytes to a budget (what it takes today).
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/screen_output.h"
#include "vt_screen.h"

namespace {

constexpr int kRows = 5;
constexpr std::string_view kIdeograph = "\xe4\xb8\xad";  // U+4E2D, two columns
constexpr std::string_view kAcute = "\xcc\x81";          // a combining mark
constexpr std::string_view kEAcute = "\xc3\xa9";         // U+00E9, one column

void writeAt(ScreenOutput& screen, int column, int row, std::string_view text) {
    moveCursor(screen, column, row);
    writeDataText(screen, text);
}

std::string text(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    return std::string(a).append(b).append(c);
}

// In a window of ten columns: a wide character in its last two columns, one that starts in its
// last column (it does not fit there, so it is kept, not drawn), and a row below.
void wideAtTheEdge(ScreenOutput& s) {
    writeAt(s, 9, 1, kIdeograph);
    writeAt(s, 1, 2, "ab");
    writeAt(s, 10, 2, kIdeograph);
    writeAt(s, 1, 3, "x");
}

// The rows of a screen of kRows rows from the top, the rest blank, as VtScreen::text shows them.
std::string screenOf(std::initializer_list<std::string> rows) {
    std::string shown;
    for (const std::string& row : rows)
        shown += row + "\n";
    for (auto count = rows.size(); count < kRows; ++count)
        shown += "\n";
    return shown;
}

struct RedrawCase {
    const char* label;
    int width;        // the window's width while the text is written
    int redrawWidth;  // and when it is drawn again
    std::function<void(ScreenOutput&)> write;
    std::string shown;   // the screen after the redraw
    std::size_t budget;  // at most this many bytes for the redraw, its clear among them
};

TEST(Redraw, DrawsWhatTheTerminalShowed) {
    const RedrawCase cases[] = {
        {"a wide character at the edge, one that did not fit past it", 10, 10, wideAtTheEdge,
         screenOf({text("        ", kIdeograph), "ab", "x"}), 47},
        {"the wide character that did not fit, in a wider window", 10, 11, wideAtTheEdge,
         screenOf({text("        ", kIdeograph), text("ab       ", kIdeograph), "x"}), 49},
        {"wide characters cut in half by later text", 80, 80,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, kIdeograph);
             writeAt(s, 2, 1, "x");
             writeAt(s, 5, 1, kIdeograph);
             writeAt(s, 4, 1, "y");
         },
         screenOf({text(" x y", kIdeograph)}), 20},
        {"a combining mark kept with its character", 80, 80,
         [](ScreenOutput& s) { writeAt(s, 1, 1, text("e", kAcute, "x")); },

         screenOf({text("e", kAcute, "x")}), 17},
        {"rows wider than 128 columns, the next row written after", 200, 200,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, std::string(129, 'a'));
             writeAt(s, 1, 2, "xyz");
             writeAt(s, 1, 3, std::string(128, 'b'));
             writeAt(s, 129, 3, "c");
             writeAt(s, 1, 4, std::string(130, 'd'));
             writeAt(s, 129, 4, kEAcute);
         },
         screenOf({std::string(129, 'a'), "xyz", std::string(128, 'b') + "c",
                   std::string(128, 'd') + text(kEAcute, "d")}),
         423},
        {"blanks written over the end of rows", 80, 80,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "abcdef");
             writeAt(s, 3, 1, "    ");
             writeAt(s, 1, 2, "gh   ");
             writeAt(s, 1, 3, std::string(140, 'q'));
             writeAt(s, 3, 3, std::string(138, ' '));
         },
         screenOf({"ab", "gh", "qq"}), 31},
    };
    for (const RedrawCase& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenOutput screen;
        startOutput(screen, -1, false, c.width, kRows);
        clearScreen(screen);
        VtScreen terminal(c.width, kRows);
        c.write(screen);
        terminal.apply(std::string_view(screen.pending.data(), screen.pending.size()));
        const std::string before = terminal.text();
        screen.pending.clear();
        takeWindowSize(screen, c.redrawWidth, kRows);
        terminal.resize(c.redrawWidth, kRows);
        redrawScreen(screen);
        const std::string redraw(screen.pending.data(), screen.pending.size());
        terminal.apply(redraw);
        EXPECT_EQ(terminal.text(), c.shown);
        // In a window of the same width the terminal shows what it showed before.
        if (c.redrawWidth == c.width) {
            EXPECT_EQ(terminal.text(), before);
        }
        EXPECT_LE(redraw.size(), c.budget);
    }
}

// A window of 256 rows, the tallest the copy serves: every one of its rows is drawn again.
TEST(Redraw, DrawsEveryRowOfAWindowOf256Rows) {
    constexpr int kTallest = 256;
    ScreenOutput screen;
    startOutput(screen, -1, false, 80, kTallest);
    clearScreen(screen);
    std::string shown;
    for (int row = 1; row <= kTallest; ++row) {
        writeAt(screen, 1, row, "row " + std::to_string(row));
        shown += "row " + std::to_string(row) + "\n";
    }
    screen.pending.clear();
    redrawScreen(screen);
    const std::string redraw(screen.pending.data(), screen.pending.size());
    VtScreen terminal(80, kTallest, '#');
    terminal.apply(redraw);
    EXPECT_EQ(terminal.text(), shown);
    EXPECT_LE(redraw.size(), 3631U);
}

}  // namespace
