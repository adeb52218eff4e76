/*
 * Replaces a file's whole contents by writing the text to a temporary file beside it, syncing that
 * and renaming it over the target, so a failure before the rename leaves the old contents in
 * place. A target that exists but is not a regular file is opened and written directly. The int
 * results are 0 or an errno value, and the first error met is the one returned.
 */
#include "filetool/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "store/file_calls.h"

namespace {

constexpr const char* kTemporarySuffix = ".part-";
constexpr mode_t kNewFileMode = 0666;  // less the umask
constexpr mode_t kPermissionBits = 07777;
constexpr const char* kCurrentDirectory = ".";

// Takes the call's result as its argument, so errno is read before another call can change it.
int errorOf(int result) { return result == 0 ? 0 : errno; }

int writeAll(int fd, std::string_view text) {
    std::size_t put = 0;
    while (put < text.size()) {
        const ssize_t n =
            fileCalls.pwrite(fd, text.data() + put, text.size() - put, static_cast<off_t>(put));
        if (n < 0 && errno == EINTR) continue;
        // A write of nothing counts as EIO, since retrying it could loop forever.
        if (n <= 0) return n < 0 ? errno : EIO;
        // After a short write the rest follows at its own offset: with 4 of 10 bytes put, the next
        // call sends 6 at offset 4.
        put += static_cast<std::size_t>(n);
    }
    return 0;
}

// Writes text from the start of the open file and closes it; syncs it first when asked.
int writeAndClose(int fd, std::string_view text, bool sync) {
    int error = writeAll(fd, text);
    if (error == 0 && sync) error = errorOf(fileCalls.fsync(fd));
    // The descriptor is closed even after a failure, but a close error never hides an earlier one.
    if (fileCalls.close(fd) != 0 && error == 0) error = errno;
    return error;
}

// A device or a FIFO gets the text as it is; there is no file to replace.
int writeInPlace(const std::string& path, std::string_view text) {
    const int fd = fileCalls.open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return errno;
    return writeAndClose(fd, text, false);
}

int syncDirectory(const std::string& directory) {
    const int fd = fileCalls.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int error = errorOf(fileCalls.fsync(fd));
    (void)fileCalls.close(fd);
    return error;
}

}  // namespace

std::string linkTargetOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return kCurrentDirectory;
    // "/a" gives "/", where the plain substring would be empty; "a/b" gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

int writeWholeFile(const std::string& path, std::string_view text) {
    const std::string target = linkTargetOf(path);
    struct stat info {};
    mode_t mode = kNewFileMode;
    if (fileCalls.stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return writeInPlace(target, text);
        mode = info.st_mode & kPermissionBits;
    } else if (errno != ENOENT) {
        // Only a missing target may be created; another stat error ends here, before a temporary
        // file exists.
        return errno;
    }
    // The same directory keeps both names on one file system, which rename needs.
    const std::string temporary = target + kTemporarySuffix + std::to_string(getpid());
    const int fd = fileCalls.open(temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    int error = writeAndClose(fd, text, true);
    if (error == 0) error = errorOf(fileCalls.rename(temporary.c_str(), target.c_str()));
    if (error != 0) {
        (void)fileCalls.unlink(temporary.c_str());
        return error;
    }
    // Makes the new name durable. An error from here comes after the rename, so the target already
    // holds the new text.
    return syncDirectory(directoryOf(target));
}
