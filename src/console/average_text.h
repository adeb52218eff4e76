// The fast exact path of the %g form of an average, for the values an average usually takes.
#pragma once

#include <cstddef>

// Room for the longest text the fast path writes ("-0.000123457") and more.
inline constexpr std::size_t kFastAverageTextSize = 16;

// Writes the %g form of value (6 significant digits, C locale) into text and returns its length,
// for zero of either sign and for every finite value that %g writes without an exponent
// (about 0.0001 <= |value| < 999999.5). Returns 0, writing nothing of use, for every other value:
// those go to the general path.
std::size_t fastAverageText(float value, char (&text)[kFastAverageTextSize]);
