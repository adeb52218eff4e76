// A table written as an OpenDocument spreadsheet (.ods) of one sheet, for a person to open in
// LibreOffice, Gnumeric or any other spreadsheet.
#pragma once

#include <string>
#include <vector>

#include "workbook/xlsx_write.h"

// The spreadsheet's bytes for these rows, in `bytes`, as xlsxWorkbook writes its workbook (the
// header bold and written as text, each field below it as its column's kind says, an empty one an
// empty cell, each column as wide as its width): the archive's entry "mimetype" first and stored
// uncompressed, then META-INF/manifest.xml, content.xml and styles.xml. The archive is read back,
// each part unpacked whole, before it is handed over. False with `failure` in words when the
// spreadsheet could not be made.
bool odsWorkbook(const std::vector<std::vector<std::string>>& rows,
                 const std::vector<XlsxColumn>& columns, std::string& bytes, std::string& failure);
