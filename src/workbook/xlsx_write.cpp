// The workbook is made by libxlsxwriter, which writes only to a named file: it writes an unnamed
// file through its name under /proc/self/fd, so that a helper killed on the way leaves no
// workbook behind, and the files of its parts in a directory of xlsx_scratch.h. The finished
// workbook is opened again and each part read whole before its bytes are handed back.
#include "workbook/xlsx_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <xlsxwriter.h>

#include "tables/read_chunk.h"
#include "workbook/xlsx_archive.h"
#include "workbook/xlsx_scratch.h"

namespace {

constexpr const char* kOwnDescriptors = "/proc/self/fd/";
constexpr const char* kSheetName = "students";
constexpr double kColumnMargin = 2;  // characters beside the widest field, as a spreadsheet fits

// Writes one row's fields; the first failure of the library, or LXW_NO_ERROR.
lxw_error writeRow(lxw_worksheet* sheet, lxw_row_t row, const std::vector<std::string>& fields,
                   const std::vector<XlsxColumn>& columns, lxw_format* headerFormat) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string& field = fields[k];
        const auto column = static_cast<lxw_col_t>(k);
        const bool number = row > 0 && k < columns.size() && columns[k].kind == XlsxKind::number;
        lxw_error error = LXW_NO_ERROR;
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
    if (sheet == nullptr || bold == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
    format_set_bold(bold);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const lxw_error error = writeRow(sheet, static_cast<lxw_row_t>(row), rows[row], columns,
                                         row == 0 ? bold : nullptr);
        if (error != LXW_NO_ERROR) return error;
    }
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const auto column = static_cast<lxw_col_t>(k);
        const lxw_error error = worksheet_set_column(
            sheet, column, column, static_cast<double>(columns[k].width) + kColumnMargin, nullptr);
        if (error != LXW_NO_ERROR) return error;
    }
    worksheet_freeze_panes(sheet, 1, 0);
    return LXW_NO_ERROR;
}

// Standard error sent to /dev/null while it lives: the library prints its own lines there, and
// the helper's words are only the reason it gives.
class QuietStandardError {
  public:
    QuietStandardError() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            (void)dup2(null, STDERR_FILENO);
            (void)close(null);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;
    ~QuietStandardError() {
        if (saved_ < 0) return;
        (void)dup2(saved_, STDERR_FILENO);
        (void)close(saved_);
    }

  private:
    int saved_;
};

// The finished workbook in the file: it must open as an archive whose every part unpacks whole
// as well-formed XML, since the library does not report every failed write of its parts.
bool checkWorkbook(int fd, std::string& failure) {
    const Archive archive = openArchive(fd, failure);
    if (archive == nullptr || !partsAreWhole(archive.get(), failure)) {
        failure = "the workbook was not written whole: " + failure;
        return false;
    }
    return true;
}

bool readBack(int fd, std::string& bytes, std::string& failure) {
    char chunk[kReadChunk];
    ssize_t got = 0;
    off_t at = 0;
    while ((got = pread(fd, chunk, sizeof chunk, at)) > 0) {
        bytes.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    if (got < 0) failure = "cannot read the workbook back: " + std::string(std::strerror(errno));
    return got == 0;
}

}  // namespace

bool xlsxWorkbook(const std::vector<std::vector<std::string>>& rows,
                  const std::vector<XlsxColumn>& columns, std::string& bytes,
                  std::string& failure) {
    ScratchDirectory scratch;
    if (!scratch.make(failure)) return false;
    const int fd = unnamedFile(scratch.path(), failure);
    if (fd < 0) return false;
    // The library opens the file by this name, which leads to the unnamed file itself.
    const std::string path = kOwnDescriptors + std::to_string(fd);
    lxw_error error = LXW_NO_ERROR;
    {
        const QuietStandardError quiet;
        lxw_workbook_options options{};
        options.tmpdir = const_cast<char*>(scratch.path().c_str());
        lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
        error = workbook == nullptr ? LXW_ERROR_MEMORY_MALLOC_FAILED
                                    : fillSheet(workbook, rows, columns);
        // Closing writes the file, and frees the workbook even when the sheet was not filled.
        if (workbook != nullptr) {
            const lxw_error closed = workbook_close(workbook);
            if (error == LXW_NO_ERROR) error = closed;
        }
    }
    if (error != LXW_NO_ERROR)
        failure = std::string("cannot make the workbook: ") + lxw_strerror(error);
    const bool made =
        error == LXW_NO_ERROR && checkWorkbook(fd, failure) && readBack(fd, bytes, failure);
    (void)close(fd);
    return made;
}
