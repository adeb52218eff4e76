// Each row of the table is gathered, then played to a SheetReader as the row of an xlsx sheet of
// inline strings and numbers would be, as often as it is repeated.
#include "workbook/ods_read.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>

#include "workbook/xlsx_archive.h"
#include "workbook/xlsx_sheet.h"

namespace {

constexpr std::string_view kSpreadsheetType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr const char* kContentPart = "content.xml";
// More repeats than a sheet has rows or columns all end past its last cell.
constexpr std::size_t kMaxRepeat = std::size_t{1} << 21;
constexpr const char* kTrueValue = "true";
// The styles the played cells name, by their look (CellLook's order).
// A played cell's attributes: its name, type and style.
constexpr std::size_t kMaxPlayedAttributes = 3;
const CellLooks kPlayedLooks = {CellLook::number, CellLook::date, CellLook::time,
                                CellLook::percentage};

// A missing, zero or unreadable count gives 1, so the row or cell itself still counts. Digits are
// read up to the first other character: "3" gives 3, "0" and "-2" give 1.
std::size_t repeatOf(const XML_Char** attributes, std::string_view name) {
    const XML_Char* text = attribute(attributes, name);
    if (text == nullptr) return 1;
    const std::string_view digits = text;
    std::size_t count = 0;
    const std::from_chars_result parsed =
        std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // On overflow from_chars leaves count at 0, which the last line would turn into 1, so a huge
    // count gets the cap here.
    if (parsed.ec == std::errc::result_out_of_range) return kMaxRepeat;
    return parsed.ec == std::errc{} && count > 0 ? std::min(count, kMaxRepeat) : 1;
}

// One table cell as gathered from its start tag and paragraphs. It is kept once however often it
// repeats; playRow does the repeating.
struct OdsCell {
    std::string type;  // as an xlsx cell's t: "inlineStr", "n", "b"; empty for an empty cell
    CellLook look = CellLook::number;
    std::string value;
    std::size_t repeat = 1;
    bool fromAttribute = false;  // a text given as office:string-value
};

// Reads content.xml into the SheetReader, one row at a time.
class ContentReader : public PartReader {
  public:
    explicit ContentReader(SheetReader& sheet) : sheet_(sheet) {}

    void start(std::string_view name, const XML_Char** attributes) override;
    void end(std::string_view name) override;
    void text(std::string_view text) override;

  private:
    void startCell(const XML_Char** attributes);
    void addText(std::string_view text);
    void playRow();
    void playCell(const OdsCell& cell, std::size_t column);
    void play(std::string_view name, std::initializer_list<const XML_Char*> attributes = {});
    bool failed();

    SheetReader& sheet_;
    bool inTable_ = false;
    // Stays true after the first table ends, so that later tables are passed over.
    bool tableSeen_ = false;
    bool inRow_ = false;
    bool inCell_ = false;
    bool inParagraph_ = false;
    std::size_t paragraphs_ = 0;
    std::size_t annotationDepth_ = 0;
    std::size_t rowRepeat_ = 1;
    std::size_t line_ = 0;  // the last row's number
    // The cells of the row being read. While inCell_ is true the last one is the open cell, the
    // one addText appends to.
    std::vector<OdsCell> cells_;
};

// The checks run from the outside in: table, annotation, row, cell, then the content of a text
// cell. Each level relies on the one before, so cells_.back() is reached only after startCell has
// added a cell.
void ContentReader::start(std::string_view name, const XML_Char** attributes) {
    if (failed()) return;
    if (name == "table" && !tableSeen_) {
        inTable_ = tableSeen_ = true;
        play("sheetData");
    }
    if (!inTable_) return;
    if (name == "annotation") ++annotationDepth_;
    // A note's own paragraphs would otherwise be joined to the text of the cell that holds the
    // note.
    if (annotationDepth_ > 0) return;
    if (name == "table-row" && !inRow_) {
        inRow_ = true;
        rowRepeat_ = repeatOf(attributes, "number-rows-repeated");
        cells_.clear();
    }
    if ((name == "table-cell" || name == "covered-table-cell") && inRow_ && !inCell_)
        startCell(attributes);
    // Only a text cell without a string-value takes its paragraphs. Those of a number or date show
    // the value in a display form and must not be added to it.
    if (!inCell_ || cells_.back().type != "inlineStr" || cells_.back().fromAttribute) return;
    if (name == "p") {
        // The line end goes before every paragraph but the first, so "A" and "B" become "A\nB"
        // with none left at the end.
        if (paragraphs_++ > 0) addText("\n");
        inParagraph_ = true;
    }
    if (name == "s" && inParagraph_) addText(std::string(repeatOf(attributes, "c"), ' '));
    if (name == "tab" && inParagraph_) addText("\t");
    if (name == "line-break" && inParagraph_) addText("\n");
}

void ContentReader::end(std::string_view name) {
    if (failed() || !inTable_) return;
    if (name == "annotation" && annotationDepth_ > 0) --annotationDepth_;
    if (annotationDepth_ > 0) return;
    if (name == "p") inParagraph_ = false;
    if ((name == "table-cell" || name == "covered-table-cell") && inCell_) inCell_ = false;
    if (name == "table-row" && inRow_) {
        inRow_ = false;
        // A row can be played only once it is complete, as its repeats need all of its cells
        // again.
        playRow();
    }
    if (name == "table") {
        inTable_ = false;
        play("/sheetData");
    }
}

void ContentReader::text(std::string_view text) {
    if (inParagraph_ && annotationDepth_ == 0 && !failed()) addText(text);
}

void ContentReader::startCell(const XML_Char** attributes) {
    inCell_ = true;
    paragraphs_ = 0;
    OdsCell cell;
    cell.repeat = repeatOf(attributes, "number-columns-repeated");
    const std::string type = attributeText(attributes, "value-type");
    if (type == "string") {
        // A writer may give the text as an attribute; then the paragraphs only show it.
        cell.type = "inlineStr";
        cell.value = attributeText(attributes, "string-value");
        // Presence counts, not content: an empty string-value still makes the cell an empty text
        // and its paragraphs are ignored.
        cell.fromAttribute = attribute(attributes, "string-value") != nullptr;
    }
    if (type == "boolean") {
        cell.type = "b";
        cell.value = attributeText(attributes, "boolean-value") == kTrueValue ? "1" : "0";
    }
    if (type == "float" || type == "currency" || type == "percentage") {
        cell.type = "n";
        cell.value = attributeText(attributes, "value");
    }
    // The value stays the attribute's own text, not a serial number; the look set below is what
    // marks the cell as a date or time.
    if (type == "date" || type == "time") {
        cell.type = "n";
        cell.value = attributeText(attributes, type == "date" ? "date-value" : "time-value");
    }
    if (type == "percentage") cell.look = CellLook::percentage;
    if (type == "date") cell.look = CellLook::date;
    if (type == "time") cell.look = CellLook::time;
    cells_.push_back(std::move(cell));
}

void ContentReader::addText(std::string_view text) {
    std::string& value = cells_.back().value;
    // Checked before appending, so a cell's value never grows past the limit here. Setting failure
    // makes the later calls of start, end and text return at once.
    if (value.size() + text.size() > kMaxXlsxTextBytes) {
        failure = "the first sheet holds more than " + std::to_string(kMaxXlsxTextBytes >> 20) +
                  " MiB of text";
        return;
    }
    value += text;
}

// The row played as often as it is repeated, unless it holds nothing: then only its rows count.
void ContentReader::playRow() {
    const bool empty = std::all_of(cells_.begin(), cells_.end(),
                                   [](const OdsCell& cell) { return cell.type.empty(); });
    // An empty row skips the loop whatever its repeat, so a million empty rows cost one addition
    // to line_. With line_ at 4 and a repeat of 3, a filled row is played as rows 5, 6 and 7.
    for (std::size_t k = 0; k < rowRepeat_ && !empty && !failed(); ++k) {
        const std::string number = std::to_string(line_ + k + 1);
        play("row", {"r", number.c_str()});
        std::size_t column = 0;
        for (const OdsCell& cell : cells_) {
            for (std::size_t r = 0; r < cell.repeat && !cell.type.empty() && !failed(); ++r)
                playCell(cell, column + r + 1);
            // Empty cells are not played but still move the column on: a cell repeated twice, an
            // empty one repeated three times and a last cell land in columns 1, 2 and 6.
            column += cell.repeat;
        }
        play("/row");
    }
    line_ += rowRepeat_;
}

// A text is played as c, is, t around the value, anything else as c, v. The ends follow in reverse
// order, as a parser would report them.
void ContentReader::playCell(const OdsCell& cell, std::size_t column) {
    const bool text = cell.type == "inlineStr";
    const std::string name = columnName(std::min(column, kMaxRepeat)) + std::to_string(line_ + 1);
    const std::string style = std::to_string(static_cast<int>(cell.look));
    play("c", {"r", name.c_str(), "t", cell.type.c_str(), "s", style.c_str()});
    play(text ? "is" : "v");
    if (text) play("t");
    sheet_.text(cell.value);
    if (text) play("/t");
    play(text ? "/is" : "/v");
    play("/c");
}

// An element's start, or its end when the name starts with '/', given to the SheetReader.
void ContentReader::play(std::string_view name, std::initializer_list<const XML_Char*> attributes) {
    if (failed()) return;
    if (name.starts_with('/')) {
        sheet_.end(name.substr(1));
        return;
    }
    // Starts out all null and takes at most six pointers, so the seventh stays null and ends the
    // list, as Expat's attribute lists end.
    std::array<const XML_Char*, kMaxPlayedAttributes * 2 + 1> list{};
    std::copy_n(attributes.begin(), std::min(attributes.size(), list.size() - 1), list.begin());
    sheet_.start(name, list.data());
}

bool ContentReader::failed() {
    // Takes over the SheetReader's failure, so that either side's error stops the reading. A
    // failure already set here is kept.
    if (failure.empty() && !sheet_.failure.empty()) failure = sheet_.failure;
    return !failure.empty();
}

}  // namespace

bool isOpenDocumentSpreadsheet(zip_t* archive) {
    zip_file_t* file = zip_fopen(archive, kMimetypeEntry, 0);
    if (file == nullptr) return false;
    // One byte longer than the type, so that a longer entry which merely begins with it, such as a
    // template's, reads as different.
    std::string type(kSpreadsheetType.size() + 1, '\0');
    const zip_int64_t got = zip_fread(file, type.data(), type.size());
    (void)zip_fclose(file);
    return got >= 0 && type.substr(0, static_cast<std::size_t>(got)) == kSpreadsheetType;
}

// Parses content.xml twice with the same SheetReader: the first pass is for measure, the second,
// after handTo, brings the rows to the sink. A failure in the first pass or in measure returns
// before the sink is touched.
bool readOdsSheet(zip_t* archive, const std::vector<std::string>& wanted, SheetSink& sink,
                  std::string& failure) {
    const SharedStrings none;
    SheetReader sheet(none, wanted, kPlayedLooks);
    {
        ContentReader content(sheet);
        if (!parsePart(archive, kContentPart, content, failure)) return false;
    }
    std::size_t width = 0;
    if (!sheet.measure(width)) {
        failure = sheet.failure;
        return false;
    }
    sheet.handTo(sink, width);
    // A new reader, because tableSeen_ and line_ of the first one already stand at the end of the
    // table.
    ContentReader content(sheet);
    return parsePart(archive, kContentPart, content, failure);
}
