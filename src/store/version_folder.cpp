/*
 * Opens the folder of kept versions that belongs to a register, lists its files, and encodes and
 * checks the blocks at the head of a version file. Such a file starts with two sealed blocks, the
 * header and a later label, and the kept bytes follow. openVersionFolder comes first, as it fills
 * the VersionFolder whose descriptor, user and owner the listing and the opening of files rely on.
 * A version is then read through openVersionFile, readVersionHeader and readVersionBytes in that
 * order, each needing what the one before yields. The functions that touch the disk return 0, an
 * errno value or one of the store's negative reasons.
 */
#include "store/version_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/file_calls.h"
#include "store/open_register.h"
#include "store/register_file.h"
#include "store/versions.h"

namespace {

using Mark = std::array<char, 8>;
constexpr Mark kVersionMark = {'S', 'D', 'B', 'V', 'E', 'R', 'S', '1'};
constexpr Mark kLabelMark = {'S', 'D', 'B', 'L', 'A', 'B', 'E', 'L'};
constexpr std::size_t kChecksumBytes = sizeof(std::uint32_t);
constexpr const char* kVersionFileSuffix = ".version";
constexpr const char* kPartFileSuffix = ".part";
constexpr std::size_t kNumberDigits = 10;
constexpr mode_t kFolderMode = 0700;
// Others than the owner may put files in such a folder.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
// A version file is never followed through a link, and opening it never waits.
constexpr int kVersionFileFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
constexpr const char* kHere = ".";

// A block of kVersionHeaderBytes: its mark first, its checksum last.
char* putMark(VersionHeaderBytes& bytes, const Mark& mark) {
    std::memcpy(bytes.data(), mark.data(), mark.size());
    return bytes.data() + mark.size();
}

// The label takes its length and then kMaxLabelBytes whatever its size, so what follows keeps a
// fixed place. A longer label is cut; after a shorter one the bytes stay zero, because callers
// start from a zeroed block.
void putLabel(char*& at, const std::string& label) {
    const auto length = static_cast<std::uint32_t>(std::min(label.size(), kMaxLabelBytes));
    putValue(at, length);
    std::memcpy(at, label.data(), length);
    at += kMaxLabelBytes;
}

bool takeLabel(const char*& at, std::string& label) {
    std::uint32_t length = 0;
    takeValue(at, length);
    // The length comes from the file, so it is checked before that many bytes are copied out of
    // the field.
    if (length > kMaxLabelBytes) return false;
    label.assign(at, length);
    at += kMaxLabelBytes;
    return true;
}

// Must come last: the checksum covers every byte before it, unused ones included, so a later
// change to the block would make sealedBlock refuse it.
void sealBlock(VersionHeaderBytes& bytes) {
    char* at = bytes.data() + kVersionHeaderBytes - kChecksumBytes;
    putValue(at, checksumOf(std::span(bytes.data(), kVersionHeaderBytes - kChecksumBytes)));
}

// Whether the block bears this mark and its checksum.
bool sealedBlock(std::span<const char> block, const Mark& mark) {
    if (!std::equal(mark.begin(), mark.end(), block.begin())) return false;
    std::uint32_t sum = 0;
    const char* at = block.data() + kVersionHeaderBytes - kChecksumBytes;
    takeValue(at, sum);
    return sum == checksumOf(block.first(kVersionHeaderBytes - kChecksumBytes));
}

// Whether a file of this user may be trusted in the folder: this user's or the register's owner's.
bool trustedOwner(uid_t user, const VersionFolder& folder) {
    return user == folder.user || user == folder.owner;
}

// A link or something that is no folder in the folder's place is not the program's.
int untrustedWhenNoFolder(int error) {
    // Opening a link with O_NOFOLLOW and O_DIRECTORY may fail with either error, so both count.
    return error == ELOOP || error == ENOTDIR ? kVersionsUntrusted : error;
}

int openFolderOnly(const std::string& path, Descriptor& dir) {
    dir.fd =
        fileCalls.openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | kVersionFileFlags, 0);
    return dir.fd < 0 ? untrustedWhenNoFolder(errno) : 0;
}

// Makes the folder, given to the register's owner where the user may give it.
int makeFolder(VersionFolder& folder) {
    // EEXIST is no failure: another process may have made the folder since the caller found none.
    // Whatever stands there now is opened and goes through the caller's checks.
    if (fileCalls.mkdirat(AT_FDCWD, folder.path.c_str(), kFolderMode) != 0 && errno != EEXIST)
        return errno;
    int error = openFolderOnly(folder.path, folder.dir);
    if (error != 0 || folder.owner == folder.user) return error;
    // The group is left as it is (-1). EPERM is forgiven because the folder then stays this
    // user's, which trustedOwner accepts too.
    error = errorOf(fileCalls.fchown(folder.dir.fd, folder.owner, static_cast<gid_t>(-1)));
    return error == EPERM ? 0 : error;
}

// The names of the folder's entries, read through a descriptor of their own.
int folderNames(const VersionFolder& folder, std::vector<std::string>& names) {
    // Opening "." anew gives the listing its own read position, and closedir can close this
    // descriptor while folder.dir stays open.
    const int fd = fileCalls.openat(folder.dir.fd, kHere, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return errno;
    DIR* listing = fileCalls.fdopendir(fd);
    if (listing == nullptr) {
        // Saved before close, which may change errno. A failed fdopendir leaves the descriptor
        // with the caller.
        const int error = errno;
        (void)fileCalls.close(fd);
        return error;
    }
    // readdir returns null both at the end and on failure; only errno tells them apart, so it has
    // to be 0 beforehand.
    errno = 0;
    while (const dirent* entry = fileCalls.readdir(listing))
        names.emplace_back(entry->d_name);
    const int error = errno;
    (void)fileCalls.closedir(listing);
    return error;
}

}  // namespace

VersionHeaderBytes encodeVersionHeader(const VersionHeader& header) {
    VersionHeaderBytes bytes{};
    char* at = putMark(bytes, kVersionMark);
    putValue(at, header.time);
    putValue(at, header.length);
    putValue(at, header.bytesSum);
    putLabel(at, header.label);
    sealBlock(bytes);
    return bytes;
}

VersionHeaderBytes encodeLaterLabel(const std::string& label) {
    VersionHeaderBytes bytes{};
    char* at = putMark(bytes, kLabelMark);
    putLabel(at, label);
    sealBlock(bytes);
    return bytes;
}

// The first block must be sound, or the whole prefix is refused. The second is optional: when it
// bears a valid mark and checksum its label replaces the header's, otherwise the header's own
// label stands. On false, header may already be partly filled.
bool decodeVersionPrefix(std::span<const char> bytes, VersionHeader& header) {
    if (bytes.size() != kVersionBytesStart) return false;
    const std::span<const char> first = bytes.first(kVersionHeaderBytes);
    if (!sealedBlock(first, kVersionMark)) return false;
    const char* at = first.data() + kVersionMark.size();
    takeValue(at, header.time);
    takeValue(at, header.length);
    takeValue(at, header.bytesSum);
    if (!takeLabel(at, header.label)) return false;
    const std::span<const char> later = bytes.subspan(kVersionHeaderBytes);
    at = later.data() + kLabelMark.size();
    std::string label;
    if (sealedBlock(later, kLabelMark) && takeLabel(at, label)) header.label = label;
    return true;
}

// Zeros pad the number to ten digits, so that names sort as their numbers do: 42 gives
// 0000000042.version when whole and 0000000042.part when not.
std::string versionFileName(std::uint64_t number, bool whole) {
    std::string digits = std::to_string(number);
    if (digits.size() < kNumberDigits) digits.insert(0, kNumberDigits - digits.size(), '0');
    return digits + (whole ? kVersionFileSuffix : kPartFileSuffix);
}

// Accepts exactly ten digits followed by one of the two suffixes, so other files in the folder are
// passed over. On false, number and whole may already have been changed.
bool versionNumberOf(const std::string& name, std::uint64_t& number, bool& whole) {
    if (name.size() <= kNumberDigits) return false;
    const std::string suffix = name.substr(kNumberDigits);
    whole = suffix == kVersionFileSuffix;
    if (!whole && suffix != kPartFileSuffix) return false;
    number = 0;
    for (std::size_t k = 0; k < kNumberDigits; ++k) {
        if (name[k] < '0' || name[k] > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(name[k] - '0');
    }
    return true;
}

int openVersionFolder(const std::string& target, uid_t owner, bool create, VersionFolder& folder) {
    folder.path = target + kVersionsSuffix;
    folder.owner = owner;
    folder.user = geteuid();
    int error = openFolderOnly(folder.path, folder.dir);
    if (error == ENOENT && create) error = makeFolder(folder);
    if (error != 0) return error;
    struct stat info {};
    // The checks look at the opened descriptor, not the path, so they hold for the very folder
    // used afterwards. A folder just made goes through them as well.
    if (fileCalls.fstat(folder.dir.fd, &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode) || !trustedOwner(info.st_uid, folder) ||
        (info.st_mode & kWritableByOthers) != 0)
        return kVersionsUntrusted;
    return 0;
}

int listVersionFiles(const VersionFolder& folder, std::vector<VersionFile>& files) {
    files.clear();
    std::vector<std::string> names;
    if (const int error = folderNames(folder, names); error != 0) return error;
    for (const std::string& name : names) {
        VersionFile file;
        bool whole = false;
        if (!versionNumberOf(name, file.number, whole)) continue;
        struct stat info {};
        if (fileCalls.fstatat(folder.dir.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // The file was removed between the reading of the names and this call, so it is left
            // out as if never listed.
            if (errno == ENOENT) continue;
            return errno;
        }
        file.name = name;
        // As links are not followed above, a link is seen as itself and ends up here as untrusted.
        // Untrusted files stay in the list with their state, so their numbers remain visible to
        // the caller.
        if (!S_ISREG(info.st_mode) || !trustedOwner(info.st_uid, folder)) {
            file.state = VersionState::kUntrusted;
        } else {
            file.state = whole ? VersionState::kWhole : VersionState::kCutShort;
        }
        files.push_back(file);
    }
    std::sort(files.begin(), files.end(),
              [](const VersionFile& a, const VersionFile& b) { return a.number < b.number; });
    return 0;
}

int openVersionFile(const VersionFolder& folder, std::uint64_t number, int flags,
                    Descriptor& file) {
    const std::string name = versionFileName(number);
    file.fd = fileCalls.openat(folder.dir.fd, name.c_str(), flags | kVersionFileFlags, 0);
    if (file.fd < 0) return errno == ELOOP ? kVersionsUntrusted : errno;
    struct stat info {};
    if (fileCalls.fstat(file.fd, &info) != 0) return errno;
    if (!S_ISREG(info.st_mode) || !trustedOwner(info.st_uid, folder)) return kVersionsUntrusted;
    return 0;
}

// Returns an error only when reading fails; a short or damaged file gives 0 with whole false. The
// file must be exactly as long as the prefix and header.length together, which reveals a cut-off
// version without reading its bytes. Their checksum is left to readVersionBytes.
int readVersionHeader(int fd, VersionHeader& header, bool& whole) {
    whole = false;
    VersionPrefixBytes bytes{};
    std::size_t got = 0;
    if (const int error = readFully(fd, bytes.data(), bytes.size(), 0, got); error != 0)
        return error;
    struct stat info {};
    if (fileCalls.fstat(fd, &info) != 0) return errno;
    whole = got == bytes.size() && decodeVersionPrefix(bytes, header) &&
            static_cast<std::uint64_t>(info.st_size) == kVersionBytesStart + header.length;
    return 0;
}

// Expects a header that readVersionHeader found whole, since its length sets how much memory is
// taken. On kVersionDamaged, bytes still holds what was read and must not be used.
int readVersionBytes(int fd, const VersionHeader& header, std::string& bytes) {
    bytes.assign(static_cast<std::size_t>(header.length), '\0');
    std::size_t got = 0;
    const int error = readFully(fd, bytes.data(), bytes.size(), kVersionBytesStart, got);
    if (error != 0) return error;
    if (got != bytes.size() || checksumOf(bytes) != header.bytesSum) return kVersionDamaged;
    return 0;
}
