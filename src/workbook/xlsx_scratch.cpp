// A directory's lock is flock(2) on the directory itself, so there is no file to make before it is
// held. A directory is abandoned when its lock can be taken: its helper has ended, whichever way.
// Only directories of this user, by the pattern's name, are touched, and inside them only the
// files they hold; links are never followed.
#include "workbook/xlsx_scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kDefaultTemporaryDirectory = "/tmp";
constexpr std::string_view kNamePrefix = "studentdb-xlsx-";
constexpr const char* kNamePattern = "studentdb-xlsx-XXXXXX";
constexpr int kMakeAttempts = 8;  // a directory removed before its lock was held is made again

int openDirectory(int at, const char* name) {
    return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes the files in the directory fd (not directories); the descriptor stays open.
void removeFilesIn(int fd) {
    const int listing = dup(fd);
    DIR* entries = listing < 0 ? nullptr : fdopendir(listing);
    if (entries == nullptr) {
        if (listing >= 0) (void)close(listing);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") (void)unlinkat(fd, entry->d_name, 0);
    }
    (void)closedir(entries);
}

// Removes the directory of that name in base when it is this user's and no helper holds it.
void removeIfAbandoned(int base, const char* name) {
    const int fd = openDirectory(base, name);
    if (fd < 0) return;
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removeFilesIn(fd);
        (void)unlinkat(base, name, AT_REMOVEDIR);
    }
    (void)close(fd);
}

void removeAbandoned(const std::string& directory) {
    const int base = openDirectory(AT_FDCWD, directory.c_str());
    const int listing = base < 0 ? -1 : dup(base);
    DIR* entries = listing < 0 ? nullptr : fdopendir(listing);
    if (entries == nullptr) {
        if (listing >= 0) (void)close(listing);
        if (base >= 0) (void)close(base);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(kNamePrefix) && name.size() == std::strlen(kNamePattern))
            removeIfAbandoned(base, entry->d_name);
    }
    (void)closedir(entries);
    (void)close(base);
}

}  // namespace

std::string temporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? base : kDefaultTemporaryDirectory;
}

ScratchDirectory::~ScratchDirectory() {
    if (fd_ < 0) return;
    removeFilesIn(fd_);
    (void)rmdir(path_.c_str());
    (void)close(fd_);
}

bool ScratchDirectory::make(std::string& failure) {
    const std::string base = temporaryDirectory();
    removeAbandoned(base);
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        std::string path = base + "/" + kNamePattern;
        if (mkdtemp(path.data()) == nullptr) break;
        const int fd = openDirectory(AT_FDCWD, path.c_str());
        struct stat status {};
        // Another helper may have found it unlocked and removed it meanwhile: it has no links.
        if (fd >= 0 && flock(fd, LOCK_EX) == 0 && fstat(fd, &status) == 0 && status.st_nlink > 0) {
            path_ = path;
            fd_ = fd;
            return true;
        }
        if (fd >= 0) (void)close(fd);
    }
    failure = "cannot make a temporary directory for the workbook in " + base + ": " +
              std::strerror(errno);
    return false;
}
