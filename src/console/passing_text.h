// Text shown for a while at a place of the screen and blanked again later: a hint under a typed
// answer, a note beside it. Showing it and blanking it leave the console's cursor where it was,
// and the blanking reaches the copy of the screen too, so that once it is gone the screen is what
// it would have been without it. Only the console uses this.
#pragma once

#include <string_view>

#include "console/screen_output.h"

// Where the cursor stands on the output: a row and a column as the output counts them.
struct LinePosition {
    int row;
    int column;
};

// What a passing text covers while it is shown.
struct PassingText {
    bool shown = false;
    LinePosition from{};
    LinePosition to{};  // just after its last cell
    int width = 0;      // the window's width when it was written
};

// How the text is laid out: cut at the window's edge (kept in the copy past it), or continued on
// the next row where it does not fit, as a typed answer's echo.
enum class PassingLayout { kCut, kWrapped };

// Shows the program's `text` and then `data` (shown as data text is) from `at`; a text already
// shown is blanked first.
void showPassingText(ScreenOutput& screen, PassingText& passing, LinePosition at,
                     std::string_view text, std::string_view data, PassingLayout layout);

// Blanks the passing text, when it is shown.
void blankPassingText(ScreenOutput& screen, PassingText& passing);

// Blanks the cells from `from` up to `to` (not included), the rows between them up to the
// window's edge, or `width` when that is wider; the cursor is left after the last blank written.
void blankCells(ScreenOutput& screen, LinePosition from, LinePosition to, int width = 0);
