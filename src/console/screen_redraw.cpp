// The redraw: after a resize or a stop, a terminal's whole window drawn again from the copy of
// the screen.
#include "console/screen_redraw.h"

#include <algorithm>

#include "console/screen_rows.h"
#include "console/screen_sending.h"

void resizeTerminal(ScreenOutput& screen, int width, int height) {
    screen.width = width;
    screen.height = height;
    screen.top = std::max({screen.cells.firstRow(), 1, screen.row - screen.height + 1});
}

void redrawTerminal(ScreenOutput& screen) {
    emit(screen, kClearScreen);
    for (int r = 0; r < screen.height; ++r) {
        // Each row is cut at the window's right edge.
        const ShownRow shown = shownRow(screen.cells, screen.top + r, screen.width);
        if (shown.empty()) continue;
        emitCursorMove(screen, 1, r + 1);
        appendShownRow(screen.pending, shown);
        sendWhenFull(screen);
    }
    screen.terminalCursorKnown = false;
    // The terminal now shows exactly what the copy holds.
    screen.copyIncomplete = false;
}
