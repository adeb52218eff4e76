// Which command takes which option: each command given each option, and the one wording of a
// refusal (where it stands among the other usage errors: commands_test.cpp); the manual page, the
// README and each command's usage line held to the table of options.
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "filetool/command_help.h"
#include "filetool/option_table.h"
#include "text_lines.h"
#include "tool_run.h"

namespace {

constexpr const char* kTryHelp = "Try 'studentdb-file --help'.\n";

// The options that only some commands take, each with a value that the commands taking it
// accept (empty for an option without a value).
const std::map<std::string, std::string> kCommandOnlyOptions = {
    {"--format", "csv"},     {"--order", "id"}, {"--replace", ""},       {"--separator", ";"},
    {"--decimal-comma", ""}, {"--raw", ""},     {"--encoding", "utf-8"}, {"--title", "T"},
    {"--field", "name"},     {"--name", "X"},   {"--major", "X"},        {"--city", "X"},
    {"--average", "1"},      {"--forget", ""},
};

// What each command takes of them; --register, --help (-h) and --version are every command's.
const std::map<std::string, std::set<std::string>> kTaken = {
    {"export", {"--format", "--order", "--separator", "--decimal-comma", "--raw"}},
    {"import", {"--replace", "--separator", "--encoding"}},
    {"report", {"--format", "--order", "--title"}},
    {"find", {"--field"}},
    {"check", {}},
    {"edit", {"--name", "--major", "--city", "--average"}},
    {"remove", {}},
    {"history", {"--forget"}},
    {"undo", {}},
    {"restore", {}},
};

class OptionTableTest : public ToolTest {};

TEST_F(OptionTableTest, EachCommandTakesItsOptionsAndRefusesTheOthers) {
    for (const auto& [command, taken] : kTaken) {
        for (const auto& [option, value] : kCommandOnlyOptions) {
            SCOPED_TRACE(command + " " + option);
            std::vector<std::string> args{command, option};
            if (!value.empty()) args.push_back(value);
            const RunResult result = tool(args);
            if (taken.count(option) != 0) {
                EXPECT_EQ(result.err.find("does not take"), std::string::npos) << result.err;
            } else {
                EXPECT_EQ(result.status, 2);
                EXPECT_EQ(result.out, "");
                EXPECT_EQ(result.err, "studentdb-file: " + command + " does not take " + option +
                                          "\n" + kTryHelp);
            }
        }
        for (const std::string help : {"--help", "-h"}) {
            const RunResult result = tool({command, help});
            EXPECT_EQ(result.status, 0) << command << " " << help;
            EXPECT_EQ(result.out.rfind("Usage: studentdb-file " + command, 0), 0U) << result.out;
        }
        EXPECT_EQ(tool({command, "--version"}).out, "studentdb-file 1.0\n") << command;
        const RunResult elsewhere = tool({command, "--register", "elsewhere.dat"});
        EXPECT_EQ(elsewhere.err.find("does not take"), std::string::npos) << elsewhere.err;
    }
}

std::set<std::string> optionsIn(const std::string& text) {
    static const std::regex kOption("--[a-z][a-z-]*");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption);
         it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// The options the table gives this command, those every command takes left out.
std::set<std::string> ownOptionsOf(const std::string& command) {
    const std::optional<FileCommand> found = commandNamed(command);
    EXPECT_TRUE(found.has_value()) << command;
    std::set<std::string> options;
    for (const Option& option : allOptions()) {
        if (found && holds(option.takenBy, *found) && option.takenBy != kEveryCommand)
            options.insert(std::string(option.name));
    }
    return options;
}

std::set<std::string> everyCommandsOptions() {
    std::set<std::string> options;
    for (const Option& option : allOptions()) {
        if (option.takenBy == kEveryCommand) options.insert(std::string(option.name));
    }
    return options;
}

// The literal matrix above is the table's, so that what the tests below hold the texts to is
// what the program does.
TEST(OptionTable, GivesEachCommandTheOptionsItTakes) {
    EXPECT_EQ(kTaken.size(), kFileCommandCount);
    std::set<std::string> commandOnly;
    for (const auto& [command, taken] : kTaken) {
        EXPECT_EQ(ownOptionsOf(command), taken) << command;
        commandOnly.insert(taken.begin(), taken.end());
    }
    std::set<std::string> tested;
    for (const auto& [option, value] : kCommandOnlyOptions)
        tested.insert(option);
    EXPECT_EQ(commandOnly, tested);
    EXPECT_EQ(everyCommandsOptions(), (std::set<std::string>{"--register", "--help", "--version"}));
}

// Each command's help has a line for each option the table gives it (but --help and --version,
// which the usage lists), and no line or value of an option for a command that does not take it.
TEST(OptionTable, GivesEachOptionAHelpLineForEachCommandTakingIt) {
    for (const Option& option : allOptions()) {
        for (std::size_t k = 0; k < kFileCommandCount; ++k) {
            const auto command = static_cast<FileCommand>(k);
            bool helped = false;
            for (const OptionHelp& line : option.help)
                helped = helped || holds(line.commands, command);
            const bool listedInUsageOnly = option.help.empty() && !option.usageHelp.empty();
            EXPECT_EQ(helped, holds(option.takenBy, command) && !listedInUsageOnly)
                << option.name << " " << kCommandNames[k];
        }
        for (const OptionValues& values : option.values)
            EXPECT_EQ(values.commands & ~option.takenBy, 0U) << option.name;
    }
}

// Every help as users read it, each after a line "==> studentdb-file ARGS" in help_texts.txt:
// the prose, the option lines written from the table, their columns and the synopses' wrapping.
TEST_F(OptionTableTest, EachHelpIsTheTextOfHelpTexts) {
    const std::string marker = "==> studentdb-file";
    const std::vector<std::string> lines =
        linesOf(readFile(STUDENTDB_SOURCE_DIR "/tests/filetool/help_texts.txt"));
    std::size_t helps = 0;
    for (std::size_t k = 0; k < lines.size(); ++helps) {
        ASSERT_EQ(lines[k].rfind(marker, 0), 0U) << lines[k];
        std::vector<std::string> args;
        std::istringstream words(lines[k].substr(marker.size()));
        for (std::string word; words >> word;)
            args.push_back(word);
        std::string expected;
        for (++k; k < lines.size() && lines[k].rfind(marker, 0) != 0; ++k)
            expected += lines[k] + "\n";
        const RunResult result = tool(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, expected) << args.front();
    }
    EXPECT_EQ(helps, kFileCommandCount + 1);
}

std::string manualPage() {
    std::string page = readFile(STUDENTDB_SOURCE_DIR "/man/studentdb-file.1");
    for (std::size_t at = 0; (at = page.find("\\-", at)) != std::string::npos;)
        page.replace(at, 2, "-");
    return page;
}

std::string sectionOf(const std::string& page, const std::string& heading) {
    const std::size_t start = page.find("\n.SH " + heading + "\n");
    const std::size_t end = page.find("\n.SH ", start + 1);
    EXPECT_NE(start, std::string::npos) << heading;
    return start == std::string::npos ? "" : page.substr(start, end - start);
}

// Each part of text that starts where `start` matches, by the word the match captures.
std::map<std::string, std::string> partsOf(const std::string& text, const std::regex& start) {
    std::map<std::string, std::string> parts;
    std::string* current = nullptr;
    std::size_t from = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), start);
         it != std::sregex_iterator(); ++it) {
        if (current != nullptr) *current = text.substr(from, it->position() - from);
        current = &parts[(*it)[1].str()];
        from = it->position();
    }
    if (current != nullptr) *current = text.substr(from);
    return parts;
}

// Each command's synopsis in the manual page shows exactly the options the table gives it, its
// description names none that it does not take, and OPTIONS lists those of every command.
TEST(OptionTable, ManualPageShowsEachCommandItsOptions) {
    const std::string page = manualPage();
    const std::map<std::string, std::string> synopses =
        partsOf(sectionOf(page, "SYNOPSIS"), std::regex(R"(\.B studentdb-file (\w+)\n)"));
    std::string description = sectionOf(page, "DESCRIPTION");
    description = description.substr(0, description.find("\n.PP\n"));
    const std::map<std::string, std::string> descriptions =
        partsOf(description, std::regex(R"(\.TP\n\.BI? (\w+))"));
    for (const auto& [command, taken] : kTaken) {
        ASSERT_EQ(synopses.count(command), 1U) << command;
        EXPECT_EQ(optionsIn(synopses.at(command).substr(0, synopses.at(command).find(".br"))),
                  ownOptionsOf(command))
            << command;
        ASSERT_EQ(descriptions.count(command), 1U) << command;
        for (const std::string& option : optionsIn(descriptions.at(command)))
            EXPECT_EQ(ownOptionsOf(command).count(option), 1U) << command << " " << option;
    }
    const std::string options = sectionOf(page, "OPTIONS");
    std::set<std::string> listed;
    const std::regex item(R"(\n\.TP\n\.BI? (--[a-z-]+))");
    for (auto it = std::sregex_iterator(options.begin(), options.end(), item);
         it != std::sregex_iterator(); ++it)
        listed.insert((*it)[1].str());
    EXPECT_EQ(listed, everyCommandsOptions());
}

// The README's list of the commands shows each its options.
TEST(OptionTable, ReadmeShowsEachCommandItsOptions) {
    const std::string readme = readFile(STUDENTDB_SOURCE_DIR "/README.md");
    const std::regex synopsis(R"(\n- \*\*(\w+)\*\* `([^`]*)`)");
    std::set<std::string> shown;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), synopsis);
         it != std::sregex_iterator(); ++it) {
        const std::string command = (*it)[1].str();
        if (kTaken.count(command) == 0) continue;
        EXPECT_EQ(optionsIn((*it)[2].str()), ownOptionsOf(command)) << command;
        shown.insert(command);
    }
    for (const auto& [command, taken] : kTaken) {
        if (!taken.empty()) {
            EXPECT_EQ(shown.count(command), 1U) << command;
        }
    }
}

// The usage line that starts each command's help (and its lines continued under the first
// option) shows exactly its own options.
TEST(OptionTable, EachCommandsUsageLineShowsItsOptions) {
    const std::string continued(std::string_view("Usage: studentdb-file export ").size(), ' ');
    for (const auto& [command, taken] : kTaken) {
        std::string usage;
        for (const std::string& line : linesOf(commandHelp(*commandNamed(command)))) {
            if (!usage.empty() && line.rfind(continued, 0) != 0) break;
            usage += line + "\n";
        }
        EXPECT_EQ(optionsIn(usage), ownOptionsOf(command)) << command << ":\n" << usage;
    }
}

}  // namespace
