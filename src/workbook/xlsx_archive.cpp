// The archive's parts read with expat as libzip unpacks them.
#include "workbook/xlsx_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tables/read_chunk.h"

namespace {

constexpr char kNamespaceSeparator = '|';
constexpr const char* kTemporaryPattern = "/workbook-XXXXXX";
constexpr mode_t kPrivateMode = 0600;

// Expat joins a namespace's URI and the name with the separator, so "urn:x|row" gives "row",
// whatever prefix the document used. The search runs from the end because a URI may hold the
// separator itself, while an XML name cannot.
std::string_view localName(const XML_Char* name) {
    const std::string_view full(name);
    const std::size_t separator = full.rfind(kNamespaceSeparator);
    return separator == std::string_view::npos ? full : full.substr(separator + 1);
}

struct ParseState {
    XML_Parser parser;
    PartReader& reader;
};

// Stops the parse for good once the reader has set its failure. XML_Parse then returns an error,
// and feedParser reports the reader's words in place of expat's.
void stopOnFailure(const ParseState& state) {
    if (!state.reader.failure.empty()) (void)XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    const auto* state = static_cast<ParseState*>(data);
    state->reader.start(localName(name), attributes);
    stopOnFailure(*state);
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    const auto* state = static_cast<ParseState*>(data);
    state->reader.end(localName(name));
    stopOnFailure(*state);
}

// Expat may split one run of text over several calls, so a reader has to join the pieces. A
// failure set in text() stops the parse at the next start or end tag.
void XMLCALL onText(void* data, const XML_Char* text, int length) {
    const auto* state = static_cast<ParseState*>(data);
    state->reader.text(std::string_view(text, static_cast<std::size_t>(length)));
}

// A workbook's parts need no document type; refusing one keeps entities from expanding.
void XMLCALL onDoctype(void* data, const XML_Char* /*name*/, const XML_Char* /*system*/,
                       const XML_Char* /*public*/, int /*internalSubset*/) {
    const auto* state = static_cast<ParseState*>(data);
    state->reader.failure = "holds a document type declaration";
    stopOnFailure(*state);
}

struct EntryClose {
    void operator()(zip_file_t* entry) const { (void)zip_fclose(entry); }
};

struct ParserFree {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// Takes over `source` and `error` on every path. An opened archive owns the source; after a failed
// open it is still the caller's and is freed here. The message is copied into `failure` before
// zip_error_fini releases it.
Archive openSource(zip_source_t* source, zip_error_t& error, std::string& failure) {
    zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        failure = zip_error_strerror(&error);
        if (source != nullptr) zip_source_free(source);
    }
    zip_error_fini(&error);
    return Archive(archive, ArchiveDiscard{});
}

// The end-of-archive record: its signature, the two disk numbers (zero in an archive of one
// file), the entry counts, the central directory's size and offset, the comment's length.
constexpr std::string_view kEndSignature = "PK\x05\x06";
// The length is given because a view made from the literal alone would end at its first zero byte
// and be empty.
constexpr std::string_view kOneDisk("\0\0\0\0", 4);
constexpr std::size_t kEndLength = 22;
constexpr std::size_t kEntriesAt = 10;
constexpr std::size_t kCommentLengthAt = 20;
constexpr std::size_t kMaxCommentLength = 65535;
constexpr unsigned kBitsPerByte = 8;

// Reads a little-endian number: the bytes 0x05 0x01 give 5 + 256 = 261. The casts to unsigned char
// keep bytes from 0x80 up from turning negative. The caller sees to it that at + 1 is within the
// bytes.
unsigned twoBytesAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << kBitsPerByte;
}

// What libzip looks at to find the end record: the last bytes of the archive, as far back as a
// record with the longest comment can start.
std::size_t tailLength(std::uint64_t size) {
    // At most 22 + 65535 = 65557 bytes; an archive of 1000 bytes is taken whole, so the result is
    // never more than the size.
    return static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndLength + kMaxCommentLength));
}

// Checks the tail as archiveShapeFailure promises.
std::string tailFailure(std::string_view tail) {
    std::size_t found = std::string_view::npos;
    for (std::size_t at = tail.find(kEndSignature); at != std::string_view::npos;
         at = tail.find(kEndSignature, at + 1)) {
        // The four signature bytes can also turn up by chance in packed data, so a match counts
        // only if a full record fits after it and its disk numbers are zero.
        if (at + kEndLength > tail.size() || tail.substr(at + kEndSignature.size(), 4) != kOneDisk)
            continue;
        // With two candidates, programs could disagree on which one describes the archive.
        if (found != std::string_view::npos) return "it has more than one end-of-archive record";
        found = at;
    }
    if (found == std::string_view::npos) return {};  // libzip says what it is not
    // In a tail of 1000 bytes, a record at 978 with no comment ends at 978 + 22 + 0 = 1000 and
    // passes; five more bytes after it would make the sizes differ.
    if (found + kEndLength + twoBytesAt(tail, found + kCommentLengthAt) != tail.size())
        return "it has bytes after its end-of-archive record";
    if (twoBytesAt(tail, found + kEntriesAt) > kMaxXlsxEntries)
        return "it has more entries than a workbook needs (more than " +
               std::to_string(kMaxXlsxEntries) + ")";
    return {};
}

std::string tooLarge(const std::string& part) {
    return part + " is larger than " + std::to_string(kMaxXlsxPartBytes >> 20) + " MiB unpacked";
}

// Reads the whole entry into the parser; false with `failure` as parsePart gives it.
bool feedParser(zip_file_t* entry, XML_Parser parser, const std::string& part,
                const PartReader& reader, std::string& failure) {
    char chunk[kReadChunk];
    std::size_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(entry, chunk, sizeof chunk);
        if (got < 0) {
            failure = part + ": " + zip_file_strerror(entry);
            return false;
        }
        // Counts the bytes as they are unpacked, not the size the archive states, so a part that
        // swells is given up within one chunk of passing the limit.
        total += static_cast<std::size_t>(got);
        if (total > kMaxXlsxPartBytes) {
            failure = tooLarge(part);
            return false;
        }
        // The read that returns 0 is passed on as the final, empty piece; only then can expat tell
        // that a document stopped with elements still open.
        if (XML_Parse(parser, chunk, static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE) ==
            XML_STATUS_ERROR) {
            const std::string what =
                reader.failure.empty() ? XML_ErrorString(XML_GetErrorCode(parser)) : reader.failure;
            failure =
                part + " line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + what;
            return false;
        }
        if (got == 0) return true;
    }
}

// Takes every element and its text, and asks nothing of them.
struct AnyPartReader : PartReader {
    void start(std::string_view /*name*/, const XML_Char** /*attributes*/) override {}
    void end(std::string_view /*name*/) override {}
};

}  // namespace

// The list alternates names and values and ends with a null, hence the step of 2. Namespaces are
// ignored and the first match wins. The value belongs to expat and lasts only for the callback;
// attributeText returns a copy, in which a missing attribute looks like an empty one.
const XML_Char* attribute(const XML_Char** attributes, std::string_view name) {
    for (std::size_t k = 0; attributes[k] != nullptr; k += 2) {
        if (localName(attributes[k]) == name) return attributes[k + 1];
    }
    return nullptr;
}

std::string attributeText(const XML_Char** attributes, std::string_view name) {
    const XML_Char* value = attribute(attributes, name);
    return value == nullptr ? std::string() : std::string(value);
}

// The bytes are not copied (the 0 leaves them the caller's), so they must outlive the returned
// archive.
Archive openArchive(std::string_view bytes, std::string& failure) {
    failure = tailFailure(bytes.substr(bytes.size() - tailLength(bytes.size())));
    if (!failure.empty()) return Archive(nullptr, ArchiveDiscard{});
    zip_error_t error;
    zip_error_init(&error);
    return openSource(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error), error,
                      failure);
}

Archive openArchive(int fd, std::string& failure) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        failure = std::strerror(errno);
        return Archive(nullptr, ArchiveDiscard{});
    }
    std::string tail(tailLength(static_cast<std::uint64_t>(status.st_size)), '\0');
    // pread leaves the descriptor's position alone, and only the tail is held in memory.
    const ssize_t got =
        pread(fd, tail.data(), tail.size(), status.st_size - static_cast<off_t>(tail.size()));
    failure = got == static_cast<ssize_t>(tail.size()) ? tailFailure(tail) : std::strerror(errno);
    if (!failure.empty()) return Archive(nullptr, ArchiveDiscard{});
    zip_error_t error;
    zip_error_init(&error);
    // The stream closes its descriptor when libzip is done with it, so it gets a duplicate and the
    // caller's fd stays open. The two share one file position, which reading the archive moves.
    const int own = dup(fd);
    std::FILE* file = own < 0 ? nullptr : fdopen(own, "rb");
    if (file == nullptr) {
        // The message is taken before close(), which could change errno.
        failure = std::strerror(errno);
        if (own >= 0) (void)close(own);
        zip_error_fini(&error);
        return Archive(nullptr, ArchiveDiscard{});
    }
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    // Without a source nothing else owns the stream, so it is closed here; otherwise the source
    // closes it.
    if (source == nullptr) (void)std::fclose(file);
    return openSource(source, error, failure);
}

bool parsePart(zip_t* archive, const std::string& part, PartReader& reader, std::string& failure) {
    const zip_int64_t index = zip_name_locate(archive, part.c_str(), 0);
    if (index < 0) {
        failure = "it has no part " + part;
        return false;
    }
    const std::unique_ptr<zip_file_t, EntryClose> entry(
        zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0), EntryClose{});
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(
        XML_ParserCreateNS(nullptr, kNamespaceSeparator));
    if (entry == nullptr || parser == nullptr) {
        failure = part + ": " + zip_strerror(archive);
        return false;
    }
    // The handlers reach the reader through this pointer, so the state has to live until
    // feedParser returns.
    ParseState state{parser.get(), reader};
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    return feedParser(entry.get(), parser.get(), part, reader, failure);
}

bool partsAreWhole(zip_t* archive, std::string& failure) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t k = 0; k < count; ++k) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(k), 0);
        AnyPartReader reader;
        if (name == nullptr) {
            failure = zip_strerror(archive);
            return false;
        }
        // The mimetype entry is plain text, which expat would reject, so it is passed over.
        // Parsing the others to their end shows that each unpacks, keeps to the size limit and is
        // well-formed XML.
        if (name != std::string_view(kMimetypeEntry) && !parsePart(archive, name, reader, failure))
            return false;
    }
    return true;
}

// Returns a descriptor the caller must close, or -1 with `failure` set. The file has no name on
// either path, so its space is freed once its last descriptor is closed, even if the program dies.
int unnamedFile(const std::string& directory, std::string& failure) {
    int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateMode);
    // These errors can mean that the kernel or the file system has no O_TMPFILE, so a named file
    // is made and unlinked at once. Others, such as a missing directory, are reported as they are.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string pattern = directory + kTemporaryPattern;
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) (void)unlink(pattern.c_str());
    }
    if (fd < 0)
        failure = "cannot make a temporary file in " + directory + ": " + std::strerror(errno);
    return fd;
}
