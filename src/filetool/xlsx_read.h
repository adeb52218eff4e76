// The first sheet of an xlsx workbook (Office Open XML, a ZIP archive of XML parts) read into
// records as a CSV file is read, so that import checks both alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "filetool/csv.h"
#include "filetool/xlsx_archive.h"

// The most cells the sheet may have once its rows are made equally wide; a larger workbook is
// refused whole, as is one with a part larger than kMaxXlsxPartBytes.
inline constexpr std::size_t kMaxXlsxCells = std::size_t{1} << 20;
// The most bytes of text the cells of a sheet may hold together: one long shared string named by
// many cells would otherwise be copied into each.
inline constexpr std::size_t kMaxXlsxTextBytes = std::size_t{32} << 20;

struct XlsxSheet {
    CsvDocument document;
    std::string failure;  // why the workbook could not be read at all; empty when it was
};

// Reads the first sheet of the workbook. Each row that holds a value becomes one record whose
// line is the row's number; rows without values are left out, as blank lines are. Every record
// is as wide as the widest row, a cell without a value read as an empty field. A cell's text is
// its string (shared or inline, formatting runs joined, phonetic hints left out), or the text
// stored for its number (a whole number as plain digits), TRUE or FALSE for a boolean, or the
// stored text of a formula's result or an error. A cell that names a shared string the workbook
// lacks is an error of its row. A damaged archive, a missing or malformed part, a part or a sheet
// larger than the limits above or a document type declaration (entities could expand it) give
// `failure` in words and no records.
XlsxSheet readXlsxSheet(std::string_view bytes);
