// The plain-text screen: when the output is not a terminal, each row of the virtual screen is
// written as a line once it can no longer change (it scrolls off the top, at a clear, at the
// end), and a line holding only a form feed ends each screen.
#include "console/plain_screen.h"

#include <algorithm>

#include "console/screen_rows.h"
#include "console/screen_sending.h"

namespace {

// A plain output ends each screen with a line holding only a form feed.
constexpr std::string_view kScreenEnd = "\f\n";

// Writes the rows after the last one written, up to `lastRow`, as lines.
void writeRows(ScreenOutput& screen, int lastRow) {
    for (int r = screen.rowsWritten + 1; r <= lastRow; ++r) {
        appendShownRow(screen.pending, shownRow(screen.cells, r, screen.width));
        screen.pending.append("\n", 1);
        sendWhenFull(screen);
    }
    screen.rowsWritten = std::max(screen.rowsWritten, lastRow);
}

// The virtual screen moves down to the cursor's row; the rows it leaves are written.
bool scrollSlowly(ScreenOutput& screen) {
    if (screen.row > bottomRow(screen)) {
        screen.top = screen.row - screen.height + 1;
        writeRows(screen, screen.top - 1);
    }
    return screen.row >= screen.top;
}

// Writes the rows still on the screen up to its last one that holds anything, and the form feed
// line that ends the screen.
void finishScreen(ScreenOutput& screen) {
    if (!screen.drawn) return;
    int last = screen.rowsWritten;
    for (int r = std::max(screen.top, screen.rowsWritten + 1); r <= bottomRow(screen); ++r) {
        if (!shownRow(screen.cells, r, screen.width).empty()) last = r;
    }
    writeRows(screen, last);
    screen.pending.append(kScreenEnd.data(), kScreenEnd.size());
    sendWhenFull(screen);
    screen.drawn = false;
    screen.rowsWritten = 0;
}

// What plain text does without: a terminal's drawing at its cursor, sizes and redraws. The
// copy of the screen alone is written out.
void showNothing(ScreenOutput& /*screen*/, std::string_view /*bytes*/, int /*columns*/) {}
void showNothing(ScreenOutput& /*screen*/, std::string_view /*bytes*/) {}
std::string_view takeWhole(ScreenOutput& /*screen*/, std::string_view run) { return run; }
void nothing(ScreenOutput& /*screen*/) {}
void keepSize(ScreenOutput& /*screen*/, int /*width*/, int /*height*/) {}

}  // namespace

constinit const OutputWays kPlainScreen = {
    .showCharacter = showNothing,
    .showMark = showNothing,
    .showRun = showNothing,
    .showEcho = takeWhole,
    .placeCursor = nothing,
    .scrollSlowly = scrollSlowly,
    .clear = finishScreen,
    .finish = finishScreen,
    .resize = keepSize,
    .redraw = nothing,
    .bell = nothing,
    .onlyCopyShown = true,
};
