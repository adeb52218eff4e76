// Workbooks read and written by the helper program studentdb-file-xlsx, which is installed
// beside studentdb-file and linked to the shared workbook libraries; studentdb-file runs it only
// when a workbook is read or written, and talks to it over pipes (workbook_protocol.h).
#pragma once

#include <string>
#include <string_view>

#include "filetool/csv.h"
#include "filetool/workbook_protocol.h"

// True when the bytes start as a ZIP archive does, which is what an xlsx workbook is.
bool looksLikeZip(std::string_view bytes);

// The helper's path: beside this program's own executable, never looked up on PATH. Empty when
// the executable's directory cannot be told.
std::string workbookHelperPath();

enum class WorkbookOutcome {
    done,     // the work was done
    refused,  // the helper refused the workbook: it cannot be read, or made
    broken,   // the helper could not be run, died, or gave output cut short
};

struct WorkbookResult {
    WorkbookOutcome outcome = WorkbookOutcome::broken;
    std::string words;  // why, when not done
};

// The first sheet of the workbook: its records (each line the row's number) and row errors in
// `document`, as readXlsxSheet gives them.
WorkbookResult readWorkbook(std::string_view bytes, CsvDocument& document);

// The workbook of the table, in `bytes`, as xlsxWorkbook makes it.
WorkbookResult makeWorkbook(const WorkbookTable& table, std::string& bytes);
