// studentdb-file: the register's file beside the menu program: export, import, report, find,
// check, edit, remove, and the versions' history, undo and restore.
//
//   studentdb-file COMMAND [OPTIONS]
//
// The command line is taken apart, and an option the command does not take refused, by the table
// of options (command_line.h, option_table.h); what is here runs each command with its options.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filetool/command_help.h"
#include "filetool/command_line.h"
#include "filetool/file_commands.h"
#include "filetool/file_size_signal.h"
#include "filetool/find.h"
#include "report/report.h"
#include "store/student_record.h"
#include "tables/csv.h"
#include "tables/tool_support.h"

namespace {

constexpr std::string_view kVersionText = "studentdb-file 1.0\n";

// The options of the text fields, in kTextFields's order.
constexpr OptionId kTextFieldOptions[] = {OptionId::name, OptionId::major, OptionId::city};
// Compares the number of entries, not their order. runEdit fills texts[k] from entry k, so a new
// text field has to go to the same place in both arrays.
static_assert(std::size(kTextFieldOptions) == std::size(kTextFields), "an option for each field");

// checkOutput has the last word on the exit status, after the text has been handed to printOut.
int printText(std::string_view text) {
    printOut(text);
    return checkOutput(kExitSuccess);
}

// The separator of its name: ',', ';' or "tab" (or a tab itself); 0 for any other.
char separatorNamed(const std::string& name) {
    if (name == "tab" || name == "\t") return kTabSeparator;
    // The size is tested first, so name[0] is read from a name of one character. ";" gives ';',
    // while ";;", "|" and an empty name fall through to 0.
    if (name.size() == 1 && (name[0] == kCommaSeparator || name[0] == kSemicolonSeparator))
        return name[0];
    return 0;
}

// Returns usageError's result, so that a caller can hand it on as the exit status. The command is
// a parameter because export and import share the wording.
int unknownSeparator(const std::string& command, const std::string& name) {
    return usageError(command + ": unknown separator '" + name + "' (',', ';' or tab)");
}

// The order named by --order (defaultOrder without it); false after a usage error.
bool takeOrder(const CommandLine& line, const std::string& command, ExportOrder defaultOrder,
               ExportOrder& order) {
    // Absent and empty differ: without --order the default is taken, while an empty value would
    // match none of the names and be refused.
    const std::optional<std::string>& name = line.value(OptionId::order);
    if (!name) {
        order = defaultOrder;
    } else if (*name == "id") {
        order = ExportOrder::id;
    } else if (*name == "name") {
        order = ExportOrder::name;
    } else if (*name == "average") {
        order = ExportOrder::average;
    } else {
        (void)usageError(command + ": unknown order '" + *name + "' (id, name or average)");
        // The message is already out and order is untouched, so the caller returns kExitFailure
        // without a second message.
        return false;
    }
    return true;
}

// The checks go from the operands through the single options to their combinations. Each failure
// returns before exportRegister is called, so a usage error starts no export.
int runExport(const CommandLine& line) {
    if (line.operands.size() > 1) return usageError("export: at most one FILE");
    ExportOptions options{line.registerPath(), ExportFormat::csv, ExportOrder::id, ""};
    // An option left out is treated as if its default had been typed. "csv" then passes the chain
    // below without setting anything, since options already holds that format.
    const std::string format = line.value(OptionId::format).value_or("csv");
    if (format == "json") {
        options.format = ExportFormat::json;
    } else if (format == "xlsx") {
        options.format = ExportFormat::xlsx;
    } else if (format == "ods") {
        options.format = ExportFormat::ods;
    } else if (format != "csv") {
        return usageError("export: unknown format '" + format + "' (csv, json, xlsx or ods)");
    }
    if (!takeOrder(line, "export", ExportOrder::id, options.order)) return kExitFailure;
    const std::optional<std::string>& separator = line.value(OptionId::separator);
    // The reference stays in use after this block: a later test asks whether the option was given,
    // which options.separator alone cannot tell.
    if (separator) {
        // The result is stored before it is tested, but a 0 does not get past the next line, so
        // exportRegister sees a known separator or the default of ExportOptions.
        options.separator = separatorNamed(*separator);
        if (options.separator == 0) return unknownSeparator("export", *separator);
    }
    options.decimalComma = line.has(OptionId::decimalComma);
    options.raw = line.has(OptionId::raw);
    // This has to wait until the format is settled. --raw without --format passes, because the
    // format is then CSV; --raw --format ods is refused.
    if (options.raw && options.format != ExportFormat::csv)
        return usageError("export: --raw is for CSV");
    if (options.format == ExportFormat::json && (separator || options.decimalComma))
        return usageError("export: --separator and --decimal-comma are for CSV");
    // A missing operand and the standard stream's name both leave outputPath empty, so
    // exportRegister has one case for the two.
    if (!line.operands.empty() && line.operands.front() != kStandardStreamName)
        options.outputPath = line.operands.front();
    return exportRegister(options);
}

int runReport(const CommandLine& line) {
    if (line.operands.size() > 1) return usageError("report: at most one FILE");
    // The defaults differ from export's: HTML, and order by name. The title is passed as an
    // optional, so its absence is not confused with an empty text.
    ReportOptions options{line.registerPath(), ReportFormat::html, ExportOrder::name,
                          line.value(OptionId::title), ""};
    const std::string format = line.value(OptionId::format).value_or("html");
    if (format == "text") {
        options.format = ReportFormat::text;
    } else if (format != "html") {
        return usageError("report: unknown format '" + format + "' (html or text)");
    }
    if (!takeOrder(line, "report", ExportOrder::name, options.order)) return kExitFailure;
    if (!line.operands.empty() && line.operands.front() != kStandardStreamName)
        options.outputPath = line.operands.front();
    return reportRegister(options);
}

int runImport(const CommandLine& line) {
    // Unlike in export and report, the operand is required, and a lone "-" is passed on unchanged
    // for importRegister to interpret.
    if (line.operands.size() != 1) return usageError("import: one FILE, or - for standard input");
    ImportOptions options{line.registerPath(), line.operands.front(), line.has(OptionId::replace)};
    // Without the option no separator is filled in here: ImportOptions keeps its own default, and
    // the help promises the one that the header line uses.
    if (const std::optional<std::string>& separator = line.value(OptionId::separator)) {
        options.separator = separatorNamed(*separator);
        if (options.separator == 0) return unknownSeparator("import", *separator);
    }
    if (const std::optional<std::string>& name = line.value(OptionId::encoding)) {
        const std::optional<InputEncoding> encoding = encodingNamed(*name);
        if (!encoding) {
            return usageError("import: unknown encoding '" + *name +
                              "' (utf-8, windows-1252 or iso-8859-1)");
        }
        options.encoding = *encoding;
    }
    return importRegister(options);
}

int runCheck(const CommandLine& line) {
    if (!line.operands.empty()) return usageError("check: takes no operands");
    return checkRegister(line.registerPath());
}

int runFind(const CommandLine& line) {
    if (line.operands.size() != 1) return usageError("find: one TEXT (quote a text with blanks)");
    FindOptions options{line.registerPath(), line.operands.front(), std::nullopt};
    const std::optional<std::string>& field = line.value(OptionId::field);
    // The test of field makes the loop do nothing when --field is absent. What is kept is the
    // index into kTextFields, not the name: --field major stores 1.
    for (std::size_t k = 0; field && k < std::size(kTextFields); ++k) {
        if (*field == kTextFields[k].column) options.field = k;
    }
    // options.field is empty both when no field was asked for and when the name matched nothing;
    // testing field as well tells the two apart.
    if (field && !options.field)
        return usageError("find: unknown field '" + *field + "' (name, major or city)");
    // An empty answer from findTextProblem means that the text is accepted; otherwise its words
    // become the usage error.
    if (const std::string problem = findTextProblem(options.text); !problem.empty())
        return usageError("find: " + problem);
    return findStudents(options);
}

// Takes the whole text as a decimal number or gives none. from_chars skips no blanks and takes no
// plus sign, so " 7" and "+7" fail; "7x" stops short of the end; 2147483648 does not fit 32 bits.
// The register's range is not checked here, so 0 passes.
std::optional<std::int32_t> parseStudentId(const std::string& text) {
    std::int32_t id = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, id);
    if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != end) return std::nullopt;
    return id;
}

int runRemove(const CommandLine& line) {
    if (line.operands.empty()) return usageError("remove: at least one ID");
    std::vector<std::int32_t> ids;
    // All operands are parsed before anything is removed: "remove 3 x 5" stops at x and student 3
    // stays. Repeated IDs are kept as typed.
    for (const std::string& operand : line.operands) {
        const std::optional<std::int32_t> id = parseStudentId(operand);
        if (!id) return usageError("remove: '" + operand + "' is not a student ID");
        ids.push_back(*id);
    }
    return removeStudents(line.registerPath(), ids);
}

int runEdit(const CommandLine& line) {
    if (line.operands.size() != 1) return usageError("edit: one ID");
    const std::optional<std::int32_t> id = parseStudentId(line.operands.front());
    if (!id) return usageError("edit: '" + line.operands.front() + "' is not a student ID");
    EditOptions options{line.registerPath(), *id, {}, line.value(OptionId::average)};
    // Becomes true once one change is asked for. has_value holds for an empty text too, so an
    // empty --city counts as a change.
    bool any = options.average.has_value();
    for (std::size_t k = 0; k < std::size(kTextFields); ++k) {
        options.texts[k] = line.value(kTextFieldOptions[k]);
        any = any || options.texts[k].has_value();
    }
    if (!any) return usageError("edit: at least one of --name, --major, --city and --average");
    // texts[0] is the name, by the order of kTextFieldOptions. The first half of the test guards
    // the access to an absent value. An empty major or city is let through.
    if (options.texts[0] && options.texts[0]->empty())
        return usageError("edit: --name needs a name; a student's name is never empty");
    return editStudent(options);
}

int runHistory(const CommandLine& line) {
    if (!line.operands.empty()) return usageError("history: takes no operands");
    return line.has(OptionId::forget) ? forgetHistory(line.registerPath())
                                      : showHistory(line.registerPath());
}

int runUndo(const CommandLine& line) {
    if (!line.operands.empty()) return usageError("undo: takes no operands");
    // Place 1 is the one that "restore 1" names as well; the last argument tells putBackVersion
    // which of the two commands asked.
    return putBackVersion(line.registerPath(), 1, true);
}

int runRestore(const CommandLine& line) {
    if (line.operands.size() != 1) return usageError("restore: one N, as history numbers them");
    std::size_t place = 0;
    const std::string& text = line.operands.front();
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, place);
    // Places count from 1, so 0 is refused, and so are "2nd", where parsing stops at the n, "-1",
    // since place is unsigned, and a number too large for size_t. Whether the history reaches that
    // far is left to putBackVersion.
    if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != end || place == 0)
        return usageError("restore: '" + text + "' is not a number of the history");
    return putBackVersion(line.registerPath(), place, false);
}

// What runs each command, by FileCommand.
constexpr int (*kRuns[kFileCommandCount])(const CommandLine& line) = {
    runExport, runImport, runReport,  runFind, runCheck,
    runEdit,   runRemove, runHistory, runUndo, runRestore,
};

int runCommandLine(const std::vector<std::string_view>& args) {
    std::string error;
    const std::optional<CommandLine> line = parseCommandLine(args, error);
    if (!line) return usageError(error);
    // --help and --version are valid without a command, and --help wins when both are given.
    if (line->command.empty()) {
        if (line->has(OptionId::help)) return printText(usageText());
        if (line->has(OptionId::version)) return printText(kVersionText);
        return usageError(
            "no command (export, import, report, find, check, edit, remove, "
            "history, undo or restore)");
    }
    const std::optional<FileCommand> command = commandNamed(line->command);
    if (!command) return usageError("unknown command '" + line->command + "'");
    // Help is answered before the options are checked against the command, so "find --raw --help"
    // prints find's help although find does not take --raw. An unknown command has been refused by
    // now, even with --help.
    if (line->has(OptionId::help)) return printText(commandHelp(*command));
    if (line->has(OptionId::version)) return printText(kVersionText);
    if (const Option* refused = refusedOption(*line, *command))
        return usageError(refusalOf(*command, *refused));
    // The command's value is the index into kRuns, so that table must follow FileCommand: check is
    // 4, and runCheck is the fifth entry. An entry left out of the table would still compile and
    // leave a null pointer at its end.
    return kRuns[static_cast<std::size_t>(*command)](*line);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the command runs, and so before any output of its own.
    ignoreFileSizeSignal();
    // The views point into argv, which lasts as long as the program. argv[0], the program's name,
    // is left out.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return closeOutput(runCommandLine(args));
}
