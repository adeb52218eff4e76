// The plain-text screen, written line by line when the output is not a terminal. Only the
// console's output uses this.
#pragma once

#include "console/screen_state.h"

// A plain output's operations: the rows that leave the virtual screen written as lines, and a
// form feed line after each screen; no terminal byte, no resize, no redraw.
extern const OutputWays kPlainScreen;
