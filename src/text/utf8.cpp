#include "text/utf8.h"

namespace {

constexpr unsigned char kFirstLead = 0xC2;  // C0 and C1 could only start overlong forms
constexpr unsigned char kFirstThreeByte = 0xE0;
constexpr unsigned char kFirstFourByte = 0xF0;
constexpr unsigned char kLastLead = 0xF4;  // F5 and above would start values past U+10FFFF
constexpr unsigned char kFirstContinuation = 0x80;
constexpr unsigned char kLastContinuation = 0xBF;
constexpr unsigned char kAsciiEnd = 0x80;
constexpr int kContinuationBits = 6;
constexpr unsigned char kContinuationMask = 0x3F;
// The bits of the code point that a lead byte carries, by the character's length.
constexpr unsigned char kLeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};

// The range of the byte after the lead. It rules out the overlong forms (after E0 and F0), the
// surrogates (after ED) and the values past U+10FFFF (after F4).
struct ByteRange {
    unsigned char low;
    unsigned char high;
};

ByteRange secondByteRange(unsigned char lead) {
    constexpr unsigned char kSurrogateLead = 0xED;
    constexpr unsigned char kLastNonSurrogate = 0x9F;
    constexpr unsigned char kFirstNonOverlongThree = 0xA0;
    constexpr unsigned char kFirstNonOverlongFour = 0x90;
    constexpr unsigned char kLastBelowLimit = 0x8F;
    if (lead == kFirstThreeByte) return {kFirstNonOverlongThree, kLastContinuation};
    if (lead == kSurrogateLead) return {kFirstContinuation, kLastNonSurrogate};
    if (lead == kFirstFourByte) return {kFirstNonOverlongFour, kLastContinuation};
    if (lead == kLastLead) return {kFirstContinuation, kLastBelowLimit};
    return {kFirstContinuation, kLastContinuation};
}

// How many bytes from the start of text belong to a well-formed character so far (at most the
// lead's length); 0 when the first byte cannot start one.
std::size_t wellFormedPrefix(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = utf8LeadLength(lead);
    if (length == 0) return 0;
    const ByteRange second = secondByteRange(lead);
    std::size_t at = 1;
    for (; at < length && at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const ByteRange range = at == 1 ? second : ByteRange{kFirstContinuation, kLastContinuation};
        if (byte < range.low || byte > range.high) break;
    }
    return at;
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

template <std::size_t N>
bool inRanges(char32_t codePoint, const CodeRange (&ranges)[N]) {
    for (const CodeRange& range : ranges) {
        if (codePoint >= range.first && codePoint <= range.last) return true;
    }
    return false;
}

// A lead byte and its continuation bytes: no character is longer.
constexpr std::size_t kMaxCharacterLength = 4;

}  // namespace

std::size_t utf8LeadLength(unsigned char lead) {
    if (lead < kAsciiEnd) return 1;
    if (lead < kFirstLead || lead > kLastLead) return 0;
    if (lead >= kFirstFourByte) return 4;
    if (lead >= kFirstThreeByte) return 3;
    return 2;
}

bool isUtf8Continuation(unsigned char byte) {
    return byte >= kFirstContinuation && byte <= kLastContinuation;
}

Utf8Character utf8Decode(std::string_view text) {
    if (text.empty()) return {0, 0};
    const std::size_t length = utf8LeadLength(static_cast<unsigned char>(text[0]));
    if (length == 0 || wellFormedPrefix(text) != length) return {0, 0};
    char32_t codePoint = static_cast<unsigned char>(text[0]) & kLeadMasks[length];
    for (std::size_t i = 1; i < length; ++i) {
        codePoint = (codePoint << kContinuationBits) |
                    (static_cast<unsigned char>(text[i]) & kContinuationMask);
    }
    return {codePoint, length};
}

bool isUtf8Unfinished(std::string_view text) {
    if (text.empty()) return false;
    const std::size_t length = utf8LeadLength(static_cast<unsigned char>(text[0]));
    return text.size() < length && wellFormedPrefix(text) == text.size();
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const Utf8Character character = utf8Decode(text);
        if (character.length == 0) return false;
        text.remove_prefix(character.length);
    }
    return true;
}

int utf8DisplayWidth(char32_t codePoint) {
    if (inRanges(codePoint, kCombiningRanges)) return 0;
    if (inRanges(codePoint, kWideRanges)) return kWideColumns;
    return 1;
}

std::size_t utf8CutLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // The start of the character that holds the first byte past the cut: at most three
    // continuation bytes back.
    std::size_t start = maxBytes;
    while (start > 0 && maxBytes - start < kMaxCharacterLength - 1 &&
           isUtf8Continuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    const std::size_t length = utf8LeadLength(static_cast<unsigned char>(text[start]));
    if (start < maxBytes && start + length > maxBytes) return start;
    return maxBytes;
}
