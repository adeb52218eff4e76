// The program's messages with a reason, in a window of 80 and of 40 columns: a message that does
// not fit on its row continues on the next one, so the whole reason can be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "../unit/wrapped_rows.h"
#include "harness.h"
#include "store/student_record.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 24;
constexpr mode_t kOpenDirectoryMode = 0777;
constexpr mode_t kReadOnlyFileMode = 0644;
// Past the end of a register of two slots, and so past a file-size limit of kSizeLimit bytes.
constexpr long long kSizeLimit = 1024;
const std::string kDataFile = kDataFileName;
// The menu's last row as a session reads it, trailing blank trimmed.
constexpr std::string_view kMenuShown = " Select:";
// Where a reset's message starts: after the tab stop at column 9.
constexpr int kResetMessageColumn = 9;

std::string reason(int error) { return std::strerror(error); }

struct MessageCase {
    const char* label;
    bool unprivileged;
    long long fileSizeLimit;
    void (*prepare)(const MultiplexerSession& session);
    std::vector<std::string> keys;  // typed in turn, each but the first ended with Enter
    std::string message;
    int column;
};

struct Width {
    const char* label;
    int columns;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.label; }
void PrintTo(const Width& width, std::ostream* out) { *out << width.label; }

void linkLoop(const MultiplexerSession& session) {
    fs::create_symlink(kDataFile, session.path(kDataFile));
}

void nothing(const MultiplexerSession&) {}

void rootOwnedRegister(const MultiplexerSession& session) {
    chmod(session.dir().c_str(), kOpenDirectoryMode);
    writeFileBytes(session.path(kDataFile), registerBytes(kSlotCount, {}));
    chmod(session.path(kDataFile).c_str(), kReadOnlyFileMode);
}

void shortRegister(const MultiplexerSession& session) {
    writeFileBytes(session.path(kDataFile), registerBytes(2, {}));
}

const MessageCase kMessages[] = {
    {"ResetThroughALinkLoop",
     false,
     0,
     linkLoop,
     {"0y"},
     " The blank data file could not be created: " + reason(ELOOP) + ".",
     kResetMessageColumn},
    {"ListingThroughALinkLoop",
     false,
     0,
     linkLoop,
     {"2"},
     "The register stud.dat cannot be read: " + reason(ELOOP),
     1},
    {"ResetInADirectoryNotWritable",
     true,
     0,
     nothing,
     {"0y"},
     " The blank data file could not be created: " + reason(EACCES) + ".",
     kResetMessageColumn},
    {"EntryIntoARegisterNotWritable",
     true,
     0,
     rootOwnedRegister,
     {"1"},
     "The register stud.dat cannot be written: " + reason(EACCES),
     1},
    {"StudentPastTheFileSizeLimit",
     false,
     kSizeLimit,
     shortRegister,
     {"1", "1", "Last", "8343799", "Law", "Yazd", "19.75"},
     "This student was not saved: " + reason(EFBIG),
     1},
};

class MessageInAWindow : public ::testing::TestWithParam<std::tuple<MessageCase, Width>> {};

// The message's rows, from the one where it starts, are exactly the message wrapped at the
// window's edge; then the program waits for a key and goes back to the menu.
TEST_P(MessageInAWindow, CanBeReadWhole) {
    const auto& [c, width] = GetParam();
    SessionOptions options;
    options.columns = width.columns;
    options.rows = kRows;
    options.unprivileged = c.unprivileged;
    options.fileSizeLimit = c.fileSizeLimit;
    MultiplexerSession session(options);
    c.prepare(session);
    session.start();
    ASSERT_TRUE(session.waitForText(kMenuShown));
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
        session.type(c.keys[k]);
        if (k > 0) session.key("Enter");
    }
    const Rows expected = wrappedRows(c.message, c.column, width.columns);
    const std::string start =
        expected.front().substr(0, static_cast<std::size_t>(width.columns) / 2);
    ASSERT_TRUE(session.waitForText(start.substr(start.find_first_not_of(' '))));
    const auto shown = [&](const Rows& rows) { return holdsRows(rows, expected); };
    EXPECT_TRUE(session.waitFor(shown)) << ::testing::PrintToString(session.screen());
    EXPECT_TRUE(session.staysUnchanged()) << "the message waits for a key";
    session.type("k");
    EXPECT_TRUE(session.waitForText(kMenuShown));
    session.type("7");
    EXPECT_EQ(session.waitForExit(), 0);
}

const Width kWidths[] = {{"Columns80", 80}, {"Columns40", 40}};

INSTANTIATE_TEST_SUITE_P(Messages, MessageInAWindow,
                         ::testing::Combine(::testing::ValuesIn(kMessages),
                                            ::testing::ValuesIn(kWidths)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).label) +
                                    std::get<1>(info.param).label;
                         });

}  // namespace
