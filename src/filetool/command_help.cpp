/*
 * Builds two kinds of help from fixed prose and the table that allOptions returns. usageText puts
 * a synopsis from synopsisOf and a summary for each command between a fixed start and end, then
 * lists the options that have a usage text. commandHelp starts from the command's own prose and
 * adds the option lines meant for that command. Both lay out their lists with appendItem, which
 * appends to the text built so far and finds the current column from its last line break. The
 * tables here are indexed by the numeric value of FileCommand, so their order must follow that
 * enumeration.
 */
#include "filetool/command_help.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsageStart =
    "Usage: studentdb-file COMMAND [OPTIONS]\n"
    "Exports, imports, checks and edits the register of studentdb (stud.dat), and undoes\n"
    "its changes.\n"
    "\n"
    "Commands:\n";

// Starts with a line break because the list of options before it ends its last line but leaves no
// blank one.
constexpr std::string_view kUsageEnd =
    "\n"
    "Exit status: 0 success, 1 a problem in the data (for find: no student found),\n"
    "2 bad usage or a file that cannot be read or written.\n";

// A command in the usage: its operands around its options, and what it does.
struct CommandSummary {
    // Operands are split in two because some commands show them ahead of the options, as in "find
    // TEXT [--field ...]", and others after them, as export does with [FILE].
    std::string_view leading;   // the operands before the options
    std::string_view trailing;  // those after them
    // May hold line breaks, which appendItem indents. It must not end in one, or the list would
    // show a blank line after it.
    std::string_view summary;
};

// By FileCommand.
constexpr CommandSummary kSummaries[kFileCommandCount] = {
    {"", "[FILE]", "write every student to FILE or standard output (-)"},
    {"", "FILE|-",
     "store the students of a CSV, xlsx or ods file (- for standard\n"
     "input)"},
    {"", "[FILE]", "a class report with its figures, to print or to read"},
    {"TEXT", "", "the students whose name, major or city holds TEXT"},
    {"", "", "report what is unusual in the register"},
    {"ID", "", "change these fields of one student"},
    {"ID...", "", "remove the students of these IDs"},
    {"", "", "the versions kept before the last changes, newest first"},
    {"", "", "put back the register as it was before its last change"},
    {"N", "", "put back version N of the history"},
};

// Each command's help before its options: its usage line and what it does.
constexpr std::string_view kExportProse =
    "Usage: studentdb-file export [--format csv|json|xlsx|ods] [--order id|name|average]\n"
    "                             [--separator ';'|tab] [--decimal-comma] [--raw]\n"
    "                             [FILE]\n"
    "Writes every student of the register to FILE, or to standard output (no FILE, or -).\n"
    "\n";

// The usage line in each of these texts is written by hand, while the synopsis in the general
// usage comes from the table of options. A new or changed option therefore has to be entered in
// both places. Each text ends with a blank line, so that the option list that commandHelp appends
// stands apart and starts at the beginning of a line.
constexpr std::string_view kImportProse =
    "Usage: studentdb-file import [--replace] [--separator SEP] [--encoding NAME] FILE|-\n"
    "Stores the students of a CSV file (- for standard input) in the register.\n"
    "An xlsx workbook or an OpenDocument spreadsheet (.ods) is read too (its first\n"
    "sheet), told by its content.\n"
    "The header names the columns id, name, major, city and average, in any order;\n"
    "other columns are ignored; blanks at the ends of every field are dropped. Every row\n"
    "is checked first; when any is wrong, nothing is stored. Says how many students were\n"
    "added, changed and unchanged, and names those of the register the file does not hold.\n"
    "\n";

constexpr std::string_view kReportProse =
    "Usage: studentdb-file report [--order id|name|average] [--format html|text] [--title TEXT]\n"
    "                             [FILE]\n"
    "Writes a class report to FILE, or to standard output (no FILE, or -): the title, the date\n"
    "and the number of students; the figures of the averages (count, mean, median, lowest,\n"
    "highest, the standard deviation of the class) with a histogram; the count and mean average\n"
    "of each major and city; and the class list.\n"
    "Exit status 1 when slots of the register are damaged (the report is still written).\n"
    "\n";

// The exit status reads differently here than for check: 1 means that nothing matched, not that
// the data has a fault.
constexpr std::string_view kFindProse =
    "Usage: studentdb-file find TEXT [--field name|major|city]\n"
    "Shows every student whose name, major or city holds TEXT anywhere, letter case and\n"
    "accents set aside in every script (zoe finds Zoë and ZOË, emile finds Émile), as a\n"
    "table of ID, name, major, city and average, by ID.\n"
    "Exit status 0 when a student is found, 1 when none is.\n"
    "\n";

constexpr std::string_view kCheckProse =
    "Usage: studentdb-file check\n"
    "Reports what is unusual in the register, one line each (damage, an empty name, blanks\n"
    "at a name's ends, a negative average); changes nothing.\n"
    "Exit status 0 when there is nothing to report, 1 otherwise.\n"
    "\n";

// The limit of 19 bytes is plain text here, as is the number of kept versions in the history text;
// neither follows a constant by itself.
constexpr std::string_view kEditProse =
    "Usage: studentdb-file edit ID [--name TEXT] [--major TEXT] [--city TEXT] [--average X]\n"
    "Changes only the given fields of the student of this ID; says what changed.\n"
    "A text keeps at most 19 bytes, as in the entry form; a name is never empty. Exit\n"
    "status 1 when there is no such student.\n"
    "\n";

constexpr std::string_view kRemoveProse =
    "Usage: studentdb-file remove ID...\n"
    "Removes the students of these IDs from the register.\n"
    "Exit status 1 when any of them was not there (the others are still removed).\n"
    "\n";

constexpr std::string_view kHistoryProse =
    "Usage: studentdb-file history [--forget]\n"
    "Lists the versions of the register, newest first: a copy of the register is kept\n"
    "before every change (the menu's reset and entry form, import, edit, remove, undo,\n"
    "restore), the last 20 of them. Each line gives the number that restore takes, when\n"
    "the version was kept, the change that replaced it, and the students it holds.\n"
    "A version cut short (by a crash) is not listed.\n"
    "\n";

constexpr std::string_view kUndoProse =
    "Usage: studentdb-file undo\n"
    "Puts back the register as it was before its last change (version 1 of the history)\n"
    "and says what was put back. The register is replaced whole, as a reset replaces it;\n"
    "the register as it was is kept as a version first, so that an undo can be undone.\n"
    "When no copy of it can be kept, nothing is changed. Exit status 1 when there is no\n"
    "version.\n"
    "\n";

constexpr std::string_view kRestoreProse =
    "Usage: studentdb-file restore N\n"
    "Puts back version N of the history (1 is the newest) as undo puts back the newest;\n"
    "the register as it was is kept as a version first. Exit status 1 when there is no\n"
    "version N.\n"
    "\n";

// By FileCommand.
constexpr std::string_view kCommandProse[kFileCommandCount] = {
    kExportProse, kImportProse, kReportProse,  kFindProse, kCheckProse,
    kEditProse,   kRemoveProse, kHistoryProse, kUndoProse, kRestoreProse,
};

// Counts the indent before the command as well as the synopsis itself.
constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kUsageColumn = 21;    // where the usage's texts start
constexpr std::size_t kOptionColumn = 19;   // where a command's option texts start
constexpr std::string_view kIndent = "  ";  // before a command or an option

// Appends "  LABEL" and its text from the column on (on the next line when the label reaches
// it), each line of the text at that column.
void appendItem(std::string& out, std::string_view label, std::string_view text,
                std::size_t column) {
    // The label may itself span lines, as a wrapped synopsis does. Only its last line matters for
    // the padding below.
    out.append(kIndent).append(label);
    const std::size_t lineEnd = out.rfind('\n');
    // Width of the unfinished last line. Without a line break in out, the whole text is that line.
    const std::size_t used = out.size() - (lineEnd == std::string::npos ? 0 : lineEnd + 1);
    // "restore N" with its indent uses 11 columns, so column 21 is reached with 10 blanks. A label
    // that ends exactly at the column goes to the other branch, as no blank would be left between
    // it and its text.
    if (used < column) {
        out.append(column - used, ' ');
    } else {
        out.append("\n").append(column, ' ');
    }
    // Each line break in the text is followed by the same number of blanks, so the later lines
    // align under the first.
    for (const char c : text) {
        out += c;
        if (c == '\n') out.append(column, ' ');
    }
    out += '\n';
}

// An option of every command, which the usage lists once rather than in each synopsis.
bool everyCommandTakes(const Option& option) { return option.takenBy == kEveryCommand; }

// The command's synopsis: its name, operands and options, in lines of at most kLineWidth (with
// the indent the usage gives it), each line after the first starting under the second word.
std::string synopsisOf(FileCommand command) {
    const std::string_view name = kCommandNames[static_cast<std::size_t>(command)];
    const CommandSummary& summary = kSummaries[static_cast<std::size_t>(command)];
    std::vector<std::string> words;
    if (!summary.leading.empty()) words.emplace_back(summary.leading);
    for (const Option& option : allOptions()) {
        // Options that every command takes are left out here; usageText can list them once under
        // its own heading.
        if (!holds(option.takenBy, command) || everyCommandTakes(option)) continue;
        // Name and value form one word, so a line is never broken between an option and its value
        // or inside the brackets.
        std::string word = "[" + std::string(option.name);
        // The value is asked for by command, since one option may accept different values in
        // different commands, as --format does for export and report.
        if (!option.argument.empty()) word.append(" ").append(synopsisValue(option, command));
        words.push_back(word + "]");
    }
    if (!summary.trailing.empty()) words.emplace_back(summary.trailing);
    std::string synopsis(name);
    // The indent is counted although it is not part of the result: appendItem puts it in front
    // later. The two must use the same kIndent for the width to come out right.
    std::size_t lineLength = kIndent.size() + name.size();
    // One more than the name's end, for the blank after the name. For export this is 2 + 6 + 1 =
    // 9, the column where its first word starts.
    const std::size_t wrapIndent = lineLength + 1;
    for (const std::string& word : words) {
        // The 1 is the blank before the word. After "export" the length is 8, so a word of 71
        // characters still fits (8 + 1 + 71 = 80) and one of 72 moves to the next line.
        if (lineLength + 1 + word.size() > kLineWidth) {
            synopsis.append("\n").append(wrapIndent, ' ');
            // The indent already separates the word from the margin, so no further blank is added
            // or counted.
            lineLength = wrapIndent;
        } else {
            synopsis += ' ';
            ++lineLength;
        }
        synopsis += word;
        lineLength += word.size();
    }
    return synopsis;
}

}  // namespace

std::string usageText() {
    std::string usage(kUsageStart);
    // Commands appear in the order of FileCommand's values, the same k serving for the synopsis
    // and the summary.
    for (std::size_t k = 0; k < kFileCommandCount; ++k) {
        const auto command = static_cast<FileCommand>(k);
        appendItem(usage, synopsisOf(command), kSummaries[k].summary, kUsageColumn);
    }
    usage += "\nOptions:\n";
    for (const Option& option : allOptions()) {
        // An empty usageHelp keeps an option out of this list; it can still appear in the synopses
        // and in a command's own help.
        if (option.usageHelp.empty()) continue;
        std::string label(option.name);
        if (!option.argument.empty()) label.append(" ").append(option.argument);
        appendItem(usage, label, option.usageHelp, kUsageColumn);
    }
    return usage.append(kUsageEnd);
}

std::string commandHelp(FileCommand command) {
    std::string help(kCommandProse[static_cast<std::size_t>(command)]);
    for (const Option& option : allOptions()) {
        if (!holds(option.takenBy, command)) continue;
        // An option can have several help lines, each for its own set of commands. Those meant for
        // other commands are skipped, so an option may be taken and yet explained in different
        // words from one command to the next.
        for (const OptionHelp& line : option.help) {
            if (!holds(line.commands, command)) continue;
            std::string label(option.name);
            // The value shown comes from the help line, not from the option's general argument as
            // in usageText, so it can be narrowed to what this command accepts.
            if (!line.shown.empty()) label.append(" ").append(line.shown);
            appendItem(help, label, line.text, kOptionColumn);
        }
    }
    return help;
}
