// The average as the console writes it, as a string the tests compare with their expectations.
#pragma once

#include <string>

#include "console/numbers.h"

// The %g conversion of value, as formatAverage writes it into its buffer.
inline std::string formatAverage(float value) {
    char text[kFastAverageTextSize];
    return std::string(formatAverage(value, text));
}
