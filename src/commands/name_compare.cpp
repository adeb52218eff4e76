#include "commands/name_compare.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "store/student_record.h"

namespace {

// One working copy per operand: up to 255 characters and the terminator.
constexpr std::size_t kWorkingBufferSize = 256;
static_assert(kTextFieldSize < kWorkingBufferSize, "a whole name field fits a working copy");

constexpr char kTerminator = '\0';

// The texts are handled a machine word (8 bytes) at a time; a word repeats one byte value in
// each of its bytes when built as kEveryByte * value.
using Word = std::uint64_t;
constexpr std::size_t kWordSize = sizeof(Word);
constexpr Word kEveryByte = 0x0101010101010101ULL;
constexpr Word kHighBits = kEveryByte * 0x80U;
constexpr Word kLowSevenBits = kEveryByte * 0x7FU;
// Added to the low seven bits of a byte, these set its high bit exactly when the byte is at
// least 'a', and at least 'z' + 1, respectively; no sum carries into the next byte.
constexpr Word kFromA = kEveryByte * (0x80U - 'a');
constexpr Word kPastZ = kEveryByte * (0x80U - ('z' + 1));
// The bit that separates a lower-case ASCII letter from its upper case, seen from the high bit.
constexpr int kCaseBitShift = 2;
static_assert((0x80U >> kCaseBitShift) == 'a' - 'A');

Word loadWord(const char* bytes) {
    Word word = 0;
    std::memcpy(&word, bytes, kWordSize);
    return word;
}

// The first `count` (< kWordSize) bytes, the rest of the word zero.
Word loadPartialWord(const char* bytes, std::size_t count) {
    Word word = 0;
    std::memcpy(&word, bytes, count);
    return word;
}

// The word with its lower-case ASCII letters upper-cased; bytes of 128 and above stay as they are.
Word foldedWord(Word word) {
    const Word low = word & kLowSevenBits;
    const Word lowerCase = (low + kFromA) & ~(low + kPastZ) & ~word & kHighBits;
    return word ^ (lowerCase >> kCaseBitShift);
}

void foldRun(char* text, std::size_t length) {
    std::size_t at = 0;
    for (; at + kWordSize <= length; at += kWordSize) {
        const Word word = foldedWord(loadWord(text + at));
        std::memcpy(text + at, &word, kWordSize);
    }
    const Word tail = foldedWord(loadPartialWord(text + at, length - at));
    std::memcpy(text + at, &tail, length - at);
}

// The words read in memory order, their first byte most significant, and each byte's high bit
// flipped: unsigned comparison of two such keys is then the order of their bytes as signed 8-bit
// values, the first differing byte deciding.
Word orderKey(Word word) {
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word ^ kHighBits;
}

int compareKeys(Word first, Word second) {
    const Word a = orderKey(first);
    const Word b = orderKey(second);
    if (a > b) return 1;
    if (a < b) return -1;
    return 0;
}

// 1, 0 or -1: the first `count` bytes of both texts compared position by position as signed
// 8-bit values, a word at a time.
int compareSignedBytes(const char* first, const char* second, std::size_t count) {
    std::size_t at = 0;
    for (; at + kWordSize <= count; at += kWordSize) {
        const Word a = loadWord(first + at);
        const Word b = loadWord(second + at);
        if (a != b) return compareKeys(a, b);
    }
    return compareKeys(loadPartialWord(first + at, count - at),
                       loadPartialWord(second + at, count - at));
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

int compareFoldedNames(const char* first, const char* second) {
    // Comparing up to and including the shorter text's terminator is the walk that runs until
    // both texts end together or a position differs.
    return compareSignedBytes(first, second, std::min(std::strlen(first), std::strlen(second)) + 1);
}

int comparePrefix(const char* first, const char* second) {
    char copyA[kWorkingBufferSize];
    char copyB[kWorkingBufferSize];
    const std::size_t lengthA = foldedCopy(first, copyA);
    const std::size_t lengthB = foldedCopy(second, copyB);
    // Stops at the end of the shorter copy, so a text that begins the other compares equal.
    return compareSignedBytes(copyA, copyB, std::min(lengthA, lengthB));
}
