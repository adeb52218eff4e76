// studentdb-file's command line taken apart by the table of options (option_table.h): the
// command, its operands and the options given, and the refusal of an option that the command
// does not take.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filetool/option_table.h"

struct CommandLine {
    std::string command;  // the first operand; empty when there is none
    std::vector<std::string> operands;
    std::vector<OptionId> given;  // the options, in the order they were given
    // The last value given to each option, by OptionId; an empty text for an option that takes
    // none.
    std::optional<std::string> values[kOptionCount];

    bool has(OptionId id) const { return value(id).has_value(); }
    const std::optional<std::string>& value(OptionId id) const {
        return values[static_cast<std::size_t>(id)];
    }
    // --register's value, or the register in the current directory.
    std::string registerPath() const;
};

// Takes the arguments apart: an argument that starts with '-' is an option wherever it stands,
// "-" alone is an operand and "--" ends the options. None, with a message in `error`, for an
// option that no command takes, one without its value, or a value given to one that takes none.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string_view>& args,
                                            std::string& error);

// The first option given that this command does not take; null when it takes them all.
const Option* refusedOption(const CommandLine& line, FileCommand command);

// "COMMAND does not take OPTION", the words of every such refusal.
std::string refusalOf(FileCommand command, const Option& option);

// Writes "studentdb-file: WHAT" and the pointer to the help to standard error; returns the
// status of bad usage.
int usageError(const std::string& what);
