// The line editor: the keys of one typed line, echoed to the output it is given. Backspace and
// Delete erase the last character (a wide character, or a character with its combining marks,
// as a whole); other control keys and key sequences are ignored; at most kMaxLineLength bytes
// are kept. Only the console uses this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/input_source.h"
#include "console/screen_output.h"

// Typed bytes past this are not kept or echoed.
inline constexpr std::size_t kMaxLineLength = 1024;

// A piece of the line as it stands on the screen: its bytes and its columns, `repeat` times in
// a row (a run of printable ASCII is one unit).
struct ShownUnit {
    std::size_t length;
    int columns;
    std::size_t repeat = 1;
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

// Takes bytes that are each a key of their own (input that is not a keyboard's), as editLine
// would one by one, up to and with the first line end; `lineEnded` tells whether one came. A run
// of printable ASCII is kept and echoed in one piece. Stops early once the output has failed, as
// the reads do. How many bytes it took: at least one when there are any and the output works.
std::size_t editBytes(LineEditor& editor, std::string_view bytes, bool& lineEnded);

// Ends the line on the screen: the bytes of an unfinished character show as '?', and the cursor
// goes to column 1 of the next row.
void finishLine(LineEditor& editor);
