// studentdb-file: the register's file beside the menu program: export, import, report, find,
// check, edit, remove, and the versions' history, undo and restore.
//
//   studentdb-file COMMAND [OPTIONS]
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filetool/command_help.h"
#include "filetool/file_commands.h"
#include "filetool/file_size_signal.h"
#include "filetool/find.h"
#include "report/report.h"
#include "store/student_record.h"
#include "tables/csv.h"
#include "tables/tool_support.h"

namespace {

constexpr std::string_view kVersionText = "studentdb-file 1.0\n";

// The command line taken apart: options by name, everything else in order.
struct CommandLine {
    std::string command;
    std::vector<std::string> operands;
    std::string registerPath = kDataFileName;
    std::optional<std::string> format;
    std::optional<std::string> order;
    std::optional<std::string> separator;
    std::optional<std::string> encoding;
    std::optional<std::string> texts[std::size(kTextFields)];
    std::optional<std::string> average;
    bool decimalComma = false;
    bool raw = false;
    std::optional<std::string> title;
    std::optional<std::string> field;
    bool replace = false;
    bool forget = false;
    bool help = false;
    bool version = false;
};

int usageError(const std::string& what) {
    tellUser(std::string(kProgramName) + ": " + what);
    tellUser("Try 'studentdb-file --help'.");
    return kExitFailure;
}

int printText(std::string_view text) {
    printOut(text);
    return checkOutput(kExitSuccess);
}

// An option without a value and the switch it sets.
struct FlagOption {
    std::string_view name;
    bool CommandLine::*flag;
};

constexpr FlagOption kFlagOptions[] = {
    {"--help", &CommandLine::help},       {"-h", &CommandLine::help},
    {"--version", &CommandLine::version}, {"--replace", &CommandLine::replace},
    {"--forget", &CommandLine::forget},   {"--decimal-comma", &CommandLine::decimalComma},
    {"--raw", &CommandLine::raw},
};

// An option that takes a value and where that value goes.
struct ValueOption {
    std::string_view name;
    std::string& (*target)(CommandLine& line);
};

constexpr ValueOption kValueOptions[] = {
    {"--register", [](CommandLine& line) -> std::string& { return line.registerPath; }},
    {"--format", [](CommandLine& line) -> std::string& { return line.format.emplace(); }},
    {"--order", [](CommandLine& line) -> std::string& { return line.order.emplace(); }},
    {"--separator", [](CommandLine& line) -> std::string& { return line.separator.emplace(); }},
    {"--encoding", [](CommandLine& line) -> std::string& { return line.encoding.emplace(); }},
    {"--average", [](CommandLine& line) -> std::string& { return line.average.emplace(); }},
    {"--title", [](CommandLine& line) -> std::string& { return line.title.emplace(); }},
    {"--field", [](CommandLine& line) -> std::string& { return line.field.emplace(); }},
    {"--name", [](CommandLine& line) -> std::string& { return line.texts[0].emplace(); }},
    {"--major", [](CommandLine& line) -> std::string& { return line.texts[1].emplace(); }},
    {"--city", [](CommandLine& line) -> std::string& { return line.texts[2].emplace(); }},
};
static_assert(std::size(kTextFields) == 3, "an option for each text field");

const FlagOption* flagNamed(std::string_view name) {
    for (const FlagOption& option : kFlagOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

const ValueOption* valueOptionNamed(std::string_view name) {
    for (const ValueOption& option : kValueOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

// Takes one option (with its value from "--name=value" or the next argument); false with a
// message in `error` when it is unknown or lacks its value.
bool takeOption(const std::vector<std::string_view>& args, std::size_t& k, CommandLine& line,
                std::string& error) {
    std::string_view name = args[k];
    std::optional<std::string> value;
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        value = std::string(name.substr(equals + 1));
        name = name.substr(0, equals);
    }
    if (const FlagOption* flag = flagNamed(name)) {
        if (value) error = "option '" + std::string(name) + "' takes no value";
        line.*flag->flag = true;
        return !value;
    }
    const ValueOption* option = valueOptionNamed(name);
    if (option == nullptr) {
        error = "unknown option '" + std::string(name) + "'";
        return false;
    }
    if (!value && k + 1 < args.size()) value = std::string(args[++k]);
    if (!value) {
        error = "option '" + std::string(name) + "' needs a value";
        return false;
    }
    option->target(line) = *value;
    return true;
}

std::optional<CommandLine> parseCommandLine(const std::vector<std::string_view>& args,
                                            std::string& error) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string_view arg = args[k];
        // "-" alone is an operand (standard input or output); "--" ends the options.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (isOption && arg == "--") {
            optionsEnded = true;
        } else if (isOption) {
            if (!takeOption(args, k, line, error)) return std::nullopt;
        } else if (line.command.empty()) {
            line.command = arg;
        } else {
            line.operands.emplace_back(arg);
        }
    }
    return line;
}

// The options of one command only: each command names those of them it takes.
enum CommandOption : unsigned {
    kSeparatorOption = 1U << 0U,
    kDecimalCommaOption = 1U << 1U,
    kEncodingOption = 1U << 2U,
    kFieldOptions = 1U << 3U,
    kFindFieldOption = 1U << 4U,
    kRawOption = 1U << 5U,
    kForgetOption = 1U << 6U,
};

// An option that only some commands take, and whether it was given.
struct CommandOnlyOption {
    std::string_view name;
    CommandOption kind;
    bool (*given)(const CommandLine& line);
};

// In the order they are looked for.
constexpr CommandOnlyOption kCommandOnlyOptions[] = {
    {"--separator", kSeparatorOption,
     [](const CommandLine& line) { return line.separator.has_value(); }},
    {"--decimal-comma", kDecimalCommaOption,
     [](const CommandLine& line) { return line.decimalComma; }},
    {"--raw", kRawOption, [](const CommandLine& line) { return line.raw; }},
    {"--encoding", kEncodingOption,
     [](const CommandLine& line) { return line.encoding.has_value(); }},
    {"--name", kFieldOptions, [](const CommandLine& line) { return line.texts[0].has_value(); }},
    {"--major", kFieldOptions, [](const CommandLine& line) { return line.texts[1].has_value(); }},
    {"--city", kFieldOptions, [](const CommandLine& line) { return line.texts[2].has_value(); }},
    {"--average", kFieldOptions, [](const CommandLine& line) { return line.average.has_value(); }},
    {"--field", kFindFieldOption, [](const CommandLine& line) { return line.field.has_value(); }},
    {"--forget", kForgetOption, [](const CommandLine& line) { return line.forget; }},
};

// The first option given that the command does not take; empty when there is none.
std::string foreignOption(const CommandLine& line, unsigned taken) {
    for (const CommandOnlyOption& option : kCommandOnlyOptions) {
        if ((taken & option.kind) == 0 && option.given(line)) return std::string(option.name);
    }
    return {};
}

int refuseForeignOption(const CommandLine& line, const std::string& option) {
    return usageError(line.command + ": option '" + option + "' is not one of " + line.command +
                      "'s");
}

// The separator of its name: ',', ';' or "tab" (or a tab itself); 0 for any other.
char separatorNamed(const std::string& name) {
    if (name == "tab" || name == "\t") return kTabSeparator;
    if (name.size() == 1 && (name[0] == kCommaSeparator || name[0] == kSemicolonSeparator))
        return name[0];
    return 0;
}

int unknownSeparator(const std::string& command, const std::string& name) {
    return usageError(command + ": unknown separator '" + name + "' (',', ';' or tab)");
}

// The order named by --order (defaultOrder without it); false after a usage error.
bool takeOrder(const CommandLine& line, const std::string& command, ExportOrder defaultOrder,
               ExportOrder& order) {
    if (!line.order) {
        order = defaultOrder;
    } else if (*line.order == "id") {
        order = ExportOrder::id;
    } else if (*line.order == "name") {
        order = ExportOrder::name;
    } else if (*line.order == "average") {
        order = ExportOrder::average;
    } else {
        (void)usageError(command + ": unknown order '" + *line.order + "' (id, name or average)");
        return false;
    }
    return true;
}

int runExport(const CommandLine& line) {
    if (line.replace) return usageError("export: unknown option '--replace'");
    if (const std::string foreign =
            foreignOption(line, kSeparatorOption | kDecimalCommaOption | kRawOption);
        !foreign.empty())
        return refuseForeignOption(line, foreign);
    if (line.operands.size() > 1) return usageError("export: at most one FILE");
    ExportOptions options{line.registerPath, ExportFormat::csv, ExportOrder::id, ""};
    const std::string format = line.format.value_or("csv");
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
    if (line.separator) {
        options.separator = separatorNamed(*line.separator);
        if (options.separator == 0) return unknownSeparator("export", *line.separator);
    }
    options.decimalComma = line.decimalComma;
    options.raw = line.raw;
    if (options.raw && options.format != ExportFormat::csv)
        return usageError("export: --raw is for CSV");
    if (options.format == ExportFormat::json && (line.separator || line.decimalComma))
        return usageError("export: --separator and --decimal-comma are for CSV");
    if (!line.operands.empty() && line.operands.front() != kStandardStreamName)
        options.outputPath = line.operands.front();
    return exportRegister(options);
}

int runReport(const CommandLine& line) {
    if (line.replace) return usageError("report: unknown option '--replace'");
    if (line.operands.size() > 1) return usageError("report: at most one FILE");
    if (const std::string option = foreignOption(line, 0); !option.empty())
        return refuseForeignOption(line, option);
    ReportOptions options{line.registerPath, ReportFormat::html, ExportOrder::name, line.title, ""};
    const std::string format = line.format.value_or("html");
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

// The options that only export and import take.
bool takesExportOptions(const CommandLine& line) { return line.format || line.order; }

int runImport(const CommandLine& line) {
    if (takesExportOptions(line)) return usageError("import: --format and --order are export's");
    if (const std::string foreign = foreignOption(line, kSeparatorOption | kEncodingOption);
        !foreign.empty())
        return refuseForeignOption(line, foreign);
    if (line.operands.size() != 1) return usageError("import: one FILE, or - for standard input");
    ImportOptions options{line.registerPath, line.operands.front(), line.replace};
    if (line.separator) {
        options.separator = separatorNamed(*line.separator);
        if (options.separator == 0) return unknownSeparator("import", *line.separator);
    }
    if (line.encoding) {
        const std::optional<InputEncoding> encoding = encodingNamed(*line.encoding);
        if (!encoding) {
            return usageError("import: unknown encoding '" + *line.encoding +
                              "' (utf-8, windows-1252 or iso-8859-1)");
        }
        options.encoding = *encoding;
    }
    return importRegister(options);
}

int runCheck(const CommandLine& line) {
    if (takesExportOptions(line) || line.replace || !foreignOption(line, 0).empty())
        return usageError("check: takes no options");
    if (!line.operands.empty()) return usageError("check: takes no operands");
    return checkRegister(line.registerPath);
}

int runFind(const CommandLine& line) {
    if (takesExportOptions(line) || line.replace) return usageError("find: takes only --field");
    if (const std::string foreign = foreignOption(line, kFindFieldOption); !foreign.empty())
        return refuseForeignOption(line, foreign);
    if (line.operands.size() != 1) return usageError("find: one TEXT (quote a text with blanks)");
    FindOptions options{line.registerPath, line.operands.front(), std::nullopt};
    for (std::size_t k = 0; line.field && k < std::size(kTextFields); ++k) {
        if (*line.field == kTextFields[k].column) options.field = k;
    }
    if (line.field && !options.field)
        return usageError("find: unknown field '" + *line.field + "' (name, major or city)");
    if (const std::string problem = findTextProblem(options.text); !problem.empty())
        return usageError("find: " + problem);
    return findStudents(options);
}

std::optional<std::int32_t> parseStudentId(const std::string& text) {
    std::int32_t id = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, id);
    if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != end) return std::nullopt;
    return id;
}

int runRemove(const CommandLine& line) {
    if (takesExportOptions(line) || line.replace || !foreignOption(line, 0).empty())
        return usageError("remove: takes no options");
    if (line.operands.empty()) return usageError("remove: at least one ID");
    std::vector<std::int32_t> ids;
    for (const std::string& operand : line.operands) {
        const std::optional<std::int32_t> id = parseStudentId(operand);
        if (!id) return usageError("remove: '" + operand + "' is not a student ID");
        ids.push_back(*id);
    }
    return removeStudents(line.registerPath, ids);
}

int runEdit(const CommandLine& line) {
    if (takesExportOptions(line) || line.replace)
        return usageError("edit: takes only field options");
    if (const std::string foreign = foreignOption(line, kFieldOptions); !foreign.empty())
        return refuseForeignOption(line, foreign);
    if (line.operands.size() != 1) return usageError("edit: one ID");
    const std::optional<std::int32_t> id = parseStudentId(line.operands.front());
    if (!id) return usageError("edit: '" + line.operands.front() + "' is not a student ID");
    EditOptions options{line.registerPath, *id, {}, line.average};
    bool any = line.average.has_value();
    for (std::size_t k = 0; k < std::size(kTextFields); ++k) {
        options.texts[k] = line.texts[k];
        any = any || line.texts[k].has_value();
    }
    if (!any) return usageError("edit: at least one of --name, --major, --city and --average");
    if (line.texts[0] && line.texts[0]->empty())
        return usageError("edit: --name needs a name; a student's name is never empty");
    return editStudent(options);
}

// Whether a command of the versions was given an option that is not its own.
bool foreignToVersions(const CommandLine& line, unsigned taken) {
    return takesExportOptions(line) || line.replace || !foreignOption(line, taken).empty();
}

int runHistory(const CommandLine& line) {
    if (foreignToVersions(line, kForgetOption)) return usageError("history: takes only --forget");
    if (!line.operands.empty()) return usageError("history: takes no operands");
    return line.forget ? forgetHistory(line.registerPath) : showHistory(line.registerPath);
}

int runUndo(const CommandLine& line) {
    if (foreignToVersions(line, 0)) return usageError("undo: takes no options");
    if (!line.operands.empty()) return usageError("undo: takes no operands");
    return putBackVersion(line.registerPath, 1, true);
}

int runRestore(const CommandLine& line) {
    if (foreignToVersions(line, 0)) return usageError("restore: takes no options");
    if (line.operands.size() != 1) return usageError("restore: one N, as history numbers them");
    std::size_t place = 0;
    const std::string& text = line.operands.front();
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, place);
    if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != end || place == 0)
        return usageError("restore: '" + text + "' is not a number of the history");
    return putBackVersion(line.registerPath, place, false);
}

// A command: its name, its help, and what runs it.
struct Command {
    std::string_view name;
    std::string_view help;
    int (*run)(const CommandLine& line);
};

const Command kCommands[] = {
    {"export", kExportHelp, runExport}, {"import", kImportHelp, runImport},
    {"report", kReportHelp, runReport}, {"find", kFindHelp, runFind},
    {"check", kCheckHelp, runCheck},    {"edit", kEditHelp, runEdit},
    {"remove", kRemoveHelp, runRemove}, {"history", kHistoryHelp, runHistory},
    {"undo", kUndoHelp, runUndo},       {"restore", kRestoreHelp, runRestore},
};

// The command of this name; null for a word that names none.
const Command* commandNamed(std::string_view name) {
    for (const Command& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

int runCommandLine(const std::vector<std::string_view>& args) {
    std::string error;
    const std::optional<CommandLine> line = parseCommandLine(args, error);
    if (!line) return usageError(error);
    if (line->command.empty()) {
        if (line->help) return printText(kUsage);
        if (line->version) return printText(kVersionText);
        return usageError(
            "no command (export, import, report, find, check, edit, remove, "
            "history, undo or restore)");
    }
    const Command* command = commandNamed(line->command);
    if (command == nullptr) return usageError("unknown command '" + line->command + "'");
    if (line->help) return printText(command->help);
    if (line->version) return printText(kVersionText);
    if (line->title && command->run != runReport)
        return usageError(line->command + ": --title is report's");
    return command->run(*line);
}

}  // namespace

int main(int argc, char** argv) {
    ignoreFileSizeSignal();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return closeOutput(runCommandLine(args));
}
