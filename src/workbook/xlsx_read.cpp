// The first sheet of an xlsx workbook, found through the package's relationships and read with
// the readers of xlsx_archive.h.
#include "workbook/xlsx_read.h"

#include "workbook/ods_read.h"
#include "workbook/xlsx_archive.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kFailure = "not a readable xlsx workbook: ";
constexpr std::string_view kOdsFailure = "not a readable OpenDocument spreadsheet: ";
constexpr const char* kPackageRelationships = "_rels/.rels";
constexpr std::string_view kRelationshipsDirectory = "_rels/";
constexpr std::string_view kRelationshipsSuffix = ".rels";
constexpr std::string_view kOfficeDocumentType = "/officeDocument";
constexpr std::string_view kSharedStringsType = "/sharedStrings";
constexpr std::string_view kChartSheetType = "/chartsheet";
constexpr std::string_view kStylesType = "/styles";
// The number formats every spreadsheet knows by their number alone.
constexpr std::size_t kFirstBuiltInPercentage = 9;  // 0%
constexpr std::size_t kLastBuiltInPercentage = 10;  // 0.00%
constexpr std::size_t kFirstBuiltInDate = 14;       // m/d/yyyy ... d-mmm, mmm-yy
constexpr std::size_t kFirstBuiltInTime = 18;       // h:mm AM/PM ... h:mm:ss
constexpr std::size_t kLastBuiltInTime = 21;
constexpr std::size_t kBuiltInDateTime = 22;       // m/d/yyyy h:mm
constexpr std::size_t kFirstBuiltInDuration = 45;  // mm:ss, [h]:mm:ss, mm:ss.0
constexpr std::size_t kLastBuiltInDuration = 47;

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
    bool found = false;

    void start(std::string_view name, const XML_Char** attributes) override {
        if (name != "sheet" || found) return;
        firstSheet = attributeText(attributes, "id");
        found = true;
    }
    void end(std::string_view /*name*/) override {}
};

std::string directoryOf(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// The part a relationship's target names: from the archive's root when it starts with '/',
// otherwise from the directory of the part it belongs to, "." and ".." segments resolved.
std::string resolveTarget(std::string_view fromPart, std::string_view target) {
    std::string path = target.starts_with('/') ? std::string() : directoryOf(fromPart);
    std::string_view rest = target;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment == "..") {
            if (!path.empty()) path.erase(directoryOf(path.substr(0, path.size() - 1)).size());
        } else if (!segment.empty() && segment != ".") {
            path += segment;
            if (!rest.empty()) path += '/';
        }
    }
    return path;
}

// The relationships of a part: "dir/_rels/name.rels" beside "dir/name".
bool readRelationships(zip_t* archive, std::string_view part, RelationshipsReader& reader,
                       std::string& failure) {
    const std::string directory = directoryOf(part);
    const std::string relationships = part.empty()
                                          ? std::string(kPackageRelationships)
                                          : directory + std::string(kRelationshipsDirectory) +
                                                std::string(part.substr(directory.size())) +
                                                std::string(kRelationshipsSuffix);
    return parsePart(archive, relationships, reader, failure);
}

const Relationship* relationshipOfType(const RelationshipsReader& reader, std::string_view type) {
    for (const Relationship& relationship : reader.relationships) {
        if (endsWith(relationship.type, type)) return &relationship;
    }
    return nullptr;
}

struct SheetParts {
    std::string sheet;
    std::string sharedStrings;  // empty when the workbook has none
    std::string styles;         // empty when the workbook has none
};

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
    if (const Relationship* shared = relationshipOfType(related, kSharedStringsType))
        parts.sharedStrings = resolveTarget(workbookPart, shared->target);
    if (const Relationship* styles = relationshipOfType(related, kStylesType))
        parts.styles = resolveTarget(workbookPart, styles->target);
    return true;
}

// The texts that string cells name by their position. Only the text runs count; phonetic hints
// (rPh) are left out as a spreadsheet leaves them out of the cell's value.
struct SharedStringsReader : PartReader {
    SharedStrings strings;
    bool inItem = false;
    bool inText = false;
    std::size_t phoneticDepth = 0;

    void start(std::string_view name, const XML_Char** /*attributes*/) override {
        if (name == "si") {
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
            strings.ends.push_back(static_cast<std::uint32_t>(strings.texts.size()));
            inItem = false;
        }
        if (name == "rPh" && phoneticDepth > 0) --phoneticDepth;
        if (name == "t") inText = false;
    }
    void text(std::string_view text) override {
        if (!inItem || !inText || phoneticDepth != 0) return;
        if (strings.texts.size() + text.size() > kMaxXlsxSharedTextBytes) {
            failure = "the shared strings hold more than " +
                      std::to_string(kMaxXlsxSharedTextBytes >> 20) + " MiB of text";
            return;
        }
        strings.texts += text;
    }
};

CellLook builtInLook(std::size_t format) {
    if (format >= kFirstBuiltInPercentage && format <= kLastBuiltInPercentage)
        return CellLook::percentage;
    if ((format >= kFirstBuiltInTime && format <= kLastBuiltInTime) ||
        (format >= kFirstBuiltInDuration && format <= kLastBuiltInDuration))
        return CellLook::time;
    if ((format >= kFirstBuiltInDate && format < kFirstBuiltInTime) || format == kBuiltInDateTime)
        return CellLook::date;
    return CellLook::number;
}

// What a format code shows a number as, from its letters outside quoted text, [brackets] (colours,
// conditions, locales) and escaped characters: d or y a date, then h or s a time, m alone a date
// (a month), a % a percentage.
CellLook formatCodeLook(std::string_view code) {
    bool date = false;
    bool time = false;
    bool month = false;
    bool percent = false;
    for (std::size_t k = 0; k < code.size(); ++k) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(code[k])));
        if (c == '"') k = std::min(code.find('"', k + 1), code.size());
        if (c == '[') k = std::min(code.find(']', k + 1), code.size());
        if (c == '\\' || c == '_' || c == '*') ++k;  // the next character shown as it is
        date = date || c == 'd' || c == 'y';
        time = time || c == 'h' || c == 's';
        month = month || c == 'm';
        percent = percent || c == '%';
    }
    if (date) return CellLook::date;
    if (time) return CellLook::time;
    if (month) return CellLook::date;
    return percent ? CellLook::percentage : CellLook::number;
}

// The look of each cell style (cellXfs), from its number format: built in, or one of the
// workbook's own (numFmts).
struct StylesReader : PartReader {
    CellLooks looks;
    std::map<std::size_t, CellLook> ownFormats;
    bool inCellStyles = false;

    void start(std::string_view name, const XML_Char** attributes) override {
        std::size_t format = 0;
        const bool numbered = parseNumber(attribute(attributes, "numFmtId"), format);
        if (name == "numFmt" && numbered)
            ownFormats[format] = formatCodeLook(attributeText(attributes, "formatCode"));
        if (name == "cellXfs") inCellStyles = true;
        if (name != "xf" || !inCellStyles) return;
        if (looks.size() == kMaxXlsxCells) {
            failure = "more than " + std::to_string(kMaxXlsxCells) + " cell styles";
            return;
        }
        const auto own = ownFormats.find(format);
        looks.push_back(!numbered                 ? CellLook::number
                        : own != ownFormats.end() ? own->second
                                                  : builtInLook(format));
    }
    void end(std::string_view name) override {
        if (name == "cellXfs") inCellStyles = false;
    }

    static bool parseNumber(const XML_Char* text, std::size_t& number) {
        if (text == nullptr) return false;
        const std::string_view digits = text;
        const char* end = digits.data() + digits.size();
        const std::from_chars_result parsed = std::from_chars(digits.data(), end, number);
        return !digits.empty() && parsed.ec == std::errc{} && parsed.ptr == end;
    }
};

// The sheet read twice: first to learn its width and check its bounds, so that nothing is handed
// over from a sheet that is refused, then to hand over each row.
bool readSheet(zip_t* archive, const std::vector<std::string>& wanted, SheetSink& sink,
               std::string& failure) {
    SheetParts parts;
    if (!findParts(archive, parts, failure)) return false;
    SharedStringsReader shared;
    if (!parts.sharedStrings.empty() && !parsePart(archive, parts.sharedStrings, shared, failure))
        return false;
    StylesReader styles;
    if (!parts.styles.empty() && !parsePart(archive, parts.styles, styles, failure)) return false;
    SheetReader sheet(shared.strings, wanted, styles.looks);
    std::size_t width = 0;
    if (!parsePart(archive, parts.sheet, sheet, failure)) return false;
    if (!sheet.measure(width)) {
        failure = sheet.failure;
        return false;
    }
    sheet.handTo(sink, width);
    return parsePart(archive, parts.sheet, sheet, failure);
}

// The first sheet of the archive, an OpenDocument spreadsheet or else an xlsx workbook; the
// failure in words, empty when it was read.
std::string readWorkbookSheet(const Archive& archive, const std::vector<std::string>& wanted,
                              SheetSink& sink, std::string failure) {
    if (archive == nullptr) return std::string(kFailure) + failure;
    if (isOpenDocumentSpreadsheet(archive.get()))
        return readOdsSheet(archive.get(), wanted, sink, failure)
                   ? std::string()
                   : std::string(kOdsFailure) + failure;
    return readSheet(archive.get(), wanted, sink, failure) ? std::string()
                                                           : std::string(kFailure) + failure;
}

}  // namespace

std::string readXlsxSheet(int fd, const std::vector<std::string>& wanted, SheetSink& sink) {
    std::string failure;
    const Archive archive = openArchive(fd, failure);
    return readWorkbookSheet(archive, wanted, sink, failure);
}

XlsxSheet readXlsxSheet(std::string_view bytes, const std::vector<std::string>& wanted) {
    XlsxSheet result;
    std::string failure;
    const Archive archive = openArchive(bytes, failure);
    DocumentSink sink;
    result.failure = readWorkbookSheet(archive, wanted, sink, failure);
    if (!result.failure.empty()) return result;
    result.document = std::move(sink.document);
    return result;
}
