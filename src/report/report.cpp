// report: loads the register, shows each student as export writes it, computes the figures and
// hands all of it to the HTML or the text writer.
#include "report/report.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "people/locale_order.h"
#include "report/report_document.h"
#include "store/file_calls.h"
#include "tables/export_rows.h"
#include "tables/tool_support.h"
#include "text/utf8_check.h"

namespace {

constexpr const char* kDateFormat = "%Y-%m-%d";
constexpr std::size_t kDateRoom = 32;
constexpr const char* kDefaultTitle = "Class report";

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

// "Class report, 7b" for 7b/stud.dat, and for stud.dat in the folder 7b: the last name of the
// register's folder as the system resolves it (links followed). "Class report" alone for a
// register in the root folder, or when the folder cannot be resolved.
std::string defaultTitle(const std::string& registerPath) {
    const std::filesystem::path folder = std::filesystem::path(registerPath).parent_path();
    char* resolved = fileCalls.realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (resolved == nullptr) return kDefaultTitle;
    const std::string name = std::filesystem::path(resolved).filename();
    std::free(resolved);
    return name.empty() ? kDefaultTitle
                        : std::string(kDefaultTitle) + ", " + quoteControlCharacters(name);
}

// The class list by name in the order of the user's locale, when it names one; the listing's
// order (the bytes of the names) for C and POSIX, and, with a warning, when ICU cannot order.
void orderByLocale(std::vector<ExportRow>& rows) {
    const std::string locale = collationLocale();
    if (locale.empty()) return;
    std::vector<std::string_view> names;
    for (const ExportRow& row : rows)
        names.emplace_back(row.texts[kNameText]);
    const std::optional<std::vector<std::size_t>> order = collatedOrder(names, locale);
    if (!order) {
        tellUser(std::string(kProgramName) + ": no order of names for the locale " +
                 shownText(locale) + "; the class list is in the listing's order");
        return;
    }
    std::vector<ExportRow> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t k : *order)
        sorted.push_back(std::move(rows[k]));
    rows = std::move(sorted);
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
    if (options.order == ExportOrder::name) orderByLocale(document.rows);
    // A title given is any text; the default one names the register's folder as every file name
    // is printed.
    document.title =
        shownTitle(options.title ? *options.title : defaultTitle(options.registerPath));
    document.date = todayText();
    document.order = orderText(options.order);
    const std::string text =
        options.format == ReportFormat::html ? htmlReport(document) : textReport(document);
    return writeOutput(options.outputPath, text,
                       document.damagedSlots == 0 ? kExitSuccess : kExitDataProblem);
}
