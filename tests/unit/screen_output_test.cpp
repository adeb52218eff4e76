// The output in a window narrower than its rows: what is sent stays inside the window, what is
// cut off is kept for a wider window, and only an echo wraps.
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/screen_output.h"

namespace {

constexpr int kNarrow = 10;
constexpr int kWide = 30;
constexpr int kRows = 5;

// An output of kNarrow by kRows that is never sent, on a cleared screen.
struct NarrowOutput {
    ScreenOutput screen;

    NarrowOutput() {
        startOutput(screen, -1, false, kNarrow, kRows);
        clearScreen(screen);
        screen.pending.clear();
    }
    std::string taken() {
        std::string bytes(screen.pending.data(), screen.pending.size());
        screen.pending.clear();
        return bytes;
    }
};

TEST(NarrowOutput, SendsOnlyWhatFitsAndKeepsTheRestForAWiderWindow) {
    NarrowOutput out;
    // The tab goes to its stop at column 25, as in an 80-column window.
    writeProgramText(out.screen, "0123456789ABCDEF\tT");
    moveCursor(out.screen, 12, 1);
    writeDataText(out.screen, "x\xe4\xb8\xad");  // and a wide character, all past the edge
    placeCursor(out.screen);
    // The row's first ten columns; the cursor waits at the last column, the row unwrapped.
    EXPECT_EQ(out.taken(), "0123456789\x1b[1;10H");
    EXPECT_EQ(out.screen.row, 1);
    takeWindowSize(out.screen, kWide, kRows);
    redrawScreen(out.screen);
    EXPECT_EQ(out.taken(),
              "\x1b[H\x1b[2J\x1b[1;1H0123456789Ax\xe4\xb8\xad"
              "EF        T");
}

TEST(NarrowOutput, WrapsTheEchoAndStepsBackOverTheWrap) {
    NarrowOutput out;
    writeProgramText(out.screen, "Name: ");
    for (const char typed : std::string_view("abcdef")) {
        const std::string_view bytes(&typed, 1);
        echoDataText(out.screen, bytes);
    }
    EXPECT_EQ(out.screen.row, 2);
    EXPECT_EQ(out.screen.column, 3);
    eraseColumnBack(out.screen);
    eraseColumnBack(out.screen);
    eraseColumnBack(out.screen);
    EXPECT_EQ(out.screen.row, 1);
    EXPECT_EQ(out.screen.column, kNarrow);
    EXPECT_EQ(out.taken(), "Name: abcd\r\nef\x1b[2;2H \x1b[2;1H \x1b[1;10H ");
}

}  // namespace

namespace {

constexpr int kTableWidth = 80;
constexpr std::string_view kIdeograph = "\xe4\xb8\xad";  // U+4E2D, two columns everywhere
constexpr std::string_view kEmoji = "\xf0\x9f\x98\x80";  // U+1F600, two columns here
constexpr std::string_view kAcute = "\xcc\x81";          // a combining mark

// Writes data text at (column, row).
void writeAt(ScreenOutput& screen, int column, int row, std::string_view text) {
    moveCursor(screen, column, row);
    writeDataText(screen, text);
}

struct MoveCase {
    const char* label;
    int width;
    std::function<void(ScreenOutput&)> write;
    std::string sent;  // what the terminal gets after the clear
};

// The terminal's cursor goes right over cells that the copy knows to be blank by blanks (a gap
// of up to four) or ESC [ n C; anywhere else, and after anything whose width a terminal might
// count otherwise, by a full cursor position.
TEST(MovesRight, ChoosesBlanksARelativeMoveOrAFullMove) {
    const MoveCase cases[] = {
        {"known-blank gaps: blanks, then a relative move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "ID");
             writeAt(s, 5, 1, "ab");
             writeAt(s, 20, 1, "c");
         },
         "ID  ab\x1b[13Cc"},
        {"tab stops of program text", kTableWidth,
         [](ScreenOutput& s) { writeProgramText(s, "ID\t\tName"); }, "ID\x1b[14CName"},
        {"a tab from the column before a stop goes to that stop", kTableWidth,
         [](ScreenOutput& s) { writeProgramText(s, "1234567\tx"); }, "1234567 x"},
        {"after a clear the terminal's cursor is at column 1, wherever it stood before",
         kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 15, 3, "q");  // leaves the terminal's cursor at column 16
             clearScreen(s);
             writeAt(s, 16, 1, "x");
         },
         "\r\n\r\n\x1b[14Cq\x1b[H\x1b[2J\x1b[15Cx"},
        {"a clear forgets the rows that scrolled out above the window", kTableWidth,
         [](ScreenOutput& s) {
             for (int row = 1; row <= kRows + 2; ++row)
                 writeAt(s, 1, row, "r");
             moveCursor(s, 1, 1);  // scrolled out: the rows placed after it move down
             clearScreen(s);
             s.pending.clear();  // only what follows the second clear
             writeAt(s, 1, 2, "x");
         },
         "\r\nx"},
        {"a combining mark on the last column follows its character with no move", kNarrow,
         [](ScreenOutput& s) { writeAt(s, kNarrow, 1, std::string("e").append(kAcute)); },
         std::string("\x1b[9Ce").append(kAcute)},
        {"a combining mark at column 1 has nothing to go on and is dropped", kTableWidth,
         [](ScreenOutput& s) { writeAt(s, 1, 1, std::string(kAcute).append("a")); }, "a"},
        {"a gap over written cells: a full move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "0123456789");
             writeAt(s, 3, 1, "X");
             writeAt(s, 8, 1, "Y");
         },
         "0123456789\x1b[1;3HX\x1b[1;8HY"},
        {"a gap over written cells of a row that holds other characters: a full move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1,
                     "\xc3\xa9"
                     "123456789");
             writeAt(s, 3, 1, "X");
             writeAt(s, 8, 1, "Y");
         },
         "\xc3\xa9"
         "123456789\x1b[1;3HX\x1b[1;8HY"},
        {"a gap over a blank written as text: blanks", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "a  b");
             writeAt(s, 1, 1, "c");
             writeAt(s, 3, 1, "d");
         },
         "a  b\x1b[1;1Hc d"},
        {"clipped at a narrow window's edge: a full move back into it", kNarrow,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "0123456789AB");
             placeCursor(s);
         },
         "0123456789\x1b[1;10H"},
        {"a narrow window's tab stop, then the next row after a clip", kNarrow,
         [](ScreenOutput& s) {
             writeProgramText(s, "ab\tcdef\n");
             writeAt(s, 4, 2, "x");
         },
         "ab\x1b[6Ccd\r\n   x"},
        {"after an ideograph: its two columns are certain", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, kIdeograph);
             writeAt(s, 6, 1, "x");
         },
         std::string(kIdeograph) + "   x"},
        {"after an emoji: a full move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, kEmoji);
             writeAt(s, 6, 1, "x");
         },
         std::string(kEmoji) + "\x1b[1;6Hx"},
        {"after a combining mark: a full move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, std::string("e").append(kAcute));
             writeAt(s, 6, 1, "x");
         },
         std::string("e").append(kAcute) + "\x1b[1;6Hx"},
        {"over a mark the copy could not keep on a blank: a full move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "a");
             writeAt(s, 4, 1, kAcute);  // drawn over the blank at column 3
             writeAt(s, 2, 1, "b");
             writeAt(s, 6, 1, "c");
         },
         std::string("a  ").append(kAcute) + "\x1b[1;2Hb\x1b[1;6Hc"},
    };
    for (const MoveCase& c : cases) {
        ScreenOutput screen;
        startOutput(screen, -1, false, c.width, kRows);
        clearScreen(screen);
        screen.pending.clear();
        c.write(screen);
        EXPECT_EQ(std::string(screen.pending.data(), screen.pending.size()), c.sent) << c.label;
    }
}

// Before the first clear the terminal may still show what was there before the program: the
// copy knows nothing of it, so every move is a full one.
TEST(MovesRight, OnlyOverBlanksTheCopyHasSeen) {
    ScreenOutput screen;
    startOutput(screen, -1, false, kTableWidth, kRows);
    writeAt(screen, 1, 1, "ab");
    writeAt(screen, 5, 1, "c");
    EXPECT_EQ(std::string(screen.pending.data(), screen.pending.size()), "\x1b[1;1Hab\x1b[1;5Hc");
}

// After the terminal scrolls with line feeds from its last row, its cursor is known: text at
// column 1 of the new row needs no move, and a field further right a relative one.
TEST(MovesRight, NeedsNoMoveAfterAScroll) {
    NarrowOutput out;
    writeAt(out.screen, 1, 1, "top");
    redrawScreen(out.screen);  // the terminal's cursor is not known after a redraw
    out.taken();
    writeAt(out.screen, 1, kRows + 1, "x");
    writeAt(out.screen, 9, kRows + 1, "y");
    EXPECT_EQ(out.taken(), "\x1b[5;1H\nx\x1b[7Cy");
}

}  // namespace
