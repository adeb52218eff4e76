// The scrolling of a terminal's window: by line ends from where the terminal's cursor stands,
// or by line ends at the last row, the rows at the top going to the terminal's scrollback.
#include "console/screen_cursor.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Scrolls the terminal up by `count` rows; the rows at the top go to its scrollback. The
// terminal's cursor ends at column 1 of the last row.
void scrollUp(ScreenOutput& screen, int count) {
    emitCursorMove(screen, 1, screen.height);
    for (int i = 0; i < count; ++i)
        emit(screen, "\n");
    screen.top += count;
    screen.terminalCursorKnown = true;
    screen.terminalColumnSure = true;
    screen.terminalColumn = 1;
    screen.terminalRow = bottomRow(screen);
}

// Moves the terminal's cursor down to column 1 of the console's row with line ends, which scroll
// the terminal when they pass its last row.
void lineEndsDown(ScreenOutput& screen) {
    for (int r = screen.terminalRow; r < screen.row; ++r)
        emit(screen, kLineEnd);
    if (screen.row > bottomRow(screen)) screen.top += screen.row - bottomRow(screen);
    screen.terminalColumn = 1;
    screen.terminalRow = screen.row;
    screen.terminalColumnSure = true;
}

}  // namespace

bool scrollTerminalSlowly(ScreenOutput& screen) {
    const bool terminalRowVisible = screen.terminalCursorKnown &&
                                    screen.terminalRow >= screen.top &&
                                    screen.terminalRow <= bottomRow(screen);
    if (terminalRowVisible && screen.row > screen.terminalRow) lineEndsDown(screen);
    if (screen.row > bottomRow(screen)) scrollUp(screen, screen.row - bottomRow(screen));
    return screen.row >= screen.top;
}
