// The first sheet of an xlsx workbook (Office Open XML, a ZIP archive of XML parts) read into
// records as a CSV file is read, so that import checks both alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tables/csv.h"
#include "workbook/xlsx_archive.h"
#include "workbook/xlsx_sheet.h"

// The most bytes of text the workbook's shared strings may hold together, all of which are held
// while the sheet is read.
inline constexpr std::size_t kMaxXlsxSharedTextBytes = std::size_t{16} << 20;

// Reads the first sheet of the workbook in the file fd (an xlsx workbook, or an OpenDocument
// spreadsheet as readOdsSheet reads it, told by the archive's content; read in place), handing each
// row that holds a value to the sink as one record whose line is the row's number; rows without
// values are left out, as blank lines are. Every record is as wide as the widest row, a cell
// without a value read as an empty field. A cell's text is its string (shared or inline, formatting
// runs joined, phonetic hints left out), or the text stored for its number (a whole number as plain
// digits), TRUE or FALSE for a boolean, or the stored text of a formula's result or an error; the
// cells of columns that are not `wanted` are kept only as empty or not (SheetReader). A cell that
// names a shared string the workbook lacks, or of a wanted column that holds a formula with no
// stored value, is an error of its row; a cell of a column of numbers (SheetReader) whose style
// shows a date, a time or a percentage is refused with its name. Returns the failure in words,
// empty when the sheet was read: a damaged archive, a missing or malformed part, a chart sheet
// first, a part or a sheet larger than the limits, an archive that no spreadsheet writes
// (openArchive) or a document type declaration (entities could expand it); nothing is handed over
// then.
std::string readXlsxSheet(int fd, const std::vector<std::string>& wanted, SheetSink& sink);

struct XlsxSheet {
    CsvDocument document;
    std::string failure;  // why the workbook could not be read at all; empty when it was
};

// The same for a workbook in memory, its rows and row errors collected in the document.
XlsxSheet readXlsxSheet(std::string_view bytes, const std::vector<std::string>& wanted = {});
