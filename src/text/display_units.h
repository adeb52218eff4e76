// How data text is shown: split into characters the terminal can draw and bytes shown as '?'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One piece of data text as it is shown: `length` bytes of the text, shown as `shown` over
// `columns` columns. Either one character (`isCharacter`: one column, two for a wide East Asian
// character or emoji, none for a combining mark), or one '?' per byte. `complete` is false when
// the text ends inside what may still become a well-formed UTF-8 character; those bytes show as
// '?' when nothing more comes.
struct DisplayUnit {
    std::size_t length;
    std::string_view shown;  // a view of the text, or of a static run of '?'
    int columns;
    bool complete;
    bool isCharacter;
};

// The display unit that starts at text[0] (text is not empty). Controls, C1 controls
// (U+0080 to U+009F) included, and bytes outside a well-formed character are shown as '?'.
DisplayUnit nextDisplayUnit(std::string_view text);

// The text as it is shown: every control character and every byte outside a well-formed
// character (an unfinished one at the end included) as '?', the rest as it is. Never longer
// than text.
std::string screenText(std::string_view text);
