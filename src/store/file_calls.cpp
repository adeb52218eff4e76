/*
 * Fills the table of calls that reach the system and sets the table in use to a copy of it.
 * Declared variadic in C, open, fcntl and openat do not match the table's fixed-argument pointers,
 * so wrappers with exact signatures stand in for them. Code that calls through fileCalls picks up
 * a replaced entry at its next call.
 */
#include "store/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int statPath(const char* path, struct stat* info) { return ::stat(path, info); }

int lstatPath(const char* path, struct stat* info) { return ::lstat(path, info); }

int controlFile(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

int openInDirectory(int dir, const char* path, int flags, mode_t mode) {
    return ::openat(dir, path, flags, mode);
}

}  // namespace

const FileCalls kSystemFileCalls = {
    .open = openFile,
    .fstat = ::fstat,
    .stat = statPath,
    .pread = ::pread,
    .pwrite = ::pwrite,
    .ftruncate = ::ftruncate,
    .fsync = ::fsync,
    .flock = ::flock,
    .rename = std::rename,
    .unlink = ::unlink,
    .close = ::close,
    .fcntl = controlFile,
    .lstat = lstatPath,
    .readlink = ::readlink,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .linkat = ::linkat,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .fsetxattr = ::fsetxattr,
    .fgetxattr = ::fgetxattr,
    .fremovexattr = ::fremovexattr,
    .write = ::write,
    .access = ::access,
    .realpath = ::realpath,
    .read = ::read,
    .openat = openInDirectory,
    .mkdirat = ::mkdirat,
    .unlinkat = ::unlinkat,
    .fdopendir = ::fdopendir,
    .fstatat = ::fstatat,
    .renameat = ::renameat,
};

// A copy, so changed entries can be put back from kSystemFileCalls, which must be defined first.
FileCalls fileCalls = kSystemFileCalls;

std::chrono::milliseconds lockWaitLimit = kLockWaitLimit;
