// A table written as an xlsx workbook of one sheet, for a person to open in a spreadsheet.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How the cells of one column are written below the header.
enum class XlsxKind { text, number };

struct XlsxColumn {
    XlsxKind kind = XlsxKind::text;
    std::size_t width = 0;  // the columns its widest field takes on screen
};

// The workbook's bytes for these rows, in `bytes`: one sheet whose first row is bold and frozen
// (it stays in view while the rest scrolls) and written as text; below it each field is written
// as its column's kind says, a number column's field read as a decimal number and an empty one
// left as an empty cell. Each column is shown as wide as its width, with a small margin. False
// with `failure` in words when the workbook could not be made.
bool xlsxWorkbook(const std::vector<std::vector<std::string>>& rows,
                  const std::vector<XlsxColumn>& columns, std::string& bytes, std::string& failure);
