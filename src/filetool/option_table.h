// The commands of studentdb-file and the one table of its options: for each option its name, its
// value, its help lines and the commands that take it. The command line is parsed by the table
// (command_line.h), the help's option lists are written from it (command_help.h), and an option
// that a command does not take is refused by it, in one wording.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// The commands, in the order the usage lists them.
enum class FileCommand : unsigned {
    exportFile,
    import,
    report,
    find,
    check,
    edit,
    remove,
    history,
    undo,
    restore,
};
inline constexpr std::size_t kFileCommandCount = 10;

// Each command's name on the command line, by FileCommand.
inline constexpr std::string_view kCommandNames[kFileCommandCount] = {
    "export", "import", "report", "find", "check", "edit", "remove", "history", "undo", "restore",
};

// The command of this name; none for a word that names no command.
std::optional<FileCommand> commandNamed(std::string_view name);

// A set of commands, one bit each.
using CommandSet = unsigned;

constexpr CommandSet setOf(FileCommand command) { return 1U << static_cast<unsigned>(command); }

constexpr CommandSet kEveryCommand = (1U << kFileCommandCount) - 1U;

constexpr bool holds(CommandSet commands, FileCommand command) {
    return (commands & setOf(command)) != 0;
}

// Each option, by its place in the table.
enum class OptionId : unsigned {
    format,
    order,
    replace,
    separator,
    decimalComma,
    raw,
    encoding,
    title,
    field,
    name,
    major,
    city,
    average,
    forget,
    registerPath,
    help,
    version,
};
inline constexpr std::size_t kOptionCount = 17;

// A line of a command's --help for an option: "--format csv" and what it does.
struct OptionHelp {
    CommandSet commands;     // the commands whose help shows it
    std::string_view shown;  // after the name: one of its values, or the argument's name
    std::string_view text;   // what it does; its lines are separated by '\n'
};

// The values an option takes for some commands, as a synopsis shows them ("csv|json").
struct OptionValues {
    CommandSet commands;
    std::string_view values;
};

struct Option {
    OptionId id;
    std::string_view name;      // "--format"
    std::string_view alias;     // a short name ("-h"), or empty
    std::string_view argument;  // the value's name ("PATH"); empty for an option without one
    CommandSet takenBy;
    std::span<const OptionHelp> help;      // the lines of the commands' --help, in their order
    std::span<const OptionValues> values;  // the synopsis's values; the argument's name otherwise
    std::string_view usageHelp;  // its line in the usage's list of options; empty: not listed
};

// The options, in OptionId's order, which is the order of every list of them.
std::span<const Option> allOptions();

// The option of this name or short alias; null for none.
const Option* optionNamed(std::string_view name);

const Option& optionOf(OptionId id);

// The values an option takes for this command as a synopsis shows them: its fixed set
// ("csv|json|xlsx|ods"), or its argument's name.
std::string_view synopsisValue(const Option& option, FileCommand command);
