// The rows of a sheet part, read one at a time as expat meets them, so that no more than one row
// is ever held. The same reader reads a sheet twice: once to learn its width and check its
// bounds, once to hand over each row made that wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables/csv.h"
#include "workbook/workbook_protocol.h"
#include "workbook/xlsx_archive.h"

// The most cells the sheet may have once its rows are made equally wide, and the most bytes of
// text its kept cells may hold together (one long shared string named by many cells would
// otherwise be copied into each); a larger sheet is refused whole.
inline constexpr std::size_t kMaxXlsxCells = std::size_t{1} << 20;
inline constexpr std::size_t kMaxXlsxTextBytes = std::size_t{32} << 20;

// The workbook's shared strings, by their position, in one buffer.
struct SharedStrings {
    std::string texts;
    std::vector<std::uint32_t> ends;  // where each string ends in texts

    std::size_t size() const { return ends.size(); }
    std::string_view operator[](std::size_t k) const;
};

// A column's name in a cell's: "A", "Z", "AA" ... for columns 1, 26, 27 ...
std::string columnName(std::size_t column);

// What a number cell's style shows it as. A number shown as a date, a time or a percentage is
// not the number it looks like (45413 for 1 May 2024, 0.135 for 13.5 %).
enum class CellLook : std::uint8_t { number, date, time, percentage };

// The looks of the workbook's cell styles, by a cell's style index (its `s`); a style past the
// end is a plain number.
using CellLooks = std::vector<CellLook>;

// The words for a look other than a number: "a date", "a time", "a percentage".
std::string_view lookWords(CellLook look);

// The columns whose cells are kept whole: those whose header cell (the first row that holds a
// value) names one of `wanted`, letter case ignored, or every column when `wanted` is empty. A
// cell of another column is kept only as being empty or not ("x"), since its text can never be
// read. A wanted name written NAME=NOUN (workbook_protocol.h) is a column of numbers: a number
// cell there whose style is a date, a time or a percentage is refused with its cell name. Rows
// are read only inside sheetData; a row inside another is refused.
class SheetReader : public PartReader {
  public:
    SheetReader(const SharedStrings& shared, const std::vector<std::string>& wanted,
                const CellLooks& looks)
        : shared_(shared), wanted_(wanted), looks_(looks) {}

    // Starts a second reading that hands each row, `width` fields wide, and each row error to
    // the sink; the first reading hands nothing over.
    void handTo(SheetSink& sink, std::size_t width);
    // After the first reading: the width of the widest row; false with `failure` when the rows
    // made that wide are too many cells.
    bool measure(std::size_t& width);

    void start(std::string_view name, const XML_Char** attributes) override;
    void end(std::string_view name) override;
    void text(std::string_view text) override;

  private:
    void startRow(const XML_Char* number);
    void startCell(const XML_Char* reference, const XML_Char* type, const XML_Char* style);
    void keepHeader();
    bool looksRight();
    void endCell();
    void endRow();
    bool kept(std::size_t column) const;
    std::string cellText(bool keep);
    std::string sharedString(bool keep);
    void rowError(const std::string& what);
    std::string cellName() const;

    const SharedStrings& shared_;
    const std::vector<std::string>& wanted_;
    const CellLooks& looks_;
    SheetSink* sink_ = nullptr;
    std::size_t handWidth_ = 0;
    bool haveHeader_ = false;
    std::vector<bool> keptColumns_;   // by the header's position, once it is read
    std::vector<std::string> nouns_;  // what a column of numbers holds ("an ID"), by position
    std::size_t rows_ = 0;
    std::size_t width_ = 0;
    std::size_t cells_ = 0;
    std::size_t textBytes_ = 0;
    CsvRecord row_;
    bool inSheetData_ = false;
    bool inRow_ = false;
    bool rowBroken_ = false;
    std::size_t column_ = 0;
    std::string type_;
    CellLook look_ = CellLook::number;
    std::string value_;
    bool inCell_ = false;
    bool hasValue_ = false;
    bool hasFormula_ = false;
    bool inValue_ = false;
    bool inInline_ = false;
    bool inText_ = false;
    std::size_t phoneticDepth_ = 0;
};
