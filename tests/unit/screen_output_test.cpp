// The output in a window narrower than its rows: what is sent stays inside the window, what is
// cut off is kept for a wider window, and only an echo wraps. Each test compares the screen a
// terminal shows after the bytes (tests/unit/vt_screen.h) and holds the bytes to a budget (what
// they take today): how the output moves is its own affair, so long as the cells come out right
// and it sends no more.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/screen_output.h"
#include "vt_screen.h"

namespace {

constexpr int kNarrow = 10;
constexpr int kWide = 30;
constexpr int kRows = 5;

// A whole screen of kRows rows: these rows from the top, the rest blank.
std::string screenOf(std::initializer_list<std::string_view> rows) {
    std::string shown;
    int count = 0;
    for (const std::string_view row : rows) {
        shown += std::string(row) + "\n";
        ++count;
    }
    for (; count < kRows; ++count)
        shown += "\n";
    return shown;
}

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
    VtScreen terminal(kNarrow, kRows);
    // The tab goes to its stop at column 25, as in an 80-column window.
    writeProgramText(out.screen, "0123456789ABCDEF\tT");
    moveCursor(out.screen, 12, 1);
    writeDataText(out.screen, "x\xe4\xb8\xad");  // and a wide character, all past the edge
    placeCursor(out.screen);
    // The row's first ten columns; the cursor waits at the last column, the row unwrapped.
    const std::string narrow = out.taken();
    terminal.apply(narrow);
    EXPECT_EQ(terminal.text(), screenOf({"0123456789"}));
    EXPECT_EQ(terminal.cursor(), std::make_pair(kNarrow, 1));
    EXPECT_LE(narrow.size(), 17U);
    EXPECT_EQ(out.screen.row, 1);
    takeWindowSize(out.screen, kWide, kRows);
    terminal.resize(kWide, kRows);
    redrawScreen(out.screen);
    const std::string wide = out.taken();
    terminal.apply(wide);
    EXPECT_EQ(terminal.text(), screenOf({"0123456789Ax\xe4\xb8\xad"
                                         "EF        T"}));
    EXPECT_LE(wide.size(), 39U);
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
    const std::string sent = out.taken();
    VtScreen terminal(kNarrow, kRows);
    terminal.apply(sent);
    EXPECT_EQ(terminal.text(), screenOf({"Name: abc"}));
    EXPECT_EQ(terminal.cursor(), std::make_pair(kNarrow, 1));
    EXPECT_LE(sent.size(), 36U);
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
    std::string shown;   // the screen after them
    std::size_t budget;  // at most this many bytes after the clear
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
         screenOf({"ID  ab             c"}), 12},
        {"tab stops of program text", kTableWidth,
         [](ScreenOutput& s) { writeProgramText(s, "ID\t\tName"); },
         screenOf({"ID              Name"}), 11},
        {"a tab from the column before a stop goes to that stop", kTableWidth,
         [](ScreenOutput& s) { writeProgramText(s, "1234567\tx"); }, screenOf({"1234567 x"}), 9},
        {"after a clear the terminal's cursor is at column 1, wherever it stood before",
         kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 15, 3, "q");  // leaves the terminal's cursor at column 16
             clearScreen(s);
             writeAt(s, 16, 1, "x");
         },
         screenOf({"               x"}), 23},
        {"a clear forgets the rows that scrolled out above the window", kTableWidth,
         [](ScreenOutput& s) {
             for (int row = 1; row <= kRows + 2; ++row)
                 writeAt(s, 1, row, "r");
             moveCursor(s, 1, 1);  // scrolled out: the rows placed after it move down
             clearScreen(s);
             s.pending.clear();  // only what follows the second clear
             writeAt(s, 1, 2, "x");
         },
         screenOf({"", "x"}), 3},
        {"a combining mark on the last column follows its character with no move", kNarrow,
         [](ScreenOutput& s) { writeAt(s, kNarrow, 1, std::string("e").append(kAcute)); },
         screenOf({std::string("         e").append(kAcute)}), 7},
        {"a combining mark at column 1 has nothing to go on and is dropped", kTableWidth,
         [](ScreenOutput& s) { writeAt(s, 1, 1, std::string(kAcute).append("a")); },
         screenOf({"a"}), 1},
        {"a gap over written cells: a full move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "0123456789");
             writeAt(s, 3, 1, "X");
             writeAt(s, 8, 1, "Y");
         },
         screenOf({"01X3456Y89"}), 24},
        {"a gap over written cells of a row that holds other characters: a full move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1,
                     "\xc3\xa9"
                     "123456789");
             writeAt(s, 3, 1, "X");
             writeAt(s, 8, 1, "Y");
         },
         screenOf({"\xc3\xa9"
                   "1X3456Y89"}),
         25},
        {"a gap over a blank written as text: blanks", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "a  b");
             writeAt(s, 1, 1, "c");
             writeAt(s, 3, 1, "d");
         },
         screenOf({"c db"}), 13},
        {"clipped at a narrow window's edge: a full move back into it", kNarrow,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "0123456789AB");
             placeCursor(s);
         },
         screenOf({"0123456789"}), 17},
        {"a narrow window's tab stop, then the next row after a clip", kNarrow,
         [](ScreenOutput& s) {
             writeProgramText(s, "ab\tcdef\n");
             writeAt(s, 4, 2, "x");
         },
         screenOf({"ab      cd", "   x"}), 14},
        {"after an ideograph: its two columns are certain", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, kIdeograph);
             writeAt(s, 6, 1, "x");
         },
         screenOf({std::string(kIdeograph) + "   x"}), 7},
        {"after an emoji: a full move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, kEmoji);
             writeAt(s, 6, 1, "x");
         },
         screenOf({std::string(kEmoji) + "   x"}), 11},
        {"after a combining mark: a full move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, std::string("e").append(kAcute));
             writeAt(s, 6, 1, "x");
         },
         screenOf({std::string("e").append(kAcute) + "    x"}), 10},
        {"over a mark the copy could not keep on a blank: a full move", kTableWidth,
         [](ScreenOutput& s) {
             writeAt(s, 1, 1, "a");
             writeAt(s, 4, 1, kAcute);  // drawn over the blank at column 3
             writeAt(s, 2, 1, "b");
             writeAt(s, 6, 1, "c");
         },
         screenOf({std::string("ab ").append(kAcute) + "  c"}), 19},
    };
    for (const MoveCase& c : cases) {
        ScreenOutput screen;
        startOutput(screen, -1, false, c.width, kRows);
        clearScreen(screen);
        screen.pending.clear();
        c.write(screen);
        const std::string sent(screen.pending.data(), screen.pending.size());
        VtScreen terminal(c.width, kRows);
        terminal.apply(sent);
        EXPECT_EQ(terminal.text(), c.shown) << c.label;
        EXPECT_LE(sent.size(), c.budget) << c.label;
    }
}

// Terminals differ on the width of an emoji (one column or two) and of a combining mark (none,
// or a cell of its own): after either, what follows is placed where it belongs on all of them.
TEST(MovesRight, AfterTextOfUncertainWidthTheNextLandsInItsColumnOnAnyTerminal) {
    const std::string marked = std::string("e").append(kAcute);
    const VtWidths terminals[] = {{2, 0}, {1, 0}, {2, 1}};
    for (const std::string_view text : {kEmoji, std::string_view(marked)}) {
        for (const VtWidths widths : terminals) {
            SCOPED_TRACE(std::string(text) + ": emoji " + std::to_string(widths.emoji) + ", mark " +
                         std::to_string(widths.mark));
            ScreenOutput screen;
            startOutput(screen, -1, false, kTableWidth, kRows);
            clearScreen(screen);
            writeAt(screen, 1, 1, text);
            writeAt(screen, 6, 1, "x");
            VtScreen terminal(kTableWidth, kRows, ' ', widths);
            terminal.apply(std::string_view(screen.pending.data(), screen.pending.size()));
            EXPECT_EQ(terminal.cell(6, 1), "x");
        }
    }
}

// Before the first clear the terminal may still show what was there before the program: the
// copy knows nothing of it, so a move never writes blanks over it.
TEST(MovesRight, OnlyOverBlanksTheCopyHasSeen) {
    ScreenOutput screen;
    startOutput(screen, -1, false, kTableWidth, kRows);
    writeAt(screen, 1, 1, "ab");
    writeAt(screen, 5, 1, "c");
    const std::string sent(screen.pending.data(), screen.pending.size());
    VtScreen terminal(kTableWidth, kRows, '#');
    terminal.apply(sent);
    const std::string earlier(kTableWidth, '#');
    EXPECT_EQ(terminal.text(), "ab##c" + earlier.substr(5) + "\n" + earlier + "\n" + earlier +
                                   "\n" + earlier + "\n" + earlier + "\n");
    EXPECT_LE(sent.size(), 15U);
}

// After the terminal scrolls with line feeds from its last row, its cursor is known: text at
// column 1 of the new row needs no move, and a field further right a relative one.
TEST(MovesRight, NeedsNoMoveAfterAScroll) {
    NarrowOutput out;
    VtScreen terminal(kNarrow, kRows);
    writeAt(out.screen, 1, 1, "top");
    redrawScreen(out.screen);  // the terminal's cursor is not known after a redraw
    terminal.apply(out.taken());
    writeAt(out.screen, 1, kRows + 1, "x");
    writeAt(out.screen, 9, kRows + 1, "y");
    const std::string sent = out.taken();
    terminal.apply(sent);
    EXPECT_EQ(terminal.text(), screenOf({"", "", "", "", "x       y"}));
    EXPECT_LE(sent.size(), 13U);
}

}  // namespace
