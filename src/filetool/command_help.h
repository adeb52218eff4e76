// The help texts of studentdb-file: the usage of the whole command and each command's own help
// (--help after it). The manual page says the same at more length.
#pragma once

#include <string_view>

extern const std::string_view kUsage;
extern const std::string_view kExportHelp;
extern const std::string_view kImportHelp;
extern const std::string_view kReportHelp;
extern const std::string_view kCheckHelp;
extern const std::string_view kEditHelp;
extern const std::string_view kRemoveHelp;
extern const std::string_view kHistoryHelp;
extern const std::string_view kUndoHelp;
extern const std::string_view kRestoreHelp;
