#include "text/decimal_number.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

constexpr char kPoint = '.';
constexpr char kComma = ',';

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSign(char c) { return c == '+' || c == '-'; }

std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at;
}

// A point, or a comma that a digit follows.
bool isDecimalPoint(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    if (text[at] == kPoint) return true;
    return text[at] == kComma && at + 1 < text.size() && isDigit(text[at + 1]);
}

// Where an exponent that starts at `at` ends: `at` itself when no digits follow its e and sign.
std::size_t exponentEnd(std::string_view text, std::size_t at) {
    if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) return at;
    std::size_t digits = at + 1;
    if (digits < text.size() && isSign(text[digits])) ++digits;
    const std::size_t end = skipDigits(text, digits);
    return end > digits ? end : at;
}

}  // namespace

std::size_t decimalNumberEnd(std::string_view text, std::size_t at) {
    std::size_t end = at;
    if (end < text.size() && isSign(text[end])) ++end;
    const std::size_t intStart = end;
    end = skipDigits(text, end);
    std::size_t digits = end - intStart;
    if (isDecimalPoint(text, end)) {
        const std::size_t fractionEnd = skipDigits(text, end + 1);
        digits += fractionEnd - (end + 1);
        end = fractionEnd;
    }
    if (digits == 0) return at;
    return exponentEnd(text, end);
}

bool isDecimalNumber(std::string_view text) {
    return !text.empty() && decimalNumberEnd(text, 0) == text.size();
}

// from_chars rounds as strtof does and needs no copy, but takes no plus sign and no comma; what
// it finds out of range is left to strtof, whose value the form clamps.
DecimalValue decimalValue(std::string_view number) {
    if (const std::size_t comma = number.find(kComma); comma != std::string_view::npos) {
        std::string pointed(number);
        pointed[comma] = kPoint;
        return decimalValue(pointed);
    }
    const std::string_view magnitude = number.substr(!number.empty() && number[0] == '+' ? 1 : 0);
    float value = 0.0F;
    const auto result =
        std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value);
    if (result.ec == std::errc{} && result.ptr == magnitude.data() + magnitude.size()) {
        return {value, true};
    }
    const std::string copy(number);
    return {std::strtof(copy.c_str(), nullptr), false};
}
