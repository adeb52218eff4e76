// Pure text helpers of the console: number forms and the display form of data text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The %g conversion of value.
std::string formatAverage(float value);

// Optional blanks, an optional sign and decimal digits from the start of line, clamped to the
// 32-bit range; 0 when no digits follow.
std::int32_t parseInteger(std::string_view line);

// Optional blanks, then a decimal number with optional fraction and exponent from the start of
// line, clamped to the largest float of its sign; 0 when no number starts there.
float parseAverage(std::string_view line);

// True when the line holds nothing but blanks.
bool isBlankLine(std::string_view line);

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

// The columns a terminal gives this code point: 2, 0 for a combining mark, else 1.
int characterColumns(char32_t codePoint);

// The display unit that starts at text[0].
DisplayUnit nextDisplayUnit(std::string_view text);
