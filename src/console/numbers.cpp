#include "console/numbers.h"

#include "console/average_text.h"
#include "text/decimal_number.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr int kAverageDigits = 6;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::size_t skipBlanks(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && isBlank(line[at]))
        ++at;
    return at;
}

std::size_t skipDigits(std::string_view line, std::size_t at) {
    while (at < line.size() && isDigit(line[at]))
        ++at;
    return at;
}

}  // namespace

std::string_view formatAverage(float value, char (&text)[kFastAverageTextSize]) {
    const std::size_t fastLength = fastAverageText(value, text);
    if (fastLength != 0) return {text, fastLength};
    // The general form at 6 significant digits, as %g gives it in the C locale.
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, kAverageDigits);
    return {text, static_cast<std::size_t>(result.ptr - text)};
}

std::int32_t parseInteger(std::string_view line) {
    std::size_t at = skipBlanks(line);
    bool negative = false;
    if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
        negative = line[at] == '-';
        ++at;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::int64_t magnitude = 0;
    for (; at < line.size() && isDigit(line[at]); ++at) {
        // Past the 32-bit range the value only clamps, so stop growing it.
        if (magnitude <= kMax + 1) magnitude = magnitude * 10 + (line[at] - '0');
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > kMax) return static_cast<std::int32_t>(kMax);
    if (value < kMin) return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}

float parseAverage(std::string_view line) {
    const std::size_t start = skipBlanks(line);
    const std::size_t end = decimalNumberEnd(line, start);
    if (end == start) return 0.0F;
    const float value = decimalValue(line.substr(start, end - start)).value;
    if (std::isinf(value)) return std::signbit(value) ? -FLT_MAX : FLT_MAX;
    return value;
}

bool isBlankLine(std::string_view line) { return skipBlanks(line) == line.size(); }

bool isIntegerAnswer(std::string_view line) {
    std::size_t at = skipBlanks(line);
    bool negative = false;
    if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
        negative = line[at] == '-';
        ++at;
    }
    const std::size_t end = skipDigits(line, at);
    if (end == at || !isBlankLine(line.substr(end))) return false;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::int64_t limit = negative ? kMax + 1 : kMax;
    std::int64_t magnitude = 0;
    for (; at < end; ++at) {
        magnitude = magnitude * 10 + (line[at] - '0');
        if (magnitude > limit) return false;
    }
    return true;
}

bool isAverageAnswer(std::string_view line) {
    const std::size_t start = skipBlanks(line);
    const std::size_t end = decimalNumberEnd(line, start);
    return end > start && isBlankLine(line.substr(end));
}
