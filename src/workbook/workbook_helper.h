// Workbooks (xlsx, and OpenDocument spreadsheets) read and written by the helper program
// studentdb-file-xlsx, which is installed beside studentdb-file and linked to the shared workbook
// libraries; studentdb-file runs it only when a workbook is read or written, and talks to it over
// pipes (workbook_protocol.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/csv.h"
#include "workbook/workbook_protocol.h"

// True when the bytes start as a ZIP archive does, which is what an xlsx workbook and an
// OpenDocument spreadsheet are.
bool looksLikeZip(std::string_view bytes);

// The bytes that tell a workbook from a text: as many as the longest signature.
inline constexpr std::size_t kWorkbookSignatureBytes = 8;

// True when the bytes start as an old binary Excel workbook (.xls, an OLE2 compound file) does.
bool looksLikeOldExcel(std::string_view bytes);

// The helper's path: beside this program's own executable, never looked up on PATH. Empty when
// the executable's directory cannot be told.
std::string workbookHelperPath();

enum class WorkbookOutcome {
    done,        // the work was done
    refused,     // the helper refused the workbook: it cannot be read, or made
    broken,      // the helper could not be run, died, or gave output cut short
    tooLong,     // the workbook to read is longer than its limit; it was read no further
    unreadable,  // the workbook to read could not be read (readError)
};

struct WorkbookResult {
    WorkbookOutcome outcome = WorkbookOutcome::broken;
    std::string words;  // why, when refused or broken
    int readError = 0;  // errno of the read, when unreadable
};

// A workbook to read: a regular file (`file`), which the helper is given as it is and reads in
// place; or else (`file` -1) its first bytes, read already, then the rest as `more` reads it into
// the buffer given (the bytes read, 0 at the end, -1 with errno on a failure), at most `limit`
// bytes in all, which go to the helper as they are read. Neither is ever held whole.
struct WorkbookInput {
    std::string_view start;
    std::function<ssize_t(char*, std::size_t)> more;
    std::size_t limit = 0;
    int file = -1;
};

// Hands the rows of the workbook's first sheet (each line the row's number) and its row errors to
// the sink as they arrive, as readXlsxSheet gives them, the cells of the `wanted` columns whole.
// Rows may have been handed over when the helper then fails.
WorkbookResult readWorkbook(const WorkbookInput& input, const std::vector<std::string>& wanted,
                            SheetSink& sink);

enum class WorkbookFormat { xlsx, ods };

// The workbook of the table, in `bytes`, as xlsxWorkbook or odsWorkbook makes it.
WorkbookResult makeWorkbook(const WorkbookTable& table, WorkbookFormat format, std::string& bytes);
