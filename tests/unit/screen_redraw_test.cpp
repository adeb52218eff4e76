// The screen drawn again from the console's copy (after a resize, after fg): what the copy kept of
// wide characters, combining marks, rows wider than the rows kept as bytes, and blanks written
// over text, drawn as the terminal showed it.
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/screen_output.h"

namespace {

constexpr int kRows = 5;
constexpr std::string_view kIdeograph = "\xe4\xb8\xad";  // U+4E2D, two columns
constexpr std::string_view kAcute = "\xcc\x81";          // a combining mark
constexpr std::string_view kEAcute = "\xc3\xa9";         // U+00E9, one column
constexpr std::string_view kClear = "\x1b[H\x1b[2J";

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

struct RedrawCase {
    const char* label;
    int width;        // the window's width while the text is written
    int redrawWidth;  // and when it is drawn again
    std::function<void(ScreenOutput&)> write;
    std::string drawn;  // what the redraw sends after the clear
};

TEST(Redraw, DrawsWhatTheTerminalShowed) {
    const RedrawCase cases[] = {
        {"a wide character at the edge, one that did not fit past it", 10, 10, wideAtTheEdge,
         text("\x1b[1;1H        ", kIdeograph, "\x1b[2;1Hab        \x1b[3;1Hx")},
        {"the wide character that did not fit, in a wider window", 10, 11, wideAtTheEdge,
         text("\x1b[1;1H        ", kIdeograph, "\x1b[2;1Hab       ") +
             text(kIdeograph, "\x1b[3;1Hx")},
        {"wide characters cut in half by later text", 80, 80,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, kIdeograph);
             writeAt(s, 2, 1, "x");
             writeAt(s, 5, 1, kIdeograph);
             writeAt(s, 4, 1, "y");
         },
         text("\x1b[1;1H x y", kIdeograph)},
        {"a combining mark kept with its character", 80, 80,
         [](ScreenOutput& s) { writeAt(s, 1, 1, text("e", kAcute, "x")); },
         text("\x1b[1;1He", kAcute, "x")},
        {"rows wider than 128 columns, the next row written after", 200, 200,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, std::string(129, 'a'));
             writeAt(s, 1, 2, "xyz");
             writeAt(s, 1, 3, std::string(128, 'b'));
             writeAt(s, 129, 3, "c");
             writeAt(s, 1, 4, std::string(130, 'd'));
             writeAt(s, 129, 4, kEAcute);
         },
         "\x1b[1;1H" + std::string(129, 'a') + "\x1b[2;1Hxyz\x1b[3;1H" + std::string(128, 'b') +
             "c\x1b[4;1H" + std::string(128, 'd') + text(kEAcute, "d")},
        {"blanks written over the end of rows", 80, 80,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "abcdef");
             writeAt(s, 3, 1, "    ");
             writeAt(s, 1, 2, "gh   ");
             writeAt(s, 1, 3, std::string(140, 'q'));
             writeAt(s, 3, 3, std::string(138, ' '));
         },
         "\x1b[1;1Hab\x1b[2;1Hgh\x1b[3;1Hqq"},
    };
    for (const RedrawCase& c : cases) {
        ScreenOutput screen;
        startOutput(screen, -1, false, c.width, kRows);
        clearScreen(screen);
        c.write(screen);
        screen.pending.clear();
        takeWindowSize(screen, c.redrawWidth, kRows);
        redrawScreen(screen);
        EXPECT_EQ(std::string(screen.pending.data(), screen.pending.size()),
                  std::string(kClear) + c.drawn)
            << c.label;
    }
}

// A window of 256 rows, the tallest the copy serves: every one of its rows is drawn again.
TEST(Redraw, DrawsEveryRowOfAWindowOf256Rows) {
    constexpr int kTallest = 256;
    ScreenOutput screen;
    startOutput(screen, -1, false, 80, kTallest);
    clearScreen(screen);
    std::string drawn(kClear);
    for (int row = 1; row <= kTallest; ++row) {
        writeAt(screen, 1, row, "row " + std::to_string(row));
        drawn += "\x1b[" + std::to_string(row) + ";1Hrow " + std::to_string(row);
    }
    screen.pending.clear();
    redrawScreen(screen);
    EXPECT_EQ(std::string(screen.pending.data(), screen.pending.size()), drawn);
}

}  // namespace
