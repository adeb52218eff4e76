#include "filetool/register_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kNoFile = -1;
// Mode of a register created from nothing, before the umask takes its part.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
constexpr int kTempNameAttempts = 100;
constexpr std::size_t kReadChunk = 65536;

// Closes the descriptor it holds when it goes out of scope.
struct FileGuard {
    int fd = kNoFile;
    FileGuard() = default;
    explicit FileGuard(int descriptor) : fd(descriptor) {}
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;
    ~FileGuard() {
        if (fd != kNoFile) (void)::close(fd);
    }
    // Closes now and tells whether the close went well.
    int close() {
        const int result = ::close(fd);
        fd = kNoFile;
        return result == 0 ? kRegisterOk : errno;
    }
};

int flockRetrying(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) return errno;
    }
    return kRegisterOk;
}

bool sameFile(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Opens path, refuses anything but a regular file, and takes the lock. When the file was
// replaced while this waited for the lock, the lock is on a file that no longer has the name, so
// it opens the new one and tries again.
int openLocked(const std::string& path, int flags, int lock, FileGuard& file, struct stat& info) {
    for (;;) {
        file.fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
        if (file.fd == kNoFile) return errno;
        if (::fstat(file.fd, &info) != 0) return errno;
        if (!S_ISREG(info.st_mode)) return kNotRegularFile;
        if (const int status = flockRetrying(file.fd, lock); status != kRegisterOk) return status;
        struct stat named {};
        if (::stat(path.c_str(), &named) == 0 && sameFile(named, info)) return kRegisterOk;
        (void)file.close();
    }
}

int writeAllAt(int fd, const void* data, std::size_t size, off_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, size, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return kRegisterOk;
}

int readAll(int fd, std::string& contents) {
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) return kRegisterOk;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        contents.append(chunk, static_cast<std::size_t>(got));
    }
}

// The file that a replacement must take the place of: the target of a symbolic link, or path.
std::string replacementTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

std::string directoryOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Creates a new file beside target, named after it, that no other file has.
int createTempBeside(const std::string& target, FileGuard& file, std::string& tempPath) {
    const std::filesystem::path base = std::filesystem::path(target).filename();
    const std::string prefix =
        directoryOf(target) + "/." + base.string() + ".new-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        tempPath = prefix + std::to_string(attempt);
        file.fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (file.fd != kNoFile) return kRegisterOk;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int syncDirectory(const std::string& directory) {
    FileGuard dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd == kNoFile) return errno;
    if (::fsync(dir.fd) != 0) return errno;
    return dir.close();
}

// Writes, syncs and closes the new file; it keeps the mode of the file it replaces.
int fillNewFile(FileGuard& file, const std::vector<StudentRecord>& records,
                const struct stat* replaced) {
    if (replaced != nullptr && ::fchmod(file.fd, replaced->st_mode & kPermissionBits) != 0)
        return errno;
    if (const int status = writeAllAt(file.fd, records.data(), records.size() * kRecordSize, 0);
        status != kRegisterOk)
        return status;
    if (::fsync(file.fd) != 0) return errno;
    return file.close();
}

}  // namespace

RegisterContents readRegister(const std::string& path) {
    RegisterContents contents;
    FileGuard file;
    struct stat info {};
    contents.status = openLocked(path, O_RDONLY, LOCK_SH, file, info);
    if (contents.status != kRegisterOk) return contents;
    std::string bytes;
    contents.status = readAll(file.fd, bytes);
    if (contents.status != kRegisterOk) return contents;
    const std::size_t count = bytes.size() / kRecordSize;
    contents.records.resize(count);
    std::memcpy(contents.records.data(), bytes.data(), count * kRecordSize);
    contents.trailingBytes = bytes.size() % kRecordSize;
    return contents;
}

int replaceRegister(const std::string& path, const std::vector<StudentRecord>& records) {
    const std::string target = replacementTarget(path);
    // The old file is held under the exclusive lock until the new one has its name; opening it
    // for writing also refuses a register that its owner has made read-only.
    FileGuard old;
    struct stat oldInfo {};
    const int opened = openLocked(target, O_RDWR, LOCK_EX, old, oldInfo);
    if (opened != kRegisterOk && opened != ENOENT) return opened;
    const bool replacing = opened == kRegisterOk;

    FileGuard fresh;
    std::string tempPath;
    if (const int status = createTempBeside(target, fresh, tempPath); status != kRegisterOk)
        return status;
    int status = fillNewFile(fresh, records, replacing ? &oldInfo : nullptr);
    if (status == kRegisterOk && ::rename(tempPath.c_str(), target.c_str()) != 0) status = errno;
    if (status != kRegisterOk) {
        (void)::unlink(tempPath.c_str());
        return status;
    }
    return syncDirectory(directoryOf(target));
}

FreedSlots freeStudentSlots(const std::string& path, const std::vector<std::int32_t>& ids) {
    FreedSlots result;
    result.freed.assign(ids.size(), false);
    FileGuard file;
    struct stat info {};
    result.status = openLocked(path, O_RDWR, LOCK_EX, file, info);
    if (result.status != kRegisterOk) return result;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const std::int64_t slot = std::int64_t{ids[k]} - kFirstStudentId;
        if (slot < 0 || slot >= kSlotCount) continue;
        const auto offset = static_cast<off_t>(slot * kRecordSize);
        StudentRecord record{};
        if (::pread(file.fd, &record, kRecordSize, offset) != kRecordSize) continue;
        if (record.inUse != 1) continue;
        const StudentRecord earlier = record;
        record.inUse = 0;
        result.status = writeAllAt(file.fd, &record, kRecordSize, offset);
        if (result.status != kRegisterOk) {
            // A write that stopped part-way must not leave half a record.
            (void)writeAllAt(file.fd, &earlier, kRecordSize, offset);
            return result;
        }
        result.freed[k] = true;
    }
    if (::fdatasync(file.fd) != 0) result.status = errno;
    return result;
}

std::string registerErrorText(int status) {
    if (status == kNotRegularFile) return "not a regular file";
    return std::strerror(status);
}
