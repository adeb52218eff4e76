/*
 * Walks a text one UTF-8 character at a time to repair it, quote it or look for control
 * characters. Each loop asks utf8Decode what the rest of the text starts with, then drops that
 * many bytes from the front. A length of 0 means a bad byte, which is dropped alone, so every step
 * moves on and the loop ends. No state is kept between calls.
 */
#include "text/utf8_check.h"

#include "text/characters.h"

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::string replaceInvalidUtf8(std::string_view text) {
    std::string result;
    while (!text.empty()) {
        const std::size_t length = utf8Decode(text).length;
        // A character cut off by the end gives one U+FFFD per byte: once E2 is dropped from E2 82,
        // the 82 left over starts nothing either.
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
    while (!text.empty()) {
        const Utf8Character character = utf8Decode(text);
        // A byte that starts no character is not valid UTF-8, which is told apart from this.
        if (character.length != 0 && isControlCharacter(character.codePoint)) return true;
        text.remove_prefix(character.length == 0 ? 1 : character.length);
    }
    return false;
}

std::string replaceControlCharacters(std::string_view text) {
    std::string result;
    while (!text.empty()) {
        const Utf8Character character = utf8Decode(text);
        const std::size_t length = character.length == 0 ? 1 : character.length;
        if (character.length != 0 && isControlCharacter(character.codePoint)) {
            result += kReplacementCharacter;
        } else {
            result += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return result;
}

std::string quoteControlCharacters(std::string_view text) {
    constexpr const char* kHexDigits = "0123456789abcdef";
    constexpr unsigned kNibbleBits = 4;
    constexpr unsigned kNibbleMask = 0xF;
    if (isPrintableAscii(text)) return std::string(text);
    std::string result;
    while (!text.empty()) {
        const Utf8Character character = utf8Decode(text);
        const std::size_t length = character.length == 0 ? 1 : character.length;
        if (character.length != 0 && !isControlCharacter(character.codePoint)) {
            result += text.substr(0, length);
        } else {
            // Byte by byte, because a C1 control takes two bytes in UTF-8: U+0085 is C2 85 and
            // comes out as \xc2\x85.
            for (const char byte : text.substr(0, length)) {
                const auto value = static_cast<unsigned char>(byte);
                result += "\\x";
                result += kHexDigits[value >> kNibbleBits];
                result += kHexDigits[value & kNibbleMask];
            }
        }
        text.remove_prefix(length);
    }
    return result;
}

bool isPrintableAscii(std::string_view text) { return printableRunLength(text) == text.size(); }
