// The open register: dataFile opened (a regular file only) and closed, read in blocks and a
// record at a time under a shared lock, synced; the reasons of failure in words.
#include "store/register_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "store/file_calls.h"
#include "store/file_steps.h"
#include "store/open_register.h"

namespace {

// Records per block read: large enough that a scan of any file makes few calls, small enough
// to stay in static storage.
constexpr std::size_t kBlockRecords = 4096;
constexpr std::size_t kBlockBytes = kBlockRecords * kRecordBytes;
constexpr const char* kNotRegularText = "Not a regular file";
constexpr const char* kInUseText = "In use by another program";
constexpr const char* kCreatedMeanwhileText = "Another program was first";
constexpr const char* kLinkToNothingText = "A symbolic link to no file";
constexpr const char* kTooLargeText = "Too long for a register (over 16 times the length of one)";

std::array<char, kBlockBytes> scanBlock;

int clearNonBlocking(int fd) {
    const int status = fileCalls.fcntl(fd, F_GETFL, 0);
    if (status < 0) return errno;
    return errorOf(fileCalls.fcntl(fd, F_SETFL, status & ~O_NONBLOCK));
}

// The register open in dataFile: the one state that the functions below, which work on "the open
// register", pass to the store's steps.
OpenRegister openRegister;

// Sets the state back to that of a register just opened from path with these flags, or (no
// arguments) of none.
void resetOpenRegister(const char* path = "", int flags = 0) {
    openRegister = OpenRegister{};
    openRegister.path = path;
    openRegister.flags = flags;
}

}  // namespace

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

int readAllRecords(RegisterScan& scan, std::vector<StudentRecord>& records) {
    while (scan.next()) {
        if (records.size() == kMaxRegisterSlots) return kRegisterTooLarge;
        records.push_back(currentRecord);
    }
    return scan.error();
}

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

OpenRegister& DataFileGuard::opened() const { return openRegister; }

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
    const DataFileLock lock(openRegister, LOCK_SH);
    error_ = lock.error;
    if (error_ == 0)
        error_ = readFully(dataFile, scanBlock.data(), kBlockBytes, blockOffset_, held_);
    if (error_ == 0) showUntorn(openRegister, scanBlock.data(), held_, blockOffset_);
    return error_ == 0 && held_ >= kRecordBytes;
}

bool RegisterScan::next() {
    if (error_ != 0) return false;
    if (held_ - used_ < kRecordBytes && !refill()) return false;
    std::memcpy(&currentRecord, scanBlock.data() + used_, kRecordBytes);
    used_ += kRecordBytes;
    return true;
}

int readRecordAt(OpenRegister& opened, std::int64_t offset, bool& found) {
    found = false;
    const DataFileLock lock(opened, LOCK_SH);
    if (lock.error != 0) return lock.error;
    std::array<char, kRecordBytes> bytes{};
    std::size_t got = 0;
    const int error = readFully(dataFile, bytes.data(), bytes.size(), offset, got);
    if (error != 0 || got < kRecordBytes) return error;
    showUntorn(opened, bytes.data(), got, offset);
    std::memcpy(&currentRecord, bytes.data(), kRecordBytes);
    found = true;
    return 0;
}

int syncDataFile(OpenRegister& opened) {
    releaseKeptLock(opened);
    const int error = errorOf(fileCalls.fsync(dataFile));
    if (error == 0) opened.unsyncedWrites = false;
    return error;
}

int readRecordAt(std::int64_t offset, bool& found) {
    return readRecordAt(openRegister, offset, found);
}

int writeRecordAt(std::int64_t offset, bool& damaged, AfterWrite after) {
    return writeRecordAt(openRegister, offset, damaged, after);
}

void keepVersionBeforeFirstWrite(ChangeVersion& version) {
    keepVersionBeforeFirstWrite(openRegister, version);
}

void releaseKeptLock() { releaseKeptLock(openRegister); }

void registerBeforeWait(const char* what) { registerBeforeWait(openRegister, what); }

int syncDataFile() { return syncDataFile(openRegister); }

bool registerExists(const char* path) {
    struct stat info {};
    return fileCalls.stat(path, &info) == 0 || errno != ENOENT;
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
