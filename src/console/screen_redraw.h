// A terminal's window after a resize or a stop: its new size taken, the whole window drawn again
// from the copy of the screen. Only the console's output uses this.
#pragma once

#include "console/screen_state.h"

// takeWindowSize for a terminal.
void resizeTerminal(ScreenOutput& screen, int width, int height);

// redrawScreen for a terminal.
void redrawTerminal(ScreenOutput& screen);
