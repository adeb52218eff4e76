// The register on the disk: opened only when it is a regular file, read in large blocks each
// under a shared lock, written one slot at a time under an exclusive lock (the slot keeps its
// earlier bytes when a write fails part-way; the lock may be kept across a few writes that
// follow at once), synced, and replaced whole by a new file renamed over it. A lock another
// program holds is waited for a few seconds at most.
// Each lock, once taken, is checked to be on the file the path names now: when another copy of
// the program has replaced the register since it was opened, the new file is opened and locked
// instead, so that nothing goes into a file that is no longer the register.
//
// A new register is put in place only where there is none, never over one that another copy
// created meanwhile; nothing is created through a symbolic link that leads to no file.
//
// Every function that can fail returns 0 or the reason: an errno value, kNotRegularFile,
// kRegisterInUse, kCreatedMeanwhile, kLinkToNothing or kRegisterTooLarge (store_errors.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "store/store_errors.h"
#include "store/student_record.h"
#include "store/versions.h"

// The most slots a file is read as a register with: 16 registers' worth.
inline constexpr std::size_t kMaxRegisterSlots = std::size_t{16} * kSlotCount;

// The reason in plain words, as the system says it ("Permission denied").
std::string registerErrorText(int error);

// Reading only, or reading and writing records in place (the file must exist either way).
enum class RegisterAccess { kRead, kUpdate };

// What the store keeps about the register open in dataFile (open_register.h, the store's own).
struct OpenRegister;

// Opens the register into dataFile for its own lifetime and closes it (and so releases any lock
// on it) when it ends, however the command ends. The open never waits: a FIFO or a device is
// refused at once.
class DataFileGuard {
  public:
    DataFileGuard(const char* path, RegisterAccess access);
    ~DataFileGuard();
    DataFileGuard(const DataFileGuard&) = delete;
    DataFileGuard& operator=(const DataFileGuard&) = delete;

    bool isOpen() const { return error_ == 0; }
    // Why the register could not be opened; ENOENT when there is no such file.
    int error() const { return error_; }
    // The store's state of the register this guard opened, for the store's own steps.
    OpenRegister& opened() const;

  private:
    int error_;
};

// A scan of the open register from its first slot. The file is read in large blocks, each under
// a shared lock taken for that read alone, so that no lock is held while the records are handed
// out (their output may block); next() hands over one whole record at a time in currentRecord.
// Only one scan runs at a time: the block is the store's one buffer of a scan.
class RegisterScan {
  public:
    RegisterScan() = default;
    RegisterScan(const RegisterScan&) = delete;
    RegisterScan& operator=(const RegisterScan&) = delete;

    // The next whole record into currentRecord; false at the end of the file (a trailing
    // fragment shorter than a record is never handed over) or when a read failed.
    bool next();
    // Why the scan stopped early; 0 when it reached the end of the file.
    int error() const { return error_; }
    // Once next() has returned false with no error: the bytes after the last whole record.
    std::size_t trailingBytes() const { return held_ - used_; }

  private:
    bool refill();

    int error_ = 0;
    std::int64_t blockOffset_ = 0;  // where in the file the block starts
    std::size_t held_ = 0;          // bytes of the file in the block
    std::size_t used_ = 0;          // of those, bytes already handed over
};

// Reads the record at this byte offset of the open register into currentRecord under a shared
// lock. `found` is false when no whole record lies there (at or past the end of the file).
int readRecordAt(std::int64_t offset, bool& found);

// The most writes one kept lock covers (AfterWrite::kKeepLock), about a tenth of a millisecond
// of writing; then the lock is free, if only for a moment, for another copy that wants it.
inline constexpr int kWritesPerKeptLock = 16;

// What writeRecordAt does with its exclusive lock once the record is written.
enum class AfterWrite {
    kUnlock,
    // Keeps it for the writes that follow at once (answers that have already arrived), until
    // releaseKeptLock, kWritesPerKeptLock writes, a sync or registerBeforeWait, whichever comes
    // first.
    kKeepLock,
};

// Writes currentRecord at this byte offset of the register open for update, under an exclusive
// lock (the first exclusive lock of an opening removes what dead writers left beside it). When the
// write fails part-way, the bytes the slot held before are put back; `damaged` is set when even
// that failed. The record is on the disk only after syncDataFile. A failed write keeps no lock.
// A rewrite made without its undo is counted for takeUnguardedWrites.
int writeRecordAt(std::int64_t offset, bool& damaged, AfterWrite after = AfterWrite::kUnlock);

// Makes the first writeRecordAt of this opening of the register keep a version of it first,
// under the write's exclusive lock (versions.h); when none can be kept the write goes ahead, and
// version.notKept says why. The version must outlive the opening.
void keepVersionBeforeFirstWrite(ChangeVersion& version);

// Releases the lock that writeRecordAt kept, if it keeps one.
void releaseKeptLock();

// Puts everything written into the open register on the disk. A lock that writeRecordAt kept is
// let go of first: a sync can take long.
int syncDataFile();

// The one rule of the register's locks and the program's waits: no lock on the register is held
// while the program waits on its user or on its output (a read of the keyboard, output that a
// terminal stopped by Ctrl-S or a full pipe holds back, a stop by Ctrl-Z), so that another copy of
// the program never waits on this one's user or terminal. The console calls this each time just
// before it may block (`what` names the wait: "input", "output", "a stop"). The lock that
// writeRecordAt kept is let go of here. Any other lock (a read's, an edit's) must have ended by
// then: in a build with STUDENTDB_CHECK_LOCKS (the tests' builds, a Debug build) one still held
// ends the program at once with a message that names the wait (std::abort).
void registerBeforeWait(const char* what);

// What replaceRegister may replace: any register, even one that another program creates while
// the new one is written; or none at all, as the caller found none (a register there by the
// time the new one is to be put in place is kept, and the result is kCreatedMeanwhile).
enum class Replacing { kAnyRegister, kNoRegister };

// Whether there is a file at path (any answer but "no such file" of the system counts as one).
bool registerExists(const char* path);

// Replaces the register at path whole with these records: they are written to a new file
// beside it (unnamed while it is written, where the filesystem allows), synced, renamed over it,
// and the directory is synced. On failure before the rename, the earlier file (or its absence)
// is as it was and the new file is gone; `inPlace` says that the failure came after the rename
// (the new file is the register, but may not be on the disk yet). When path is a symbolic link,
// the link stays and the file it leads to is the one replaced (followLinks). An existing file
// must be a regular file the user may write; the new one gets its permissions, and its owner
// and group where the user may give them. Under the earlier file's exclusive lock, temporary
// files of this register left by a process that has gone are removed. Where there was no
// register, the new one is put in place only where none has appeared meanwhile: a link, which
// never replaces a file, where a rename would.
// With a version, the earlier register is first kept as a version (versions.h) under its exclusive
// lock; when none can be kept, nothing is replaced and the result is kNoVersionKept.
int replaceRegister(const char* path, std::span<const StudentRecord> records, bool& inPlace,
                    Replacing replacing = Replacing::kAnyRegister,
                    ChangeVersion* version = nullptr);

// The same with the new register's bytes as they are (a version put back, which may hold a
// trailing fragment or be no register at all).
int replaceRegisterBytes(const char* path, std::span<const char> bytes, bool& inPlace,
                         Replacing replacing = Replacing::kAnyRegister,
                         ChangeVersion* version = nullptr);

// Changes the records of a register read whole (every whole record; none when there is no
// register yet).
using RegisterEdit = std::function<void(std::vector<StudentRecord>&)>;

// Reads the register at path, lets `edit` change its records and replaces the register with them
// as replaceRegister does, all under one exclusive lock, so that no record another copy stores
// meanwhile is lost. Creates the register when there is none; when another copy creates it
// first, the edit is made again on that register. A file of more than kMaxRegisterSlots slots
// is refused with kRegisterTooLarge.
// With a version, the register read is first kept as a version under the lock; when none can
// be kept the edit goes ahead, and version->notKept says why.
int updateRegister(const char* path, const RegisterEdit& edit, bool& inPlace,
                   ChangeVersion* version = nullptr);

// Frees these slots of the register at path (inUse 0) under one exclusive lock and syncs the
// file; freed[k] says whether slots[k] held a student (a slot outside the file holds none), and
// earlier[k] is then the student's record. When a write fails, the slots freed before it are put
// back and nothing is freed; `damaged` is set when even that failed.
// With a version, one is kept before the first slot is freed (keepVersionBeforeFirstWrite).
int freeSlots(const char* path, std::span<const std::int32_t> slots, std::vector<bool>& freed,
              std::vector<StudentRecord>& earlier, bool& damaged, ChangeVersion* version = nullptr);

// Changes the student of one slot of the register at path: under one exclusive lock, reads the
// slot's record, lets `change` alter it (a copy; the record before stays in `earlier`), writes
// it back and syncs the file. `found` is false, and nothing is written, when the slot holds no
// student. A write that fails part-way is undone as writeRecordAt undoes it.
using SlotChange = std::function<void(StudentRecord&)>;
// With a version, one is kept before the slot is written (keepVersionBeforeFirstWrite).
int changeSlot(const char* path, std::int32_t slot, const SlotChange& change,
               StudentRecord& earlier, bool& found, bool& damaged,
               ChangeVersion* version = nullptr);

// Every whole record of the register at path, read under a shared lock, and the bytes after the
// last of them; kRegisterTooLarge for a file of more than kMaxRegisterSlots slots.
int readRegister(const char* path, std::vector<StudentRecord>& records, std::size_t& trailingBytes);

// A file beside the register at path that check names: a temporary file that a writer which has
// gone left behind (the next command that takes the register's exclusive lock removes it), or a
// file of one of the program's names (a temporary file, the undo file) that the program does not
// trust and so leaves alone.
struct FileBesideRegister {
    std::string path;
    std::string distrust;  // why it is not trusted ("owned by user 65533"); empty for a leftover
};
std::vector<FileBesideRegister> filesBesideRegister(const char* path);

// The rewrites of a slot that a kill could tear that were made without their undo since the last
// call, because a file that the program does not trust holds the undo file's name (where the
// filesystem keeps no attributes); the caller warns once about them. Set back to 0 by the call.
int takeUnguardedWrites();
