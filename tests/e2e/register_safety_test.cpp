// The register under faults that the program cannot prevent: files that are not registers, a
// register the user may not read, a full disk, kills in the middle of writing, and a listing
// racing another copy that writes.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "table_screen.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The store's kRegisterBytes as a size.
constexpr auto kRegisterLength = static_cast<std::size_t>(kRegisterBytes);
const std::string kBlankRegister = registerBytes(kSlotCount, {});
const std::string kSaraRecord = recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f);
const std::string kOneStudent = registerBytes(kSlotCount, {{0, kSaraRecord}});

std::size_t entriesOf(const std::string& dir) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
        ++entries;
    return entries;
}

// ---- what every command says about a register it cannot use -----------------------------

struct CommandCase {
    const char* keys;
    std::string message;  // the start of the reason follows it
};

// Every command, and the start of what it says; the reason follows. The entry form says that
// the register cannot be read when even opening it for reading fails.
std::vector<CommandCase> everyCommand(const std::string& readReason,
                                      const std::string& resetReason) {
    const std::string cannotRead = "The register stud.dat cannot be read: " + readReason;
    return {
        {"0y", "The blank data file could not be created: " + resetReason + "."},
        {"1", cannotRead},
        {"2", cannotRead},
        {"3", cannotRead},
        {"4", cannotRead},
        {"5", cannotRead},
        {"6", cannotRead},
    };
}

// Runs every command in turn: each says why at once, waits for a key and changes nothing.
void expectEveryCommandRefuses(MultiplexerSession& session,
                               const std::vector<CommandCase>& commands) {
    ASSERT_TRUE(startAtMenu(session));
    for (const auto& command : commands) {
        SCOPED_TRACE(std::string("keys ") + command.keys);
        session.type(command.keys);
        EXPECT_TRUE(session.waitForText(command.message));
        EXPECT_TRUE(session.staysUnchanged()) << "the message waits for a key";
        session.type("k");
        EXPECT_TRUE(session.waitForScreen(menuScreen()));
    }
    session.type("7");
    EXPECT_EQ(session.waitForExit(), 0);
}

struct NotARegister {
    const char* label;
    void (*make)(const std::string& path);
    bool (*stillThere)(const fs::path& path);
};

// A socket bound at path; the test's process holds it, so that it stays a listening socket.
void bindSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

void PrintTo(const NotARegister& c, std::ostream* out) { *out << c.label; }

const NotARegister kNotRegisters[] = {
    {"Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); },
     [](const fs::path& path) { return fs::is_fifo(path); }},
    {"LinkToDevNull", [](const std::string& path) { fs::create_symlink("/dev/null", path); },
     [](const fs::path& path) { return fs::is_symlink(path) && fs::is_character_file(path); }},
    {"Directory", [](const std::string& path) { fs::create_directory(path); },
     [](const fs::path& path) { return fs::is_directory(path) && fs::is_empty(path); }},
    // Opening one fails with "No such device or address": it is refused before the open.
    {"Socket", bindSocket, [](const fs::path& path) { return fs::is_socket(path); }},
};

class NotARegisterFile : public ::testing::TestWithParam<NotARegister> {};

TEST_P(NotARegisterFile, EveryCommandRefusesItAtOnce) {
    MultiplexerSession session;
    const std::string path = session.path(kDataFileName);
    GetParam().make(path);
    expectEveryCommandRefuses(session, everyCommand("Not a regular file", "Not a regular file"));
    EXPECT_TRUE(GetParam().stillThere(path));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegisterFile, ::testing::ValuesIn(kNotRegisters),
                         [](const auto& info) { return std::string(info.param.label); });

SessionOptions unprivilegedUser() {
    SessionOptions options;
    options.unprivileged = true;
    return options;
}

// The program run as an unprivileged user, on a register of one student with these permissions.
struct RestrictedRegister {
    explicit RestrictedRegister(mode_t mode)
        : session(unprivilegedUser()), path(session.path(kDataFileName)) {
        chmod(session.dir().c_str(), 0777);
        writeFileBytes(path, kOneStudent);
        chmod(path.c_str(), mode);
    }
    MultiplexerSession session;
    std::string path;
};

// A register that exists but that the user may neither read nor write: no command offers the
// blank register or says "file not found.", and the file stays as it was.
TEST(UnreadableRegister, EveryCommandSaysWhy) {
    RestrictedRegister restricted(0200);
    MultiplexerSession& session = restricted.session;
    const std::string& path = restricted.path;
    expectEveryCommandRefuses(session, everyCommand("Permission denied", "Permission denied"));
    chmod(path.c_str(), 0600);
    EXPECT_EQ(readFileBytes(path), kOneStudent);
    EXPECT_EQ(entriesOf(session.dir()), 1u) << "only the file";
}

// A register the user may read but not write: the entry form says it cannot be written, and the
// listings still show it.
TEST(ReadOnlyRegister, TheEntrySaysItCannotBeWritten) {
    RestrictedRegister restricted(0444);
    MultiplexerSession& session = restricted.session;
    ASSERT_TRUE(startAtMenu(session));
    session.type("1");
    EXPECT_TRUE(session.waitForText("The register stud.dat cannot be written: Permission denied"));
    session.type("k2");
    EXPECT_TRUE(session.waitForText("Sara"));
    session.type("k7");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(readFileBytes(restricted.path), kOneStudent);
}

// A register reached through a relative symbolic link: the reset replaces the file it leads to
// and keeps the link, with nothing left beside either but the version of the file it replaced.
TEST(LinkedRegister, ResetReplacesTheTargetAndKeepsTheLink) {
    MultiplexerSession session;
    fs::create_directory(session.path("real"));
    writeFileBytes(session.path("real/class.dat"), kOneStudent);
    fs::create_symlink("real/class.dat", session.path(kDataFileName));
    ASSERT_TRUE(startAtMenu(session));
    session.type("0y");
    EXPECT_TRUE(session.waitForText("New data file created."));
    EXPECT_TRUE(fs::is_symlink(session.path(kDataFileName)));
    EXPECT_EQ(fs::read_symlink(session.path(kDataFileName)), "real/class.dat");
    EXPECT_EQ(readFileBytes(session.path("real/class.dat")), kBlankRegister);
    EXPECT_EQ(entriesOf(session.path("real")), 2u);
    EXPECT_TRUE(fs::is_directory(session.path("real/class.dat.versions")));
    session.type("k7");
    EXPECT_EQ(session.waitForExit(), 0);
}

// ---- a real full disk ----------------------------------------------------------------------

// A small tmpfs mounted over the session's directory for the test's lifetime.
class SmallDisk {
  public:
    explicit SmallDisk(const std::string& dir) : dir_(dir) {
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (mounted_) chmod(dir.c_str(), 0755);
    }
    ~SmallDisk() {
        // Detached at once, even while the window of the session still has it as its directory.
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

    // Fills what is left of the disk with a file of its own.
    void fill() const {
        const std::string block(4096, 'f');
        std::FILE* filler = std::fopen((dir_ + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        ASSERT_EQ(std::fclose(filler), 0);
    }

  private:
    std::string dir_;
    bool mounted_ = false;
};

TEST(FullDisk, ResetKeepsTheRegisterAndTheFormStoresNothing) {
    MultiplexerSession session;
    const SmallDisk disk(session.dir());
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const std::string path = session.path(kDataFileName);
    // Room for one register, not for its replacement beside it.
    writeFileBytes(path, kOneStudent);
    ASSERT_TRUE(startAtMenu(session));
    session.type("0y");
    EXPECT_TRUE(
        session.waitForText("The blank data file could not be created: No space left on device."));
    EXPECT_EQ(readFileBytes(path), kOneStudent);
    EXPECT_EQ(entriesOf(session.dir()), 1u) << "the new file was left behind";
    session.type("k");
    ASSERT_TRUE(session.waitForScreen(menuScreen()));

    // A register of one slot on a full disk: the last slot would make it longer.
    const std::string shortRegister = kSaraRecord;
    writeFileBytes(path, shortRegister);
    disk.fill();
    session.type("1");
    EXPECT_TRUE(session.waitForText("How many student?"));
    session.type("1\nMina\n8343799\nEE\nQom\n19\n");
    EXPECT_TRUE(session.waitForText("This student was not saved: No space left on device"));
    EXPECT_TRUE(session.waitForText("0 New entry."));
    EXPECT_EQ(readFileBytes(path), shortRegister);
    session.type("k7");
    EXPECT_EQ(session.waitForExit(), 0);
}

// ---- kill -9 in the middle of writing ------------------------------------------------------

constexpr int kKillRounds = 8;

// Starts the program on these keys kKillRounds times, each killed at a random moment within
// `window`; after each, check() looks at the register and the round is set up again.
void killAtRandomMoments(MultiplexerSession& session, milliseconds window,
                         const std::function<void()>& setUp,
                         const std::function<void(bool finished)>& check) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(0, static_cast<int>(window.count()) * 1000);
    for (int round = 0; round < kKillRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        setUp();
        session.start();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        const bool killed = session.signalIfRunning(SIGKILL);
        const int status = session.waitForExit();
        EXPECT_TRUE(status == 0 || (killed && status == 128 + SIGKILL)) << status;
        check(status == 0);
    }
}

// A register with a student in every slot but the first, so that a blank one tells apart.
std::string fullRegisterBytes() {
    std::vector<std::pair<int, std::string>> placed;
    for (int slot = 1; slot < kSlotCount; ++slot)
        placed.emplace_back(slot, recordBytes(8343000 + slot, "Full", "CS", "Rasht", 1.0f));
    return registerBytes(kSlotCount, placed);
}

TEST(KilledDuringWrites, ResetsLeaveTheOldRegisterOrTheNewOneWhole) {
    SessionOptions options;
    options.stdinPath = "keys";
    MultiplexerSession session(options);
    std::string keys;
    for (int reset = 0; reset < 40; ++reset)
        keys += "0yk";
    writeFileBytes(session.path("keys"), keys);
    const std::string path = session.path(kDataFileName);
    const std::string old = fullRegisterBytes();
    killAtRandomMoments(
        session, milliseconds(200), [&] { writeFileBytes(path, old); },
        [&](bool) {
            const std::string now = readFileBytes(path);
            EXPECT_TRUE(now == old || now == kBlankRegister) << now.size() << " bytes";
        });
}

TEST(KilledDuringWrites, APipedBatchLeavesWholeRecordsInOrder) {
    SessionOptions options;
    options.stdinPath = "keys";
    MultiplexerSession session(options);
    constexpr int kBatch = 400;
    std::string keys = "1" + std::to_string(kBatch) + "\n";
    std::vector<std::string> records;
    for (int i = 0; i < kBatch; ++i) {
        keys += "Student" + std::to_string(i) + "\n" + std::to_string(8343000 + i) +
                "\nCS\nRasht\n" + std::to_string(i % 20) + "\n";
        records.push_back(recordBytes(8343000 + i, "Student" + std::to_string(i), "CS", "Rasht",
                                      static_cast<float>(i % 20)));
    }
    writeFileBytes(session.path("keys"), keys);
    const std::string path = session.path(kDataFileName);
    killAtRandomMoments(
        session, milliseconds(100), [&] { writeFileBytes(path, kBlankRegister); },
        [&](bool finished) {
            const std::string now = readFileBytes(path);
            ASSERT_EQ(now.size(), kRegisterLength);
            // The students are written in order: a whole prefix of them, then free slots.
            int stored = 0;
            while (stored < kBatch && now.substr(static_cast<std::size_t>(stored) * kRecordSize,
                                                 kRecordSize) == records[stored])
                ++stored;
            EXPECT_EQ(now.substr(static_cast<std::size_t>(stored) * kRecordSize),
                      kBlankRegister.substr(static_cast<std::size_t>(stored) * kRecordSize))
                << "a torn record or one out of order after " << stored;
            if (finished) {
                EXPECT_EQ(stored, kBatch);
            }
        });
}

// ---- a listing racing a writer -------------------------------------------------------------

// The slot of ID 8343056 straddles the file's first 4 KB page: its name and city lie before the
// boundary, its average after it.
TEST(ListingRacingAWriter, NeverShowsARowMixingTwoVersions) {
    const std::string xName(19, 'X');
    const std::string yName(19, 'Y');
    constexpr int kVersions = 600;
    constexpr int kListings = 60;
    SessionOptions writerOptions;
    writerOptions.stdinPath = "keys";
    MultiplexerSession writer(writerOptions);
    std::string writes = "1" + std::to_string(kVersions) + "\n";
    for (int i = 0; i < kVersions; ++i) {
        writes +=
            i % 2 == 0 ? xName + "\n8343056\nM\nxcity\n11\n" : yName + "\n8343056\nM\nycity\n22\n";
    }
    writeFileBytes(writer.path("keys"), writes);
    writeFileBytes(writer.path(kDataFileName), kBlankRegister);

    SessionOptions listerOptions;
    listerOptions.stdinPath = "keys";
    MultiplexerSession lister(listerOptions);
    fs::create_symlink(writer.path(kDataFileName), lister.path(kDataFileName));
    std::string listings;
    for (int i = 0; i < kListings; ++i)
        listings += "2k";
    writeFileBytes(lister.path("keys"), listings);

    writer.start();
    lister.start();
    EXPECT_EQ(lister.waitForExit(milliseconds(30000)), 0);
    EXPECT_EQ(writer.waitForExit(milliseconds(30000)), 0);

    const std::string out = lister.output();
    const std::string title = "Student's Information (Sorted bt ID)";
    std::size_t shown = 0;
    for (auto at = out.find(title); at != std::string::npos;) {
        const auto next = out.find(title, at + 1);
        const std::string listing = out.substr(at, next == std::string::npos ? next : next - at);
        // The average covers the name's last letter, so only the letters before it are sent.
        const bool x = listing.find(xName.substr(0, xName.size() - 1)) != std::string::npos;
        const bool y = listing.find(yName.substr(0, yName.size() - 1)) != std::string::npos;
        if (x || y) {
            ++shown;
            EXPECT_NE(x, y) << "two names in one listing";
            EXPECT_NE(listing.find(x ? "11" : "22"), std::string::npos) << "a mixed row";
            EXPECT_NE(listing.find(x ? "xcity" : "ycity"), std::string::npos) << "a mixed row";
            EXPECT_EQ(listing.find(x ? "ycity" : "xcity"), std::string::npos) << "a mixed row";
        }
        at = next;
    }
    EXPECT_GT(shown, 0u) << "no listing showed the student";
}

}  // namespace
