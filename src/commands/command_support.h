// What the commands share: the register as the listings and lookups read it (opened for reading
// into dataFile for the command, read under a shared lock), the messages about a register that
// cannot be used, and the pieces of their screens.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "console/console.h"
#include "store/register_file.h"
#include "store/student_record.h"

inline constexpr const char* kFileNotFound = "file not found.";
inline constexpr const char* kRegisterWord = "The register ";
inline constexpr const char* kCannotBeRead = " cannot be read: ";
inline constexpr const char* kCannotBeWritten = " cannot be written: ";

// "The register stud.dat cannot be read: Permission denied" at the cursor, continued on the
// next row where it does not fit; `what` is kCannotBeRead or kCannotBeWritten.
inline void writeRegisterFailure(const char* path, const char* what, int error) {
    writeMessage(kRegisterWord);
    writeMessageData(path);
    writeMessage(what);
    writeMessage(registerErrorText(error));
}

// When the register of a listing or lookup could not be opened: "file not found." when there is
// no such file, otherwise why it cannot be read; then the key wait.
inline void reportNotReadable(const char* path, int error) {
    if (error == ENOENT) {
        writeText(kFileNotFound);
    } else {
        writeRegisterFailure(path, kCannotBeRead, error);
    }
    getch();
}

// True when the guard holds the register open; otherwise says why it does not and waits for the
// key.
inline bool registerOpened(const DataFileGuard& file, const char* path) {
    if (file.isOpen()) return true;
    reportNotReadable(path, file.error());
    return false;
}

// After the rows read before a read failed: why the rest cannot be shown, at column 1 of `row`.
inline void reportReadFailure(const char* path, int error, int row) {
    gotoxy(1, row);
    writeRegisterFailure(path, kCannotBeRead, error);
}

// The most bytes a text answer (a name, major, city, the name query) takes at a keyboard: what
// its field keeps, so that the row shows exactly what is stored.
inline constexpr std::size_t kTextAnswerLength = kMaxTextBytes;

// Every table row starts at this column.
inline constexpr int kTableColumn = 1;

inline constexpr char kUnderlineCharacter = '-';

// A line of `length` underline characters at the cursor.
inline void writeUnderline(std::size_t length) {
    writeText(std::string(length, kUnderlineCharacter));
}
