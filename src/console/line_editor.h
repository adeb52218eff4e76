// The line editor: the keys of one typed line, echoed to the output it is given. Backspace and
// Delete erase the last character (a wide character, or a character with its combining marks,
// as a whole); other control keys and key sequences are ignored; at most kMaxLineLength bytes
// are kept. At a keyboard (`atKeyboard`) it edits the line as a shell does: the cursor moves over
// it, characters go in and out where it stands, earlier answers come back with Up and Down, and
// an answer its rule refuses does not end at Enter: the bell rings and the rule's hint shows on
// the row under it until the next change to it. Only the console uses this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/input_source.h"
#include "console/passing_text.h"
#include "console/screen_output.h"

// Typed bytes past this are not kept or echoed.
inline constexpr std::size_t kMaxLineLength = 1024;

// A piece of the line as it stands on the screen: its bytes and its columns, `repeat` times in
// a row (a run of printable ASCII is one unit, only when piped). `row` and `column` are where it
// was written (after a wrap), as the output counts them.
struct ShownUnit {
    std::size_t length;
    int columns;
    std::size_t repeat = 1;
    int row = 0;
    int column = 0;
};

// Everything the editor holds about the line being typed.
struct LineEditor {
    LineEditor(ScreenOutput& output, bool carriageReturnEndsLine)
        : screen(output), carriageReturnEnds(carriageReturnEndsLine) {}

    ScreenOutput& screen;
    bool carriageReturnEnds = false;  // Enter from a terminal keyboard sends "\r"
    std::string line;
    std::size_t shownBytes = 0;  // bytes of the line already on the screen
    std::vector<ShownUnit> units;
    bool tookAny = false;  // a key has come, even one that changed nothing
    // At a keyboard only:
    bool atKeyboard = false;
    AnswerRule rule;                            // checked at Enter
    std::size_t maxBytes = kMaxLineLength;      // a character past this is refused whole
    std::string_view limitHint;                 // shown when it is (none when empty)
    bool mayWithdraw = false;                   // Ctrl-D on an empty line ends it, withdrawn
    bool withdrawn = false;                     // the line was ended so
    PassingText hint;                           // the hint under the answer, while it is shown
    const std::vector<std::string>* history{};  // earlier answers, oldest first (may be null)
    std::size_t recalled = 0;  // the history entry shown; history->size() for the line typed
    std::string typed;         // the line being typed while an earlier answer is shown
    std::size_t cursor = 0;    // units before the cursor
    LinePosition start{};      // where the answer begins
};

// Starts the editor on an empty line at the output's cursor.
void startLine(LineEditor& editor);

// Takes one key into the line; true when it ends the line (the line end is not kept). At a
// keyboard, Enter on an answer that the rule refuses rings the bell, shows the rule's hint on the
// row under the answer and leaves the line for editing, the cursor where it was; the line ends
// with the cursor after the answer. Ctrl-D ends an empty line with `withdrawn` when mayWithdraw
// (it is ignored otherwise) and erases the character under the cursor of any other.
bool editLine(LineEditor& editor, const Key& key);

// Takes bytes that are each a key of their own (input that is not a keyboard's), as editLine
// would one by one, up to and with the first line end; `lineEnded` tells whether one came. A run
// of printable ASCII is kept and echoed in one piece. Stops early once the output has failed, as
// the reads do. How many bytes it took: at least one when there are any and the output works.
std::size_t editBytes(LineEditor& editor, std::string_view bytes, bool& lineEnded);

// Ends the line on the screen: a hint still shown is blanked, the bytes of an unfinished
// character show as '?', and the cursor goes to column 1 of the next row.
void finishLine(LineEditor& editor);
