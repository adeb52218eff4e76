/*
 * Splits the arguments in one pass into a command, operands and options, knowing options by the
 * table but not yet which command may take them. That is checked afterwards: refusedOption
 * compares the options given with a command, and refusalOf words the refusal. A parsing error
 * comes back as text, which usageError can print with the status of bad usage.
 */
#include "filetool/command_line.h"

#include "filetool/file_commands.h"
#include "store/student_record.h"
#include "tables/tool_support.h"

std::string CommandLine::registerPath() const {
    return value(OptionId::registerPath).value_or(kDataFileName);
}

namespace {

// Takes one option (with its value from "--name=value" or the next argument); false with a
// message in `error` when it is unknown, lacks its value or has one it does not take.
bool takeOption(const std::vector<std::string_view>& args, std::size_t& k, CommandLine& line,
                std::string& error) {
    // k is the caller's loop index: it is moved on when the next argument is used as the value, so
    // that argument is not read again as an operand.
    std::string_view name = args[k];
    std::optional<std::string> value;
    // Cut at the first '=', so "--title=a=b" gives the value "a=b", and "--title=" gives an empty
    // value rather than none.
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        value = std::string(name.substr(equals + 1));
        name = name.substr(0, equals);
    }
    const Option* option = optionNamed(name);
    if (option == nullptr) {
        error = "unknown option '" + std::string(name) + "'";
        return false;
    }
    if (option->argument.empty()) {
        if (value) {
            error = "option '" + std::string(name) + "' takes no value";
            return false;
        }
        // An empty text, not an empty optional: has() tests for a value and would otherwise miss
        // the option.
        value.emplace();
    } else if (!value && k + 1 < args.size()) {
        value = std::string(args[++k]);
    } else if (!value) {
        error = "option '" + std::string(name) + "' needs a value";
        return false;
    }
    // A repeated option overwrites its value, but given receives it each time.
    line.values[static_cast<std::size_t>(option->id)] = std::move(value);
    line.given.push_back(option->id);
    return true;
}

}  // namespace

std::optional<CommandLine> parseCommandLine(const std::vector<std::string_view>& args,
                                            std::string& error) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string_view arg = args[k];
        // The size test leaves "-" alone as an operand.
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

const Option* refusedOption(const CommandLine& line, FileCommand command) {
    for (const OptionId id : line.given) {
        const Option& option = optionOf(id);
        if (!holds(option.takenBy, command)) return &option;
    }
    return nullptr;
}

std::string refusalOf(FileCommand command, const Option& option) {
    return std::string(kCommandNames[static_cast<std::size_t>(command)]) + " does not take " +
           std::string(option.name);
}

int usageError(const std::string& what) {
    tellUser(std::string(kProgramName) + ": " + what);
    tellUser("Try 'studentdb-file --help'.");
    return kExitFailure;
}
