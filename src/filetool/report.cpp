// report: loads the register, shows each student as export writes it, computes the figures and
// hands all of it to the HTML or the text writer.
#include "filetool/report.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "filetool/export_rows.h"
#include "filetool/report_document.h"
#include "filetool/tool_support.h"
#include "text/utf8_check.h"

namespace {

constexpr const char* kDateFormat = "%Y-%m-%d";
constexpr std::size_t kDateRoom = 32;
constexpr const char* kNonNumberShownAs = "empty";

std::string todayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[kDateRoom] = "";
    if (localtime_r(&now, &local) != nullptr)
        (void)std::strftime(text, sizeof text, kDateFormat, &local);
    return text;
}

const char* orderText(ExportOrder order) {
    switch (order) {
        case ExportOrder::id:
            return "by ID";
        case ExportOrder::name:
            return "by name";
        case ExportOrder::average:
            return "by average, highest first";
    }
    return "";
}

// A title as every writer can show it: valid UTF-8 without control characters.
std::string shownTitle(const std::string& title) {
    return replaceControlCharacters(replaceInvalidUtf8(title));
}

// The slot holds the ID of another slot: a warning of its own, as check words it.
void warnOfForeignId(const StudentRecord& record, std::size_t slot, const DamageReport& report) {
    for (const SlotFault& fault : slotFaults(record, slot)) {
        if (fault.kind == SlotFault::kForeignId) report.warn(fault.words);
    }
}

std::optional<double> numericAverage(float average) {
    if (averageFault(average) != nullptr) return std::nullopt;
    return average;
}

// The class list in the order's slots, with the figures' values of each student.
ReportDocument documentOf(const RegisterContents& contents, const std::vector<std::size_t>& slots,
                          const std::string& path) {
    ReportDocument document;
    std::vector<std::optional<double>> averages;
    for (const std::size_t slot : slots) {
        std::size_t warnings = 0;
        const DamageReport report{slotSubject(path, slot), warnings};
        const StudentRecord& record = contents.records[slot];
        warnOfForeignId(record, slot, report);
        document.rows.push_back(rowOf(record, slot, report, kNonNumberShownAs));
        averages.push_back(numericAverage(record.average));
        if (warnings > 0) ++document.damagedSlots;
    }
    std::vector<StudentValues> values;
    for (std::size_t k = 0; k < document.rows.size(); ++k) {
        values.push_back(
            {document.rows[k].texts[kMajorText], document.rows[k].texts[kCityText], averages[k]});
    }
    document.figures = computeFigures(values);
    return document;
}

}  // namespace

int reportRegister(const ReportOptions& options) {
    const RegisterContents contents = loadRegister(options.registerPath);
    if (contents.status != kRegisterOk)
        return reportRegisterFailure(options.registerPath, contents.status);
    const std::vector<std::size_t> slots =
        orderedSlots(contents, options.order, options.registerPath);
    ReportDocument document = documentOf(contents, slots, options.registerPath);
    // The register's name as every file name is printed; a title given as any text.
    document.title =
        shownTitle(options.title.value_or(quoteControlCharacters(options.registerPath)));
    document.date = todayText();
    document.order = orderText(options.order);
    const std::string text =
        options.format == ReportFormat::html ? htmlReport(document) : textReport(document);
    return writeOutput(options.outputPath, text,
                       document.damagedSlots == 0 ? kExitSuccess : kExitDataProblem);
}
