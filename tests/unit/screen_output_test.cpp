// The output in a window narrower than its rows: what is sent stays inside the window, what is
// cut off is kept for a wider window, and only an echo wraps.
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
