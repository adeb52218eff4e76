// What the console's output holds: its buffer, its cursor, where the terminal's own cursor stands
// and the copy of the screen. Every room of the output works on this one state; only the
// console's output uses it.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/output_buffer.h"
#include "console/screen_cells.h"

// Collected output is sent at once when it grows past this, so that a long listing needs little
// memory; a screenful or a little more still goes out in one write.
inline constexpr std::size_t kOutputSendSize = kOutputReserve;

// The virtual screen of a plain-text output.
inline constexpr int kPlainColumns = 80;
inline constexpr int kPlainRows = 25;
// Tab stops reach at least this far in a narrower window, so that what a narrow window shows is
// the usual screen cut at its edge.
inline constexpr int kTableColumns = 80;
// Cells past this column are not kept.
inline constexpr int kKeptColumns = 512;

struct ScreenOutput;

// The operations that a terminal and a plain-text output do differently, one table for each,
// chosen once when the output starts. A terminal gets what is written drawn at its own cursor,
// which escape sequences move; a plain output gets no terminal byte, only its rows as lines
// (plain_screen). What is written reaches the copy of the screen either way.
struct OutputWays {
    // Draws one character of `columns` columns at the cursor, on its row in the window and
    // inside the window's width.
    void (*showCharacter)(ScreenOutput& screen, std::string_view bytes, int columns);
    // Draws a combining mark over the character before the cursor, which is drawn.
    void (*showMark)(ScreenOutput& screen, std::string_view bytes);
    // Draws a run of printable ASCII at the cursor, as showCharacter each of its characters.
    void (*showRun)(ScreenOutput& screen, std::string_view run);
    // As showRun for an echoed run, as many of its first bytes as are to go before the collected
    // output is sent (at least one); those it took.
    std::string_view (*showEcho)(ScreenOutput& screen, std::string_view run);
    // Brings the terminal's cursor to the console's, whose row is in the window.
    void (*placeCursor)(ScreenOutput& screen);
    // The window scrolled down to the cursor's row, which is not simply in it already. False
    // when that row has already scrolled out above the window.
    bool (*scrollSlowly)(ScreenOutput& screen);
    // What the screen shows ends before it is blanked.
    void (*clear)(ScreenOutput& screen);
    // The output's end, before everything is sent.
    void (*finish)(ScreenOutput& screen);
    // The window's new size taken.
    void (*resize)(ScreenOutput& screen, int width, int height);
    // The whole window drawn again from the copy of the screen.
    void (*redraw)(ScreenOutput& screen);
    // A key refused.
    void (*bell)(ScreenOutput& screen);
    // What is sent is read from the copy of the screen alone, so that the order in which the
    // cells of a row were written changes nothing that is sent.
    bool onlyCopyShown;
};

// A terminal's operations, those of every output until startOutput chooses.
extern const OutputWays kTerminalScreen;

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
    // Where the terminal's own cursor stands is known; never for a plain output, which has none.
    bool terminalCursorKnown = false;
    int terminalColumn = 1;
    int terminalRow = 1;
    // Since the terminal's cursor was last placed absolutely, only characters whose width every
    // terminal counts alike were written: a move relative to it lands where the console thinks.
    bool terminalColumnSure = false;
    // The terminal may show what the copy does not hold, so the copy's blanks are not written
    // over: before the first clear (the terminal's earlier text), and once a combining mark that
    // the copy could not keep (on a blank cell) was sent, until the next clear or redraw.
    bool copyIncomplete = true;
    bool sendFailed = false;  // a write found that nobody can see the output any more
    int rowShift = 0;         // added to the rows placed since the last clear (see moveCursor)
    bool drawn = false;       // plain text: the screen holds something since the last clear
    int rowsWritten = 0;      // plain text: the rows up to this one have been written out
    ScreenCells cells;        // the rows since the last clear, for drawing the screen again
    void (*beforeSend)() = nullptr;  // called before each send of something, which may block
    // A terminal's operations or plain text's.
    const OutputWays* ways = &kTerminalScreen;
};
