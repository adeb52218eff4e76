/*
 * Tests and rewrites text, with utf8Decode telling the replacing functions and
 * holdsControlCharacter what stands at the front. They take length 0 as a byte that starts no
 * character and step over that one byte, so each loop moves on whatever the input. Encoding and
 * control characters are judged apart: replaceControlCharacters copies invalid bytes unchanged, so
 * a text that needs both repairs goes through both functions.
 */
#include "filetool/utf8_check.h"

namespace {

constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kFirstC1 = 0x80;
constexpr char32_t kLastC1 = 0x9F;
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool isControl(char32_t codePoint) {
    return codePoint < kFirstPrintable || codePoint == kDelete ||
           (codePoint >= kFirstC1 && codePoint <= kLastC1);
}

}  // namespace

std::string replaceInvalidUtf8(std::string_view text) {
    std::string result;
    while (!text.empty()) {
        const std::size_t length = utf8Decode(text).length;
        if (length == 0) {
            result += kReplacementCharacter;
            // Only one byte is dropped, so a character cut short costs one U+FFFD for each of its
            // bytes: E2 82 before "A" gives two, then "A".
            text.remove_prefix(1);
        } else {
            result += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return result;
}

bool holdsControlCharacter(std::string_view text) {
    while (!text.empty()) {
        const Utf8Character character = utf8Decode(text);
        // A byte that starts no character is not valid UTF-8, which is told apart from this.
        if (character.length != 0 && isControl(character.codePoint)) return true;
        text.remove_prefix(character.length == 0 ? 1 : character.length);
    }
    return false;
}

std::string replaceControlCharacters(std::string_view text) {
    std::string result;
    while (!text.empty()) {
        const Utf8Character character = utf8Decode(text);
        const std::size_t length = character.length == 0 ? 1 : character.length;
        if (character.length != 0 && isControl(character.codePoint)) {
            result += kReplacementCharacter;
        } else {
            result += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return result;
}

// Accepts 0x20 to 0x7E, so a tab or line end fails, and an empty text passes.
bool isPrintableAscii(std::string_view text) {
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < kFirstPrintable || code >= kDelete) return false;
    }
    return true;
}
