// The console's output: what is written goes to a buffer and to the copy of the screen, at a
// cursor that the console keeps itself, and reaches the terminal at each send. Output below the
// window's last row scrolls the terminal (earlier rows go to its scrollback); the copy lets the
// screen be drawn again after a resize or a stop. Only the console uses this.
#pragma once

#include <string_view>

#include "console/display_units.h"
#include "console/output_buffer.h"
#include "console/screen_cells.h"

// Collected output is sent at once when it grows past this, so that a long listing needs little
// memory; a screenful or a little more still goes out in one write.
inline constexpr std::size_t kOutputSendSize = kOutputReserve;

// Everything the output holds. Rows are counted from the last clear; the window shows the rows
// from `top` to `top + height - 1`.
struct ScreenOutput {
    int fd = 1;
    OutputBuffer pending;  // written, not yet sent
    int width = 80;
    int height = 24;
    int top = 1;
    int column = 1;  // past the width once the last column is written, or the window narrowed
    int row = 1;
    bool terminalCursorKnown = false;  // where the terminal's own cursor stands is known
    int terminalColumn = 1;
    int terminalRow = 1;
    bool sendFailed = false;  // a write found that nobody can see the output any more
    ScreenCells cells;        // the rows since the last clear, for drawing the screen again
};

// Blanks the window and puts the cursor at column 1, row 1.
void clearScreen(ScreenOutput& screen);

// Moves the cursor to a column (kept inside the window) and a row from 1.
void moveCursor(ScreenOutput& screen, int column, int row);

// The program's own text: "\n" goes to column 1 of the next row, "\t" to the next tab stop.
void writeProgramText(ScreenOutput& screen, std::string_view text);

// Data text: every control byte and every byte outside a well-formed character shows as '?'.
void writeDataText(ScreenOutput& screen, std::string_view text);

// Writes one display unit at the cursor.
void writeDisplayUnit(ScreenOutput& screen, const DisplayUnit& unit);

// Steps the cursor back over one column, to the end of the row above from column 1, and blanks
// that column.
void eraseColumnBack(ScreenOutput& screen);

// The cursor goes to column 1 of the next row.
void endLine(ScreenOutput& screen);

// Brings the terminal's cursor to the console's, scrolling when it lies below the window.
void placeCursor(ScreenOutput& screen);

// Sends everything collected so far, with as few writes as the descriptor allows.
void sendOutput(ScreenOutput& screen);

// Takes the window's new size. The window ends at the cursor's row, showing as many of the rows
// above it as it can, as the terminal itself does when it pulls its scrollback back into view.
void takeWindowSize(ScreenOutput& screen, int width, int height);

// Draws the whole window again from the copy of the screen; the cursor is placed anew after.
void redrawScreen(ScreenOutput& screen);
