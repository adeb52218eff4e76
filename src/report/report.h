// report: the register as a class report to print or to read, with its figures.
#pragma once

#include <optional>
#include <string>

#include "tables/export_rows.h"

enum class ReportFormat { html, text };

struct ReportOptions {
    std::string registerPath;
    ReportFormat format = ReportFormat::html;
    ExportOrder order = ExportOrder::name;
    std::optional<std::string> title;  // none: "Class report, " and the register's folder's name
    std::string outputPath;            // empty: standard output
};

// Writes the report of every student: the title with the date and the number of students, the
// figures of the averages with their histogram, the groups by major and by city, and the class
// list in the chosen order (by name: in the order of the user's locale, as locale_order.h takes
// it). Damaged values are shown as export writes them, each with export's warning, and a line
// under the title counts the damaged slots; the status is then kExitDataProblem. A FILE is written
// whole or not at all, as export writes it.
int reportRegister(const ReportOptions& options);
