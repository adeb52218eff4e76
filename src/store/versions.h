// The register's versions: before each change, a copy of the register as it was is kept in a
// folder beside the file the register's path leads to (REGISTER.versions/ for REGISTER), one file
// a version, the last kKeptVersions of them, oldest dropped first. A version holds the time it was
// kept, what replaced it ("reset", "entry of 3", "import class.xlsx", "undo", ...) and the
// register's bytes, whatever they are, with a checksum; one cut short by a kill or a power cut
// fails its check and is never offered.
//
// A version is written under the register's exclusive lock (the caller's), to a file created
// exclusively in the folder, never through a link, owned by the register's owner where the user
// may give it, with mode bits no wider than the register's. The folder is created by the program
// (mode 0700) and opened without following a link; a folder or a version file that neither this
// user nor the register's owner made, or a folder that others may write, is never trusted,
// followed, changed or deleted.
//
// Every function that can fail returns 0 or the reason: an errno value, or kVersionsUntrusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "store/store_errors.h"

// The folder of a register's versions is named after it with this suffix.
inline constexpr const char* kVersionsSuffix = ".versions";
// The versions kept of one register; the oldest beyond them is dropped as a new one is kept.
inline constexpr std::size_t kKeptVersions = 20;
// The longest label kept; a longer one is cut.
inline constexpr std::size_t kMaxLabelBytes = 92;

// A change's version: what the change is called in the history and, once the change is made,
// what came of keeping the version.
struct ChangeVersion {
    explicit ChangeVersion(std::string label) : label(std::move(label)) {}
    std::string label;
    // Whether keeping it was tried: a change keeps at most one version.
    bool tried = false;
    bool kept = false;
    // Why none could be kept; 0 when one was, or when there was no register to keep.
    int notKept = 0;
    // Where the version kept lies: the register's file (its links followed), its owner and the
    // version's number.
    std::string target;
    std::uint32_t owner = 0;
    std::uint64_t number = 0;
};

// The reason in plain words ("No space left on device").
std::string versionErrorText(int error);

// "No copy of the register could be kept (REASON)", for a change refused by kNoVersionKept.
std::string notKeptText(const ChangeVersion& version);

// Keeps a version of the register open at registerFd, the file at target (its links followed),
// under the exclusive lock of the caller, unless this change has tried already; drops the oldest
// beyond kKeptVersions and any version a killed writer left cut short. The reason a version
// could not be kept is also left in version.notKept.
int keepVersion(int registerFd, const std::string& target, ChangeVersion& version);

// Gives the version that `version` kept a new label (an entry form's, once its count is known).
int relabelVersion(ChangeVersion& version, const std::string& label);

// A version as the history shows it.
struct VersionInfo {
    std::uint64_t number = 0;  // its place in the order kept: the higher the newer
    std::int64_t time = 0;     // when it was kept, in seconds since 1970
    std::string label;         // what replaced it
    std::uint64_t length = 0;  // the register's bytes
    std::size_t students = 0;  // the whole records in it that hold a student
};

// The whole versions of the register at path, newest first, each checked against its checksum;
// none when there is no folder of versions.
int listVersions(const char* path, std::vector<VersionInfo>& versions);

// The bytes of the version of this number, checked against its checksum; ENOENT when there is
// no whole version of that number.
int readVersion(const char* path, std::uint64_t number, std::string& bytes, VersionInfo& info);

// Removes every version of the register at path, and then its folder; `removed` counts them.
int forgetVersions(const char* path, std::size_t& removed);

// The versions folder of the register at path, or the files in it, that another user made (or
// that are not what the program keeps there): paths, for `check`.
std::vector<std::string> untrustedVersionFiles(const char* path);
