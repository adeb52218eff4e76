// The line editor: the keys of one typed line, echoed to the output it is given. Backspace and
// Delete erase the last character (a wide character, or a character with its combining marks,
// as a whole); other control keys and key sequences are ignored; at most kMaxLineLength bytes
// are kept. Only the console uses this.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/input_source.h"
#include "console/screen_output.h"

// Typed bytes past this are not kept or echoed.
inline constexpr std::size_t kMaxLineLength = 1024;

// A piece of the line as it stands on the screen: its bytes and its columns.
struct ShownUnit {
    std::size_t length;
    int columns;
};

// Everything the editor holds about the line being typed.
struct LineEditor {
    ScreenOutput& screen;
    bool carriageReturnEnds = false;  // Enter from a terminal keyboard sends "\r"
    std::string line;
    std::size_t shownBytes = 0;  // bytes of the line already on the screen
    std::vector<ShownUnit> units;
    bool tookAny = false;  // a key has come, even one that changed nothing
};

// Takes one key into the line; true when it ends the line (the line end is not kept).
bool editLine(LineEditor& editor, const Key& key);

// Ends the line on the screen: the bytes of an unfinished character show as '?', and the cursor
// goes to column 1 of the next row.
void finishLine(LineEditor& editor);
