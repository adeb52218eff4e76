// The console's output: what is written goes to a buffer and to the copy of the screen, at a
// cursor that the console keeps itself, and reaches the terminal at each send. Output below the
// window's last row scrolls the terminal (earlier rows go to its scrollback); the copy lets the
// screen be drawn again after a resize or a stop. The program's text is cut at the window's
// right edge (what lies past it is kept in the copy, not drawn); only a typed answer's echo
// wraps onto the next row. A row placed above the window (scrolled out) lands on its top row.
//
// When the output is not a terminal (`plain`), nothing but text is sent: the same cursor works
// on a virtual screen of kPlainColumns by kPlainRows, and each row is written as a line of plain
// text once it can no longer change (when it scrolls off the top, at a clear, at the end), a
// line holding only a form feed after each screen. Only the console uses this.
#pragma once

#include <algorithm>
#include <string_view>

#include "console/screen_state.h"
#include "text/display_units.h"

// Starts the output on fd: the terminal's window of width by height, or, when `plain`, the
// virtual screen of plain text. Which of the two it is, is decided here once: every service
// after draws through the operations chosen (screen_state.h).
void startOutput(ScreenOutput& screen, int fd, bool plain, int width, int height);

// Blanks the window and puts the cursor at column 1, row 1.
void clearScreen(ScreenOutput& screen);

// Moves the cursor to a column and a row from 1. A row whose place has scrolled out above the
// window is taken as its top row, and the rows placed after it move down with it until the next
// clear, so that nothing is dropped and the rows keep their order.
inline void moveCursor(ScreenOutput& screen, int column, int row) {
    screen.column = std::clamp(column, 1, kKeptColumns + 1);
    screen.row = std::max(row, 1) + screen.rowShift;
    if (screen.row < screen.top) {
        screen.rowShift += screen.top - screen.row;
        screen.row = screen.top;
    }
}

// The program's own text: "\n" goes to column 1 of the next row, "\t" to the next tab stop.
void writeProgramText(ScreenOutput& screen, std::string_view text);

// As writeProgramText, but what does not fit on its row continues on the next one, as the echo
// of a typed answer does.
void writeWrappedText(ScreenOutput& screen, std::string_view text);

// Data text: every control byte and every byte outside a well-formed character shows as '?'.
void writeDataText(ScreenOutput& screen, std::string_view text);

// How many bytes of printable ASCII text begins with.
std::size_t printableAsciiLength(std::string_view text);

// Printable ASCII whose spaces after its first `lead` bytes stand for cells that are to stay
// blank (table fields assembled in one piece): written at the cursor as writeDataText would,
// when the copy knows every cell past the lead to be blank, so that the spaces change nothing.
// False, with nothing written, when the text is not all printable ASCII or a cell past the lead
// may not be blank.
bool writeOverBlanks(ScreenOutput& screen, std::string_view text, std::size_t lead);

// The echo of a typed answer: as writeDataText, but a character that does
// not fit on the row goes to column 1 of the next one, as a line editor's echo does.
void echoDisplayUnit(ScreenOutput& screen, const DisplayUnit& unit);
void echoDataText(ScreenOutput& screen, std::string_view text);

// The echo of a run of printable ASCII, as echoDataText writes it a character at a time, the
// output sent at the same points; stops after a send that failed. How many bytes it echoed.
std::size_t echoPlainText(ScreenOutput& screen, std::string_view run);

// Steps the cursor back over one column, to the end of the row above from column 1, and blanks
// that column.
void eraseColumnBack(ScreenOutput& screen);

// The terminal's bell (BEL), for a key that is refused; a plain output gets nothing.
void writeBell(ScreenOutput& screen);

// The cursor goes to column 1 of the next row; past the window's last row the window scrolls at
// once.
void endLine(ScreenOutput& screen);

// Brings the terminal's cursor to the console's, scrolling when it lies below the window.
void placeCursor(ScreenOutput& screen);

// Ends the output: a shell prompt that follows a terminal's screen starts on a line of its own;
// a plain output writes the rows still on its screen. Then sends everything.
void finishOutput(ScreenOutput& screen);

// True when what the output sends is read from the copy of the screen alone (plain text), so
// that the order in which the cells of a row were written changes nothing that is sent.
inline bool showsOnlyTheCopy(const ScreenOutput& screen) { return screen.ways->onlyCopyShown; }

// Takes the window's new size (a plain output keeps its virtual screen). The window ends at the
// cursor's row, showing as many of the rows above it as it can, as the terminal itself does when it
// pulls its scrollback back into view.
void takeWindowSize(ScreenOutput& screen, int width, int height);

// Draws the whole window again from the copy of the screen; the cursor is placed anew after.
// Nothing for a plain output.
void redrawScreen(ScreenOutput& screen);
