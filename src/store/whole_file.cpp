#include "store/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/file_calls.h"
#include "store/file_steps.h"

namespace {

constexpr const char* kTemporarySuffix = ".part-";

// Writes text from the start of the open file and closes it; syncs it first when asked.
int writeAndClose(Descriptor& file, std::string_view text, bool sync) {
    std::size_t put = 0;
    int error = writeFully(file.fd, text.data(), text.size(), 0, put);
    if (error == 0 && sync) error = errorOf(fileCalls.fsync(file.fd));
    const int fd = file.fd;
    file.fd = -1;
    if (fileCalls.close(fd) != 0 && error == 0) error = errno;
    return error;
}

// A device or a FIFO gets the text as it is; there is no file to replace.
int writeInPlace(const std::string& path, std::string_view text) {
    Descriptor file;
    file.fd = fileCalls.open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (file.fd < 0) return errno;
    return writeAndClose(file, text, false);
}

}  // namespace

int writeWholeFile(const std::string& path, std::string_view text) {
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
    const std::string temporary = target + kTemporarySuffix + std::to_string(getpid());
    Descriptor file;
    file.fd = fileCalls.open(temporary.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (file.fd < 0) return errno;
    int error = writeAndClose(file, text, true);
    if (error == 0) error = errorOf(fileCalls.rename(temporary.c_str(), target.c_str()));
    if (error != 0) {
        (void)fileCalls.unlink(temporary.c_str());
        return error;
    }
    return syncDirectory(directoryOf(target));
}
