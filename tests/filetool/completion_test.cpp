// The bash completion of studentdb-file, held to the program's own --help texts: every command
// of the help is completed, with exactly the options of its help, the fixed values the help shows
// (--format csv|json|xlsx|ods) and file names where the help says FILE. A command or an option
// added to the program without its completion fails here.
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

const std::string kCompletion = STUDENTDB_SOURCE_DIR "/completion/studentdb-file.bash";

// Sources the completion, finds its function through `complete -p` and calls it with the words
// given (the last one is the word being completed), one offered word a line.
constexpr const char* kCallCompletion =
    "source \"$1\" || exit 1; shift\n"
    "function=$(complete -p studentdb-file | sed -n 's/.* -F \\([^ ]*\\) .*/\\1/p')\n"
    "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
    "\"$function\" || exit 1\n"
    "for word in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$word\"; done\n";

std::set<std::string> linesOf(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

std::set<std::string> matchesOf(const std::string& text, const std::regex& pattern, int group) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[group].str());
    return found;
}

std::set<std::string> splitAt(const std::string& text, char separator) {
    std::set<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.insert(part);
    return parts;
}

// A command of the main help: its name and its lines there (its synopsis and what it does).
struct HelpCommand {
    std::string name;
    std::string text;
};

// The commands of the main help's "Commands:" section, in their order.
std::vector<HelpCommand> commandsOf(const std::string& help) {
    std::vector<HelpCommand> commands;
    std::istringstream in(help.substr(help.find("\nCommands:\n") + 1));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && !line.empty()) {
        const bool starts = line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ';
        if (starts) commands.push_back({line.substr(2, line.find(' ', 2) - 2), ""});
        if (!commands.empty()) commands.back().text += line + "\n";
    }
    return commands;
}

const std::regex kOptionName("--[a-z][a-z-]*");
// An option shown with its fixed set of values: --order id|name|average.
const std::regex kValueSet(R"((--[a-z][a-z-]*) ([^ \[\]]*\|[^ \[\]]*))");

class CompletionTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (!haveProgram("bash")) GTEST_SKIP() << "bash is not installed";
        writeFile(path("class.csv"), "id,name,major,city,average\n");
        const RunResult help = tool({"--help"});
        ASSERT_EQ(help.status, 0);
        mainHelp = help.out;
        commands = commandsOf(mainHelp);
        ASSERT_GE(commands.size(), 6U) << mainHelp;
    }

    // What the completion offers for these words, in the test's directory.
    std::set<std::string> offered(const std::vector<std::string>& words) const {
        std::vector<std::string> argv{"bash",      "--norc",        "--noprofile",
                                      "-c",        kCallCompletion, "completion",
                                      kCompletion, "studentdb-file"};
        argv.insert(argv.end(), words.begin(), words.end());
        const RunResult result = run(argv);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return linesOf(result.out);
    }

    std::string mainHelp;
    std::vector<HelpCommand> commands;
};

TEST_F(CompletionTest, OffersTheCommandsAndTheOptionsOfTheHelp) {
    std::set<std::string> names;
    for (const HelpCommand& command : commands)
        names.insert(command.name);
    EXPECT_EQ(offered({""}), names);
    // Options before the command are the program's own, and the command follows them.
    const std::string options = mainHelp.substr(mainHelp.find("\nOptions:\n"));
    EXPECT_EQ(offered({"-"}), matchesOf(options, kOptionName, 0));
    EXPECT_EQ(offered({"--register", "other.dat", ""}), names);
}

TEST_F(CompletionTest, OffersEachCommandTheOptionsOfItsHelp) {
    for (const HelpCommand& command : commands) {
        const RunResult help = tool({command.name, "--help"});
        ASSERT_EQ(help.status, 0) << command.name;
        std::set<std::string> options = matchesOf(help.out, kOptionName, 0);
        options.insert("--help");
        EXPECT_EQ(offered({command.name, "-"}), options) << command.name << ":\n" << help.out;
    }
}

TEST_F(CompletionTest, OffersTheFixedValuesOfAnOption) {
    for (const HelpCommand& command : commands) {
        for (auto it = std::sregex_iterator(command.text.begin(), command.text.end(), kValueSet);
             it != std::sregex_iterator(); ++it) {
            const std::string option = (*it)[1].str();
            EXPECT_EQ(offered({command.name, option, ""}), splitAt((*it)[2].str(), '|'))
                << command.name << " " << option;
            // Written as --option=value, bash hands the '=' over as a word of its own.
            EXPECT_EQ(offered({command.name, option, "=", ""}), splitAt((*it)[2].str(), '|'))
                << command.name << " " << option << "=";
        }
    }
    EXPECT_EQ(offered({"import", "--encoding", "w"}), std::set<std::string>{"windows-1252"});
}

TEST_F(CompletionTest, OffersFileNamesWhereTheHelpSaysFile) {
    for (const HelpCommand& command : commands) {
        const bool takesFile = command.text.find("FILE") != std::string::npos;
        EXPECT_EQ(offered({command.name, "cl"}),
                  takesFile ? std::set<std::string>{"class.csv"} : std::set<std::string>{})
            << command.text;
    }
    EXPECT_EQ(offered({"--register", "cl"}), std::set<std::string>{"class.csv"});
}

// An option shown with a value (--title TEXT, --register PATH) has its value completed as a path
// where it is one and not at all otherwise: never taken for the command's FILE.
TEST_F(CompletionTest, CompletesAnOptionsValueAsItsHelpNamesIt) {
    const std::regex valueNamed(R"((--[a-z][a-z-]*) ([A-Z]+)\b)");
    for (const HelpCommand& command : commands) {
        const RunResult help = tool({command.name, "--help"});
        for (const std::string& shown : matchesOf(help.out, valueNamed, 0)) {
            const std::string option = shown.substr(0, shown.find(' '));
            const bool path = shown.ends_with(" PATH") || shown.ends_with(" FILE");
            EXPECT_EQ(offered({command.name, option, "cl"}),
                      path ? std::set<std::string>{"class.csv"} : std::set<std::string>{})
                << command.name << " " << shown;
        }
    }
}

}  // namespace
