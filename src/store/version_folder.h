// The steps versions.cpp takes with the folder of one register's versions and the files in it:
// the folder opened (or made) without following a link and checked to be trusted, its version
// files listed and checked, and a version file's header. Only versions.cpp includes it.
//
// A version file is named NNNNNNNNNN.version (its number, ten digits) once it is whole, and
// NNNNNNNNNN.part while it is written (a writer killed on the way leaves that name). It holds a
// header of
// kVersionHeaderBytes, a block for a label given later of as many bytes, then the register's
// bytes from kVersionBytesStart. The header: the mark "SDBVERS1", the time (seconds since 1970,
// 64 bits), the register's length (64 bits), the FNV-1a checksum of its bytes (32 bits), the
// label's length (32 bits) and the label in kMaxLabelBytes, and last the checksum of all of the
// header before it. The later label's block: the mark "SDBLABEL", the label's length and the
// label, and the checksum of the block before it; zero bytes while there is none, and a block
// that fails its check leaves the header's label. The header is written after the bytes, so that
// a writer killed on the way leaves a file whose header is no header; a file whose length is not
// kVersionBytesStart and the register's together is cut short.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/file_steps.h"
#include "store/store_errors.h"

inline constexpr std::size_t kVersionHeaderBytes = 128;
inline constexpr std::size_t kVersionBytesStart = 2 * kVersionHeaderBytes;
using VersionHeaderBytes = std::array<char, kVersionHeaderBytes>;
using VersionPrefixBytes = std::array<char, kVersionBytesStart>;

struct VersionHeader {
    std::int64_t time = 0;
    std::uint64_t length = 0;
    std::uint32_t bytesSum = 0;
    std::string label;
};

VersionHeaderBytes encodeVersionHeader(const VersionHeader& header);
// The block of a label given later, written at kVersionHeaderBytes.
VersionHeaderBytes encodeLaterLabel(const std::string& label);
// The header and the later label of the file's first kVersionBytesStart bytes; false when they
// hold no whole header of this program.
bool decodeVersionPrefix(std::span<const char> bytes, VersionHeader& header);

// "0000000012.version" for 12, or while it is written "0000000012.part"; false for a name that
// is neither (`whole` says which it is).
std::string versionFileName(std::uint64_t number, bool whole = true);
bool versionNumberOf(const std::string& name, std::uint64_t& number, bool& whole);

// The open folder of a register's versions.
struct VersionFolder {
    Descriptor dir;
    std::string path;  // the register's target and kVersionsSuffix
    uid_t owner = 0;   // the register's owner, trusted besides this user
    uid_t user = 0;    // this user
};

// Opens the folder beside target (of a register owned by `owner`), making it first when
// `create` and there is none: ENOENT when there is none. kVersionsUntrusted for a link, no
// folder, or a folder of another user or that others may write.
int openVersionFolder(const std::string& target, uid_t owner, bool create, VersionFolder& folder);

// What a file of a version's name in the folder is.
enum class VersionState {
    kWhole,      // written whole (its header, length and bytes are checked when it is read)
    kCutShort,   // a trusted file whose writer was killed on the way
    kUntrusted,  // another user's, or no regular file
};

struct VersionFile {
    std::string name;
    std::uint64_t number = 0;
    VersionState state = VersionState::kCutShort;
};

// Every file of a version's name in the folder, oldest first, told apart by their names and
// owners alone (no file is opened).
int listVersionFiles(const VersionFolder& folder, std::vector<VersionFile>& files);

// Opens the version file of this number without following a link; kVersionsUntrusted when it is
// no regular file of this user or the register's owner.
int openVersionFile(const VersionFolder& folder, std::uint64_t number, int flags, Descriptor& file);

// The header of the open version file; `whole` false when it is none, or the file's length is
// not the header's and its register's together.
int readVersionHeader(int fd, VersionHeader& header, bool& whole);

// The register's bytes of a whole version, checked against the header's checksum
// (kVersionDamaged when they do not match).
int readVersionBytes(int fd, const VersionHeader& header, std::string& bytes);
