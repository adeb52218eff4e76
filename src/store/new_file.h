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

// Files of every owner, for abandonedFiles.
inline constexpr uid_t kAnyOwner = static_cast<uid_t>(-1);

// The temporary files of target (of this suffix) whose writer has gone: regular files of a
// temporary name whose lock is free. Only files owned by this user or by `owner` are listed.
std::vector<std::string> abandonedFiles(const std::string& target, const char* suffix, uid_t owner);

// Removes them; one that cannot be removed is left for the next time.
void removeAbandonedFiles(const std::string& target, const char* suffix, uid_t owner);
