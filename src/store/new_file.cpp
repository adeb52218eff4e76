#include "store/new_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "store/file_calls.h"

namespace {

constexpr const char* kDigits = "0123456789";
// A temporary name in the way gets the next one: NAME-1, NAME-2, ...
constexpr char kNumberSeparator = '-';
// Names tried before the directory is given up on: files of this program's names that others
// left there, or later runs that took each new file for a leftover in the moment before its lock.
constexpr int kMaxNames = 100;
// An unnamed file is given a name through its entry here.
constexpr const char* kOwnDescriptors = "/proc/self/fd/";
constexpr const char* kNoPath = "";
// The directory of a name without one.
constexpr const char* kHere = ".";
constexpr uid_t kRootUser = 0;

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool allDigits(const std::string& text, std::size_t from, std::size_t to) {
    return to > from && text.find_first_not_of(kDigits, from) >= to;
}

// PREFIX followed by a number, and optionally by '-' and another number.
bool isTemporaryName(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::size_t separator = name.find(kNumberSeparator, prefix.size());
    if (separator == std::string::npos) return allDigits(name, prefix.size(), name.size());
    return allDigits(name, prefix.size(), separator) && allDigits(name, separator + 1, name.size());
}

std::string temporaryName(const NewFile& fresh, int attempt) {
    std::string name = fresh.target + fresh.suffix + std::to_string(getpid());
    if (attempt > 0) name += kNumberSeparator + std::to_string(attempt);
    return name;
}

// Opens a file to be read or locked, never through a link and never waiting; one only to be locked
// is opened for writing where reading is refused.
int openNoFollow(const std::string& path, BesideUse use) {
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = fileCalls.open(path.c_str(), O_RDONLY | flags, 0);
    if (fd >= 0 || errno != EACCES || use == BesideUse::kRead) return fd;
    return fileCalls.open(path.c_str(), O_WRONLY | flags, 0);
}

// An open refused because of the file itself: a link, a file the user may not open, a socket.
bool refusedForTheFile(int error) {
    return error == ELOOP || error == EACCES || error == EPERM || error == ENXIO ||
           error == EISDIR || error == ETXTBSY;
}

// Why a file of these properties is not trusted; empty when it is.
std::string distrustOf(const struct stat& info, uid_t owner) {
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_uid != geteuid() && info.st_uid != owner && info.st_uid != kRootUser)
        return "owned by user " + std::to_string(info.st_uid);
    return {};
}

// Opens path into `file` and locks it when it is a leftover: a trusted file whose lock no process
// holds (its writer has gone).
bool lockAbandoned(const std::string& path, uid_t owner, FileBeside& found) {
    if (openBeside(path, BesideUse::kLock, owner, found) != 0 || found.trust != Trust::kTrusted)
        return false;
    return fileCalls.flock(found.file.fd, LOCK_EX | LOCK_NB) == 0;
}

bool removeIfAbandoned(const std::string& path, uid_t owner) {
    FileBeside found;
    if (!lockAbandoned(path, owner, found)) return false;
    return fileCalls.unlink(path.c_str()) == 0;
}

// Whether path (not followed) still names the file open at fd.
bool namesFile(const std::string& path, int fd) {
    struct stat named {};
    struct stat opened {};
    if (fileCalls.lstat(path.c_str(), &named) != 0 || fileCalls.fstat(fd, &opened) != 0)
        return false;
    return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// The filesystem (or the system) has no unnamed files.
bool unnamedRefused(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Creates the file under this name, exclusively, and locks it. A later run may take it for a
// leftover and remove it between the creation and the lock: `lost` then says to try again.
int createNamed(NewFile& fresh, const std::string& name, mode_t mode, bool& lost) {
    lost = false;
    fresh.file.fd = fileCalls.open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fresh.file.fd < 0) return errno;
    fresh.temporary = name;
    fresh.named = true;
    const int error = errorOf(fileCalls.flock(fresh.file.fd, LOCK_EX | LOCK_NB));
    if (error == 0 && namesFile(name, fresh.file.fd)) return 0;
    if (error != 0 && error != EWOULDBLOCK) return error;
    fresh.named = false;
    (void)fileCalls.close(fresh.file.fd);
    fresh.file.fd = -1;
    lost = true;
    return 0;
}

int openNamedNewFile(NewFile& fresh, mode_t mode) {
    for (int attempt = 0; attempt < kMaxNames; ++attempt) {
        const std::string name = temporaryName(fresh, attempt);
        bool lost = false;
        const int error = createNamed(fresh, name, mode, lost);
        // A name in the way is removed when it is this user's leftover, and passed by otherwise.
        if (error == EEXIST) {
            (void)removeIfAbandoned(name, geteuid());
            continue;
        }
        if (error != 0 || !lost) return error;
    }
    return EEXIST;
}

// Links the open file under name, through its entry in /proc or, where that is not mounted,
// through the descriptor itself. Never replaces anything: EEXIST when name is taken.
int linkOpenFile(int fd, const std::string& name) {
    const std::string entry = kOwnDescriptors + std::to_string(fd);
    if (fileCalls.linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT) return errno;
    return errorOf(fileCalls.linkat(fd, kNoPath, AT_FDCWD, name.c_str(), AT_EMPTY_PATH));
}

// Gives an unnamed new file a temporary name, passing by names that are taken.
int nameNewFile(NewFile& fresh) {
    if (fresh.named) return 0;
    for (int attempt = 0; attempt < kMaxNames; ++attempt) {
        const std::string name = temporaryName(fresh, attempt);
        const int error = linkOpenFile(fresh.file.fd, name);
        if (error == EEXIST) {
            (void)removeIfAbandoned(name, geteuid());
            continue;
        }
        if (error != 0) return error;
        fresh.temporary = name;
        fresh.named = true;
        return 0;
    }
    return EEXIST;
}

// The new file under the target's name, unless some file has it: a link, which fails when
// the name is taken, where a rename would replace it.
int linkInPlace(NewFile& fresh) {
    if (!fresh.named) return linkOpenFile(fresh.file.fd, fresh.target);
    return errorOf(
        fileCalls.linkat(AT_FDCWD, fresh.temporary.c_str(), AT_FDCWD, fresh.target.c_str(), 0));
}

int renameInPlace(NewFile& fresh) {
    if (const int error = nameNewFile(fresh); error != 0) return error;
    if (fileCalls.rename(fresh.temporary.c_str(), fresh.target.c_str()) != 0) return errno;
    fresh.named = false;
    return 0;
}

}  // namespace

NewFile::NewFile(std::string target, const char* suffix)
    : target(std::move(target)), suffix(suffix) {}

NewFile::~NewFile() {
    if (named) (void)fileCalls.unlink(temporary.c_str());
}

int openNewFile(NewFile& fresh, mode_t mode) {
    const std::string directory = directoryOf(fresh.target);
    fresh.file.fd = fileCalls.open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fresh.file.fd >= 0) return errorOf(fileCalls.flock(fresh.file.fd, LOCK_EX | LOCK_NB));
    if (!unnamedRefused(errno)) return errno;
    return openNamedNewFile(fresh, mode);
}

int putInPlace(NewFile& fresh, Placement placement, bool& inPlace) {
    const int error = placement == Placement::kReplace ? renameInPlace(fresh) : linkInPlace(fresh);
    if (error != 0) return error;
    inPlace = true;
    return syncDirectory(directoryOf(fresh.target));
}

int openBeside(const std::string& path, BesideUse use, uid_t owner, FileBeside& found) {
    found.trust = Trust::kNoFile;
    found.file.fd = openNoFollow(path, use);
    struct stat info {};
    // A file that the open refuses for what it is (a link, one the user may not open) is looked
    // at through its name.
    const bool seen = found.file.fd >= 0
                          ? fileCalls.fstat(found.file.fd, &info) == 0
                          : refusedForTheFile(errno) && fileCalls.lstat(path.c_str(), &info) == 0;
    if (!seen) return errno == ENOENT ? 0 : errno;
    found.distrust = distrustOf(info, owner);
    // A trusted file that cannot be opened all the same (mode 000 for its owner).
    if (found.distrust.empty() && found.file.fd < 0) found.distrust = "cannot be opened";
    found.trust = found.distrust.empty() ? Trust::kTrusted : Trust::kUntrusted;
    return 0;
}

std::vector<LeftFile> abandonedFiles(const std::string& target, const char* suffix, uid_t owner) {
    const std::string directory = directoryOf(target);
    const std::string prefix = baseName(target) + suffix;
    std::vector<std::string> names;
    DIR* listing = fileCalls.opendir(directory.c_str());
    if (listing == nullptr) return {};
    while (const dirent* entry = fileCalls.readdir(listing)) {
        if (isTemporaryName(entry->d_name, prefix)) names.emplace_back(entry->d_name);
    }
    (void)fileCalls.closedir(listing);
    std::vector<LeftFile> left;
    for (const std::string& name : names) {
        const std::string path = directory == kHere ? name : directory + "/" + name;
        FileBeside found;
        if (lockAbandoned(path, owner, found)) {
            left.push_back({path, {}});
        } else if (found.trust == Trust::kUntrusted) {
            left.push_back({path, found.distrust});
        }
    }
    return left;
}

void removeAbandonedFiles(const std::string& target, const char* suffix, uid_t owner) {
    for (const LeftFile& left : abandonedFiles(target, suffix, owner)) {
        if (left.distrust.empty()) (void)removeIfAbandoned(left.path, owner);
    }
}
