/*
 * Converts averages and integers between number and text form, and cuts data text into pieces
 * whose width on the terminal is known. The two parsers share the blank scanner, read only a
 * number at the front of the line and ignore what follows it. For display, nextDisplayUnit judges
 * the bytes at the front of the text, and a well-formed multi-byte character goes through decode
 * and characterColumns to get its width. A caller walks a text by dropping `length` bytes and
 * asking again. Nothing here keeps state between calls.
 */
#include "console/text.h"

#include "console/average_text.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Ample for six significant digits: a long case such as "-1.17549e-38" takes 12 characters, so the
// conversion cannot run out of room.
constexpr std::size_t kAverageBufferSize = 32;
constexpr int kAverageDigits = 6;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// A line feed is not a blank here, so a line passed with its '\n' still on is not blank to
// isBlankLine.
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

// Where the decimal number that starts at `at` ends; `at` itself when there is none.
std::size_t numberEnd(std::string_view line, std::size_t at) {
    std::size_t end = at;
    if (end < line.size() && (line[end] == '+' || line[end] == '-')) ++end;
    const std::size_t intStart = end;
    end = skipDigits(line, end);
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers but "."
    // and "-." are not.
    std::size_t digits = end - intStart;
    if (end < line.size() && line[end] == '.') {
        const std::size_t fracEnd = skipDigits(line, end + 1);
        digits += fracEnd - (end + 1);
        end = fracEnd;
    }
    // Returning `at` gives back a sign or point already passed, which is how callers see that
    // there is no number.
    if (digits == 0) return at;
    // An exponent counts only when digits follow it.
    if (end < line.size() && (line[end] == 'e' || line[end] == 'E')) {
        std::size_t exp = end + 1;
        if (exp < line.size() && (line[exp] == '+' || line[exp] == '-')) ++exp;
        const std::size_t expEnd = skipDigits(line, exp);
        // Without digits the 'e' is left out: "-.5e" ends after the 5, at index 3.
        if (expEnd > exp) end = expEnd;
    }
    return end;
}

// Four marks are enough because a UTF-8 character has at most four bytes. The views cut from it
// stay valid since the literal is static.
constexpr std::string_view kReplacements = "????";

DisplayUnit replaced(std::size_t length) {
    return {length, kReplacements.substr(0, length), static_cast<int>(length), true, false};
}

struct CodeRange {
    char32_t first;
    char32_t last;
};

// Marks that a terminal draws over the character before them.
constexpr CodeRange kCombiningRanges[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

// Characters that a terminal draws two columns wide: East Asian wide and full-width forms, emoji.
constexpr CodeRange kWideRanges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// The code point of one well-formed UTF-8 character.
char32_t decode(std::string_view bytes) {
    // The length, 1 to 4, picks the mask that strips the lead byte's length bits; each later byte
    // adds six bits. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    constexpr unsigned char kLeadMasks[] = {0x7F, 0x1F, 0x0F, 0x07};
    char32_t codePoint = lead & kLeadMasks[bytes.size() - 1];
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    }
    return codePoint;
}

}  // namespace

std::string formatAverage(float value) {
    char fast[kFastAverageTextSize];
    const std::size_t fastLength = fastAverageText(value, fast);
    // A length of 0 means the fast form gave no text for this value, and the general conversion
    // below takes over.
    if (fastLength != 0) return std::string(fast, fastLength);
    // The general form at 6 significant digits, as %g gives it in the C locale.
    char buffer[kAverageBufferSize];
    // to_chars writes no terminator, so the text's end comes from result.ptr. 1234567 becomes
    // "1.23457e+06".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, kAverageDigits);
    return std::string(buffer, result.ptr);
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
    const std::size_t end = numberEnd(line, start);
    if (end == start) return 0.0F;
    // strtof needs a terminated string, hence the copy. Cutting it at numberEnd also keeps out
    // forms that strtof would accept, such as "inf", "nan" and hexadecimal: "0x10" reads as 0.
    const std::string number(line.substr(start, end - start));
    errno = 0;
    const float value = std::strtof(number.c_str(), nullptr);
    // The text holds only a decimal number, so an infinity can only mean overflow: "1e99" gives
    // FLT_MAX and "-1e99" gives -FLT_MAX.
    if (std::isinf(value)) return std::signbit(value) ? -FLT_MAX : FLT_MAX;
    return value;
}

// An empty line counts as blank, since 0 equals its size.
bool isBlankLine(std::string_view line) { return skipBlanks(line) == line.size(); }

DisplayUnit nextDisplayUnit(std::string_view text) {
    // The text must not be empty: its first byte is read unchecked.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= 0x20 && lead < 0x7F) return {1, text.substr(0, 1), 1, true, true};
    // Catches control bytes and DEL, stray continuation bytes, C0 and C1 (which could only start
    // overlong forms) and leads past U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) return replaced(1);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The range of the second byte rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) {
            return {i, kReplacements.substr(0, i), static_cast<int>(i), false, false};
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool inRange = i == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
        // Only the lead byte is used up, so the byte that did not fit is judged afresh: E2 41
        // shows as '?' and then 'A'.
        if (!inRange) return replaced(1);
    }
    // The C1 controls U+0080 to U+009F are controls all the same.
    if (lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) return replaced(length);
    return {length, text.substr(0, length), characterColumns(decode(text.substr(0, length))), true,
            true};
}

// The two tables do not overlap, so the order of the loops does not affect the result. U+0301
// gives 0, U+AC00 gives 2 and a code point in neither gives 1.
int characterColumns(char32_t codePoint) {
    for (const CodeRange& range : kCombiningRanges) {
        if (codePoint >= range.first && codePoint <= range.last) return 0;
    }
    for (const CodeRange& range : kWideRanges) {
        if (codePoint >= range.first && codePoint <= range.last) return 2;
    }
    return 1;
}
