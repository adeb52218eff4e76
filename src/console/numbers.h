// The number forms of the console: the average as it is written, and the numbers read from a
// typed line. Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/average_text.h"

// The %g conversion of value, written into text (which holds the longest, "-1.17549e-38"), as a
// view of it.
std::string_view formatAverage(float value, char (&text)[kFastAverageTextSize]);

// Optional blanks, an optional sign and decimal digits from the start of line, clamped to the
// 32-bit range; 0 when no digits follow.
std::int32_t parseInteger(std::string_view line);

// Optional blanks, then a decimal number (text/decimal_number.h: a point, or a comma that digits
// follow, as its point) from the start of line, clamped to the largest float of its sign; 0 when
// no number starts there. "14,5" is 14.5, ",5" is 0.5.
float parseAverage(std::string_view line);

// True when the line is an integer answer and nothing else: optional blanks, an optional sign,
// decimal digits within the signed 32-bit range, then only blanks.
bool isIntegerAnswer(std::string_view line);

// True when the line is an average answer and nothing else: optional blanks, a decimal number
// as parseAverage takes it, then only blanks.
bool isAverageAnswer(std::string_view line);

// True when the line holds nothing but blanks.
bool isBlankLine(std::string_view line);
