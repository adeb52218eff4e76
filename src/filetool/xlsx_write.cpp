// The workbook is made by libxlsxwriter, which writes only to a named file: it goes into a private
// temporary directory, is read back and removed, so that the caller gets the bytes.
#include "filetool/xlsx_write.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <xlsxwriter.h>

namespace {

// Makes a workbook of one sheet from rows of text and returns its bytes. xlsxWorkbook sets up the
// directory and the library's workbook, fillSheet and writeRow put in the cells, and readBack
// fetches the finished file. The file is complete only after workbook_close, so reading has to
// come after it. The first row is the header: bold, always text and frozen in place.
constexpr const char* kTemporaryPattern = "/studentdb-xlsx-XXXXXX";
constexpr const char* kDefaultTemporaryDirectory = "/tmp";
constexpr const char* kWorkbookName = "/export.xlsx";
constexpr const char* kSheetName = "students";
constexpr double kColumnMargin = 2;  // characters beside the widest field, as a spreadsheet fits

// Writes one row's fields; the first failure of the library, or LXW_NO_ERROR.
lxw_error writeRow(lxw_worksheet* sheet, lxw_row_t row, const std::vector<std::string>& fields,
                   const std::vector<XlsxColumn>& columns, lxw_format* headerFormat) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string& field = fields[k];
        const auto column = static_cast<lxw_col_t>(k);
        // The header stays text even above a number column, and so does a field beyond the
        // described columns.
        const bool number = row > 0 && k < columns.size() && columns[k].kind == XlsxKind::number;
        lxw_error error = LXW_NO_ERROR;
        // An empty data field leaves its cell out; in a number column it would otherwise be
        // written as 0. Empty header fields still go to the library with their format.
        if (field.empty() && row > 0) continue;
        if (number) {
            double value = 0;
            (void)std::from_chars(field.data(), field.data() + field.size(), value);
            error = worksheet_write_number(sheet, row, column, value, nullptr);
        } else {
            error = worksheet_write_string(sheet, row, column, field.c_str(), headerFormat);
        }
        if (error != LXW_NO_ERROR) return error;
    }
    return LXW_NO_ERROR;
}

lxw_error fillSheet(lxw_workbook* workbook, const std::vector<std::vector<std::string>>& rows,
                    const std::vector<XlsxColumn>& columns) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, kSheetName);
    lxw_format* bold = workbook_add_format(workbook);
    // An early return here or below leaves the workbook open; closing it is xlsxWorkbook's task in
    // every case.
    if (sheet == nullptr || bold == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
    format_set_bold(bold);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const lxw_error error = writeRow(sheet, static_cast<lxw_row_t>(row), rows[row], columns,
                                         row == 0 ? bold : nullptr);
        if (error != LXW_NO_ERROR) return error;
    }
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const auto column = static_cast<lxw_col_t>(k);
        // First and last column are the same, so each call sets one column: a width of 10 becomes
        // 12.
        const lxw_error error = worksheet_set_column(
            sheet, column, column, static_cast<double>(columns[k].width) + kColumnMargin, nullptr);
        if (error != LXW_NO_ERROR) return error;
    }
    // Freezes the one row above row 1 and no columns.
    worksheet_freeze_panes(sheet, 1, 0);
    return LXW_NO_ERROR;
}

bool readBack(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that did not open also yields no bytes, so is_open is what tells it from an empty
    // one.
    return !in.bad() && in.is_open();
}

}  // namespace

bool xlsxWorkbook(const std::vector<std::vector<std::string>>& rows,
                  const std::vector<XlsxColumn>& columns, std::string& bytes,
                  std::string& failure) {
    const char* base = std::getenv("TMPDIR");
    std::string directory =
        std::string(base != nullptr && *base != '\0' ? base : kDefaultTemporaryDirectory) +
        kTemporaryPattern;
    // mkdtemp replaces the X's in the string itself, so directory holds the real name afterwards.
    // The new directory is open to this user alone.
    if (mkdtemp(directory.data()) == nullptr) {
        failure = "cannot make a temporary directory for the workbook: " +
                  std::string(std::strerror(errno));
        return false;
    }
    // From here on there is no early return, so the removal at the end runs after success and
    // failure alike. The file has to go first, because rmdir takes only an empty directory.
    const std::string path = directory + kWorkbookName;
    lxw_workbook_options options{};
    // Sends the library's own temporary files to the same private directory.
    options.tmpdir = directory.data();
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    lxw_error error =
        workbook == nullptr ? LXW_ERROR_MEMORY_MALLOC_FAILED : fillSheet(workbook, rows, columns);
    // Closing writes the file, and frees the workbook even when the sheet was not filled.
    if (workbook != nullptr) {
        const lxw_error closed = workbook_close(workbook);
        // The earlier error is kept, as it names the cause; the one from closing counts only when
        // filling went well.
        if (error == LXW_NO_ERROR) error = closed;
    }
    // The file is read only after a clean close, so bytes stays unchanged when the library failed.
    const bool read = error == LXW_NO_ERROR && readBack(path, bytes);
    if (error != LXW_NO_ERROR)
        failure = std::string("cannot make the workbook: ") + lxw_strerror(error);
    else if (!read)
        failure = "cannot read the workbook back: " + std::string(std::strerror(errno));
    (void)std::remove(path.c_str());
    (void)rmdir(directory.c_str());
    return read;
}
