// The character classes of the whole program, in one place, and the word-at-a-time scans that
// test eight bytes of text in one step: which bytes are controls, which are printable ASCII, and
// how long a run of printable ASCII is. The UTF-8 rules are in text/utf8.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The first byte that is not a C0 control (space).
inline constexpr unsigned char kFirstPrintable = 0x20;
// DEL, a control although it is above the printable bytes.
inline constexpr unsigned char kDelete = 0x7F;
// The C1 controls, U+0080 to U+009F: controls all the same, written in UTF-8 as two bytes.
inline constexpr char32_t kFirstC1Control = 0x80;
inline constexpr char32_t kLastC1Control = 0x9F;

// True for the C0 controls (below 0x20) and DEL.
constexpr bool isAsciiControl(unsigned char byte) {
    return byte < kFirstPrintable || byte == kDelete;
}

// True for printable ASCII, 0x20 to 0x7E.
constexpr bool isPrintableAsciiByte(unsigned char byte) {
    return byte >= kFirstPrintable && byte < kDelete;
}

// True for a control character: C0, DEL or C1.
constexpr bool isControlCharacter(char32_t codePoint) {
    return codePoint < kFirstPrintable || codePoint == kDelete ||
           (codePoint >= kFirstC1Control && codePoint <= kLastC1Control);
}

// Text is tested a machine word (8 bytes) at a time, the text's first byte the word's lowest; a
// word repeats one byte value in each of its bytes when built as kEveryByte * value.
using TextWord = std::uint64_t;
inline constexpr std::size_t kTextWordSize = sizeof(TextWord);
inline constexpr TextWord kEveryByte = 0x0101010101010101ULL;
inline constexpr TextWord kHighBits = kEveryByte * 0x80U;
inline constexpr TextWord kLowSevenBits = kEveryByte * 0x7FU;
inline constexpr int kByteBits = 8;

// The eight bytes at `bytes` as a word.
inline TextWord loadTextWord(const char* bytes) {
    TextWord word = 0;
    std::memcpy(&word, bytes, kTextWordSize);
    return word;
}

// The high bit of each byte of the word that is not printable ASCII. Added to the low seven bits
// of a byte, the two sums set its high bit exactly when those bits are at least 0x20 (not a
// control), and exactly when they are 0x7F (delete); no sum carries into the next byte.
inline TextWord notPrintableBytes(TextWord word) {
    constexpr TextWord kFromSpace = kEveryByte * (0x80U - kFirstPrintable);
    constexpr TextWord kFromDelete = kEveryByte * (0x80U - kDelete);
    const TextWord low = word & kLowSevenBits;
    return (word | ~(low + kFromSpace) | (low + kFromDelete)) & kHighBits;
}

// The up to seven bytes of text as a word, padded with zero bytes: read as four, two and one
// bytes, so that no byte past the text is touched.
inline TextWord shortTextWord(std::string_view text) {
    constexpr std::size_t kFour = 4;
    constexpr std::size_t kTwo = 2;
    TextWord word = 0;
    std::size_t at = 0;
    if ((text.size() & kFour) != 0) {
        std::uint32_t four = 0;
        std::memcpy(&four, text.data(), kFour);
        word = four;
        at = kFour;
    }
    if ((text.size() & kTwo) != 0) {
        std::uint16_t two = 0;
        std::memcpy(&two, text.data() + at, kTwo);
        word |= TextWord{two} << (kByteBits * at);
        at += kTwo;
    }
    if ((text.size() & 1U) != 0) {
        word |= TextWord{static_cast<unsigned char>(text[at])} << (kByteBits * at);
    }
    return word;
}

// How many printable ASCII bytes from the start of text.
inline std::size_t printableRunLength(std::string_view text) {
    std::size_t length = 0;
    for (; length + kTextWordSize <= text.size(); length += kTextWordSize) {
        const TextWord stops = notPrintableBytes(loadTextWord(text.data() + length));
        if (stops != 0)
            return length + static_cast<std::size_t>(std::countr_zero(stops) / kByteBits);
    }
    if (length == text.size()) return length;
    return length +
           static_cast<std::size_t>(
               std::countr_zero(notPrintableBytes(shortTextWord(text.substr(length)))) / kByteBits);
}
