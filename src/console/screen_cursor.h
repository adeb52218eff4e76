// The console's cursor on the terminal: the terminal's own cursor brought to the console's, by a
// short move right over known blanks or by an absolute move, and the window scrolled when the
// cursor passes its last row. The usual case, nothing to scroll, is decided here; the scrolling
// itself is in screen_cursor.cpp for a terminal, in plain_screen for plain text. Only the
// console's output uses this.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string_view>

#include "console/screen_sending.h"
#include "console/screen_state.h"

// ESC [ columns C with an int-sized number.
inline constexpr std::size_t kRightMoveSize = 16;
// A move right over this many known-blank columns or fewer goes out as blanks, which take no
// more bytes than ESC [ columns C.
inline constexpr int kMostBlanksWritten = 4;
inline constexpr std::string_view kBlanks = "    ";
static_assert(kBlanks.size() == kMostBlanksWritten);

// A terminal's scrollToCursorRow when the row is not simply in the window already.
bool scrollTerminalSlowly(ScreenOutput& screen);

// True when the cells the terminal's cursor would pass on its row, up to `column`, are blank on
// the screen: the copy holds them (they lie in its kept columns) and says so.
inline bool blanksBefore(const ScreenOutput& screen, int column) {
    return !screen.copyIncomplete && column - 1 <= kKeptColumns &&
           screen.cells.blank(screen.row, screen.terminalColumn, column - 1);
}

// Moves the terminal's cursor right on its row to `column`, over cells known to be blank: by
// writing blanks over a short gap, else by ESC [ columns C.
inline void emitMoveRight(ScreenOutput& screen, int column) {
    const int gap = column - screen.terminalColumn;
    if (gap <= kMostBlanksWritten) {
        screen.pending.append(kBlanks.data(), static_cast<std::size_t>(gap));
        return;
    }
    char* const start = screen.pending.room(kRightMoveSize);
    char* end = start;
    *end++ = '\x1b';
    *end++ = '[';
    end = std::to_chars(end, start + kRightMoveSize, gap).ptr;
    *end++ = 'C';
    screen.pending.commit(end);
}

// True when the terminal's cursor can reach `column` of the console's row by a move right: it
// stands on that row, left of the column and inside the window (not held at the right edge
// after its last column), where the console counted it, and the cells between are blank.
inline bool canMoveRight(const ScreenOutput& screen, int column) {
    return screen.terminalCursorKnown && screen.terminalColumnSure &&
           screen.terminalRow == screen.row && screen.terminalColumn < column &&
           screen.terminalColumn <= screen.width && blanksBefore(screen, column);
}

// Scrolls until the cursor's row is in the window. False when that row has already scrolled out
// above it.
inline bool scrollToCursorRow(ScreenOutput& screen) {
    screen.drawn = true;
    // Usually the row is in the window and the terminal's cursor not on a row above it, and
    // nothing is to be done.
    const bool inWindow = screen.row <= bottomRow(screen) &&
                          (!screen.terminalCursorKnown || screen.row <= screen.terminalRow);
    if (inWindow) return screen.row >= screen.top;
    return screen.ways->scrollSlowly(screen);
}

// Moves the terminal's cursor to the console's, whose row is in the window.
inline void placeTerminalCursor(ScreenOutput& screen) {
    const int column = std::min(screen.column, screen.width);
    if (screen.terminalCursorKnown && screen.terminalColumn == column &&
        screen.terminalRow == screen.row) {
        return;
    }
    if (canMoveRight(screen, column)) {
        emitMoveRight(screen, column);
    } else {
        emitCursorMove(screen, column, screen.row - screen.top + 1);
        screen.terminalColumnSure = true;
    }
    screen.terminalCursorKnown = true;
    screen.terminalColumn = column;
    screen.terminalRow = screen.row;
}

// Moves the terminal's cursor to the console's, scrolling when it lies below the window.
// False when the console's cursor is on a row that has already scrolled out of the window.
inline bool bringCursor(ScreenOutput& screen) {
    if (!scrollToCursorRow(screen)) return false;
    screen.ways->placeCursor(screen);
    return true;
}
