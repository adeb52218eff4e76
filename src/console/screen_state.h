// What the console's output holds: its buffer, its cursor, where the terminal's own cursor stands
// and the copy of the screen. Every room of the output works on this one state; only the
// console's output uses it.
#pragma once

#include <cstddef>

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
    bool drawn = false;       // plain: the screen holds something since the last clear
    int rowsWritten = 0;      // plain: the rows up to this one have been written out
    ScreenCells cells;        // the rows since the last clear, for drawing the screen again
    void (*beforeSend)() = nullptr;  // called before each send of something, which may block
};
