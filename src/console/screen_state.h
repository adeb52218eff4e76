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
// chosen once when the output starts. A terminal gets escape sequences and its cursor moved; a
// plain output gets no terminal byte, only its rows as lines (plain_screen).
struct OutputWays {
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
    bool terminalCursorKnown = false;  // where the terminal's own cursor stands is known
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
    bool plain = false;       // the output is not a terminal: plain text only
    const OutputWays* ways = &kTerminalScreen;  // a terminal's or plain text's
    bool drawn = false;              // plain: the screen holds something since the last clear
    int rowsWritten = 0;             // plain: the rows up to this one have been written out
    ScreenCells cells;               // the rows since the last clear, for drawing the screen again
    void (*beforeSend)() = nullptr;  // called before each send of something, which may block
};
