/*
 * Holds the help texts, shown values and permitted commands of the options as constant tables, and
 * answers lookups in them. Small arrays for the single options come first, and kOptions ties them
 * together, one row for each OptionId. A word from the command line becomes a command or an option
 * by a linear search, while an OptionId leads straight to its row by its number. That shortcut
 * depends on the order of the rows, which is checked at compile time. Nothing here changes at run
 * time, so references and spans into the tables stay valid.
 */
#include "filetool/option_table.h"

#include <iterator>

namespace {

// Each of these sets has a single bit, so sets are joined with |: export is 1 and report is 4,
// which makes kExport | kReport 5.
constexpr CommandSet kExport = setOf(FileCommand::exportFile);
constexpr CommandSet kImport = setOf(FileCommand::import);
constexpr CommandSet kReport = setOf(FileCommand::report);
constexpr CommandSet kFind = setOf(FileCommand::find);
constexpr CommandSet kEdit = setOf(FileCommand::edit);
constexpr CommandSet kHistory = setOf(FileCommand::history);

// The set in front of each row says whose help shows it, so one option can explain itself
// differently to export and report. These are texts alone: a new format also needs its branch in
// runExport or runReport in main.cpp.
constexpr OptionHelp kFormatHelp[] = {
    {kExport, "csv", "CSV with the header id,name,major,city,average (the default)"},
    {kExport, "json", "one JSON array of objects with those keys"},
    {kExport, "xlsx",
     "a workbook of one sheet with those columns, the header frozen\n"
     "(to a FILE or a pipe: never to a terminal)"},
    {kExport, "ods", "an OpenDocument spreadsheet of one sheet with those columns"},
    {kReport, "html", "one HTML page to view or print, histogram included (the default)"},
    {kReport, "text", "plain text of at most 80 columns, for a terminal or a mail"},
};
constexpr OptionValues kFormatValues[] = {{kExport, "csv|json|xlsx|ods"}, {kReport, "html|text"}};

// The defaults named here are set in main.cpp, where runExport passes ExportOrder::id to takeOrder
// and runReport passes ExportOrder::name. Text and code have to change together.
constexpr OptionHelp kOrderHelp[] = {
    {kExport, "id", "by ID, as the listing by ID (the default)"},
    {kExport, "name", "by name, letter case ignored, as the listing by name"},
    {kExport, "average", "from the highest average down, as the listing by average"},
    {kReport, "name",
     "the class list by name, in the order of the user's locale\n"
     "(LC_ALL, LC_COLLATE or LANG; C keeps the listing's; the default)"},
    {kReport, "id", "by ID; --order average from the highest average down"},
};
// One row serves both commands, since both take the same three names through takeOrder.
constexpr OptionValues kOrderValues[] = {{kExport | kReport, "id|name|average"}};

constexpr OptionHelp kReplaceHelp[] = {
    {kImport, "",
     "the register afterwards holds exactly the file's students\n"
     "(without it, only the students of the file's IDs change)"},
};

constexpr OptionHelp kSeparatorHelp[] = {
    {kExport, "SEP", "the CSV's fields separated by ',' (the default), ';' or tab"},
    {kImport, "SEP", "',', ';' or tab (default: the one the header line uses)"},
};
// What a synopsis shows, not what is accepted: export's row leaves out the default ',', yet
// separatorNamed in main.cpp knows ',' for both commands.
constexpr OptionValues kSeparatorValues[] = {{kExport, "';'|tab"}, {kImport, "','|';'|tab"}};

constexpr OptionHelp kDecimalCommaHelp[] = {
    {kExport, "", "the CSV's averages with a decimal comma (13,5)"},
};

constexpr OptionHelp kRawHelp[] = {
    {kExport, "",
     "the CSV's texts as stored: no apostrophe before a text that a\n"
     "spreadsheet would take for a formula (=1+1, +A, -x, @x)"},
};

constexpr OptionHelp kEncodingHelp[] = {
    {kImport, "NAME", "utf-8 (the default), windows-1252 or iso-8859-1"},
};

constexpr OptionHelp kTitleHelp[] = {
    {kReport, "TEXT",
     "the report's title (default: Class report, and the register's\n"
     "folder name)"},
};

constexpr OptionHelp kFieldHelp[] = {
    {kFind, "FIELD", "look in this field only: name, major or city"},
};
constexpr OptionValues kFieldValues[] = {{kFind, "name|major|city"}};

constexpr OptionHelp kNameHelp[] = {{kEdit, "TEXT", "the new name (never empty)"}};
constexpr OptionHelp kMajorHelp[] = {{kEdit, "TEXT", "the new major"}};
constexpr OptionHelp kCityHelp[] = {{kEdit, "TEXT", "the new city"}};
constexpr OptionHelp kAverageHelp[] = {
    {kEdit, "X", "the new average, with a decimal point or comma (13.5 or 13,5)"},
};

constexpr OptionHelp kForgetHelp[] = {
    {kHistory, "", "remove every version, and their folder (REGISTER.versions)"},
};

constexpr OptionHelp kRegisterHelp[] = {
    {kEveryCommand, "PATH", "the register (default: stud.dat)"},
};

// The fields follow struct Option: id, name, alias, argument, commands, help rows, synopsis
// values, usage line. An empty argument marks an option without a value, as for --replace. A new
// option needs its row at the place of its OptionId.
constexpr Option kOptions[] = {
    {OptionId::format, "--format", "", "FORMAT", kExport | kReport, kFormatHelp, kFormatValues, ""},
    {OptionId::order, "--order", "", "ORDER", kExport | kReport, kOrderHelp, kOrderValues, ""},
    {OptionId::replace, "--replace", "", "", kImport, kReplaceHelp, {}, ""},
    {OptionId::separator, "--separator", "", "SEP", kExport | kImport, kSeparatorHelp,
     kSeparatorValues, ""},
    {OptionId::decimalComma, "--decimal-comma", "", "", kExport, kDecimalCommaHelp, {}, ""},
    {OptionId::raw, "--raw", "", "", kExport, kRawHelp, {}, ""},
    {OptionId::encoding, "--encoding", "", "NAME", kImport, kEncodingHelp, {}, ""},
    {OptionId::title, "--title", "", "TEXT", kReport, kTitleHelp, {}, ""},
    {OptionId::field, "--field", "", "FIELD", kFind, kFieldHelp, kFieldValues, ""},
    {OptionId::name, "--name", "", "TEXT", kEdit, kNameHelp, {}, ""},
    {OptionId::major, "--major", "", "TEXT", kEdit, kMajorHelp, {}, ""},
    {OptionId::city, "--city", "", "TEXT", kEdit, kCityHelp, {}, ""},
    {OptionId::average, "--average", "", "X", kEdit, kAverageHelp, {}, ""},
    {OptionId::forget, "--forget", "", "", kHistory, kForgetHelp, {}, ""},
    {OptionId::registerPath,
     "--register",
     "",
     "PATH",
     kEveryCommand,
     kRegisterHelp,
     {},
     "the register (default: stud.dat in the current directory)"},
    {OptionId::help,
     "--help",
     "-h",
     "",
     kEveryCommand,
     {},
     {},
     "this help; after a command, that command's help"},
    {OptionId::version, "--version", "", "", kEveryCommand, {}, {}, "the program's version"},
};

// Each option stands at the place of its OptionId.
constexpr bool inTheOrderOfTheirIds() {
    // Catches rows that are swapped or missing in the middle: if --order stood first, its id 1
    // would not equal k = 0.
    for (std::size_t k = 0; k < std::size(kOptions); ++k) {
        if (static_cast<std::size_t>(kOptions[k].id) != k) return false;
    }
    // Catches rows missing at the end, which the loop cannot notice because it stops at the last
    // row present.
    return std::size(kOptions) == kOptionCount;
}
static_assert(inTheOrderOfTheirIds());

}  // namespace

std::span<const Option> allOptions() { return kOptions; }

std::optional<FileCommand> commandNamed(std::string_view name) {
    for (std::size_t k = 0; k < kFileCommandCount; ++k) {
        // The cast is right because kCommandNames is laid out by FileCommand: "report" is found at
        // 2, the value of FileCommand::report. The whole word must match, letter case included.
        if (kCommandNames[k] == name) return static_cast<FileCommand>(k);
    }
    return std::nullopt;
}

const Option* optionNamed(std::string_view name) {
    for (const Option& option : kOptions) {
        // Most rows have an empty alias. Without the test for that, an empty name would match the
        // first of them, --format.
        if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
    }
    return nullptr;
}

// Indexes without a search or a bounds check, so id must be one of the enumerators.
const Option& optionOf(OptionId id) { return kOptions[static_cast<std::size_t>(id)]; }

std::string_view synopsisValue(const Option& option, FileCommand command) {
    for (const OptionValues& values : option.values) {
        // The first row whose set holds the command wins. For --format and report, the export row
        // (1 & 4) gives 0 and is passed over, and the next one gives "html|text".
        if (holds(values.commands, command)) return values.values;
    }
    // Reached by options without fixed values: --title gives "TEXT", and --replace, which takes no
    // value, gives an empty text.
    return option.argument;
}
