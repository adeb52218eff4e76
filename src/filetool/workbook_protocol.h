// What studentdb-file and its workbook helper, studentdb-file-xlsx, send each other over pipes.
// Everything is CSV (csv.h), so that both sides read it with parseCsv.
//
//   studentdb-file-xlsx read   standard input: the workbook's bytes.
//                              standard output: one record per row of the first sheet, its row
//                              number and then its cells; for a row that cannot be read, the
//                              row number after kRowErrorMark and then the words; last a record
//                              of kEndMark alone, so that output cut short is told from a whole.
//   studentdb-file-xlsx write  standard input: the columns' kinds (kNumberKind, kTextKind), their
//                              widths, then the rows, the header first.
//                              standard output: the workbook's bytes.
//
// Each exits 0 when it did its work, kHelperRefused with the reason on standard error when the
// workbook cannot be read or made, and kHelperBroken on any other failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filetool/csv.h"
#include "filetool/xlsx_write.h"

inline constexpr const char* kWorkbookHelperName = "studentdb-file-xlsx";
inline constexpr const char* kReadMode = "read";
inline constexpr const char* kWriteMode = "write";
inline constexpr int kHelperRefused = 1;
inline constexpr int kHelperBroken = 2;

// The records of a sheet, row errors among them, as the read mode writes them.
std::string sheetText(const CsvDocument& document);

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
