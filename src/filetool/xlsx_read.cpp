// The first sheet of an xlsx workbook, found through the package's relationships and read with
// the readers of xlsx_archive.h.
#include "filetool/xlsx_read.h"

#include "filetool/xlsx_archive.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kFailure = "not a readable xlsx workbook: ";
constexpr std::size_t kMaxColumn = 16384;  // XFD, a sheet's last column
constexpr std::size_t kMaxRow = 1048576;   // a sheet's last row
constexpr std::size_t kLetterCount = 26;
constexpr double kFirstInexactWhole = 9007199254740992.0;  // 2^53
constexpr const char* kPackageRelationships = "_rels/.rels";
constexpr std::string_view kRelationshipsDirectory = "_rels/";
constexpr std::string_view kRelationshipsSuffix = ".rels";
constexpr std::string_view kOfficeDocumentType = "/officeDocument";
constexpr std::string_view kSharedStringsType = "/sharedStrings";
constexpr const char* kTrue = "TRUE";
constexpr const char* kFalse = "FALSE";

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A whole number of digits only; false for anything else.
bool parseCount(std::string_view text, std::size_t& count) {
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, count);
    return !text.empty() && parsed.ec == std::errc{} && parsed.ptr == end;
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
    for (const Relationship& relationship : related.relationships) {
        if (workbook.found && relationship.id == workbook.firstSheet)
            parts.sheet = resolveTarget(workbookPart, relationship.target);
    }
    if (parts.sheet.empty()) {
        failure = "it has no sheet";
        return false;
    }
    if (const Relationship* shared = relationshipOfType(related, kSharedStringsType))
        parts.sharedStrings = resolveTarget(workbookPart, shared->target);
    return true;
}

// The texts that string cells name by their position. Only the text runs count; phonetic hints
// (rPh) are left out as a spreadsheet leaves them out of the cell's value.
struct SharedStringsReader : PartReader {
    std::vector<std::string> strings;
    bool inItem = false;
    bool inText = false;
    std::size_t phoneticDepth = 0;

    void start(std::string_view name, const XML_Char** /*attributes*/) override {
        if (name == "si") {
            if (strings.size() == kMaxXlsxCells) {
                failure = "more than " + std::to_string(kMaxXlsxCells) + " shared strings";
                return;
            }
            strings.emplace_back();
            inItem = true;
        }
        if (name == "rPh") ++phoneticDepth;
        if (name == "t") inText = true;
    }
    void end(std::string_view name) override {
        if (name == "si") inItem = false;
        if (name == "rPh" && phoneticDepth > 0) --phoneticDepth;
        if (name == "t") inText = false;
    }
    void text(std::string_view text) override {
        if (inItem && inText && phoneticDepth == 0) strings.back() += text;
    }
};

// "A", "Z", "AA" ... for columns 1, 26, 27 ...
std::string columnName(std::size_t column) {
    std::string name;
    for (; column > 0; column = (column - 1) / kLetterCount)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % kLetterCount));
    return name;
}

// The column of a cell reference such as "B7"; 0 when it starts with no column letters.
std::size_t columnOf(std::string_view reference) {
    std::size_t column = 0;
    for (const char c : reference) {
        if (c < 'A' || c > 'Z') break;
        column = column * kLetterCount + static_cast<std::size_t>(c - 'A' + 1);
        if (column > kMaxColumn) return column;
    }
    return column;
}

// A number as its stored text, except that a whole number is written with digits only (as
// 8343001, not 8343001.0 or 8.343001E6) so that it reads as an ID.
std::string numberText(const std::string& stored) {
    double number = 0;
    const char* end = stored.data() + stored.size();
    const std::from_chars_result parsed = std::from_chars(stored.data(), end, number);
    const bool whole = parsed.ec == std::errc{} && parsed.ptr == end && !std::signbit(number) &&
                       number < kFirstInexactWhole && number == std::floor(number);
    return whole ? std::to_string(static_cast<std::int64_t>(number)) : stored;
}

// The cells of the sheet's rows, each row placed by its number and each cell by its column.
class SheetReader : public PartReader {
  public:
    explicit SheetReader(const std::vector<std::string>& shared) : shared_(shared) {}

    void start(std::string_view name, const XML_Char** attributes) override {
        if (name == "row") startRow(attribute(attributes, "r"));
        if (name == "c" && inRow_)
            startCell(attribute(attributes, "r"), attribute(attributes, "t"));
        if (name == "v" && inCell_) inValue_ = hasValue_ = true;
        if (name == "is" && inCell_) inInline_ = hasValue_ = true;
        if (name == "rPh") ++phoneticDepth_;
        if (name == "t") inText_ = true;
    }
    void end(std::string_view name) override {
        if (name == "v") inValue_ = false;
        if (name == "is") inInline_ = false;
        if (name == "rPh" && phoneticDepth_ > 0) --phoneticDepth_;
        if (name == "t") inText_ = false;
        if (name == "c" && inCell_) endCell();
        if (name == "row" && inRow_) endRow();
    }
    void text(std::string_view text) override {
        if (inValue_ || (inInline_ && inText_ && phoneticDepth_ == 0)) value_ += text;
    }

    // Every record made as wide as the widest; false with `failure` when that is too many cells.
    bool finish(CsvDocument& document) {
        if (width_ != 0 && records_.size() > kMaxXlsxCells / width_) {
            failure = tooManyCells();
            return false;
        }
        for (CsvRecord& record : records_)
            record.fields.resize(width_);
        document.records = std::move(records_);
        document.errors = std::move(errors_);
        return true;
    }

  private:
    std::string tooManyCells() const {
        return "the first sheet has more than " + std::to_string(kMaxXlsxCells) + " cells";
    }

    void startRow(const XML_Char* number) {
        std::size_t line = row_.line + 1;
        if (number != nullptr && !parseCount(number, line)) line = 0;
        if (line <= row_.line || line > kMaxRow) {
            failure = "row " + std::to_string(line) + " is out of order or past the last row";
            return;
        }
        row_ = CsvRecord{line, {}};
        rowBroken_ = false;
        inRow_ = true;
        column_ = 0;
    }

    void startCell(const XML_Char* reference, const XML_Char* type) {
        const std::size_t column = reference == nullptr ? column_ + 1 : columnOf(reference);
        if (column <= column_ || column > kMaxColumn) {
            failure = "cell " + std::string(reference == nullptr ? "" : reference) + " of row " +
                      std::to_string(row_.line) + " is out of order or not a cell name";
            return;
        }
        column_ = column;
        type_ = type == nullptr ? std::string() : std::string(type);
        value_.clear();
        hasValue_ = false;
        inCell_ = true;
    }

    void endCell() {
        inCell_ = false;
        if (!hasValue_) return;
        cells_ += column_ - row_.fields.size();
        if (cells_ > kMaxXlsxCells) {
            failure = tooManyCells();
            return;
        }
        row_.fields.resize(column_);
        row_.fields[column_ - 1] = cellText();
        textBytes_ += row_.fields[column_ - 1].size();
        if (textBytes_ > kMaxXlsxTextBytes) {
            failure = "the first sheet holds more than " + std::to_string(kMaxXlsxTextBytes >> 20) +
                      " MiB of text";
            return;
        }
        width_ = std::max(width_, column_);
    }

    void endRow() {
        inRow_ = false;
        if (!row_.fields.empty() && !rowBroken_) records_.push_back(std::move(row_));
        row_.fields.clear();
    }

    std::string cellText() {
        if (type_ == "s") return sharedString();
        if (type_ == "b") return value_ == "1" ? kTrue : kFalse;
        if (type_.empty() || type_ == "n") return numberText(value_);
        return value_;  // inline strings, a formula's text, an error such as #N/A, a date
    }

    std::string sharedString() {
        std::size_t index = 0;
        if (parseCount(value_, index) && index < shared_.size()) return shared_[index];
        errors_.push_back({row_.line, "cell " + columnName(column_) + std::to_string(row_.line) +
                                          " names shared string " + value_ +
                                          ", which the workbook does not have"});
        rowBroken_ = true;
        return {};
    }

    const std::vector<std::string>& shared_;
    std::vector<CsvRecord> records_;
    std::vector<CsvError> errors_;
    std::size_t width_ = 0;
    std::size_t cells_ = 0;
    std::size_t textBytes_ = 0;
    CsvRecord row_;
    bool inRow_ = false;
    bool rowBroken_ = false;
    std::size_t column_ = 0;
    std::string type_;
    std::string value_;
    bool inCell_ = false;
    bool hasValue_ = false;
    bool inValue_ = false;
    bool inInline_ = false;
    bool inText_ = false;
    std::size_t phoneticDepth_ = 0;
};

}  // namespace

XlsxSheet readXlsxSheet(std::string_view bytes) {
    XlsxSheet result;
    const Archive archive = openArchive(bytes, result.failure);
    SheetParts parts;
    if (archive == nullptr || !findParts(archive.get(), parts, result.failure)) {
        result.failure = std::string(kFailure) + result.failure;
        return result;
    }
    SharedStringsReader shared;
    SheetReader sheet(shared.strings);
    const bool read = (parts.sharedStrings.empty() ||
                       parsePart(archive.get(), parts.sharedStrings, shared, result.failure)) &&
                      parsePart(archive.get(), parts.sheet, sheet, result.failure);
    if (read && !sheet.finish(result.document)) result.failure = sheet.failure;
    if (!result.failure.empty()) result.failure = std::string(kFailure) + result.failure;
    return result;
}
