// What the commands share: the register as the listings and lookups read it (opened for reading
// into dataFile, read one whole record at a time into currentRecord, closed before the command
// returns) and the pieces of their screens.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "store/student_record.h"

inline constexpr const char* kFileNotFound = "file not found.";
// Binary access: no translation of line ends or end-of-file characters.
inline constexpr const char* kReadBinary = "rb";

// Opens path for reading (binary) into dataFile. When it cannot, writes "file not found." at the
// cursor, waits for one key and returns false.
inline bool openRegisterForReading(const char* path) {
    dataFile = std::fopen(path, kReadBinary);
    if (dataFile != nullptr) return true;
    writeText(kFileNotFound);
    getch();
    return false;
}

// Reads the next whole record into currentRecord; false at the end of the file or at a trailing
// fragment shorter than a record.
inline bool readNextRecord() { return std::fread(&currentRecord, kRecordSize, 1, dataFile) == 1; }

inline void closeRegister() {
    // Only read from: closing it cannot lose anything.
    (void)std::fclose(dataFile);
    dataFile = nullptr;
}

// Only a slot whose inUse is exactly 1 holds a student.
inline bool holdsStudent(const StudentRecord& record) { return record.inUse == 1; }

// Every table row starts at this column.
inline constexpr int kTableColumn = 1;

inline constexpr char kUnderlineCharacter = '-';

// A line of `length` underline characters at the cursor.
inline void writeUnderline(std::size_t length) {
    writeText(std::string(length, kUnderlineCharacter));
}
