#include "store/register_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "store/file_calls.h"
#include "store/file_steps.h"
#include "store/new_file.h"
#include "store/slot_guard.h"

namespace {

constexpr auto kRecordBytes = static_cast<std::size_t>(kRecordSize);
// Records per block read: large enough that a scan of any file makes few calls, small enough
// to stay in static storage.
constexpr std::size_t kBlockRecords = 4096;
constexpr std::size_t kBlockBytes = kBlockRecords * kRecordBytes;
constexpr const char* kNotRegularText = "Not a regular file";
constexpr const char* kInUseText = "In use by another program";
constexpr const char* kCreatedMeanwhileText = "Another program was first";
constexpr const char* kLinkToNothingText = "A symbolic link to no file";
constexpr const char* kTooLargeText = "Too long for a register (over 16 times the length of one)";
// A new register is named REGISTER.new-PID beside the register just before it is renamed over
// it (or while it is written, where the filesystem has no unnamed files).
constexpr const char* kTemporarySuffix = ".new-";
// How often a lock that another process holds is tried again: often enough to find the short
// gaps that a copy storing a long batch leaves between its groups of writes.
constexpr auto kLockRetryPause = std::chrono::microseconds(100);
// A file replaced more often than this while a lock is awaited is given up on.
constexpr int kMaxReopens = 100;
constexpr int kNoLock = 0;

std::array<char, kBlockBytes> scanBlock;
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
};

OpenRegister openRegister;

// The state of a register just opened from path with these flags, or of none.
void resetOpenRegister(const char* path = "", int flags = 0) {
    openRegister = OpenRegister{};
    openRegister.path = path;
    openRegister.flags = flags;
}

// Takes the lock without blocking, trying again every kLockRetryPause for lockWaitLimit at
// most: the program's own copies hold a lock only for a few records' writes and never while they
// wait, so a lock held longer belongs to another program, and the user is told rather than left
// waiting without a word.
int lockFile(int fd, int operation) {
    const auto deadline = std::chrono::steady_clock::now() + lockWaitLimit;
    for (;;) {
        if (fileCalls.flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return errno;
        if (std::chrono::steady_clock::now() >= deadline) return kRegisterInUse;
        std::this_thread::sleep_for(kLockRetryPause);
    }
}

void unlockFile(int fd) { (void)fileCalls.flock(fd, LOCK_UN); }

int clearNonBlocking(int fd) {
    const int status = fileCalls.fcntl(fd, F_GETFL, 0);
    if (status < 0) return errno;
    return errorOf(fileCalls.fcntl(fd, F_SETFL, status & ~O_NONBLOCK));
}

// Opens path only when it is a regular file. Anything else is refused before it is opened
// (opening a device can act on it, a socket cannot be opened at all) and again on what was
// opened, in case the name was given to another file meanwhile. The open never waits (a FIFO
// would block an ordinary open); the descriptor then blocks as usual.
int openRegularFile(const char* path, int flags, int& fd) {
    fd = -1;
    struct stat named {};
    if (fileCalls.stat(path, &named) != 0) return errno;
    if (!S_ISREG(named.st_mode)) return kNotRegularFile;
    fd = fileCalls.open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, kNewFileMode);
    if (fd < 0) return errno;
    struct stat info {};
    int error = 0;
    if (fileCalls.fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = kNotRegularFile;
    } else {
        error = clearNonBlocking(fd);
    }
    if (error != 0) {
        (void)fileCalls.close(fd);
        fd = -1;
    }
    return error;
}

// Whether path still names the file open at fd: the same device and inode.
int namesFile(const char* path, int fd, bool& same) {
    struct stat named {};
    struct stat opened {};
    if (fileCalls.stat(path, &named) != 0 || fileCalls.fstat(fd, &opened) != 0) return errno;
    same = named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    return 0;
}

// Locks fd, opened from path with these flags. When another copy has replaced the file since it
// was opened, the lock on the old file is given up and the file that path now names is opened in
// its place and locked, so that nothing is read from or written into a file no longer in use.
int lockNamedFile(const char* path, int flags, int& fd, int operation) {
    for (int reopened = 0; reopened <= kMaxReopens; ++reopened) {
        int error = lockFile(fd, operation);
        if (error != 0) return error;
        bool same = false;
        error = namesFile(path, fd, same);
        if (error == 0 && same) return 0;
        unlockFile(fd);
        if (error != 0) return error;
        int fresh = -1;
        error = openRegularFile(path, flags, fresh);
        if (error != 0) return error;
        (void)fileCalls.close(fd);
        fd = fresh;
    }
    return EAGAIN;
}

// Defined with the slot writes below.
int checkUndo(int operation);

// Removes the temporary files left beside the register open in dataFile by writers that have
// gone, once for each opening; called under its exclusive lock.
void removeLeftovers() {
    if (openRegister.leftoversRemoved) return;
    openRegister.leftoversRemoved = true;
    std::string target;
    struct stat info {};
    if (followLinks(openRegister.path.c_str(), target) != 0 ||
        fileCalls.fstat(dataFile, &info) != 0)
        return;
    removeAbandonedFiles(target, kTemporarySuffix, info.st_uid);
}

// Takes the lock on dataFile, unless a lock at least as strong is held already (an edit of
// several slots holds the exclusive lock around the reads and writes of each); `taken` says
// whether this call took it, and so must release it.
int lockDataFile(int operation, bool& taken) {
    taken = false;
    if (openRegister.heldLock == LOCK_EX || openRegister.heldLock == operation) return 0;
    int error = lockNamedFile(openRegister.path.c_str(), openRegister.flags, dataFile, operation);
    if (error != 0) return error;
    error = checkUndo(operation);
    if (error != 0) {
        unlockFile(dataFile);
        return error;
    }
    openRegister.heldLock = operation;
    taken = true;
    if (operation == LOCK_EX) removeLeftovers();
    return 0;
}

void releaseHeldLock() {
    unlockFile(dataFile);
    openRegister.heldLock = kNoLock;
    openRegister.tornUndoFound = false;
    openRegister.keptLockWrites = 0;
}

void unlockDataFile(bool taken) {
    if (taken) releaseHeldLock();
}

// The lock on dataFile for one read or write; released when it ends.
struct DataFileLock {
    explicit DataFileLock(int operation) : error(lockDataFile(operation, taken)) {}
    ~DataFileLock() { unlockDataFile(taken); }
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;
    bool taken = false;
    int error;
};

// Reads up to count bytes at offset, fewer only at the end of the file; `got` says how many.
int readFully(int fd, char* buffer, std::size_t count, std::int64_t offset, std::size_t& got) {
    got = 0;
    while (got < count) {
        const ssize_t n = fileCalls.pread(fd, buffer + got, count - got,
                                          static_cast<off_t>(offset + static_cast<off_t>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

// Under the exclusive lock: puts the earlier bytes back into the slot that a killed writer left
// torn, then drops its entry (or anything else found in its place).
int recoverTornSlot() {
    SlotUndo undo;
    UndoFound found = UndoFound::kNone;
    int error = findUndo(dataFile, openRegister.path, undo, found);
    if (error != 0 || found == UndoFound::kNone) return error;
    if (found == UndoFound::kEntry) {
        RecordBytes slot{};
        std::size_t got = 0;
        const std::int64_t offset = offsetOfSlot(undo.slot);
        error = readFully(dataFile, slot.data(), slot.size(), offset, got);
        if (error != 0) return error;
        if (isTorn(undo, std::span(slot.data(), got))) {
            const SlotPart lead = leadPart(undo.slot);
            std::size_t put = 0;
            error = writeFully(dataFile, undo.earlierLead.data(), lead.length,
                               offset + static_cast<std::int64_t>(lead.from), put);
            if (error != 0) return error;
            openRegister.unsyncedWrites = true;
        }
    }
    return dropUndo(dataFile, openRegister.path);
}

// Looks for a killed writer's entry once a lock is taken: under the exclusive lock the slot is
// put right on the disk, under a shared one only in what is read.
int checkUndo(int operation) {
    openRegister.tornUndoFound = false;
    if (operation == LOCK_EX) return recoverTornSlot();
    UndoFound found = UndoFound::kNone;
    const int error = findUndo(dataFile, openRegister.path, openRegister.tornUndo, found);
    openRegister.tornUndoFound = error == 0 && found == UndoFound::kEntry;
    return error;
}

// Shows the torn slot, when it lies whole in these bytes read at blockOffset under the shared
// lock, with its earlier bytes.
void showUntorn(char* bytes, std::size_t held, std::int64_t blockOffset) {
    if (!openRegister.tornUndoFound) return;
    const std::int64_t at = offsetOfSlot(openRegister.tornUndo.slot) - blockOffset;
    if (at < 0 || at + kRecordSize > static_cast<std::int64_t>(held)) return;
    const std::span slot(bytes + at, kRecordBytes);
    if (isTorn(openRegister.tornUndo, slot)) untear(openRegister.tornUndo, slot);
}

// Keeps the undo of this rewrite. An entry already there can only be one of this process whose
// drop failed: it is dealt with as a killed writer's would be, and the undo kept after it.
int keepSlotUndo(const SlotUndo& undo) {
    int error = keepUndo(dataFile, openRegister.path, undo);
    if (error != EEXIST) return error;
    error = recoverTornSlot();
    return error != 0 ? error : keepUndo(dataFile, openRegister.path, undo);
}

// Puts back the slot as it was before a write that put `written` bytes of a new record there:
// its earlier bytes, and the file's earlier length when the write made it longer.
bool restoreSlot(std::int64_t offset, std::span<const char> earlier, std::size_t written,
                 std::int64_t earlierSize) {
    const std::size_t back = std::min(written, earlier.size());
    std::size_t put = 0;
    if (back > 0 && writeFully(dataFile, earlier.data(), back, offset, put) != 0) return false;
    if (offset + static_cast<std::int64_t>(written) > earlierSize &&
        fileCalls.ftruncate(dataFile, static_cast<off_t>(earlierSize)) != 0) {
        return false;
    }
    return true;
}

// The file's length before a write at offset, when the slot's read found `earlierLength` of its
// bytes there: a slot read whole says only that the file reaches past it, which is all a restore
// needs; a slot cut off or missing needs the length itself.
int earlierFileSize(std::int64_t offset, std::size_t earlierLength, std::int64_t& size) {
    size = offset + static_cast<std::int64_t>(earlierLength);
    if (earlierLength == kRecordBytes) return 0;
    struct stat info {};
    if (fileCalls.fstat(dataFile, &info) != 0) return errno;
    size = info.st_size;
    return 0;
}

// Writes these bytes of currentRecord into the slot at offset.
int writePart(std::int64_t offset, SlotPart part, const char* record) {
    std::size_t put = 0;
    return writeFully(dataFile, record + part.from, part.length,
                      offset + static_cast<std::int64_t>(part.from), put);
}

// The guarded rewrite of the slot at offset, which held `earlier`: the undo kept, the lead written,
// then the rest. When a write fails, the rest and then the lead get their earlier bytes back, so
// that a kill on the way leaves only the shape the undo puts right; `damaged` when that fails.
int writeGuardedSlot(std::int64_t offset, const SlotUndo& undo, std::span<const char> earlier,
                     bool& damaged) {
    int error = keepSlotUndo(undo);
    if (error != 0) return error;
    const auto* written = reinterpret_cast<const char*>(&currentRecord);
    const SlotPart lead = leadPart(undo.slot);
    const SlotPart other = otherPart(undo.slot);
    error = writePart(offset, lead, written);
    if (error == 0) error = writePart(offset, other, written);
    if (error == 0) {
        openRegister.unsyncedWrites = true;
    } else {
        damaged = writePart(offset, other, earlier.data()) != 0 ||
                  writePart(offset, lead, earlier.data()) != 0;
    }
    // An entry whose drop fails is dropped by the next lock taken, as the slot is not torn.
    if (!damaged) (void)dropUndo(dataFile, openRegister.path);
    return error;
}

// Writes currentRecord at offset under the exclusive lock the caller holds, first reading what
// the slot holds, so that a write that fails part-way can be undone. A rewrite that a kill could
// tear (a whole slot across a page, changed on both sides of it) is guarded by an undo.
int writeSlot(std::int64_t offset, bool& damaged) {
    std::array<char, kRecordBytes> earlier{};
    std::size_t earlierLength = 0;
    int error = readFully(dataFile, earlier.data(), earlier.size(), offset, earlierLength);
    if (error != 0) return error;
    const auto* written = reinterpret_cast<const char*>(&currentRecord);
    const auto slot = static_cast<std::int32_t>(offset / kRecordSize);
    if (earlierLength == kRecordBytes && offset % kRecordSize == 0 &&
        canTear(slot, earlier, std::span(written, kRecordBytes))) {
        return writeGuardedSlot(offset, undoOf(slot, earlier, std::span(written, kRecordBytes)),
                                earlier, damaged);
    }
    std::int64_t earlierSize = 0;
    error = earlierFileSize(offset, earlierLength, earlierSize);
    if (error != 0) return error;
    std::size_t put = 0;
    error = writeFully(dataFile, written, kRecordBytes, offset, put);
    if (error == 0) {
        openRegister.unsyncedWrites = true;
        return 0;
    }
    if (put > 0) {
        damaged = !restoreSlot(offset, std::span(earlier.data(), earlierLength), put, earlierSize);
    }
    return error;
}

// What a newly created file gets: kNewFileMode less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return kNewFileMode & ~mask;
}

// What a new register takes from the one it replaces; a newly created file's mode and no owner
// when there was none.
struct FileOwner {
    mode_t mode = newFileMode();
    bool known = false;
    uid_t user = 0;
    gid_t group = 0;
};

int ownerOf(int fd, FileOwner& owner) {
    struct stat info {};
    if (fileCalls.fstat(fd, &info) != 0) return errno;
    owner = {info.st_mode & kPermissionBits, true, info.st_uid, info.st_gid};
    return 0;
}

// Opens the register that is to be replaced, for the exclusive lock during the rename; it must
// be a regular file the user may write. No file at all is no error (fd stays -1).
int openReplaced(const std::string& target, Descriptor& old, FileOwner& owner) {
    const int error = openRegularFile(target.c_str(), O_WRONLY, old.fd);
    if (error == ENOENT) return 0;
    if (error != 0) return error;
    return ownerOf(old.fd, owner);
}

// Gives the new file the earlier register's owner and group; a user who may not is no error.
int giveOwner(int fd, const FileOwner& owner) {
    if (!owner.known || fileCalls.fchown(fd, owner.user, owner.group) == 0) return 0;
    return errno == EPERM ? 0 : errno;
}

// Creates the new file, writes the records, gives it the permissions and owner and syncs it.
int writeNewFile(NewFile& fresh, std::span<const StudentRecord> records, const FileOwner& owner) {
    int error = openNewFile(fresh, kNewFileMode);
    if (error != 0) return error;
    const int fd = fresh.file.fd;
    std::size_t put = 0;
    error =
        writeFully(fd, reinterpret_cast<const char*>(records.data()), records.size_bytes(), 0, put);
    // The owner first: a change of owner may clear permission bits.
    if (error == 0) error = giveOwner(fd, owner);
    if (error == 0) error = errorOf(fileCalls.fchmod(fd, owner.mode));
    if (error == 0) error = errorOf(fileCalls.fsync(fd));
    return error;
}

int writeAndPutInPlace(const std::string& target, std::span<const StudentRecord> records,
                       const FileOwner& owner, Placement placement, bool& inPlace) {
    NewFile fresh(target, kTemporarySuffix);
    const int error = writeNewFile(fresh, records, owner);
    if (error != 0) return error;
    return putInPlace(fresh, placement, inPlace);
}

// Every whole record of dataFile, at most kMaxRegisterSlots of them.
int readAllRecords(RegisterScan& scan, std::vector<StudentRecord>& records) {
    while (scan.next()) {
        if (records.size() == kMaxRegisterSlots) return kRegisterTooLarge;
        records.push_back(currentRecord);
    }
    return scan.error();
}

// Every whole record of dataFile and its permissions and owner, under the exclusive lock of the
// caller.
int readLockedRegister(std::vector<StudentRecord>& records, FileOwner& owner) {
    RegisterScan scan;
    const int error = readAllRecords(scan, records);
    if (error != 0) return error;
    return ownerOf(dataFile, owner);
}

// Frees the slot at `slot` of dataFile when it holds a student; its earlier record goes into
// `earlier`.
int freeSlot(std::int32_t slot, StudentRecord& earlier, bool& freed, bool& damaged) {
    freed = false;
    bool found = false;
    const std::int64_t offset = offsetOfSlot(slot);
    int error = readRecordAt(offset, found);
    if (error != 0 || !found || !holdsStudent(currentRecord)) return error;
    earlier = currentRecord;
    currentRecord.inUse = kSlotFree;
    error = writeRecordAt(offset, damaged);
    freed = error == 0;
    return error;
}

// Puts back the records of the slots freed before a failure; `damaged` when that fails.
void restoreFreedSlots(std::span<const std::int32_t> slots, std::span<const StudentRecord> earlier,
                       std::vector<bool>& freed, bool& damaged) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (!freed[k]) continue;
        currentRecord = earlier[k];
        bool slotDamaged = false;
        if (writeRecordAt(offsetOfSlot(slots[k]), slotDamaged) != 0) damaged = true;
        freed[k] = false;
    }
    (void)syncDataFile();
}

}  // namespace

std::string registerErrorText(int error) {
    if (error == kNotRegularFile) return kNotRegularText;
    if (error == kRegisterInUse) return kInUseText;
    if (error == kCreatedMeanwhile) return kCreatedMeanwhileText;
    if (error == kLinkToNothing) return kLinkToNothingText;
    if (error == kRegisterTooLarge) return kTooLargeText;
    return std::strerror(error);
}

DataFileGuard::DataFileGuard(const char* path, RegisterAccess access) : error_(0) {
    resetOpenRegister(path, access == RegisterAccess::kRead ? O_RDONLY : O_RDWR);
    error_ = openRegularFile(path, openRegister.flags, dataFile);
}

DataFileGuard::~DataFileGuard() {
    if (dataFile < 0) return;
    // A command that ends on the way (the input ended) leaves its stored records on the disk.
    if (openRegister.unsyncedWrites) (void)fileCalls.fsync(dataFile);
    // Closing the descriptor releases any lock on it.
    (void)fileCalls.close(dataFile);
    dataFile = kNoDataFile;
    resetOpenRegister();
}

bool RegisterScan::refill() {
    // The block starts at the first byte not handed over: a record cut off at the end of the
    // file as the last block found it is read again whole, under the lock of this block.
    blockOffset_ += static_cast<std::int64_t>(used_);
    held_ = 0;
    used_ = 0;
    const DataFileLock lock(LOCK_SH);
    error_ = lock.error;
    if (error_ == 0)
        error_ = readFully(dataFile, scanBlock.data(), kBlockBytes, blockOffset_, held_);
    if (error_ == 0) showUntorn(scanBlock.data(), held_, blockOffset_);
    return error_ == 0 && held_ >= kRecordBytes;
}

bool RegisterScan::next() {
    if (error_ != 0) return false;
    if (held_ - used_ < kRecordBytes && !refill()) return false;
    std::memcpy(&currentRecord, scanBlock.data() + used_, kRecordBytes);
    used_ += kRecordBytes;
    return true;
}

int readRecordAt(std::int64_t offset, bool& found) {
    found = false;
    const DataFileLock lock(LOCK_SH);
    if (lock.error != 0) return lock.error;
    std::array<char, kRecordBytes> bytes{};
    std::size_t got = 0;
    const int error = readFully(dataFile, bytes.data(), bytes.size(), offset, got);
    if (error != 0 || got < kRecordBytes) return error;
    showUntorn(bytes.data(), got, offset);
    std::memcpy(&currentRecord, bytes.data(), kRecordBytes);
    found = true;
    return 0;
}

int writeRecordAt(std::int64_t offset, bool& damaged, AfterWrite after) {
    damaged = false;
    bool taken = false;
    const int lockError = lockDataFile(LOCK_EX, taken);
    if (lockError != 0) return lockError;
    const int error = writeSlot(offset, damaged);
    // The lock is this call's to keep or release when it took it or an earlier write kept it;
    // otherwise it belongs to an edit of several slots around this write.
    const bool ours = taken || openRegister.keptLockWrites > 0;
    // The last write a kept lock may cover releases it at once, so that another copy can take
    // it while this one takes its next answers.
    if (ours && error == 0 && after == AfterWrite::kKeepLock &&
        ++openRegister.keptLockWrites < kWritesPerKeptLock) {
        return 0;
    }
    if (ours) releaseHeldLock();
    return error;
}

void releaseKeptLock() {
    if (openRegister.keptLockWrites > 0) releaseHeldLock();
}

int syncDataFile() {
    const int error = errorOf(fileCalls.fsync(dataFile));
    if (error == 0) openRegister.unsyncedWrites = false;
    return error;
}

bool registerExists(const char* path) {
    struct stat info {};
    return fileCalls.stat(path, &info) == 0 || errno != ENOENT;
}

namespace {

// Makes one try with the file that path leads to, and another while a try finds that another
// program created the register after this one found none (EEXIST before anything was put in
// place).
int tryUntilPlaced(const char* path, bool& inPlace,
                   const std::function<int(const std::string& target)>& once) {
    inPlace = false;
    std::string target;
    const int error = followLinks(path, target);
    if (error != 0) return error;
    for (int attempt = 0; attempt <= kMaxReopens; ++attempt) {
        const int result = once(target);
        if (result != EEXIST || inPlace) return result;
    }
    return EAGAIN;
}

// One try of replaceRegister; EEXIST (with `inPlace` false) when another program created the
// register after this one found none.
int replaceOnce(const std::string& target, std::span<const StudentRecord> records,
                Replacing replacing, bool& inPlace) {
    Descriptor old;
    FileOwner owner;
    int error = openReplaced(target, old, owner);
    if (error != 0) return error;
    if (old.fd >= 0 && replacing == Replacing::kNoRegister) return kCreatedMeanwhile;
    NewFile fresh(target, kTemporarySuffix);
    error = writeNewFile(fresh, records, owner);
    if (error != 0) return error;
    if (old.fd < 0) return putInPlace(fresh, Placement::kCreate, inPlace);
    // No reader may be in the middle of the old file, nor of one put there meanwhile, while it
    // is replaced.
    error = lockNamedFile(target.c_str(), O_WRONLY, old.fd, LOCK_EX);
    if (error != 0) return error;
    removeAbandonedFiles(target, kTemporarySuffix, owner.user);
    return putInPlace(fresh, Placement::kReplace, inPlace);
}

}  // namespace

int replaceRegister(const char* path, std::span<const StudentRecord> records, bool& inPlace,
                    Replacing replacing) {
    return tryUntilPlaced(path, inPlace, [&](const std::string& target) {
        const int error = replaceOnce(target, records, replacing, inPlace);
        // Another program created the register meanwhile: replaced in turn, or kept.
        if (error == EEXIST && !inPlace && replacing == Replacing::kNoRegister)
            return kCreatedMeanwhile;
        return error;
    });
}

namespace {

// One try of updateRegister; EEXIST (with `inPlace` false) when another program created the
// register after this one found none.
int updateOnce(const char* path, const std::string& target, const RegisterEdit& edit,
               bool& inPlace) {
    const DataFileGuard file(path, RegisterAccess::kUpdate);
    std::vector<StudentRecord> records;
    FileOwner owner;
    if (file.error() == ENOENT) {
        edit(records);
        return writeAndPutInPlace(target, records, owner, Placement::kCreate, inPlace);
    }
    if (!file.isOpen()) return file.error();
    // Held from the read to the rename, so that no student stored meanwhile is lost; taking it
    // removes what dead writers left.
    const DataFileLock lock(LOCK_EX);
    if (lock.error != 0) return lock.error;
    const int error = readLockedRegister(records, owner);
    if (error != 0) return error;
    edit(records);
    return writeAndPutInPlace(target, records, owner, Placement::kReplace, inPlace);
}

}  // namespace

int updateRegister(const char* path, const RegisterEdit& edit, bool& inPlace) {
    return tryUntilPlaced(path, inPlace, [&](const std::string& target) {
        return updateOnce(path, target, edit, inPlace);
    });
}

int freeSlots(const char* path, std::span<const std::int32_t> slots, std::vector<bool>& freed,
              std::vector<StudentRecord>& earlier, bool& damaged) {
    freed.assign(slots.size(), false);
    earlier.assign(slots.size(), StudentRecord{});
    damaged = false;
    const DataFileGuard file(path, RegisterAccess::kUpdate);
    if (!file.isOpen()) return file.error();
    const DataFileLock lock(LOCK_EX);
    if (lock.error != 0) return lock.error;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        bool slotFreed = false;
        const int error = freeSlot(slots[k], earlier[k], slotFreed, damaged);
        freed[k] = slotFreed;
        if (error != 0) {
            restoreFreedSlots(slots, earlier, freed, damaged);
            return error;
        }
    }
    return syncDataFile();
}

int readRegister(const char* path, std::vector<StudentRecord>& records,
                 std::size_t& trailingBytes) {
    records.clear();
    trailingBytes = 0;
    const DataFileGuard file(path, RegisterAccess::kRead);
    if (!file.isOpen()) return file.error();
    RegisterScan scan;
    const int error = readAllRecords(scan, records);
    if (error == 0) trailingBytes = scan.trailingBytes();
    return error;
}

int changeSlot(const char* path, std::int32_t slot, const SlotChange& change,
               StudentRecord& earlier, bool& found, bool& damaged) {
    found = false;
    damaged = false;
    const DataFileGuard file(path, RegisterAccess::kUpdate);
    if (!file.isOpen()) return file.error();
    const DataFileLock lock(LOCK_EX);
    if (lock.error != 0) return lock.error;
    const std::int64_t offset = offsetOfSlot(slot);
    bool whole = false;
    int error = readRecordAt(offset, whole);
    if (error != 0 || !whole || !holdsStudent(currentRecord)) return error;
    found = true;
    earlier = currentRecord;
    change(currentRecord);
    error = writeRecordAt(offset, damaged);
    if (error != 0) return error;
    return syncDataFile();
}

std::vector<std::string> leftoverFiles(const char* path) {
    std::string target;
    if (followLinks(path, target) != 0) return {};
    return abandonedFiles(target, kTemporarySuffix, kAnyOwner);
}
