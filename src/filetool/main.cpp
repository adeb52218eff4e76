// studentdb-file: the register's file beside the menu program: export, import, report, find,
// check, remove.
//
//   studentdb-file COMMAND [OPTIONS]
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filetool/csv.h"
#include "filetool/file_commands.h"
#include "filetool/file_size_signal.h"
#include "filetool/find.h"
#include "filetool/report.h"
#include "filetool/tool_support.h"
#include "store/student_record.h"

namespace {

constexpr std::string_view kVersionText = "studentdb-file 1.0\n";

constexpr std::string_view kUsage =
    "Usage: studentdb-file COMMAND [OPTIONS]\n"
    "Exports, imports, checks and edits the register of studentdb (stud.dat).\n"
    "\n"
    "Commands:\n"
    "  export [--format csv|json|xlsx] [--order id|name|average] [--separator ';'|tab]\n"
    "         [--decimal-comma] [--raw] [FILE]\n"
    "                     write every student to FILE or standard output (-)\n"
    "  import [--replace] [--separator ','|';'|tab] [--encoding NAME] FILE|-\n"
    "                     store the students of a CSV or xlsx file (- for standard input)\n"
    "  report [--order id|name|average] [--format html|text] [--title TEXT] [FILE]\n"
    "                     a class report with its figures, to print or to read\n"
    "  find TEXT [--field name|major|city]\n"
    "                     the students whose name, major or city holds TEXT\n"
    "  check              report what is unusual in the register\n"
    "  edit ID [--name TEXT] [--major TEXT] [--city TEXT] [--average X]\n"
    "                     change these fields of one student\n"
    "  remove ID...       remove the students of these IDs\n"
    "\n"
    "Options:\n"
    "  --register PATH    the register (default: stud.dat in the current directory)\n"
    "  --help             this help; after a command, that command's help\n"
    "  --version          the program's version\n"
    "\n"
    "Exit status: 0 success, 1 a problem in the data (for find: no student found),\n"
    "2 bad usage or a file that cannot be read or written.\n";

constexpr std::string_view kExportHelp =
    "Usage: studentdb-file export [--format csv|json|xlsx] [--order id|name|average]\n"
    "                             [--separator ';'|tab] [--decimal-comma] [--raw]\n"
    "                             [FILE]\n"
    "Writes every student of the register to FILE, or to standard output (no FILE, or -).\n"
    "\n"
    "  --format csv     CSV with the header id,name,major,city,average (the default)\n"
    "  --format json    one JSON array of objects with those keys\n"
    "  --format xlsx    a workbook of one sheet with those columns, the header frozen\n"
    "                   (to a FILE or a pipe: never to a terminal)\n"
    "  --order id       by ID, as the listing by ID (the default)\n"
    "  --order name     by name, letter case ignored, as the listing by name\n"
    "  --order average  from the highest average down, as the listing by average\n"
    "  --separator SEP  the CSV's fields separated by ',' (the default), ';' or tab\n"
    "  --decimal-comma  the CSV's averages with a decimal comma (13,5)\n"
    "  --raw            the CSV's texts as stored: no apostrophe before a text that a\n"
    "                   spreadsheet would take for a formula (=1+1, +A, -x, @x)\n"
    "  --register PATH  the register (default: stud.dat)\n";

constexpr std::string_view kImportHelp =
    "Usage: studentdb-file import [--replace] [--separator SEP] [--encoding NAME] FILE|-\n"
    "Stores the students of a CSV file (- for standard input) in the register.\n"
    "An xlsx workbook is read too (its first sheet), told by its content.\n"
    "The header names the columns id, name, major, city and average, in any order;\n"
    "other columns are ignored; blanks at the ends of every field are dropped. Every row\n"
    "is checked first; when any is wrong, nothing is stored. Says how many students were\n"
    "added, changed and unchanged, and names those of the register the file does not hold.\n"
    "\n"
    "  --replace        the register afterwards holds exactly the file's students\n"
    "                   (without it, only the students of the file's IDs change)\n"
    "  --separator SEP  ',', ';' or tab (default: the one the header line uses)\n"
    "  --encoding NAME  utf-8 (the default), windows-1252 or iso-8859-1\n"
    "  --register PATH  the register (default: stud.dat)\n";

constexpr std::string_view kReportHelp =
    "Usage: studentdb-file report [--order id|name|average] [--format html|text] [--title TEXT]\n"
    "                             [FILE]\n"
    "Writes a class report to FILE, or to standard output (no FILE, or -): the title, the date\n"
    "and the number of students; the figures of the averages (count, mean, median, lowest,\n"
    "highest, the standard deviation of the class) with a histogram; the count and mean average\n"
    "of each major and city; and the class list.\n"
    "Exit status 1 when slots of the register are damaged (the report is still written).\n"
    "\n"
    "  --order name     the class list by name, in the order of the user's locale\n"
    "                   (LC_ALL, LC_COLLATE or LANG; C keeps the listing's; the default)\n"
    "  --order id       by ID; --order average from the highest average down\n"
    "  --format html    one HTML page to view or print, histogram included (the default)\n"
    "  --format text    plain text of at most 80 columns, for a terminal or a mail\n"
    "  --title TEXT     the report's title (default: Class report, and the register's\n"
    "                   folder name)\n"
    "  --register PATH  the register (default: stud.dat)\n";

constexpr std::string_view kCheckHelp =
    "Usage: studentdb-file check\n"
    "Reports what is unusual in the register, one line each (damage, an empty name, blanks\n"
    "at a name's ends, a negative average); changes nothing.\n"
    "Exit status 0 when there is nothing to report, 1 otherwise.\n"
    "\n"
    "  --register PATH  the register (default: stud.dat)\n";

constexpr std::string_view kEditHelp =
    "Usage: studentdb-file edit ID [--name TEXT] [--major TEXT] [--city TEXT] [--average X]\n"
    "Changes only the given fields of the student of this ID; says what changed.\n"
    "A text keeps at most 19 bytes, as in the entry form; a name is never empty. Exit\n"
    "status 1 when there is no such student.\n"
    "\n"
    "  --register PATH  the register (default: stud.dat)\n";

constexpr std::string_view kRemoveHelp =
    "Usage: studentdb-file remove ID...\n"
    "Removes the students of these IDs from the register.\n"
    "Exit status 1 when any of them was not there (the others are still removed).\n"
    "\n"
    "  --register PATH  the register (default: stud.dat)\n";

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
    {"--help", &CommandLine::help},
    {"-h", &CommandLine::help},
    {"--version", &CommandLine::version},
    {"--replace", &CommandLine::replace},
    {"--decimal-comma", &CommandLine::decimalComma},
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
    } else if (format != "csv") {
        return usageError("export: unknown format '" + format + "' (csv, json or xlsx)");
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

// A command: its name, its help, and what runs it.
struct Command {
    std::string_view name;
    std::string_view help;
    int (*run)(const CommandLine& line);
};

constexpr Command kCommands[] = {
    {"export", kExportHelp, runExport}, {"import", kImportHelp, runImport},
    {"report", kReportHelp, runReport}, {"find", kFindHelp, runFind},
    {"check", kCheckHelp, runCheck},    {"edit", kEditHelp, runEdit},
    {"remove", kRemoveHelp, runRemove},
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
        return usageError("no command (export, import, report, find, check, edit or remove)");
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
