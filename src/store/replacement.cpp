// The replacement of the register whole: a new file written beside it, given the earlier one's
// permissions and owner, synced and put in place by a rename (or a link where there was none),
// retried when another program created the register meanwhile; and the clean-up of the temporary
// files that writers which have gone left beside it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "store/file_calls.h"
#include "store/file_steps.h"
#include "store/new_file.h"
#include "store/open_register.h"

namespace {

std::span<const char> bytesOfRecords(std::span<const StudentRecord> records) {
    return {reinterpret_cast<const char*>(records.data()), records.size_bytes()};
}

// What a newly created file gets: kNewFileMode less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return kNewFileMode & ~mask;
}

// What a new register takes from the one it replaces; a newly created file's mode and no owner
// when there was none.
struct FileOwner {
    mode_t mode = newFileMode();
    bool known = false;
    uid_t user = 0;
    gid_t group = 0;
};

int ownerOf(int fd, FileOwner& owner) {
    struct stat info {};
    if (fileCalls.fstat(fd, &info) != 0) return errno;
    owner = {info.st_mode & kPermissionBits, true, info.st_uid, info.st_gid};
    return 0;
}

// Opens the register that is to be replaced, for the exclusive lock during the rename; it must
// be a regular file the user may write. No file at all is no error (fd stays -1).
int openReplaced(const std::string& target, Descriptor& old, FileOwner& owner) {
    const int error = openRegularFile(target.c_str(), O_WRONLY, old.fd);
    if (error == ENOENT) return 0;
    if (error != 0) return error;
    return ownerOf(old.fd, owner);
}

// Gives the new file the earlier register's owner and group; a user who may not is no error.
int giveOwner(int fd, const FileOwner& owner) {
    if (!owner.known || fileCalls.fchown(fd, owner.user, owner.group) == 0) return 0;
    return errno == EPERM ? 0 : errno;
}

// Creates the new file, writes the bytes, gives it the permissions and owner and syncs it.
int writeNewFile(NewFile& fresh, std::span<const char> bytes, const FileOwner& owner) {
    int error = openNewFile(fresh, kNewFileMode);
    if (error != 0) return error;
    const int fd = fresh.file.fd;
    std::size_t put = 0;
    error = writeFully(fd, bytes.data(), bytes.size(), 0, put);
    // The owner first: a change of owner may clear permission bits.
    if (error == 0) error = giveOwner(fd, owner);
    if (error == 0) error = errorOf(fileCalls.fchmod(fd, owner.mode));
    if (error == 0) error = errorOf(fileCalls.fsync(fd));
    return error;
}

int writeAndPutInPlace(const std::string& target, std::span<const StudentRecord> records,
                       const FileOwner& owner, Placement placement, bool& inPlace) {
    NewFile fresh(target, kTemporarySuffix);
    const int error = writeNewFile(fresh, bytesOfRecords(records), owner);
    if (error != 0) return error;
    return putInPlace(fresh, placement, inPlace);
}

// Every whole record of dataFile and its permissions and owner, under the exclusive lock of the
// caller.
int readLockedRegister(std::vector<StudentRecord>& records, FileOwner& owner) {
    RegisterScan scan;
    const int error = readAllRecords(scan, records);
    if (error != 0) return error;
    return ownerOf(dataFile, owner);
}

// Keeps the version of the register at target, under the exclusive lock the caller holds on it,
// read through a descriptor of its own (the locked one is open for writing only): a register
// the user may not read can keep no version.
int keepVersionOf(const std::string& target, ChangeVersion& version) {
    if (version.tried) return version.notKept;
    Descriptor reading;
    const int error = openRegularFile(target.c_str(), O_RDONLY, reading.fd);
    if (error == 0) return keepVersion(reading.fd, target, version);
    version.tried = true;
    version.notKept = error;
    return error;
}

// Makes one try with the file that path leads to, and another while a try finds that another
// program created the register after this one found none (EEXIST before anything was put in
// place).
int tryUntilPlaced(const char* path, bool& inPlace,
                   const std::function<int(const std::string& target)>& once) {
    inPlace = false;
    std::string target;
    const int error = followLinks(path, target);
    if (error != 0) return error;
    for (int attempt = 0; attempt <= kMaxReopens; ++attempt) {
        const int result = once(target);
        if (result != EEXIST || inPlace) return result;
    }
    return EAGAIN;
}

// One try of replaceRegister; EEXIST (with `inPlace` false) when another program created the
// register after this one found none.
int replaceOnce(const std::string& target, std::span<const char> bytes, Replacing replacing,
                ChangeVersion* version, bool& inPlace) {
    Descriptor old;
    FileOwner owner;
    int error = openReplaced(target, old, owner);
    if (error != 0) return error;
    if (old.fd >= 0 && replacing == Replacing::kNoRegister) return kCreatedMeanwhile;
    NewFile fresh(target, kTemporarySuffix);
    error = writeNewFile(fresh, bytes, owner);
    if (error != 0) return error;
    if (old.fd < 0) return putInPlace(fresh, Placement::kCreate, inPlace);
    // No reader may be in the middle of the old file, nor of one put there meanwhile, while it
    // is replaced; its version is kept under the same lock, and without one nothing is replaced.
    error = lockNamedFile(target.c_str(), O_WRONLY, old.fd, LOCK_EX);
    if (error != 0) return error;
    removeAbandonedFiles(target, kTemporarySuffix, owner.user);
    if (version != nullptr && keepVersionOf(target, *version) != 0) return kNoVersionKept;
    return putInPlace(fresh, Placement::kReplace, inPlace);
}

}  // namespace

void removeLeftovers(OpenRegister& opened) {
    if (opened.leftoversRemoved) return;
    opened.leftoversRemoved = true;
    std::string target;
    struct stat info {};
    if (followLinks(opened.path.c_str(), target) != 0 || fileCalls.fstat(dataFile, &info) != 0)
        return;
    removeAbandonedFiles(target, kTemporarySuffix, info.st_uid);
}

int replaceRegister(const char* path, std::span<const StudentRecord> records, bool& inPlace,
                    Replacing replacing, ChangeVersion* version) {
    return replaceRegisterBytes(path, bytesOfRecords(records), inPlace, replacing, version);
}

int replaceRegisterBytes(const char* path, std::span<const char> bytes, bool& inPlace,
                         Replacing replacing, ChangeVersion* version) {
    return tryUntilPlaced(path, inPlace, [&](const std::string& target) {
        const int error = replaceOnce(target, bytes, replacing, version, inPlace);
        // Another program created the register meanwhile: replaced in turn, or kept.
        if (error == EEXIST && !inPlace && replacing == Replacing::kNoRegister)
            return kCreatedMeanwhile;
        return error;
    });
}

namespace {

// One try of updateRegister; EEXIST (with `inPlace` false) when another program created the
// register after this one found none.
int updateOnce(const char* path, const std::string& target, const RegisterEdit& edit,
               ChangeVersion* version, bool& inPlace) {
    const DataFileGuard file(path, RegisterAccess::kUpdate);
    std::vector<StudentRecord> records;
    FileOwner owner;
    if (file.error() == ENOENT) {
        edit(records);
        return writeAndPutInPlace(target, records, owner, Placement::kCreate, inPlace);
    }
    if (!file.isOpen()) return file.error();
    // Held from the read to the rename, so that no student stored meanwhile is lost; taking it
    // removes what dead writers left.
    const DataFileLock lock(file.opened(), LOCK_EX);
    if (lock.error != 0) return lock.error;
    const int error = readLockedRegister(records, owner);
    if (error != 0) return error;
    // A version that cannot be kept stops no edit; the version says why.
    if (version != nullptr) (void)keepVersion(dataFile, target, *version);
    edit(records);
    return writeAndPutInPlace(target, records, owner, Placement::kReplace, inPlace);
}

}  // namespace

int updateRegister(const char* path, const RegisterEdit& edit, bool& inPlace,
                   ChangeVersion* version) {
    return tryUntilPlaced(path, inPlace, [&](const std::string& target) {
        return updateOnce(path, target, edit, version, inPlace);
    });
}

std::vector<FileBesideRegister> filesBesideRegister(const char* path) {
    std::string target;
    struct stat info {};
    if (followLinks(path, target) != 0 || fileCalls.stat(target.c_str(), &info) != 0) return {};
    std::vector<FileBesideRegister> files;
    for (LeftFile& left : abandonedFiles(target, kTemporarySuffix, info.st_uid))
        files.push_back({std::move(left.path), std::move(left.distrust)});
    FileBeside undo;
    const std::string undoPath = undoFilePath(path);
    if (openBeside(undoPath, BesideUse::kRead, info.st_uid, undo) == 0 &&
        undo.trust == Trust::kUntrusted)
        files.push_back({undoPath, undo.distrust});
    return files;
}
