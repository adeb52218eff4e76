// The one grammar of a decimal number that the entry form, `import` and `edit` read: an optional
// sign, digits with an optional fraction, and an optional exponent. The decimal point is a point
// or a comma that digits follow ("14,5" and ",5" are 14.5 and 0.5; in "14," the number ends
// before the comma). Pure functions of their arguments.
#pragma once

#include <cstddef>
#include <string_view>

// Where the decimal number that starts at `at` in text ends: an optional sign, then digits with
// an optional point and fraction (at least one digit in all; "5." and ".5" count, "." does not),
// then an exponent only when digits follow its `e` (and its sign). `at` itself when no number
// starts there. No blanks and no words such as inf or nan.
std::size_t decimalNumberEnd(std::string_view text, std::size_t at);

// True when the whole text is one decimal number, without blanks.
bool isDecimalNumber(std::string_view text);

// The value of a decimal number and whether it lies in the float's range.
struct DecimalValue {
    float value;
    // False when the number is beyond the largest float or below the smallest normal one; value
    // is then strtof's: an infinity of its sign, a zero or a subnormal float.
    bool inRange;
};

// The float nearest a decimal number as decimalNumberEnd delimits it (the whole of `number`), its
// comma read as the point, rounded as strtof rounds in the C locale.
DecimalValue decimalValue(std::string_view number);
