/*
 * Holds the program's shared record buffer and descriptor, and moves text in and out of
 * zero-padded fields.
 */
#include "store/student_record.h"

#include <cstring>

#include "text/utf8.h"

StudentRecord currentRecord{};
int dataFile = kNoDataFile;

void resetStoreState() {
    currentRecord = StudentRecord{};
    dataFile = kNoDataFile;
}

void keepFieldText(char (&field)[kTextFieldSize], std::string_view text) {
    // The copy below adds no terminator; this clearing supplies it.
    std::memset(field, 0, kTextFieldSize);
    std::memcpy(field, text.data(), utf8CutLength(text, kMaxTextBytes));
}

std::string_view fieldText(const char (&field)[kTextFieldSize]) {
    // A field without a zero byte yields all 20 bytes.
    return {field, strnlen(field, kTextFieldSize)};
}
