#include "store/register_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "store/file_calls.h"

namespace {

constexpr auto kRecordBytes = static_cast<std::size_t>(kRecordSize);
// Records per block read: large enough that a scan of any file makes few calls, small enough
// to stay in static storage.
constexpr std::size_t kBlockRecords = 1024;
constexpr std::size_t kBlockBytes = kBlockRecords * kRecordBytes;
// A new file gets these permissions less the umask, as a file the standard library creates.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
// More links than this in a row are taken as a loop.
constexpr int kMaxLinkDepth = 40;
constexpr const char* kNotRegularText = "Not a regular file";
constexpr const char* kTemporarySuffix = ".new-";
// A file replaced more often than this while a lock is awaited is given up on.
constexpr int kMaxReopens = 100;
constexpr int kNoLock = 0;

std::array<char, kBlockBytes> scanBlock;
// Writes to dataFile that are not yet known to be on the disk.
bool unsyncedWrites = false;
// The path dataFile was opened from and the flags it was opened with, to open it again when
// another copy of the program has replaced the file.
std::string dataFilePath;
int dataFileFlags = 0;
// The lock this process holds on dataFile: kNoLock, LOCK_SH or LOCK_EX.
int heldLock = kNoLock;

int errorOf(int result) { return result == 0 ? 0 : errno; }

int lockFile(int fd, int operation) {
    for (;;) {
        if (fileCalls.flock(fd, operation) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

void unlockFile(int fd) { (void)fileCalls.flock(fd, LOCK_UN); }

// A descriptor closed when it ends.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) (void)fileCalls.close(fd);
    }
};

// Opens path without waiting (a FIFO would block an ordinary open) and keeps it only when it is
// a regular file; the descriptor then blocks as usual.
int openRegularFile(const char* path, int flags, int& fd) {
    fd = fileCalls.open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, kNewFileMode);
    if (fd < 0) return errno;
    struct stat info {};
    int error = 0;
    if (fileCalls.fstat(fd, &info) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = kNotRegularFile;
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

// Takes the lock on dataFile, unless a lock at least as strong is held already (an edit of
// several slots holds the exclusive lock around the reads and writes of each); `taken` says
// whether this call took it, and so must release it.
int lockDataFile(int operation, bool& taken) {
    taken = false;
    if (heldLock == LOCK_EX || heldLock == operation) return 0;
    const int error = lockNamedFile(dataFilePath.c_str(), dataFileFlags, dataFile, operation);
    if (error != 0) return error;
    heldLock = operation;
    taken = true;
    return 0;
}

void unlockDataFile(bool taken) {
    if (!taken) return;
    unlockFile(dataFile);
    heldLock = kNoLock;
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

// Writes all count bytes at offset; `put` says how many went into the file even on failure.
int writeFully(int fd, const char* bytes, std::size_t count, std::int64_t offset,
               std::size_t& put) {
    put = 0;
    while (put < count) {
        const ssize_t n = fileCalls.pwrite(fd, bytes + put, count - put,
                                           static_cast<off_t>(offset + static_cast<off_t>(put)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        put += static_cast<std::size_t>(n);
    }
    return 0;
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

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file that path leads to through any symbolic links (it need not exist).
int followLinks(const char* path, std::string& target) {
    target = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode)) return 0;
        std::array<char, PATH_MAX> link{};
        const ssize_t length = readlink(target.c_str(), link.data(), link.size() - 1);
        if (length < 0) return errno;
        const std::string next(link.data(), static_cast<std::size_t>(length));
        target = next.front() == '/' ? next : directoryOf(target) + "/" + next;
    }
    return ELOOP;
}

// Opens the register that is to be replaced, for the exclusive lock during the rename; it must
// be a regular file the user may write. No file at all is no error (fd stays -1).
int openReplaced(const std::string& target, Descriptor& old, mode_t& mode) {
    struct stat info {};
    if (fileCalls.stat(target.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(info.st_mode)) return kNotRegularFile;
    mode = info.st_mode & kPermissionBits;
    return openRegularFile(target.c_str(), O_WRONLY, old.fd);
}

// Creates the new file, writes the records, syncs and closes it.
int writeNewFile(const std::string& temporary, std::span<const StudentRecord> records,
                 mode_t mode) {
    Descriptor file;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    file.fd = fileCalls.open(temporary.c_str(), flags, kNewFileMode);
    // A file of this name can only be left by an earlier process of the same number.
    if (file.fd < 0 && errno == EEXIST && fileCalls.unlink(temporary.c_str()) == 0)
        file.fd = fileCalls.open(temporary.c_str(), flags, kNewFileMode);
    if (file.fd < 0) return errno;
    std::size_t put = 0;
    int error = writeFully(file.fd, reinterpret_cast<const char*>(records.data()),
                           records.size_bytes(), 0, put);
    if (error == 0) error = errorOf(fchmod(file.fd, mode));
    if (error == 0) error = errorOf(fileCalls.fsync(file.fd));
    const int fd = file.fd;
    file.fd = -1;
    if (fileCalls.close(fd) != 0 && error == 0) error = errno;
    return error;
}

int syncDirectory(const std::string& directory) {
    Descriptor dir;
    dir.fd = fileCalls.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir.fd < 0) return errno;
    return errorOf(fileCalls.fsync(dir.fd));
}

// What a newly created file gets: kNewFileMode less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return kNewFileMode & ~mask;
}

std::string temporaryBeside(const std::string& target) {
    return target + kTemporarySuffix + std::to_string(getpid());
}

// Renames the new file, written and synced, over target when nothing has failed so far (`error`
// is 0), and syncs the directory; on any failure before the rename the new file is removed.
int putInPlace(const std::string& temporary, const std::string& target, int error) {
    if (error == 0) error = errorOf(fileCalls.rename(temporary.c_str(), target.c_str()));
    if (error != 0) {
        (void)fileCalls.unlink(temporary.c_str());
        return error;
    }
    return syncDirectory(directoryOf(target));
}

// Every whole record of dataFile and its permissions, under the exclusive lock of the caller.
int readLockedRegister(std::vector<StudentRecord>& records, mode_t& mode) {
    RegisterScan scan;
    while (scan.next())
        records.push_back(currentRecord);
    if (scan.error() != 0) return scan.error();
    struct stat info {};
    if (fileCalls.fstat(dataFile, &info) != 0) return errno;
    mode = info.st_mode & kPermissionBits;
    return 0;
}

// Frees the slot at `slot` of dataFile when it holds a student; its earlier record goes into
// `earlier`.
int freeSlot(std::int32_t slot, StudentRecord& earlier, bool& freed, bool& damaged) {
    freed = false;
    bool found = false;
    const std::int64_t offset = std::int64_t{slot} * kRecordSize;
    int error = readRecordAt(offset, found);
    if (error != 0 || !found || currentRecord.inUse != 1) return error;
    earlier = currentRecord;
    currentRecord.inUse = 0;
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
        if (writeRecordAt(std::int64_t{slots[k]} * kRecordSize, slotDamaged) != 0) damaged = true;
        freed[k] = false;
    }
    (void)syncDataFile();
}

}  // namespace

std::string registerErrorText(int error) {
    if (error == kNotRegularFile) return kNotRegularText;
    return std::strerror(error);
}

DataFileGuard::DataFileGuard(const char* path, RegisterAccess access) : error_(0) {
    dataFilePath = path;
    dataFileFlags = access == RegisterAccess::kRead ? O_RDONLY : O_RDWR;
    error_ = openRegularFile(path, dataFileFlags, dataFile);
    unsyncedWrites = false;
    heldLock = kNoLock;
}

DataFileGuard::~DataFileGuard() {
    if (dataFile < 0) return;
    // A command that ends on the way (the input ended) leaves its stored records on the disk.
    if (unsyncedWrites) (void)fileCalls.fsync(dataFile);
    unsyncedWrites = false;
    (void)fileCalls.close(dataFile);
    dataFile = kNoDataFile;
}

RegisterScan::RegisterScan() : error_(lockDataFile(LOCK_SH, locked_)) {}

RegisterScan::~RegisterScan() { unlockDataFile(locked_); }

bool RegisterScan::refill() {
    // Only a short read can leave part of a record behind: it goes to the front of the block.
    const std::size_t left = held_ - used_;
    std::memmove(scanBlock.data(), scanBlock.data() + used_, left);
    std::size_t got = 0;
    error_ = readFully(dataFile, scanBlock.data() + left, kBlockBytes - left, fileOffset_, got);
    fileOffset_ += static_cast<std::int64_t>(got);
    held_ = left + got;
    used_ = 0;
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
    std::memcpy(&currentRecord, bytes.data(), kRecordBytes);
    found = true;
    return 0;
}

int writeRecordAt(std::int64_t offset, bool& damaged) {
    damaged = false;
    const DataFileLock lock(LOCK_EX);
    if (lock.error != 0) return lock.error;
    struct stat info {};
    if (fileCalls.fstat(dataFile, &info) != 0) return errno;
    std::array<char, kRecordBytes> earlier{};
    std::size_t earlierLength = 0;
    if (offset < info.st_size) {
        const int error =
            readFully(dataFile, earlier.data(), earlier.size(), offset, earlierLength);
        if (error != 0) return error;
    }
    std::size_t written = 0;
    const int error = writeFully(dataFile, reinterpret_cast<const char*>(&currentRecord),
                                 kRecordBytes, offset, written);
    if (error == 0) {
        unsyncedWrites = true;
        return 0;
    }
    if (written > 0) {
        damaged =
            !restoreSlot(offset, std::span(earlier.data(), earlierLength), written, info.st_size);
    }
    return error;
}

int syncDataFile() {
    const int error = errorOf(fileCalls.fsync(dataFile));
    if (error == 0) unsyncedWrites = false;
    return error;
}

int replaceRegister(const char* path, std::span<const StudentRecord> records) {
    std::string target;
    int error = followLinks(path, target);
    if (error != 0) return error;
    Descriptor old;
    mode_t mode = kNewFileMode & ~kPermissionBits;
    error = openReplaced(target, old, mode);
    if (error != 0) return error;
    // No earlier file: the new one gets what a newly created file gets.
    if (old.fd < 0) mode = newFileMode();
    const std::string temporary = temporaryBeside(target);
    error = writeNewFile(temporary, records, mode);
    // No reader may be in the middle of the old file, nor of one put there meanwhile, while it
    // is replaced.
    if (error == 0 && old.fd >= 0) error = lockNamedFile(target.c_str(), O_WRONLY, old.fd, LOCK_EX);
    return putInPlace(temporary, target, error);
}

int updateRegister(const char* path, const RegisterEdit& edit) {
    std::string target;
    const int error = followLinks(path, target);
    if (error != 0) return error;
    const DataFileGuard file(path, RegisterAccess::kUpdate);
    std::vector<StudentRecord> records;
    if (file.error() == ENOENT) {
        edit(records);
        const std::string temporary = temporaryBeside(target);
        return putInPlace(temporary, target, writeNewFile(temporary, records, newFileMode()));
    }
    if (!file.isOpen()) return file.error();
    // Held from the read to the rename, so that no student stored meanwhile is lost.
    const DataFileLock lock(LOCK_EX);
    if (lock.error != 0) return lock.error;
    mode_t mode = 0;
    if (const int readError = readLockedRegister(records, mode); readError != 0) return readError;
    edit(records);
    const std::string temporary = temporaryBeside(target);
    return putInPlace(temporary, target, writeNewFile(temporary, records, mode));
}

int freeSlots(const char* path, std::span<const std::int32_t> slots, std::vector<bool>& freed,
              bool& damaged) {
    freed.assign(slots.size(), false);
    damaged = false;
    const DataFileGuard file(path, RegisterAccess::kUpdate);
    if (!file.isOpen()) return file.error();
    const DataFileLock lock(LOCK_EX);
    if (lock.error != 0) return lock.error;
    std::vector<StudentRecord> earlier(slots.size());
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
    while (scan.next())
        records.push_back(currentRecord);
    if (scan.error() == 0) trailingBytes = scan.trailingBytes();
    return scan.error();
}
