#include "store/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace {

int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int statPath(const char* path, struct stat* info) { return ::stat(path, info); }

int lstatPath(const char* path, struct stat* info) { return ::lstat(path, info); }

int controlFile(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

}  // namespace

const FileCalls kSystemFileCalls = {
    openFile,  ::fstat,    statPath,    ::pread,     ::pwrite,       ::ftruncate,
    ::fsync,   ::flock,    std::rename, ::unlink,    ::close,        controlFile,
    lstatPath, ::readlink, ::fchmod,    ::fchown,    ::linkat,       ::opendir,
    ::readdir, ::closedir, ::fsetxattr, ::fgetxattr, ::fremovexattr, ::write,
};

FileCalls fileCalls = kSystemFileCalls;

std::chrono::milliseconds lockWaitLimit = kLockWaitLimit;
