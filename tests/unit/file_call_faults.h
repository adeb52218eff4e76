// A fault injector over the store's file calls: the Nth call of a chosen kind fails with the
// error that call would meet on a real system, at once or (for a write) part-way.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "store/file_calls.h"

// The file calls by kind, in the order of FileCalls' members.
enum Call {
    kOpen,
    kFstat,
    kStat,
    kPread,
    kPwrite,
    kFtruncate,
    kFsync,
    kFlock,
    kRename,
    kUnlink,
    kClose,
    kFcntl,
    kLstat,
    kReadlink,
    kFchmod,
    kFchown,
    kLinkat,
    kOpendir,
    kReaddir,
    kClosedir,
    kFsetxattr,
    kFgetxattr,
    kFremovexattr,
    kWrite,
    kAccess,
    kRealpath,
    kRead,
    kOpenat,
    kMkdirat,
    kUnlinkat,
    kFdopendir,
    kFstatat,
    kRenameat,
    kCallKinds
};

// Each kind of call: its name, and the error it fails with (what it would meet on a real system).
struct CallKind {
    Call call;
    const char* name;
    int error;
};

inline constexpr std::array<CallKind, kCallKinds> kCalls = {{
    {kOpen, "open", EMFILE},
    {kFstat, "fstat", EIO},
    {kStat, "stat", EIO},
    {kPread, "pread", EIO},
    {kPwrite, "pwrite", ENOSPC},
    {kFtruncate, "ftruncate", EIO},
    {kFsync, "fsync", EIO},
    {kFlock, "flock", ENOLCK},
    {kRename, "rename", EIO},
    {kUnlink, "unlink", EIO},
    {kClose, "close", EIO},
    {kFcntl, "fcntl", EBADF},
    {kLstat, "lstat", EIO},
    {kReadlink, "readlink", EIO},
    {kFchmod, "fchmod", EIO},
    {kFchown, "fchown", EIO},
    {kLinkat, "linkat", ENOSPC},
    {kOpendir, "opendir", EMFILE},
    {kReaddir, "readdir", EIO},
    {kClosedir, "closedir", EIO},
    {kFsetxattr, "fsetxattr", ENOSPC},
    {kFgetxattr, "fgetxattr", EIO},
    {kFremovexattr, "fremovexattr", EIO},
    {kWrite, "write", ENOSPC},
    {kAccess, "access", EIO},
    {kRealpath, "realpath", EIO},
    {kRead, "read", EIO},
    {kOpenat, "openat", EMFILE},
    {kMkdirat, "mkdirat", ENOSPC},
    {kUnlinkat, "unlinkat", EIO},
    {kFdopendir, "fdopendir", ENOMEM},
    {kFstatat, "fstatat", EIO},
    {kRenameat, "renameat", EIO},
}};

// True when every kind stands at its own place in kCalls.
constexpr bool callsInOrder() {
    for (std::size_t k = 0; k < kCalls.size(); ++k) {
        if (kCalls[k].call != static_cast<Call>(k)) return false;
    }
    return true;
}
static_assert(callsInOrder(), "kCalls lists the kinds in the order of Call");
// One kind for each member of FileCalls, all of them function pointers; kInjectedCalls names
// every member, in order, so that a new call cannot be left out of the sweep.
static_assert(sizeof(FileCalls) == kCallKinds * sizeof(void (*)()),
              "one kind of call for every member of FileCalls");

// When set, the extended-attribute calls fail as on a filesystem that has none (EOPNOTSUPP),
// besides any chosen failure.
inline bool attributesMissing = false;

// How the chosen call fails: at once, or (for a write) after writing half of its bytes, the
// next write failing; or so, and every later write failing too (nothing can be put back).
enum class Failure { kAtOnce, kPartWay, kPartWayForGood };

struct Injection {
    bool active = false;
    bool renamed = false;        // a rename has been made
    bool failedRenamed = false;  // the chosen call failed after a rename
    Call call = kOpen;
    int failAt = 0;  // 1 for the first call of its kind
    Failure failure = Failure::kAtOnce;
};

inline Injection injection;
inline std::array<int, kCallKinds> callCounts{};

// True when this call is the one to fail; counts every call.
inline bool fails(Call call) {
    const int number = ++callCounts[call];
    if (!injection.active || injection.call != call) return false;
    bool fail = false;
    if (number == injection.failAt) {
        fail = injection.failure == Failure::kAtOnce;
    } else if (injection.failure == Failure::kPartWay) {
        fail = number == injection.failAt + 1;
    } else {
        fail = injection.failure == Failure::kPartWayForGood && number > injection.failAt;
    }
    if (fail) injection.failedRenamed = injection.renamed;
    return fail;
}

template <typename Result>
Result failWith(Call call, Result result) {
    errno = kCalls[call].error;
    return result;
}

inline const FileCalls kInjectedCalls = {
    .open =
        [](const char* path, int flags, mode_t mode) {
            return fails(kOpen) ? failWith(kOpen, -1) : kSystemFileCalls.open(path, flags, mode);
        },
    .fstat =
        [](int fd, struct stat* info) {
            return fails(kFstat) ? failWith(kFstat, -1) : kSystemFileCalls.fstat(fd, info);
        },
    .stat =
        [](const char* path, struct stat* info) {
            return fails(kStat) ? failWith(kStat, -1) : kSystemFileCalls.stat(path, info);
        },
    .pread =
        [](int fd, void* buffer, std::size_t count, off_t offset) {
            return fails(kPread) ? failWith(kPread, ssize_t{-1})
                                 : kSystemFileCalls.pread(fd, buffer, count, offset);
        },
    .pwrite =
        [](int fd, const void* buffer, std::size_t count, off_t offset) {
            if (fails(kPwrite)) return failWith(kPwrite, ssize_t{-1});
            const bool halfOnly = injection.active && injection.call == kPwrite &&
                                  injection.failure != Failure::kAtOnce &&
                                  callCounts[kPwrite] == injection.failAt && count > 1;
            return kSystemFileCalls.pwrite(fd, buffer, halfOnly ? count / 2 : count, offset);
        },
    .ftruncate =
        [](int fd, off_t length) {
            return fails(kFtruncate) ? failWith(kFtruncate, -1)
                                     : kSystemFileCalls.ftruncate(fd, length);
        },
    .fsync =
        [](int fd) { return fails(kFsync) ? failWith(kFsync, -1) : kSystemFileCalls.fsync(fd); },
    .flock =
        [](int fd, int operation) {
            return fails(kFlock) ? failWith(kFlock, -1) : kSystemFileCalls.flock(fd, operation);
        },
    .rename =
        [](const char* from, const char* to) {
            if (fails(kRename)) return failWith(kRename, -1);
            const int result = kSystemFileCalls.rename(from, to);
            injection.renamed = injection.renamed || result == 0;
            return result;
        },
    .unlink =
        [](const char* path) {
            return fails(kUnlink) ? failWith(kUnlink, -1) : kSystemFileCalls.unlink(path);
        },
    // A failed close still closes the descriptor, as the system's does.
    .close =
        [](int fd) {
            return fails(kClose) ? (kSystemFileCalls.close(fd), failWith(kClose, -1))
                                 : kSystemFileCalls.close(fd);
        },
    .fcntl =
        [](int fd, int command, int argument) {
            return fails(kFcntl) ? failWith(kFcntl, -1)
                                 : kSystemFileCalls.fcntl(fd, command, argument);
        },
    .lstat =
        [](const char* path, struct stat* info) {
            return fails(kLstat) ? failWith(kLstat, -1) : kSystemFileCalls.lstat(path, info);
        },
    .readlink =
        [](const char* path, char* buffer, std::size_t size) {
            return fails(kReadlink) ? failWith(kReadlink, ssize_t{-1})
                                    : kSystemFileCalls.readlink(path, buffer, size);
        },
    .fchmod =
        [](int fd, mode_t mode) {
            return fails(kFchmod) ? failWith(kFchmod, -1) : kSystemFileCalls.fchmod(fd, mode);
        },
    .fchown =
        [](int fd, uid_t owner, gid_t group) {
            return fails(kFchown) ? failWith(kFchown, -1)
                                  : kSystemFileCalls.fchown(fd, owner, group);
        },
    // A link under a name that is no temporary one puts a new file in place, as a rename does.
    .linkat =
        [](int fromDir, const char* from, int toDir, const char* to, int flags) {
            if (fails(kLinkat)) return failWith(kLinkat, -1);
            const int result = kSystemFileCalls.linkat(fromDir, from, toDir, to, flags);
            const std::string name = to;
            const bool temporary =
                name.find(".new-") != std::string::npos || name.find(".part-") != std::string::npos;
            injection.renamed = injection.renamed || (result == 0 && !temporary);
            return result;
        },
    .opendir =
        [](const char* path) {
            return fails(kOpendir) ? failWith(kOpendir, static_cast<DIR*>(nullptr))
                                   : kSystemFileCalls.opendir(path);
        },
    .readdir =
        [](DIR* dir) {
            return fails(kReaddir) ? failWith(kReaddir, static_cast<dirent*>(nullptr))
                                   : kSystemFileCalls.readdir(dir);
        },
    // A failed closedir still closes the directory.
    .closedir =
        [](DIR* dir) {
            return fails(kClosedir) ? (kSystemFileCalls.closedir(dir), failWith(kClosedir, -1))
                                    : kSystemFileCalls.closedir(dir);
        },
    .fsetxattr =
        [](int fd, const char* name, const void* value, std::size_t size, int flags) {
            if (fails(kFsetxattr)) return failWith(kFsetxattr, -1);
            if (attributesMissing) return (errno = EOPNOTSUPP, -1);
            return kSystemFileCalls.fsetxattr(fd, name, value, size, flags);
        },
    .fgetxattr =
        [](int fd, const char* name, void* value, std::size_t size) {
            if (fails(kFgetxattr)) return failWith(kFgetxattr, ssize_t{-1});
            if (attributesMissing) return (errno = EOPNOTSUPP, ssize_t{-1});
            return kSystemFileCalls.fgetxattr(fd, name, value, size);
        },
    .fremovexattr =
        [](int fd, const char* name) {
            if (fails(kFremovexattr)) return failWith(kFremovexattr, -1);
            if (attributesMissing) return (errno = EOPNOTSUPP, -1);
            return kSystemFileCalls.fremovexattr(fd, name);
        },
    .write =
        [](int fd, const void* buffer, std::size_t count) {
            return fails(kWrite) ? failWith(kWrite, ssize_t{-1})
                                 : kSystemFileCalls.write(fd, buffer, count);
        },
    .access =
        [](const char* path, int mode) {
            return fails(kAccess) ? failWith(kAccess, -1) : kSystemFileCalls.access(path, mode);
        },
    .realpath =
        [](const char* path, char* resolved) {
            return fails(kRealpath) ? failWith(kRealpath, static_cast<char*>(nullptr))
                                    : kSystemFileCalls.realpath(path, resolved);
        },
    .read =
        [](int fd, void* buffer, std::size_t count) {
            return fails(kRead) ? failWith(kRead, ssize_t{-1})
                                : kSystemFileCalls.read(fd, buffer, count);
        },
    .openat =
        [](int dir, const char* path, int flags, mode_t mode) {
            return fails(kOpenat) ? failWith(kOpenat, -1)
                                  : kSystemFileCalls.openat(dir, path, flags, mode);
        },
    .mkdirat =
        [](int dir, const char* path, mode_t mode) {
            return fails(kMkdirat) ? failWith(kMkdirat, -1)
                                   : kSystemFileCalls.mkdirat(dir, path, mode);
        },
    .unlinkat =
        [](int dir, const char* path, int flags) {
            return fails(kUnlinkat) ? failWith(kUnlinkat, -1)
                                    : kSystemFileCalls.unlinkat(dir, path, flags);
        },
    .fdopendir =
        [](int fd) {
            return fails(kFdopendir) ? failWith(kFdopendir, static_cast<DIR*>(nullptr))
                                     : kSystemFileCalls.fdopendir(fd);
        },
    .fstatat =
        [](int dir, const char* path, struct stat* info, int flags) {
            return fails(kFstatat) ? failWith(kFstatat, -1)
                                   : kSystemFileCalls.fstatat(dir, path, info, flags);
        },
    .renameat =
        [](int fromDir, const char* from, int toDir, const char* to) {
            return fails(kRenameat) ? failWith(kRenameat, -1)
                                    : kSystemFileCalls.renameat(fromDir, from, toDir, to);
        },
};

// Runs the session once without a failure, to count its calls, and then once for every call it
// made, failing that call (a write also part-way, and part-way with every later write failing);
// stops at the first run that fails the test.
template <typename Run>
void failEveryCallInTurn(Run runOnce) {
    runOnce(Injection{});
    const std::array<int, kCallKinds> made = callCounts;
    ASSERT_GT(made[kOpen] + made[kOpenat], 0);
    for (int call = 0; call < kCallKinds; ++call) {
        for (int n = 1; n <= made[static_cast<std::size_t>(call)]; ++n) {
            std::vector<Failure> failures = {Failure::kAtOnce};
            if (call == kPwrite)
                failures = {Failure::kAtOnce, Failure::kPartWay, Failure::kPartWayForGood};
            for (const Failure failure : failures) {
                SCOPED_TRACE(std::string(kCalls[static_cast<std::size_t>(call)].name) + " call " +
                             std::to_string(n) + " fails" +
                             (failure == Failure::kAtOnce ? "" : " part-way"));
                Injection chosen;
                chosen.active = true;
                chosen.call = static_cast<Call>(call);
                chosen.failAt = n;
                chosen.failure = failure;
                runOnce(chosen);
                if (testing::Test::HasFailure()) return;
            }
        }
    }
}
