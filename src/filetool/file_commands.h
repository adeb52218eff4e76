// The commands of studentdb-file declared here: export, import, edit, check, remove and the
// versions' (history, history --forget, undo and restore); report and find have headers of their
// own (report/report.h, filetool/find.h). Each returns the program's exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tables/csv_input.h"
#include "tables/export_rows.h"

enum class ExportFormat { csv, json, xlsx, ods };

struct ExportOptions {
    std::string registerPath;
    ExportFormat format = ExportFormat::csv;
    ExportOrder order = ExportOrder::id;
    std::string outputPath;     // empty: standard output
    char separator = ',';       // between the CSV's fields
    bool decimalComma = false;  // averages written with a comma (13,5), not a point
    bool raw = false;           // the CSV's texts as stored, none guarded from formulas (csv.h)
};

// Whether the format is binary (a workbook), which is never written to a terminal.
bool isBinaryFormat(ExportFormat format);

// Writes every student, in the order of the menu's listing of that order. A binary format with
// no FILE while standard output is a terminal is refused as a usage error, before anything is
// read.
int exportRegister(const ExportOptions& options);

// The operand that names standard input (import) or standard output (export).
inline constexpr const char* kStandardStreamName = "-";

struct ImportOptions {
    std::string registerPath;
    std::string inputPath;  // kStandardStreamName: standard input
    bool replace = false;   // the register afterwards holds exactly the rows
    char separator = 0;     // 0: the one the header line uses
    InputEncoding encoding = InputEncoding::utf8;
};

// Checks every row of a CSV or of a workbook's first sheet and stores them all, or stores nothing.
int importRegister(const ImportOptions& options);

struct EditOptions {
    std::string registerPath;
    std::int32_t id = 0;
    std::optional<std::string> texts[3];  // name, major, city: the new ones, if given
    std::optional<std::string> average;
};

// Changes only the given fields of one student, as the entry form would store them.
int editStudent(const EditOptions& options);

// Reports what is unusual in the register; changes nothing.
int checkRegister(const std::string& registerPath);

// Frees the slots of these students.
int removeStudents(const std::string& registerPath, const std::vector<std::int32_t>& ids);

// Lists the register's versions, newest first.
int showHistory(const std::string& registerPath);

// Removes every version of the register.
int forgetHistory(const std::string& registerPath);

// Puts back the version at this place of the history (1: the newest), keeping the register as it
// was as a version first: "undo" for the newest (undo), "restore N" otherwise.
int putBackVersion(const std::string& registerPath, std::size_t place, bool undo);
