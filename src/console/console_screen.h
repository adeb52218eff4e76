// The console's own output, for the console's parts that write to it directly. Only the console
// uses this.
#pragma once

#include "console/screen_output.h"

// The output that every console service writes to.
ScreenOutput& consoleScreen();
