// A new file written beside the file it is to become (the register, an export's FILE), never
// over anything already there: unnamed while it is written where the filesystem allows, else
// created under a fresh temporary name with O_EXCL; locked for its whole life, so that a later
// run can tell a file whose writer has gone (its lock is free) from one still being written.
// Each function that can fail returns 0 or the errno value of the step that failed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "store/file_steps.h"

// The temporary names are TARGET + suffix + the process number, and "-N" after it when a file
// of that name is in the way.
struct NewFile {
    NewFile(std::string target, const char* suffix);
    ~NewFile();  // removes the temporary name unless the file was put in place
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    std::string target;
    const char* suffix;
    std::string temporary;  // the temporary name, once the file has one
    Descriptor file;
    bool named = false;
};

// Creates the new file with these permissions (less the umask) and locks it.
int openNewFile(NewFile& fresh, mode_t mode);

// How putInPlace treats a file at the target: replaces it, or leaves it (EEXIST).
enum class Placement { kReplace, kCreate };

// Gives the new file, written and synced, the target's name and syncs the directory; `inPlace`
// once it has that name. On any failure before, the new file goes and the target is as it was.
int putInPlace(NewFile& fresh, Placement placement, bool& inPlace);

// How the program takes a file of one of its names beside the register or an export's FILE that
// it did not just make itself (a temporary file, the undo file): opened without following a link
// and without waiting, and trusted only when it is a regular file owned by this user, by the
// register's owner or by root. A file it does not trust is left alone: never read, written,
// followed or removed, and no command fails for it.
enum class Trust { kNoFile, kTrusted, kUntrusted };

struct FileBeside {
    Trust trust = Trust::kNoFile;
    Descriptor file;       // open while trusted
    std::string distrust;  // why it is not trusted, in words: "owned by user 65533"
};

// What the file is opened for: to be read, or only to be locked (for writing where reading is
// refused).
enum class BesideUse { kRead, kLock };

// Looks at the file at path, `owner` being the register's owner. Returns 0, or the errno value of
// a call that failed for another reason than the file itself.
int openBeside(const std::string& path, BesideUse use, uid_t owner, FileBeside& found);

// A temporary file of target that abandonedFiles found: one whose writer has gone (its lock is
// free), or one that is not trusted (`distrust` says why).
struct LeftFile {
    std::string path;
    std::string distrust;  // empty for a trusted file whose writer has gone
};

// The temporary files of target (of this suffix) whose writer has gone, and those of such a name
// that are not trusted (`owner` being the register's owner).
std::vector<LeftFile> abandonedFiles(const std::string& target, const char* suffix, uid_t owner);

// Removes the trusted ones whose writer has gone; one that cannot be removed is left for the next
// time.
void removeAbandonedFiles(const std::string& target, const char* suffix, uid_t owner);
