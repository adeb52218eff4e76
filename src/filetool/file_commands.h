// The four commands of studentdb-file. Each returns the program's exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitDataProblem = 1;
inline constexpr int kExitFailure = 2;  // bad usage, or a file that cannot be read or written

enum class ExportFormat { csv, json, xlsx };
enum class ExportOrder { id, name, average };

struct ExportOptions {
    std::string registerPath;
    ExportFormat format = ExportFormat::csv;
    ExportOrder order = ExportOrder::id;
    std::string outputPath;  // empty: standard output
};

// Writes every student, in the order of the menu's listing of that order.
int exportRegister(const ExportOptions& options);

// The operand that names standard input (import) or standard output (export).
inline constexpr const char* kStandardStreamName = "-";

struct ImportOptions {
    std::string registerPath;
    std::string inputPath;  // kStandardStreamName: standard input
    bool replace = false;   // the register afterwards holds exactly the rows
};

// Checks every row of a CSV or of a workbook's first sheet and stores them all, or stores nothing.
int importRegister(const ImportOptions& options);

// Reports what is unusual in the register; changes nothing.
int checkRegister(const std::string& registerPath);

// Frees the slots of these students.
int removeStudents(const std::string& registerPath, const std::vector<std::int32_t>& ids);
