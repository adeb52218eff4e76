// The plain-text screen: when the output is not a terminal, each row of the virtual screen is
// written as a line once it can no longer change, and a line holding only a form feed ends each
// screen.
#include "console/plain_screen.h"

#include <algorithm>

#include "console/screen_rows.h"
#include "console/screen_sending.h"

namespace {

// A plain output ends each screen with a line holding only a form feed.
constexpr std::string_view kScreenEnd = "\f\n";

}  // namespace

void writePlainRows(ScreenOutput& screen, int lastRow) {
    for (int r = screen.rowsWritten + 1; r <= lastRow; ++r) {
        appendShownRow(screen.pending, shownRow(screen.cells, r, screen.width));
        screen.pending.append("\n", 1);
        sendWhenFull(screen);
    }
    screen.rowsWritten = std::max(screen.rowsWritten, lastRow);
}

void finishPlainScreen(ScreenOutput& screen) {
    if (!screen.drawn) return;
    int last = screen.rowsWritten;
    for (int r = std::max(screen.top, screen.rowsWritten + 1); r <= bottomRow(screen); ++r) {
        if (!shownRow(screen.cells, r, screen.width).empty()) last = r;
    }
    writePlainRows(screen, last);
    screen.pending.append(kScreenEnd.data(), kScreenEnd.size());
    sendWhenFull(screen);
    screen.drawn = false;
    screen.rowsWritten = 0;
}
