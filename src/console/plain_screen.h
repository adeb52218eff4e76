// The plain-text screen, written line by line when the output is not a terminal. Only the
// console's output uses this.
#pragma once

#include "console/screen_state.h"

// Plain output: writes the rows after the last one written, up to `lastRow`, as lines.
void writePlainRows(ScreenOutput& screen, int lastRow);

// Plain output: writes the rows still on the screen up to its last one that holds anything, and
// the form feed line that ends the screen.
void finishPlainScreen(ScreenOutput& screen);
