// studentdb-file: the register's file beside the menu program: export, import, check, remove.
//
//   studentdb-file COMMAND [OPTIONS]
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_size_signal.h"
#include "filetool/file_commands.h"
#include "filetool/tool_support.h"
#include "store/student_record.h"

namespace {

constexpr std::string_view kVersionText = "studentdb-file 1.0\n";

constexpr std::string_view kUsage =
    "Usage: studentdb-file COMMAND [OPTIONS]\n"
    "Exports, imports, checks and edits the register of studentdb (stud.dat).\n"
    "\n"
    "Commands:\n"
    "  export [--format csv|json|xlsx] [--order id|name|average] [FILE]\n"
    "                     write every student to FILE or standard output (-)\n"
    "  import [--replace] FILE|-\n"
    "                     store the students of a CSV or xlsx file (- for standard input)\n"
    "  check              report what is unusual in the register\n"
    "  remove ID...       remove the students of these IDs\n"
    "\n"
    "Options:\n"
    "  --register PATH    the register (default: stud.dat in the current directory)\n"
    "  --help             this help; after a command, that command's help\n"
    "  --version          the program's version\n"
    "\n"
    "Exit status: 0 success, 1 a problem in the data, 2 bad usage or a file that\n"
    "cannot be read or written.\n";

constexpr std::string_view kExportHelp =
    "Usage: studentdb-file export [--format csv|json|xlsx] [--order id|name|average] [FILE]\n"
    "Writes every student of the register to FILE, or to standard output (no FILE, or -).\n"
    "\n"
    "  --format csv     CSV with the header id,name,major,city,average (the default)\n"
    "  --format json    one JSON array of objects with those keys\n"
    "  --format xlsx    a workbook of one sheet with those columns, the header frozen\n"
    "  --order id       by ID, as the listing by ID (the default)\n"
    "  --order name     by name, letter case ignored, as the listing by name\n"
    "  --order average  from the highest average down, as the listing by average\n"
    "  --register PATH  the register (default: stud.dat)\n";

constexpr std::string_view kImportHelp =
    "Usage: studentdb-file import [--replace] FILE|-\n"
    "Stores the students of a CSV file (- for standard input) in the register.\n"
    "An xlsx workbook is read too (its first sheet), told by its content.\n"
    "The header names the columns id, name, major, city and average, in any order.\n"
    "Every row is checked first; when any is wrong, nothing is stored.\n"
    "\n"
    "  --replace        the register afterwards holds exactly the file's students\n"
    "                   (without it, only the students of the file's IDs change)\n"
    "  --register PATH  the register (default: stud.dat)\n";

constexpr std::string_view kCheckHelp =
    "Usage: studentdb-file check\n"
    "Reports what is unusual in the register, one line each; changes nothing.\n"
    "Exit status 0 when there is nothing to report, 1 otherwise.\n"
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
    const bool flag =
        name == "--help" || name == "-h" || name == "--version" || name == "--replace";
    if (flag) {
        if (value) error = "option '" + std::string(name) + "' takes no value";
        line.help = line.help || name == "--help" || name == "-h";
        line.version = line.version || name == "--version";
        line.replace = line.replace || name == "--replace";
        return !value;
    }
    std::string* target = name == "--register" ? &line.registerPath : nullptr;
    if (name == "--format") target = &line.format.emplace();
    if (name == "--order") target = &line.order.emplace();
    if (target == nullptr) {
        error = "unknown option '" + std::string(name) + "'";
        return false;
    }
    if (!value && k + 1 < args.size()) value = std::string(args[++k]);
    if (!value) {
        error = "option '" + std::string(name) + "' needs a value";
        return false;
    }
    *target = *value;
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

int runExport(const CommandLine& line) {
    if (line.replace) return usageError("export: unknown option '--replace'");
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
    const std::string order = line.order.value_or("id");
    if (order == "name") {
        options.order = ExportOrder::name;
    } else if (order == "average") {
        options.order = ExportOrder::average;
    } else if (order != "id") {
        return usageError("export: unknown order '" + order + "' (id, name or average)");
    }
    if (!line.operands.empty() && line.operands.front() != kStandardStreamName)
        options.outputPath = line.operands.front();
    return exportRegister(options);
}

// The options that only export and import take.
bool takesExportOptions(const CommandLine& line) { return line.format || line.order; }

int runImport(const CommandLine& line) {
    if (takesExportOptions(line)) return usageError("import: --format and --order are export's");
    if (line.operands.size() != 1) return usageError("import: one FILE, or - for standard input");
    return importRegister({line.registerPath, line.operands.front(), line.replace});
}

int runCheck(const CommandLine& line) {
    if (takesExportOptions(line) || line.replace) return usageError("check: takes no options");
    if (!line.operands.empty()) return usageError("check: takes no operands");
    return checkRegister(line.registerPath);
}

std::optional<std::int32_t> parseStudentId(const std::string& text) {
    std::int32_t id = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, id);
    if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != end) return std::nullopt;
    return id;
}

int runRemove(const CommandLine& line) {
    if (takesExportOptions(line) || line.replace) return usageError("remove: takes no options");
    if (line.operands.empty()) return usageError("remove: at least one ID");
    std::vector<std::int32_t> ids;
    for (const std::string& operand : line.operands) {
        const std::optional<std::int32_t> id = parseStudentId(operand);
        if (!id) return usageError("remove: '" + operand + "' is not a student ID");
        ids.push_back(*id);
    }
    return removeStudents(line.registerPath, ids);
}

// The help of a command; empty for a word that names none.
std::string_view commandHelp(std::string_view command) {
    if (command == "export") return kExportHelp;
    if (command == "import") return kImportHelp;
    if (command == "check") return kCheckHelp;
    if (command == "remove") return kRemoveHelp;
    return {};
}

int runCommand(const CommandLine& line) {
    if (line.command == "export") return runExport(line);
    if (line.command == "import") return runImport(line);
    if (line.command == "check") return runCheck(line);
    return runRemove(line);
}

int runCommandLine(const std::vector<std::string_view>& args) {
    std::string error;
    const std::optional<CommandLine> line = parseCommandLine(args, error);
    if (!line) return usageError(error);
    if (line->command.empty()) {
        if (line->help) return printText(kUsage);
        if (line->version) return printText(kVersionText);
        return usageError("no command (export, import, check or remove)");
    }
    const std::string_view help = commandHelp(line->command);
    if (help.empty()) return usageError("unknown command '" + line->command + "'");
    if (line->help) return printText(help);
    if (line->version) return printText(kVersionText);
    return runCommand(*line);
}

}  // namespace

int main(int argc, char** argv) {
    ignoreFileSizeSignal();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return closeOutput(runCommandLine(args));
}
