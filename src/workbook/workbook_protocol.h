// What studentdb-file and its workbook helper, studentdb-file-xlsx, send each other over pipes.
// Everything is CSV (csv.h), so that both sides read it with parseCsv. The first argument after
// the mode is the PID of studentdb-file, with which the helper ends.
//
//   studentdb-file-xlsx read PID COLUMN...
//                              standard input: the workbook, a file or its bytes on a pipe.
//                              standard output: one record per row of the first sheet, its row
//                              number and then its cells; for a row that cannot be read, the
//                              row number after kRowErrorMark and then the words, or for a
//                              cell refused, that row number, the cell's name and the words, in
//                              the order of the rows; last a record of kEndMark alone, so that
//                              output cut short is told from a whole. The COLUMNs are those whose
//                              cells are kept whole (readXlsxSheet); one written NAME=NOUN holds
//                              numbers, NOUN saying what they are ("an ID"), and a cell that looks
//                              like a date, a time or a percentage there is refused ("a date, not
//                              an ID"). The workbook is xlsx or OpenDocument, told by its content.
//   studentdb-file-xlsx write|write-ods PID
//                              standard input: the columns' kinds (kNumberKind, kTextKind), their
//                              widths, then the rows, the header first.
//                              standard output: the workbook's bytes, xlsx or OpenDocument.
//
// Each exits 0 when it did its work, kHelperRefused with the reason on standard error when the
// workbook cannot be read or made (or takes too long), and kHelperBroken on any other failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tables/csv.h"
#include "workbook/xlsx_write.h"

inline constexpr const char* kWorkbookHelperName = "studentdb-file-xlsx";
inline constexpr const char* kReadMode = "read";
inline constexpr const char* kWriteMode = "write";
inline constexpr const char* kWriteOdsMode = "write-ods";
// Between a COLUMN's name and what its cells must be.
inline constexpr char kColumnNounMark = '=';
inline constexpr int kHelperRefused = 1;
inline constexpr int kHelperBroken = 2;

// Receives the rows of a sheet, and the errors of rows that cannot be read, in the sheet's order.
struct SheetSink {
    SheetSink() = default;
    SheetSink(const SheetSink&) = delete;
    SheetSink& operator=(const SheetSink&) = delete;
    virtual ~SheetSink() = default;
    virtual void row(const CsvRecord& record) = 0;
    virtual void error(const CsvError& error) = 0;
    // A cell refused, `cell` its name; by default a row error whose words start with the name.
    virtual void cellError(const CsvError& error, const std::string& cell) {
        this->error({error.line, cell + ": " + error.what});
    }
};

// Collects the rows and row errors in a document.
struct DocumentSink : SheetSink {
    CsvDocument document;
    void row(const CsvRecord& record) override { document.records.push_back(record); }
    void error(const CsvError& error) override { document.errors.push_back(error); }
};

// One record of the read mode's output: a row, a row's error, the end.
void appendSheetRow(std::string& out, const CsvRecord& record);
void appendSheetError(std::string& out, const CsvError& error);
void appendCellError(std::string& out, const CsvError& error, const std::string& cell);
void appendSheetEnd(std::string& out);

// The records of a sheet, row errors first, as the read mode writes them.
std::string sheetText(const CsvDocument& document);

// Reads the read mode's output as it arrives, a piece at a time, handing each row and row error to
// the sink as soon as it is whole, so that the output is never held whole.
class SheetReceiver {
  public:
    explicit SheetReceiver(SheetSink& sink) : sink_(sink) {}
    // The next piece of the output.
    void take(std::string_view piece);
    // After the last piece: whether the output was the read mode's output whole, its end record
    // last (false when it was cut short, or not made by the helper).
    bool finish();

  private:
    void takeRecords(bool textEnds);

    SheetSink& sink_;
    std::string pending_;
    std::size_t nextLine_ = 1;
    bool ended_ = false;
    bool broken_ = false;
};

// The records and row errors of the read mode's output, each record's line its row number. False
// when the text is not that output whole (cut short, or not made by the helper).
bool sheetOfText(std::string_view text, CsvDocument& document);

struct WorkbookTable {
    std::vector<XlsxColumn> columns;
    std::vector<std::vector<std::string>> rows;
};

// The write mode's input for the table.
std::string tableText(const WorkbookTable& table);

// The table of the write mode's input; false when the text is no such input.
bool tableOfText(std::string_view text, WorkbookTable& table);
