#include "filetool/utf8_check.h"

namespace {

constexpr unsigned char kAsciiLimit = 0x80;
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationTag = 0x80;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kLastC1Second = 0x9F;
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The allowed range of a character's second byte, by its lead byte; a zero range means the byte
// starts no character.
struct LeadRule {
    std::size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

constexpr LeadRule ruleFor(unsigned char lead) {
    if (lead < kAsciiLimit) return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
    if (lead == 0xED) return {3, 0x80, 0x9F};  // no surrogates
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};  // no overlong forms
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};
}

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & kContinuationMask) == kContinuationTag;
}

}  // namespace

std::size_t wellFormedLength(std::string_view text) {
    if (text.empty()) return 0;
    const LeadRule rule = ruleFor(static_cast<unsigned char>(text[0]));
    if (rule.length <= 1) return rule.length;
    if (text.size() < rule.length) return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < rule.secondLow || second > rule.secondHigh) return 0;
    for (std::size_t k = 2; k < rule.length; ++k) {
        if (!isContinuation(text[k])) return 0;
    }
    return rule.length;
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = wellFormedLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string replaceInvalidUtf8(std::string_view text) {
    std::string result;
    while (!text.empty()) {
        const std::size_t length = wellFormedLength(text);
        if (length == 0) {
            result += kReplacementCharacter;
            text.remove_prefix(1);
        } else {
            result += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return result;
}

bool holdsControlCharacter(std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if (byte < kFirstPrintable || byte == kDelete) return true;
        if (byte == kC1Lead && k + 1 < text.size()) {
            const auto second = static_cast<unsigned char>(text[k + 1]);
            if (second >= kAsciiLimit && second <= kLastC1Second) return true;
        }
    }
    return false;
}
