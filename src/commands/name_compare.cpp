#include "commands/name_compare.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "store/student_record.h"
#include "text/characters.h"

namespace {

// One working copy per operand: up to 255 characters and the terminator.
constexpr std::size_t kWorkingBufferSize = 256;
static_assert(kTextFieldSize < kWorkingBufferSize, "a whole name field fits a working copy");

constexpr char kTerminator = '\0';

// The texts are handled a machine word (8 bytes) at a time (text/characters.h).
using Word = TextWord;
constexpr std::size_t kWordSize = kTextWordSize;
// Added to the low seven bits of a byte, these set its high bit exactly when the byte is at
// least 'a', and at least 'z' + 1, respectively; no sum carries into the next byte.
constexpr Word kFromA = kEveryByte * (0x80U - 'a');
constexpr Word kPastZ = kEveryByte * (0x80U - ('z' + 1));
// The bit that separates a lower-case ASCII letter from its upper case, seen from the high bit.
constexpr int kCaseBitShift = 2;
static_assert((0x80U >> kCaseBitShift) == 'a' - 'A');

using HalfWord = std::uint32_t;
constexpr std::size_t kHalfWordSize = sizeof(HalfWord);
constexpr int kHalfWordBits = 32;

HalfWord loadHalfWord(const char* bytes) {
    HalfWord half = 0;
    std::memcpy(&half, bytes, kHalfWordSize);
    return half;
}

void storeWord(char* bytes, Word word) { std::memcpy(bytes, &word, kWordSize); }
void storeHalfWord(char* bytes, Word word) {
    const auto half = static_cast<HalfWord>(word);
    std::memcpy(bytes, &half, kHalfWordSize);
}

// The word with its lower-case ASCII letters upper-cased; bytes of 128 and above stay as they are.
Word foldedWord(Word word) {
    const Word low = word & kLowSevenBits;
    const Word lowerCase = (low + kFromA) & ~(low + kPastZ) & ~word & kHighBits;
    return word ^ (lowerCase >> kCaseBitShift);
}

char foldedByte(char byte) {
    return static_cast<char>(foldedWord(static_cast<unsigned char>(byte)));
}

// Folding is idempotent, so the last piece may overlap bytes already folded.
void foldRun(char* text, std::size_t length) {
    std::size_t at = 0;
    for (; at + kWordSize <= length; at += kWordSize)
        storeWord(text + at, foldedWord(loadTextWord(text + at)));
    if (at == length) return;
    if (length >= kWordSize) {
        storeWord(text + length - kWordSize, foldedWord(loadTextWord(text + length - kWordSize)));
    } else if (length >= kHalfWordSize) {
        storeHalfWord(text, foldedWord(loadHalfWord(text)));
        storeHalfWord(text + length - kHalfWordSize,
                      foldedWord(loadHalfWord(text + length - kHalfWordSize)));
    } else {
        // One to three bytes: the first, the middle and the last cover them.
        text[0] = foldedByte(text[0]);
        text[length / 2] = foldedByte(text[length / 2]);
        text[length - 1] = foldedByte(text[length - 1]);
    }
}

// Order keys: bytes in reading order, the first most significant, each byte's high bit flipped.
// Unsigned comparison of two keys built alike is then the order of their bytes as signed 8-bit
// values, the first differing byte deciding.
Word bigEndian(Word word) {
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}
HalfWord bigEndian(HalfWord half) {
    if constexpr (std::endian::native == std::endian::little) half = __builtin_bswap32(half);
    return half;
}

Word wordKey(const char* bytes) { return bigEndian(loadTextWord(bytes)) ^ kHighBits; }

// The key of 1 to 7 bytes. From 4 bytes on, the first four and the last four, which may overlap:
// where the first four agree, so do the overlapping bytes, and the last four decide.
Word shortKey(const char* bytes, std::size_t count) {
    if (count >= kHalfWordSize) {
        const Word first = bigEndian(loadHalfWord(bytes));
        const Word last = bigEndian(loadHalfWord(bytes + count - kHalfWordSize));
        return ((first << kHalfWordBits) | last) ^ kHighBits;
    }
    // One to three bytes: the first, the middle and the last, in that order.
    const auto byteAt = [bytes](std::size_t at) {
        return Word{static_cast<unsigned char>(bytes[at])};
    };
    const Word key =
        (byteAt(0) << (2 * kByteBits)) | (byteAt(count / 2) << kByteBits) | byteAt(count - 1);
    return key ^ kHighBits;
}

int compareKeys(Word first, Word second) {
    if (first > second) return 1;
    if (first < second) return -1;
    return 0;
}

// 1, 0 or -1: the first `count` bytes of both texts compared position by position as signed
// 8-bit values, a word at a time. The last piece may overlap bytes already found equal.
int compareSignedBytes(const char* first, const char* second, std::size_t count) {
    std::size_t at = 0;
    for (; at + kWordSize <= count; at += kWordSize) {
        const Word a = loadTextWord(first + at);
        const Word b = loadTextWord(second + at);
        if (a != b) return compareKeys(wordKey(first + at), wordKey(second + at));
    }
    if (at == count) return 0;
    if (count >= kWordSize) {
        return compareKeys(wordKey(first + count - kWordSize), wordKey(second + count - kWordSize));
    }
    return compareKeys(shortKey(first, count), shortKey(second, count));
}

// copyText, returning the copy's length.
std::size_t copyField(const char* source, char* destination) {
    const std::size_t length = textLength(source, kTextFieldSize);
    std::memcpy(destination, source, length);
    destination[length] = kTerminator;
    return length;
}

// Copies and folds an operand into its working buffer; returns the copy's length.
std::size_t foldedCopy(const char* source, char (&copy)[kWorkingBufferSize]) {
    const std::size_t length = copyField(source, copy);
    foldRun(copy, length);
    return length;
}

}  // namespace

std::size_t textLength(const char* text, std::size_t limit) {
    const void* terminator = std::memchr(text, kTerminator, limit);
    return terminator == nullptr
               ? limit
               : static_cast<std::size_t>(static_cast<const char*>(terminator) - text);
}

void copyText(const char* source, char* destination) { copyField(source, destination); }

void foldUpper(char* text) { foldRun(text, std::strlen(text)); }

int compareNames(const char* first, const char* second) {
    char copyA[kWorkingBufferSize];
    char copyB[kWorkingBufferSize];
    const std::size_t lengthA = foldedCopy(first, copyA);
    const std::size_t lengthB = foldedCopy(second, copyB);
    // The terminator of the shorter copy takes part: it meets the other's character there.
    return compareSignedBytes(copyA, copyB, std::min(lengthA, lengthB) + 1);
}

int comparePrefix(const char* first, const char* second) {
    char copyA[kWorkingBufferSize];
    char copyB[kWorkingBufferSize];
    const std::size_t lengthA = foldedCopy(first, copyA);
    const std::size_t lengthB = foldedCopy(second, copyB);
    // Stops at the end of the shorter copy, so a text that begins the other compares equal.
    return compareSignedBytes(copyA, copyB, std::min(lengthA, lengthB));
}
