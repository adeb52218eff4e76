#include "commands/name_compare.h"

#include <cstdint>
#include <cstring>

#include "store/student_record.h"

namespace {

// One working copy per operand: up to 255 characters and the terminator.
constexpr std::size_t kWorkingBufferSize = 256;
static_assert(kTextFieldSize < kWorkingBufferSize, "a whole name field fits a working copy");

constexpr char kTerminator = '\0';
constexpr char kCaseDistance = 'a' - 'A';

// Characters are compared as signed 8-bit values: a byte of 128 or above counts as negative.
std::int8_t signedByte(char byte) { return static_cast<std::int8_t>(byte); }

int compareBytes(char first, char second) {
    if (signedByte(first) > signedByte(second)) return 1;
    if (signedByte(first) < signedByte(second)) return -1;
    return 0;
}

// Folded working copies of both operands, built in the caller's fixed buffers.
void prepareCopies(const char* first, const char* second, char (&copyA)[kWorkingBufferSize],
                   char (&copyB)[kWorkingBufferSize]) {
    copyText(first, copyA);
    copyText(second, copyB);
    foldUpper(copyA);
    foldUpper(copyB);
}

}  // namespace

std::size_t textLength(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length] != kTerminator)
        ++length;
    return length;
}

void copyText(const char* source, char* destination) {
    const std::size_t length = textLength(source, kTextFieldSize);
    std::memcpy(destination, source, length);
    destination[length] = kTerminator;
}

void foldUpper(char* text) {
    // One pass up to the terminator: the same bytes as folding position by position up to
    // textLength(text).
    for (char* position = text; *position != kTerminator; ++position) {
        if (*position >= 'a' && *position <= 'z') *position -= kCaseDistance;
    }
}

int compareNames(const char* first, const char* second) {
    char copyA[kWorkingBufferSize];
    char copyB[kWorkingBufferSize];
    prepareCopies(first, second, copyA, copyB);
    return compareFoldedNames(copyA, copyB);
}

int compareFoldedNames(const char* first, const char* second) {
    int result = 0;
    // Runs until both texts end together or a position differs; a text that ends first meets
    // the other's character with its terminator.
    for (std::size_t p = 0; result == 0 && !(first[p] == kTerminator && second[p] == kTerminator);
         ++p) {
        result = compareBytes(first[p], second[p]);
    }
    return result;
}

int comparePrefix(const char* first, const char* second) {
    char copyA[kWorkingBufferSize];
    char copyB[kWorkingBufferSize];
    prepareCopies(first, second, copyA, copyB);
    int result = 0;
    // Stops at the end of the shorter copy, so a text that begins the other compares equal.
    for (std::size_t p = 0; result == 0 && copyA[p] != kTerminator && copyB[p] != kTerminator;
         ++p) {
        result = compareBytes(copyA[p], copyB[p]);
    }
    return result;
}
