// The lock on the register as another copy of the program finds it, and a write that keeps its
// lock, for the tests of the kept lock and of the rule that no lock is held while the program
// waits.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "register_bytes.h"
#include "store/register_file.h"
#include "store/student_record.h"

// Whether another open of the register can take its exclusive lock now.
inline bool lockFree() {
    const int other = open(kDataFileName, O_RDWR | O_CLOEXEC);
    if (other < 0) return false;
    const bool free = flock(other, LOCK_EX | LOCK_NB) == 0;
    close(other);
    return free;
}

// Stores a student with the ID of this slot into the open register, keeping the write's lock
// for the writes that follow (AfterWrite::kKeepLock).
inline int writeKeptStudent(std::int32_t slot) {
    const std::string record = recordOf(kFirstStudentId + slot, "Sara", "CS", "Rasht", 8.5f);
    std::memcpy(&currentRecord, record.data(), sizeof currentRecord);
    bool damaged = false;
    return writeRecordAt(offsetOfSlot(slot), damaged, AfterWrite::kKeepLock);
}
