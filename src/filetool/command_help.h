// The help texts of studentdb-file: the usage of the whole command and each command's own help
// (--help after it). The prose is written here; the synopses of the usage and the lists of
// options are written from the table of options (option_table.h). The manual page says the same
// at more length.
#pragma once

#include <string>

#include "filetool/option_table.h"

// The usage: the commands with their synopses, the options every command takes, the exit status.
std::string usageText();

// A command's help: its usage line and what it does, then a line for each option it takes.
std::string commandHelp(FileCommand command);
