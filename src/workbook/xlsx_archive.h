// The ZIP archive of an xlsx workbook and its XML parts, shared by the workbook's reader and
// writer: libzip opens the archive, expat reads each part as it is unpacked, a chunk at a time,
// so that no part is ever held whole and none is read past kMaxXlsxPartBytes whatever its header
// claims.
#pragma once

#include <expat.h>
#include <zip.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The largest unpacked part (the sheet, its shared strings) that is read; a larger workbook is
// refused whole.
inline constexpr std::size_t kMaxXlsxPartBytes = std::size_t{32} << 20;

// Receives one part's elements, by their names without namespace, and the text between them. A
// reader that sets `failure` ends the parse.
struct PartReader {
    PartReader() = default;
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;
    virtual ~PartReader() = default;
    virtual void start(std::string_view name, const XML_Char** attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view /*text*/) {}

    std::string failure;
};

// The value of the attribute of that local name; null when there is none.
const XML_Char* attribute(const XML_Char** attributes, std::string_view name);
// The same as a text, empty when there is none.
std::string attributeText(const XML_Char** attributes, std::string_view name);

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

// The most entries an archive may have: a workbook of a few sheets has a few dozen parts.
inline constexpr std::size_t kMaxXlsxEntries = 10000;

// The archive in these bytes, which must outlive it; null with `failure` in words. What no
// spreadsheet writes is refused before libzip reads it, since libzip would try every candidate
// for the end record in turn, each time reading the whole central directory: more than one end
// record, bytes after the end record (its comment aside), more than kMaxXlsxEntries entries.
Archive openArchive(std::string_view bytes, std::string& failure);
// The same for the archive in the file fd, read in place (the descriptor stays the caller's).
Archive openArchive(int fd, std::string& failure);

// Feeds the unpacked part to the reader a chunk at a time; false with `failure` in words when the
// part is missing, damaged (its checksum included), larger than kMaxXlsxPartBytes or not
// well-formed, or the reader refused it. A document type declaration is refused, so that no
// entity can expand a part.
bool parsePart(zip_t* archive, const std::string& part, PartReader& reader, std::string& failure);

// The entry of an OpenDocument archive that names its type, the one entry that is not XML.
inline constexpr const char* kMimetypeEntry = "mimetype";

// Whether every part of the archive unpacks whole, to its checksum, as well-formed XML (its
// mimetype entry aside); false with `failure` naming the first that does not.
bool partsAreWhole(zip_t* archive, std::string& failure);

// A file of its own with no name, for reading and writing, in that directory: made with
// O_TMPFILE, or where the filesystem has none, named and removed at once. -1 with `failure` in
// words when it cannot be made.
int unnamedFile(const std::string& directory, std::string& failure);
