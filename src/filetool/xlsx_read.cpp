// The first sheet of an xlsx workbook, found through the package's relationships and read with
// the readers of xlsx_archive.h.
#include "filetool/xlsx_read.h"

#include "filetool/xlsx_archive.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Both readXlsxSheet functions put this in front once; the functions below them give only the
// reason.
constexpr std::string_view kFailure = "not a readable xlsx workbook: ";
constexpr const char* kPackageRelationships = "_rels/.rels";
constexpr std::string_view kRelationshipsDirectory = "_rels/";
constexpr std::string_view kRelationshipsSuffix = ".rels";
// Types are matched by their ending because the URI in front of it differs between the
// transitional and strict forms of the format. The leading slash makes the whole last segment
// match.
constexpr std::string_view kOfficeDocumentType = "/officeDocument";
constexpr std::string_view kSharedStringsType = "/sharedStrings";
constexpr std::string_view kChartSheetType = "/chartsheet";

// The size is compared first, as the subtraction would wrap round for a text shorter than `end`.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

struct Relationship {
    std::string id;
    std::string type;
    std::string target;
};

struct RelationshipsReader : PartReader {
    std::vector<Relationship> relationships;

    void start(std::string_view name, const XML_Char** attributes) override {
        if (name != "Relationship") return;
        relationships.push_back({attributeText(attributes, "Id"), attributeText(attributes, "Type"),
                                 attributeText(attributes, "Target")});
    }
    void end(std::string_view /*name*/) override {}
};

// The first sheet's relationship ID, from the workbook's list of sheets.
struct WorkbookReader : PartReader {
    std::string firstSheet;
    // Kept apart from `firstSheet`, so that a sheet with an empty ID is told from a workbook that
    // lists no sheet.
    bool found = false;

    void start(std::string_view name, const XML_Char** attributes) override {
        if (name != "sheet" || found) return;
        // This is the ID that links to the workbook's relationships, not the sheet's own number,
        // which is held in `sheetId`.
        firstSheet = attributeText(attributes, "id");
        found = true;
    }
    void end(std::string_view /*name*/) override {}
};

// Keeps the trailing slash: "xl/workbook.xml" gives "xl/", and a name without a slash gives an
// empty text. Callers rely on this to append a name directly.
std::string directoryOf(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// The part a relationship's target names: from the archive's root when it starts with '/',
// otherwise from the directory of the part it belongs to, "." and ".." segments resolved.
std::string resolveTarget(std::string_view fromPart, std::string_view target) {
    // From "xl/workbook.xml", both "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" give
    // "xl/worksheets/sheet1.xml". The result has no leading slash, since empty segments are
    // dropped below.
    std::string path = target.starts_with('/') ? std::string() : directoryOf(fromPart);
    std::string_view rest = target;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment == "..") {
            // Here `path` is empty or ends in a slash. For "a/b/" the slash is cut off,
            // directoryOf gives "a/", and everything after those two characters is erased. At the
            // root ".." has nothing to remove and is ignored.
            if (!path.empty()) path.erase(directoryOf(path.substr(0, path.size() - 1)).size());
        } else if (!segment.empty() && segment != ".") {
            path += segment;
            // The slash is added only when more follows, so the last segment stays a file name.
            if (!rest.empty()) path += '/';
        }
    }
    return path;
}

// The relationships of a part: "dir/_rels/name.rels" beside "dir/name".
bool readRelationships(zip_t* archive, std::string_view part, RelationshipsReader& reader,
                       std::string& failure) {
    const std::string directory = directoryOf(part);
    // "xl/workbook.xml" leads to "xl/_rels/workbook.xml.rels". An empty part stands for the
    // package itself.
    const std::string relationships = part.empty()
                                          ? std::string(kPackageRelationships)
                                          : directory + std::string(kRelationshipsDirectory) +
                                                std::string(part.substr(directory.size())) +
                                                std::string(kRelationshipsSuffix);
    return parsePart(archive, relationships, reader, failure);
}

// Gives the first match in document order. The pointer leads into the reader's vector, so it is
// valid only while the reader lives and gains no more relationships.
const Relationship* relationshipOfType(const RelationshipsReader& reader, std::string_view type) {
    for (const Relationship& relationship : reader.relationships) {
        if (endsWith(relationship.type, type)) return &relationship;
    }
    return nullptr;
}

struct SheetParts {
    std::string sheet;
    std::string sharedStrings;  // empty when the workbook has none
};

// Follows two links: the package's relationships name the workbook part, then the workbook's own
// relationships turn the first sheet's ID into a part name and supply the shared strings.
bool findParts(zip_t* archive, SheetParts& parts, std::string& failure) {
    RelationshipsReader package;
    if (!readRelationships(archive, "", package, failure)) return false;
    const Relationship* document = relationshipOfType(package, kOfficeDocumentType);
    if (document == nullptr) {
        failure = "it names no workbook part";
        return false;
    }
    const std::string workbookPart = resolveTarget("", document->target);
    WorkbookReader workbook;
    RelationshipsReader related;
    if (!parsePart(archive, workbookPart, workbook, failure) ||
        !readRelationships(archive, workbookPart, related, failure))
        return false;
    bool sheetIsChart = false;
    for (const Relationship& relationship : related.relationships) {
        // Without the `found` test, a workbook that lists no sheet would match a relationship
        // whose ID is empty.
        if (!workbook.found || relationship.id != workbook.firstSheet) continue;
        parts.sheet = resolveTarget(workbookPart, relationship.target);
        sheetIsChart = endsWith(relationship.type, kChartSheetType);
    }
    if (parts.sheet.empty()) {
        failure = "it has no sheet";
        return false;
    }
    if (sheetIsChart) {
        failure = "its first sheet is a chart sheet, which holds no rows";
        return false;
    }
    // A workbook without shared strings is accepted: the name stays empty and readSheet skips that
    // parse.
    if (const Relationship* shared = relationshipOfType(related, kSharedStringsType))
        parts.sharedStrings = resolveTarget(workbookPart, shared->target);
    return true;
}

// The texts that string cells name by their position. Only the text runs count; phonetic hints
// (rPh) are left out as a spreadsheet leaves them out of the cell's value.
struct SharedStringsReader : PartReader {
    SharedStrings strings;
    bool inItem = false;
    bool inText = false;
    // A depth rather than a flag, so that text stays excluded until the outermost rPh has closed.
    std::size_t phoneticDepth = 0;

    void start(std::string_view name, const XML_Char** /*attributes*/) override {
        if (name == "si") {
            // Returning before `inItem` is set keeps the refused item out: its text is ignored and
            // its end adds no entry.
            if (strings.size() == kMaxXlsxCells) {
                failure = "more than " + std::to_string(kMaxXlsxCells) + " shared strings";
                return;
            }
            inItem = true;
        }
        if (name == "rPh") ++phoneticDepth;
        if (name == "t") inText = true;
    }
    void end(std::string_view name) override {
        if (name == "si" && inItem) {
            // All texts lie in one string and each item records where it ends: "alpha" and "be"
            // give "alphabe" with ends 5 and 7. An empty item still adds an end, because cells
            // refer to items by position.
            strings.ends.push_back(static_cast<std::uint32_t>(strings.texts.size()));
            inItem = false;
        }
        if (name == "rPh" && phoneticDepth > 0) --phoneticDepth;
        if (name == "t") inText = false;
    }
    void text(std::string_view text) override {
        // An item may hold several runs, and the parser may deliver one run in pieces. Each piece
        // is appended, and the item is closed only at the end of `si`.
        if (!inItem || !inText || phoneticDepth != 0) return;
        // Checked before appending, so the stored text never exceeds the limit.
        if (strings.texts.size() + text.size() > kMaxXlsxSharedTextBytes) {
            failure = "the shared strings hold more than " +
                      std::to_string(kMaxXlsxSharedTextBytes >> 20) + " MiB of text";
            return;
        }
        strings.texts += text;
    }
};

// The sheet read twice: first to learn its width and check its bounds, so that nothing is handed
// over from a sheet that is refused, then to hand over each row.
bool readSheet(zip_t* archive, const std::vector<std::string>& wanted, SheetSink& sink,
               std::string& failure) {
    SheetParts parts;
    if (!findParts(archive, parts, failure)) return false;
    // The shared strings are read before the sheet, whose string cells refer to them by position.
    SharedStringsReader shared;
    if (!parts.sharedStrings.empty() && !parsePart(archive, parts.sharedStrings, shared, failure))
        return false;
    SheetReader sheet(shared.strings, wanted);
    std::size_t width = 0;
    if (!parsePart(archive, parts.sheet, sheet, failure)) return false;
    // The bounds check leaves its reason in the reader, so it is copied out for the caller.
    if (!sheet.measure(width)) {
        failure = sheet.failure;
        return false;
    }
    // Must come between the two parses: the same reader now passes rows to the sink, using the
    // width that the first pass found. Should the second parse fail, the sink may already have
    // received rows.
    sheet.handTo(sink, width);
    return parsePart(archive, parts.sheet, sheet, failure);
}

}  // namespace

// An empty result means success. After a failure the caller should not count on the sink being
// empty.
std::string readXlsxSheet(int fd, const std::vector<std::string>& wanted, SheetSink& sink) {
    std::string failure;
    const Archive archive = openArchive(fd, failure);
    if (archive == nullptr || !readSheet(archive.get(), wanted, sink, failure))
        return std::string(kFailure) + failure;
    return {};
}

XlsxSheet readXlsxSheet(std::string_view bytes, const std::vector<std::string>& wanted) {
    XlsxSheet result;
    const Archive archive = openArchive(bytes, result.failure);
    DocumentSink sink;
    if (archive == nullptr || !readSheet(archive.get(), wanted, sink, result.failure)) {
        result.failure = std::string(kFailure) + result.failure;
        return result;
    }
    // The document is moved over only after both passes succeeded, so a failed result carries no
    // partial rows.
    result.document = std::move(sink.document);
    return result;
}
