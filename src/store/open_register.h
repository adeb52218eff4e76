// The state the store's rooms share about the register open in dataFile, and the steps each
// room lends the others: the open register (register_file.cpp), its locks (register_lock.cpp),
// the slot writes with their undo (slot_writes.cpp) and the replacement with its clean-up
// (replacement.cpp). Only those files include it, and the versions' rooms (versions.cpp,
// version_folder.cpp) for readFully; everyone else goes through register_file.h. Each step takes
// the open register it works on: the one OpenRegister of the program lives in register_file.cpp,
// which passes it (DataFileGuard::opened() hands it over).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/register_file.h"
#include "store/slot_guard.h"

// A file replaced more often than this while a lock is awaited, or a register created by
// another program as often while one is put in place, is given up on.
inline constexpr int kMaxReopens = 100;
// OpenRegister::heldLock while no lock is held.
inline constexpr int kNoLock = 0;
// A new register is named REGISTER.new-PID beside the register just before it is renamed over
// it (or while it is written, where the filesystem has no unnamed files).
inline constexpr const char* kTemporarySuffix = ".new-";

// What the store keeps about the register open in dataFile between its calls; set back in one
// place, as each opening starts and ends.
struct OpenRegister {
    // The path dataFile was opened from and the flags it was opened with, to open it again when
    // another copy of the program has replaced the file.
    std::string path;
    int flags = 0;
    // The lock this process holds on dataFile: kNoLock, LOCK_SH or LOCK_EX.
    int heldLock = kNoLock;
    // Writes to dataFile that are not yet known to be on the disk.
    bool unsyncedWrites = false;
    // Whether the files that dead writers left beside the register have been removed since it
    // was opened.
    bool leftoversRemoved = false;
    // Writes made under an exclusive lock that writeRecordAt kept for the writes after them; 0
    // when no lock is kept.
    int keptLockWrites = 0;
    // An entry of a killed writer's slot rewrite found under the shared lock held now: the
    // records read under it show that slot with its earlier bytes when it holds the torn shape.
    SlotUndo tornUndo;
    bool tornUndoFound = false;
    // The version the first write of this opening keeps first; null when it keeps none.
    ChangeVersion* version = nullptr;
};

// The open register (register_file.cpp).

// Opens path only when it is a regular file into fd (-1 on failure). Anything else is refused
// before it is opened (opening a device can act on it, a socket cannot be opened at all) and
// again on what was opened, in case the name was given to another file meanwhile. The open never
// waits (a FIFO would block an ordinary open); the descriptor then blocks as usual.
int openRegularFile(const char* path, int flags, int& fd);

// Reads up to count bytes at offset, fewer only at the end of the file; `got` says how many.
int readFully(int fd, char* buffer, std::size_t count, std::int64_t offset, std::size_t& got);

// Every whole record the scan hands over, at most kMaxRegisterSlots of them.
int readAllRecords(RegisterScan& scan, std::vector<StudentRecord>& records);

// The locks (register_lock.cpp).

// Locks fd, opened from path with these flags. When another copy has replaced the file since it
// was opened, the lock on the old file is given up and the file that path now names is opened in
// its place and locked, so that nothing is read from or written into a file no longer in use.
int lockNamedFile(const char* path, int flags, int& fd, int operation);

// Takes the lock on dataFile, unless a lock at least as strong is held already (an edit of
// several slots holds the exclusive lock around the reads and writes of each); `taken` says
// whether this call took it, and so must release it. A killed writer's undo is looked for once
// the lock is taken, and the first exclusive lock of an opening removes what dead writers left.
int lockDataFile(OpenRegister& opened, int operation, bool& taken);

// Releases the lock held on dataFile and forgets what was found under it.
void releaseHeldLock(OpenRegister& opened);

// Releases the lock when this caller took it.
void unlockDataFile(OpenRegister& opened, bool taken);

// The lock on dataFile for one read or write; released when it ends, which must come before the
// program waits (registerBeforeWait).
struct DataFileLock {
    DataFileLock(OpenRegister& opened, int operation)
        : opened(opened), error(lockDataFile(opened, operation, taken)) {}
    ~DataFileLock() { unlockDataFile(opened, taken); }
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;
    OpenRegister& opened;
    bool taken = false;
    int error;
};

// Releases the lock that writeRecordAt kept, if it keeps one.
void releaseKeptLock(OpenRegister& opened);

// registerBeforeWait (register_file.h) on this register.
void registerBeforeWait(OpenRegister& opened, const char* what);

// The slot writes (slot_writes.cpp).

// Looks for a killed writer's entry once a lock is taken: under the exclusive lock the slot is
// put right on the disk, under a shared one only in what is read.
int checkUndo(OpenRegister& opened, int operation);

// Shows the torn slot, when it lies whole in these bytes read at blockOffset under the shared
// lock, with its earlier bytes.
void showUntorn(const OpenRegister& opened, char* bytes, std::size_t held,
                std::int64_t blockOffset);

// writeRecordAt, keepVersionBeforeFirstWrite (register_file.h) on this register.
int writeRecordAt(OpenRegister& opened, std::int64_t offset, bool& damaged, AfterWrite after);
void keepVersionBeforeFirstWrite(OpenRegister& opened, ChangeVersion& version);

// The replacement (replacement.cpp).

// Removes the temporary files left beside the register open in dataFile by writers that have
// gone, once for each opening; called under its exclusive lock.
void removeLeftovers(OpenRegister& opened);

// The open register (register_file.cpp), on this register: readRecordAt and syncDataFile
// (register_file.h).
int readRecordAt(OpenRegister& opened, std::int64_t offset, bool& found);
int syncDataFile(OpenRegister& opened);
