#include "store/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/file_calls.h"
#include "store/file_steps.h"
#include "store/new_file.h"

namespace {

constexpr const char* kTemporarySuffix = ".part-";

// Writes text to the open file in order (a FIFO, a pipe or a terminal has no offsets to write
// at) and closes it.
int writeAndClose(Descriptor& file, std::string_view text) {
    int error = writeAllInOrder(file.fd, text.data(), text.size());
    const int fd = file.fd;
    file.fd = -1;
    if (fileCalls.close(fd) != 0 && error == 0) error = errno;
    return error;
}

// A device, a FIFO or a pipe (/dev/stdout) gets the text as it is; there is no file to replace.
// The path is opened as given, so that the kernel follows its links (a pipe behind /dev/stdout
// has no name of its own to follow to).
int writeInPlace(const std::string& path, std::string_view text) {
    Descriptor file;
    file.fd = fileCalls.open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (file.fd < 0) return errno;
    return writeAndClose(file, text);
}

// True when path, followed by the kernel, names something that exists and is no regular file.
bool namesNoRegularFile(const std::string& path) {
    struct stat info {};
    return fileCalls.stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// The new file, written and synced, in place of target; the directory synced. It stays open
// (and locked) until it has the target's name.
int writeNewFile(const std::string& target, std::string_view text, mode_t mode) {
    NewFile fresh(target, kTemporarySuffix);
    int error = openNewFile(fresh, mode);
    std::size_t put = 0;
    if (error == 0) error = writeFully(fresh.file.fd, text.data(), text.size(), 0, put);
    if (error == 0) error = errorOf(fileCalls.fsync(fresh.file.fd));
    bool inPlace = false;
    if (error == 0) error = putInPlace(fresh, Placement::kReplace, inPlace);
    return error;
}

}  // namespace

int writeWholeFile(const std::string& path, std::string_view text) {
    if (namesNoRegularFile(path)) return writeInPlace(path, text);
    std::string target;
    if (const int error = followLinks(path.c_str(), target); error != 0) return error;
    struct stat info {};
    mode_t mode = kNewFileMode;
    if (fileCalls.stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return writeInPlace(target, text);
        mode = info.st_mode & kPermissionBits;
    } else if (errno != ENOENT) {
        return errno;
    }
    // What earlier writers of this file that were killed left beside it.
    removeAbandonedFiles(target, kTemporarySuffix, geteuid());
    return writeNewFile(target, text, mode);
}
