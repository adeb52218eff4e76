// Every touch of the register file by studentdb-file goes through these three functions. Each
// reports how it ended as one status: 0, an errno value, or kNotRegularFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/student_record.h"

// The register's path names something other than a regular file (a directory, a FIFO, a device).
inline constexpr int kNotRegularFile = -1;
inline constexpr int kRegisterOk = 0;

struct RegisterContents {
    int status = kRegisterOk;
    std::vector<StudentRecord> records;  // every whole record, in slot order
    std::size_t trailingBytes = 0;       // bytes after the last whole record
};

// Reads every record of the register under a shared lock.
RegisterContents readRegister(const std::string& path);

// Replaces the register whole, or leaves it as it was: the records go to a new file beside it,
// which is synced and renamed over it, and the directory is synced. A symbolic link stays and its
// target is replaced. Creates the register when there is none; refuses a register that exists but
// cannot be written.
int replaceRegister(const std::string& path, const std::vector<StudentRecord>& records);

struct FreedSlots {
    int status = kRegisterOk;
    std::vector<bool> freed;  // freed[k]: ids[k] held a student and its slot is now free
};

// Frees the slots of the given IDs (inUse 0) under the exclusive lock and syncs the file. An ID
// whose slot lies outside the file or holds no student is left alone.
FreedSlots freeStudentSlots(const std::string& path, const std::vector<std::int32_t>& ids);

// The status in plain words.
std::string registerErrorText(int status);
