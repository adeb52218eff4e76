/*
 * Does the small steps of file work through the fileCalls table: whole writes, reads, link
 * following and directory syncs, with a running checksum beside them. Steps that can fail mostly
 * return 0 or an error number, while readSome passes on the count, or -1 with errno set. errno is
 * read straight after the failing call, before another call can change it.
 */
#include "store/file_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

#include "store/file_calls.h"

namespace {

// More links than this in a row are taken as a loop.
constexpr int kMaxLinkDepth = 40;
constexpr std::uint32_t kChecksumPrime = 16777619U;

// The kernel's own way through the links of path must end at the file that was found.
int checkFollowed(const char* path, const struct stat& found) {
    struct stat followed {};
    if (fileCalls.stat(path, &followed) != 0) return errno;
    // Device and inode together name one file; a mismatch, as when a link changes between the two
    // looks, gives EAGAIN.
    return followed.st_dev == found.st_dev && followed.st_ino == found.st_ino ? 0 : EAGAIN;
}

}  // namespace

Descriptor::~Descriptor() {
    if (fd >= 0) (void)fileCalls.close(fd);
}

int errorOf(int result) { return result == 0 ? 0 : errno; }

int writeFully(int fd, const char* bytes, std::size_t count, std::int64_t offset,
               std::size_t& put) {
    put = 0;
    while (put < count) {
        const ssize_t n = fileCalls.pwrite(fd, bytes + put, count - put,
                                           static_cast<off_t>(offset + static_cast<off_t>(put)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Taking no bytes would repeat the same call for ever, so it counts as an error.
        if (n == 0) return EIO;
        put += static_cast<std::size_t>(n);
    }
    return 0;
}

int writeAllInOrder(int fd, const char* bytes, std::size_t count) {
    std::size_t put = 0;
    while (put < count) {
        const ssize_t n = fileCalls.write(fd, bytes + put, count - put);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        put += static_cast<std::size_t>(n);
    }
    return 0;
}

ssize_t readSome(int fd, char* bytes, std::size_t count) {
    for (;;) {
        const ssize_t n = fileCalls.read(fd, bytes, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int followLinks(const char* path, std::string& target) {
    target = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat info {};
        if (fileCalls.lstat(target.c_str(), &info) != 0) {
            if (errno != ENOENT) return errno;
            // A missing path is accepted as it stands, but a link that leads nowhere is reported.
            return depth == 0 ? 0 : kLinkToNothing;
        }
        if (!S_ISLNK(info.st_mode)) return depth == 0 ? 0 : checkFollowed(path, info);
        std::array<char, PATH_MAX> link{};
        const ssize_t length = fileCalls.readlink(target.c_str(), link.data(), link.size() - 1);
        if (length < 0) return errno;
        const std::string next(link.data(), static_cast<std::size_t>(length));
        // A relative link counts from the directory of the link itself: /a/b pointing to c gives
        // /a/c.
        target = next.front() == '/' ? next : directoryOf(target) + "/" + next;
    }
    return ELOOP;
}

int syncDirectory(const std::string& directory) {
    Descriptor dir;
    dir.fd = fileCalls.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir.fd < 0) return errno;
    // The error number is taken before dir's destructor closes the descriptor, which could change
    // errno.
    return errorOf(fileCalls.fsync(dir.fd));
}

std::uint32_t checksumOf(std::span<const char> bytes, std::uint32_t sum) {
    for (const char byte : bytes) {
        // Through unsigned char, so that bytes from 0x80 up do not bring in sign bits.
        sum ^= static_cast<unsigned char>(byte);
        sum *= kChecksumPrime;
    }
    return sum;
}
