// The register's versions: kept before a change (the register's bytes copied into a new file of
// the folder, its header written last, then named as a version), listed and read back checked,
// relabelled, forgotten.
#include "store/versions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "store/file_calls.h"
#include "store/open_register.h"
#include "store/register_file.h"
#include "store/student_record.h"
#include "store/version_folder.h"

namespace {

constexpr const char* kUntrustedText =
    "its versions folder, or a file in it, was made by another user or is a link";
constexpr const char* kNotKeptStart = "No copy of the register could be kept (";
constexpr const char* kNotKeptEnd = ")";
// A version has at most the register's owner's permissions, read and write.
constexpr mode_t kVersionModeBits = 0600;
// Numbers tried past one that a file of another user holds already.
constexpr int kMaxNumbers = 100;
// The register is copied in pieces of this size.
constexpr std::size_t kCopyBytes = std::size_t{64} * 1024;
// The longest version read back: a register of kMaxRegisterSlots slots.
constexpr std::uint64_t kMaxVersionBytes = std::uint64_t{kMaxRegisterSlots} * kRecordSize;

// Creates the new version file exclusively, under its name while it is written and the first
// free number from `number`, with the register's owner where the user may give it.
int createVersionFile(const VersionFolder& folder, const struct stat& registerInfo,
                      std::uint64_t& number, Descriptor& file) {
    const mode_t mode = registerInfo.st_mode & kVersionModeBits;
    for (int attempt = 0; attempt < kMaxNumbers; ++attempt, ++number) {
        const std::string name = versionFileName(number, false);
        file.fd = fileCalls.openat(folder.dir.fd, name.c_str(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd < 0 && errno == EEXIST) continue;
        if (file.fd < 0) return errno;
        if (registerInfo.st_uid == geteuid()) return 0;
        const int error =
            errorOf(fileCalls.fchown(file.fd, registerInfo.st_uid, registerInfo.st_gid));
        return error == EPERM ? 0 : error;
    }
    return EEXIST;
}

// Copies the register's bytes after the header's place; the header gets their length and sum.
int copyRegister(int registerFd, int fd, VersionHeader& header) {
    std::vector<char> piece(kCopyBytes);
    header.bytesSum = kChecksumStart;
    for (;;) {
        std::size_t got = 0;
        int error = readFully(registerFd, piece.data(), piece.size(),
                              static_cast<std::int64_t>(header.length), got);
        if (error != 0) return error;
        std::size_t put = 0;
        error = writeFully(fd, piece.data(), got,
                           static_cast<std::int64_t>(kVersionBytesStart + header.length), put);
        if (error != 0) return error;
        header.bytesSum = checksumOf(std::span(piece.data(), got), header.bytesSum);
        header.length += got;
        if (got < piece.size()) return 0;
    }
}

int writeHeader(int fd, const VersionHeader& header) {
    const VersionHeaderBytes bytes = encodeVersionHeader(header);
    std::size_t put = 0;
    return writeFully(fd, bytes.data(), bytes.size(), 0, put);
}

// Drops what writers killed on the way left, and the oldest whole versions beyond kKeptVersions
// with the one just kept. One that cannot be removed stays for the next time.
void dropOldVersions(const VersionFolder& folder, const std::vector<VersionFile>& files) {
    std::size_t whole = 1 + static_cast<std::size_t>(
                                std::count_if(files.begin(), files.end(), [](const VersionFile& f) {
                                    return f.state == VersionState::kWhole;
                                }));
    for (const VersionFile& file : files) {
        const bool cutShort = file.state == VersionState::kCutShort;
        const bool tooOld = file.state == VersionState::kWhole && whole > kKeptVersions;
        if (!cutShort && !tooOld) continue;
        if (fileCalls.unlinkat(folder.dir.fd, file.name.c_str(), 0) == 0 && tooOld) --whole;
    }
}

bool anyUntrusted(const std::vector<VersionFile>& files) {
    return std::any_of(files.begin(), files.end(),
                       [](const VersionFile& f) { return f.state == VersionState::kUntrusted; });
}

// Writes the version of the register at registerFd as number `number` (or the first free one
// after it): under its name while it is written, renamed once whole, removed on a failure.
int writeVersion(const VersionFolder& folder, int registerFd, const struct stat& registerInfo,
                 const std::string& label, std::uint64_t& number) {
    Descriptor file;
    int error = createVersionFile(folder, registerInfo, number, file);
    if (error != 0) return error;
    VersionHeader header;
    header.time = static_cast<std::int64_t>(std::time(nullptr));
    header.label = label;
    error = copyRegister(registerFd, file.fd, header);
    if (error == 0) error = writeHeader(file.fd, header);
    const std::string part = versionFileName(number, false);
    if (error == 0) {
        error = errorOf(fileCalls.renameat(folder.dir.fd, part.c_str(), folder.dir.fd,
                                           versionFileName(number).c_str()));
    }
    if (error != 0) (void)fileCalls.unlinkat(folder.dir.fd, part.c_str(), 0);
    return error;
}

int keepNewVersion(int registerFd, const std::string& target, ChangeVersion& version) {
    struct stat info {};
    if (fileCalls.fstat(registerFd, &info) != 0) return errno;
    // A file far longer than a register is no class to keep: copying it could fill the disk, and
    // no version that long is ever put back.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxVersionBytes) return kRegisterTooLarge;
    VersionFolder folder;
    int error = openVersionFolder(target, info.st_uid, true, folder);
    std::vector<VersionFile> files;
    if (error == 0) error = listVersionFiles(folder, files);
    if (error != 0) return error;
    if (anyUntrusted(files)) return kVersionsUntrusted;
    std::uint64_t number = files.empty() ? 1 : files.back().number + 1;
    error = writeVersion(folder, registerFd, info, version.label, number);
    if (error != 0) return error;
    version.kept = true;
    version.target = target;
    version.owner = info.st_uid;
    version.number = number;
    dropOldVersions(folder, files);
    return 0;
}

// The folder of the register at path, when there is one: `found` false (and 0) when there is
// none.
int openExistingFolder(const char* path, VersionFolder& folder, bool& found) {
    found = false;
    std::string target;
    if (const int error = followLinks(path, target); error != 0) return error;
    struct stat info {};
    uid_t owner = geteuid();
    if (fileCalls.stat(target.c_str(), &info) == 0) {
        owner = info.st_uid;
    } else if (errno != ENOENT) {
        return errno;
    }
    const int error = openVersionFolder(target, owner, false, folder);
    found = error == 0;
    return error == ENOENT ? 0 : error;
}

// The files of the folder of the register at path, when there is one (none when there is not).
int listExistingFolder(const char* path, VersionFolder& folder, std::vector<VersionFile>& files,
                       bool& found) {
    int error = openExistingFolder(path, folder, found);
    if (error == 0 && found) error = listVersionFiles(folder, files);
    return error;
}

std::size_t studentsIn(const std::string& bytes) {
    std::size_t students = 0;
    for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        StudentRecord record{};
        std::memcpy(&record, bytes.data() + at, kRecordSize);
        if (holdsStudent(record)) ++students;
    }
    return students;
}

// Reads a whole version's bytes; `whole` false when they fail their check (it is not offered).
int readChecked(const VersionFolder& folder, const VersionFile& file, std::string& bytes,
                VersionInfo& info, bool& whole) {
    whole = false;
    Descriptor opened;
    VersionHeader header;
    bool headed = false;
    int error = openVersionFile(folder, file.number, O_RDONLY, opened);
    if (error == 0) error = readVersionHeader(opened.fd, header, headed);
    if (error != 0 || !headed || header.length > kMaxVersionBytes)
        return error == kVersionsUntrusted ? 0 : error;
    error = readVersionBytes(opened.fd, header, bytes);
    if (error == kVersionDamaged) return 0;
    if (error != 0) return error;
    whole = true;
    info = {file.number, header.time, header.label, header.length, studentsIn(bytes)};
    return 0;
}

}  // namespace

std::string versionErrorText(int error) {
    if (error == kVersionsUntrusted) return kUntrustedText;
    return registerErrorText(error);
}

std::string notKeptText(const ChangeVersion& version) {
    return kNotKeptStart + versionErrorText(version.notKept) + kNotKeptEnd;
}

int keepVersion(int registerFd, const std::string& target, ChangeVersion& version) {
    if (version.tried) return version.notKept;
    version.tried = true;
    version.notKept = keepNewVersion(registerFd, target, version);
    return version.notKept;
}

int relabelVersion(ChangeVersion& version, const std::string& label) {
    version.label = label;
    if (!version.kept) return 0;
    VersionFolder folder;
    int error = openVersionFolder(version.target, version.owner, false, folder);
    Descriptor file;
    if (error == 0) error = openVersionFile(folder, version.number, O_WRONLY, file);
    if (error != 0) return error;
    // The header stays as it was written: a label cut short by a failure leaves it whole.
    const VersionHeaderBytes bytes = encodeLaterLabel(label);
    std::size_t put = 0;
    return writeFully(file.fd, bytes.data(), bytes.size(), kVersionHeaderBytes, put);
}

int listVersions(const char* path, std::vector<VersionInfo>& versions) {
    versions.clear();
    VersionFolder folder;
    bool found = false;
    std::vector<VersionFile> files;
    int error = listExistingFolder(path, folder, files, found);
    if (error != 0) return error;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        if (file->state != VersionState::kWhole) continue;
        std::string bytes;
        VersionInfo info;
        bool whole = false;
        error = readChecked(folder, *file, bytes, info, whole);
        if (error != 0) return error;
        if (whole) versions.push_back(info);
    }
    return 0;
}

int readVersion(const char* path, std::uint64_t number, std::string& bytes, VersionInfo& info) {
    VersionFolder folder;
    bool found = false;
    std::vector<VersionFile> files;
    int error = listExistingFolder(path, folder, files, found);
    if (error != 0) return error;
    for (const VersionFile& file : files) {
        if (file.number != number || file.state != VersionState::kWhole) continue;
        bool whole = false;
        error = readChecked(folder, file, bytes, info, whole);
        if (error != 0 || whole) return error;
    }
    return ENOENT;
}

int forgetVersions(const char* path, std::size_t& removed) {
    removed = 0;
    VersionFolder folder;
    bool found = false;
    std::vector<VersionFile> files;
    const int error = listExistingFolder(path, folder, files, found);
    if (error != 0 || !found) return error;
    for (const VersionFile& file : files) {
        if (file.state == VersionState::kUntrusted) continue;
        if (fileCalls.unlinkat(folder.dir.fd, file.name.c_str(), 0) != 0) return errno;
        if (file.state == VersionState::kWhole) ++removed;
    }
    if (anyUntrusted(files)) return kVersionsUntrusted;
    // The folder goes once it is empty; another file of the user's in it keeps it.
    if (fileCalls.unlinkat(AT_FDCWD, folder.path.c_str(), AT_REMOVEDIR) != 0 &&
        errno != ENOTEMPTY && errno != EEXIST)
        return errno;
    return 0;
}

std::vector<std::string> untrustedVersionFiles(const char* path) {
    VersionFolder folder;
    bool found = false;
    const int error = openExistingFolder(path, folder, found);
    if (error == kVersionsUntrusted) return {folder.path};
    std::vector<VersionFile> files;
    if (error != 0 || !found || listVersionFiles(folder, files) != 0) return {};
    std::vector<std::string> untrusted;
    for (const VersionFile& file : files) {
        if (file.state == VersionState::kUntrusted)
            untrusted.push_back(folder.path + "/" + file.name);
    }
    return untrusted;
}
