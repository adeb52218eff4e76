#include "fuzz_runs.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "commands/name_compare.h"
#include "commands/sorted_table.h"
#include "console/console.h"
#include "console/key_decoder.h"
#include "menu.h"
#include "store/student_record.h"
#include "text/utf8.h"

namespace {

constexpr const char* kPrivateDirectoryTemplate = "/tmp/studentdb-fuzz-XXXXXX";
constexpr int kProgramStatus = 0;
// The store's kRegisterBytes as a size.
constexpr auto kRegisterLength = static_cast<std::size_t>(kRegisterBytes);

// The keyboard script of the register run: the menu keys of the three listings and two lookups,
// and of the exit. Every listing and lookup ends with a key wait, which kAnyKey answers.
constexpr const char* kListingKeys = "234";
constexpr char kFindByIdKey = '5';
constexpr char kFindByNameKey = '6';
constexpr char kExitKey = '7';
constexpr char kAnyKey = 'k';
constexpr std::int32_t kFarPastId = 2000000000;
constexpr const char* kShortQuery = "al";

std::string lookUpId(std::int32_t id) { return kFindByIdKey + std::to_string(id) + '\n' + kAnyKey; }

std::string lookUpName(const std::string& query) { return kFindByNameKey + query + '\n' + kAnyKey; }

std::string registerScript() {
    std::string script;
    for (const char* key = kListingKeys; *key != '\0'; ++key) {
        script += *key;
        script += kAnyKey;
    }
    script += lookUpId(kFirstStudentId);
    script += lookUpId(kFirstStudentId + kSlotCount / 2);
    script += lookUpId(kFirstStudentId - 1);
    script += lookUpId(kFirstStudentId + kSlotCount);
    script += lookUpId(kFarPastId);
    script += lookUpName("");
    script += lookUpName(kShortQuery);
    script += kExitKey;
    return script;
}

// The few students of the keyboard run's register, in slots spread over the whole register.
struct SampleStudent {
    std::int32_t slot;
    float average;
    const char* name;
    const char* major;
    const char* city;
};

constexpr SampleStudent kSampleStudents[] = {
    {0, 18.5F, "Ali", "Computer", "Tehran"},
    {5, 19.75F, "ALIREZA", "Physics", "Shiraz"},
    {kSlotCount / 2, 20.0F, "Zo\xc3\xab", "Mathematics", "Tabriz"},
    {kSlotCount - 1, 0.0F, "al", "Art", "Yazd"},
};

std::vector<char> sampleRegister() {
    std::vector<char> image(kRegisterLength);
    for (const SampleStudent& student : kSampleStudents) {
        StudentRecord record{};
        record.id = kFirstStudentId + student.slot;
        keepFieldText(record.name, student.name);
        keepFieldText(record.major, student.major);
        keepFieldText(record.city, student.city);
        record.average = student.average;
        record.inUse = 1;
        std::memcpy(image.data() + static_cast<std::size_t>(student.slot) * kRecordSize, &record,
                    sizeof record);
    }
    return image;
}

// ---- descriptors and files ---------------------------------------------------------------

// The keyboard and the screen of every run: files in memory, made once for the whole process.
struct RunDescriptors {
    int keyboard;
    int screen;
};

const RunDescriptors& runDescriptors() {
    static const RunDescriptors descriptors{memfd_create("studentdb-keyboard", MFD_CLOEXEC),
                                            memfd_create("studentdb-screen", MFD_CLOEXEC)};
    return descriptors;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Empties fd, fills it with the bytes and puts its offset back at the start.
bool refill(int fd, const void* data, std::size_t size) {
    return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, data, size) &&
           lseek(fd, 0, SEEK_SET) == 0;
}

bool writeFile(const char* path, const void* data, std::size_t size) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    const bool written = writeAll(fd, data, size);
    return close(fd) == 0 && written;
}

// The whole content of fd from its start.
std::string contentOf(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return {};
    std::string content(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        const ssize_t n =
            pread(fd, content.data() + got, content.size() - got, static_cast<off_t>(got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    return content;
}

std::string fileContent(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string content = contentOf(fd);
    close(fd);
    return content;
}

// ---- what the screen may be sent -----------------------------------------------------------

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kBell = 0x07;  // a refused key at the keyboard
constexpr std::size_t kContextBytes = 8;

std::string hexAround(std::string_view screen, std::size_t at) {
    const std::size_t from = at > kContextBytes ? at - kContextBytes : 0;
    const std::size_t to = std::min(screen.size(), at + kContextBytes);
    std::string text;
    char byte[4];
    for (std::size_t i = from; i < to; ++i) {
        (void)std::snprintf(byte, sizeof byte, i == at ? "[%02x" : " %02x",
                            static_cast<unsigned char>(screen[i]));
        text += byte;
        if (i == at) text += ']';
    }
    return text;
}

RunFault faultAt(const char* what, std::string_view screen, std::size_t at) {
    return std::string(what) + " at screen byte " + std::to_string(at) + ":" +
           hexAround(screen, at);
}

// The length of the console's own sequence at screen[at] (ESC [ digits and semicolons, then H
// for a cursor move or J for a clear; or ESC [ digits, then C for a move right), 0 when it is
// not one.
std::size_t consoleSequenceLength(std::string_view screen, std::size_t at) {
    std::size_t end = at + 1;
    if (end >= screen.size() || screen[end] != '[') return 0;
    ++end;
    bool separated = false;
    while (end < screen.size() &&
           ((screen[end] >= '0' && screen[end] <= '9') || screen[end] == ';')) {
        separated = separated || screen[end] == ';';
        ++end;
    }
    if (end >= screen.size()) return 0;
    const char final = screen[end];
    const bool digits = end > at + 2;
    const bool known = final == 'H' || final == 'J' || (final == 'C' && digits && !separated);
    return known ? end + 1 - at : 0;
}

// The length of the well-formed UTF-8 character at screen[at] that is not a C1 control, 0 when
// there is none.
std::size_t printableCharacterLength(std::string_view screen, std::size_t at) {
    const auto lead = static_cast<unsigned char>(screen[at]);
    if (lead < 0xC2 || lead > 0xF4) return 0;
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (at + length > screen.size()) return 0;
    // The second byte's range rules out overlong forms, surrogates, values past U+10FFFF and,
    // after C2, the C1 controls.
    const auto second = static_cast<unsigned char>(screen[at + 1]);
    const unsigned char low = lead == 0xC2   ? 0xA0
                              : lead == 0xE0 ? 0xA0
                              : lead == 0xF0 ? 0x90
                                             : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(screen[at + i]);
        if (byte < 0x80 || byte > 0xBF) return 0;
    }
    return length;
}

// Nothing that comes from data may reach the terminal as a control: the screen gets printable
// ASCII, well-formed UTF-8 printable characters, CR and LF, the bell, and the console's own
// sequences.
RunFault checkScreen(std::string_view screen) {
    std::size_t at = 0;
    while (at < screen.size()) {
        const auto byte = static_cast<unsigned char>(screen[at]);
        std::size_t length = 1;
        if (byte == kEscape) {
            length = consoleSequenceLength(screen, at);
            if (length == 0)
                return faultAt("an escape that is not a cursor move or a clear", screen, at);
        } else if (byte == kDelete ||
                   (byte < kFirstPrintable && byte != '\r' && byte != '\n' && byte != kBell)) {
            return faultAt("a control byte", screen, at);
        } else if (byte > kDelete) {
            length = printableCharacterLength(screen, at);
            if (length == 0) return faultAt("malformed UTF-8 or a C1 control", screen, at);
        }
        at += length;
    }
    return {};
}

// ---- the sorted orders -------------------------------------------------------------------

using ComesAfter = bool (*)(const StudentRecord& entry, const StudentRecord& record);
using Insertion = bool (*)(SortedTable&, const StudentRecord&);

bool comesAfterByName(const StudentRecord& entry, const StudentRecord& record) {
    return compareNames(entry.name, record.name) > 0;
}

bool comesAfterByAverage(const StudentRecord& entry, const StudentRecord& record) {
    return !(entry.average >= record.average);
}

// The used records of the register's bytes, as the listings read them: whole records only.
std::vector<StudentRecord> usedRecords(const std::uint8_t* data, std::size_t size) {
    std::vector<StudentRecord> used;
    for (std::size_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
        StudentRecord record{};
        std::memcpy(&record, data + at, sizeof record);
        if (record.inUse == 1) used.push_back(record);
    }
    return used;
}

// The listing's order made as plainly as it is defined: each record walks in from the end of the
// table past every entry that must come after it; records beyond the table's size are left out.
std::vector<StudentRecord> walkedOrder(const std::vector<StudentRecord>& used,
                                       ComesAfter comesAfter) {
    std::vector<StudentRecord> order;
    for (const StudentRecord& record : used) {
        if (order.size() == static_cast<std::size_t>(kSlotCount)) break;
        auto position = order.end();
        while (position != order.begin() && comesAfter(*(position - 1), record))
            --position;
        order.insert(position, record);
    }
    return order;
}

// A record's 72 bytes: two records are the same copy only when these are equal (a float
// comparison would tell neither NaNs nor zeros apart).
std::array<unsigned char, kRecordSize> bytesOf(const StudentRecord& record) {
    return std::bit_cast<std::array<unsigned char, kRecordSize>>(record);
}

RunFault checkOrder(const char* listing, const std::vector<StudentRecord>& used, Insertion insert,
                    ComesAfter comesAfter) {
    static SortedTable table;
    table = SortedTable{};
    for (const StudentRecord& record : used)
        insert(table, record);
    const std::vector<StudentRecord> expected = walkedOrder(used, comesAfter);
    if (static_cast<std::size_t>(table.count) != expected.size())
        return std::string(listing) + ": " + std::to_string(table.count) + " entries instead of " +
               std::to_string(expected.size());
    for (std::int32_t k = 0; k < table.count; ++k) {
        if (bytesOf(sortedEntry(table, k)) != bytesOf(expected[static_cast<std::size_t>(k)]))
            return std::string(listing) + ": entry " + std::to_string(k) + " is out of place";
    }
    return {};
}

// Both sorted listings put the register's used records in the order of the insertion walk.
RunFault checkSortedOrders(const std::uint8_t* data, std::size_t size) {
    const std::vector<StudentRecord> used = usedRecords(data, size);
    RunFault fault = checkOrder("by name", used, insertByName, comesAfterByName);
    if (fault.empty()) fault = checkOrder("by average", used, insertByAverage, comesAfterByAverage);
    return fault;
}

// ---- one run ----------------------------------------------------------------------------

// Runs the program on the keyboard bytes; checks what every run must hold.
RunFault runProgram(std::string_view keys) {
    const RunDescriptors& fds = runDescriptors();
    if (fds.keyboard < 0 || fds.screen < 0) return "memfd_create failed";
    if (!refill(fds.keyboard, keys.data(), keys.size()) || !refill(fds.screen, "", 0))
        return "the keyboard or the screen could not be prepared";
    // What reaches a terminal is checked, though the screen is a file in memory.
    consoleSendTerminalSequences(true);
    const int status = runStudentDb(fds.keyboard, fds.screen);
    if (status != kProgramStatus) return "the program returned " + std::to_string(status);
    if (dataFile != kNoDataFile) return "the data file was left open";
    return checkScreen(contentOf(fds.screen));
}

}  // namespace

std::string enterPrivateDirectory() {
    std::string path = kPrivateDirectoryTemplate;
    if (mkdtemp(path.data()) == nullptr || chdir(path.c_str()) != 0) return {};
    return path;
}

void removePrivateDirectory(const std::string& path) {
    if (path.empty()) return;
    unlink((path + "/" + kDataFileName).c_str());
    rmdir(path.c_str());
}

void enterPrivateDirectoryUntilExit() {
    static std::string path;
    path = enterPrivateDirectory();
    if (path.empty()) {
        std::perror("private directory");
        std::abort();
    }
    // Without the handler the directory merely stays behind.
    (void)std::atexit([] { removePrivateDirectory(path); });
}

RunFault runRegisterBytes(const std::uint8_t* data, std::size_t size) {
    static const std::string script = registerScript();
    if (!writeFile(kDataFileName, data, size)) return "stud.dat could not be written";
    RunFault fault = runProgram(script);
    if (!fault.empty()) return fault;
    const std::string after = fileContent(kDataFileName);
    if (after.size() != size || (size > 0 && std::memcmp(after.data(), data, size) != 0))
        return "the listings and lookups changed stud.dat";
    return checkSortedOrders(data, size);
}

void prepareKeyboardRuns() { consoleDecodeKeySequences(true); }

RunFault runKeyboardBytes(const std::uint8_t* data, std::size_t size) {
    static const std::vector<char> image = sampleRegister();
    if (!writeFile(kDataFileName, image.data(), image.size()))
        return "stud.dat could not be written";
    RunFault fault = runProgram(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!fault.empty()) return fault;
    struct stat status {};
    if (stat(kDataFileName, &status) != 0) return "stud.dat is gone";
    const auto length = static_cast<std::size_t>(status.st_size);
    if (length % kRecordSize != 0 || length > kRegisterLength)
        return "stud.dat is " + std::to_string(length) + " bytes long";
    return {};
}

namespace {

constexpr unsigned char kEscapeKey = 0x1B;

// What a key of its kind may hold.
RunFault checkKeyBytes(const KeyScan& scan, std::string_view key) {
    const auto first = static_cast<unsigned char>(key[0]);
    switch (scan.kind) {
        case KeyKind::kByte:
            if (key.size() != 1) return "a byte key of " + std::to_string(key.size()) + " bytes";
            if (first == kEscapeKey || utf8LeadLength(first) > 1) return "a lead byte taken alone";
            return {};
        case KeyKind::kEscape:
            if (key.size() != 1 || first != kEscapeKey) return "an Esc key that is not one Esc";
            return {};
        case KeyKind::kSpecial:
            if (key.size() < 2 || first != kEscapeKey) return "a key sequence without its Esc";
            return {};
        case KeyKind::kCharacter:
            if (utf8LeadLength(first) < 2 || key.size() > utf8LeadLength(first))
                return "a character key without its lead byte or too long";
            for (std::size_t i = 1; i < key.size(); ++i) {
                if (!isUtf8Continuation(static_cast<unsigned char>(key[i])))
                    return "a character key with a byte that does not continue it";
            }
            return {};
    }
    return "an unknown key kind";
}

// Only a control byte or a key sequence edits a line; a printable byte, a character or a lone Esc
// is typed or ignored.
RunFault checkEditingKey(const KeyScan& scan, std::string_view key) {
    const EditingKey editing = editingKeyOf(scan.kind, key);
    if (editing == EditingKey::kNone) return {};
    const auto first = static_cast<unsigned char>(key[0]);
    const bool control = first < kFirstPrintable || first == kDelete;
    if (scan.kind == KeyKind::kSpecial || (scan.kind == KeyKind::kByte && control)) return {};
    return "an editing key that is typed text or a lone Esc";
}

}  // namespace

RunFault runKeyDecoding(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    while (!bytes.empty()) {
        const KeyScan waiting = scanKey(bytes, false);
        const KeyScan paused = scanKey(bytes, true);
        if (paused.length == 0 || paused.length > bytes.size())
            return "a key of " + std::to_string(paused.length) + " bytes out of " +
                   std::to_string(bytes.size());
        if (waiting.length != 0 && (waiting.length != paused.length || waiting.kind != paused.kind))
            return "a decided key changed after the pause";
        // A key still waiting for more bytes takes them all once the input pauses.
        if (waiting.length == 0 && paused.length != bytes.size())
            return "a waiting key left bytes behind after the pause";
        RunFault fault = checkKeyBytes(paused, bytes.substr(0, paused.length));
        if (fault.empty()) fault = checkEditingKey(paused, bytes.substr(0, paused.length));
        if (!fault.empty()) return fault;
        bytes.remove_prefix(paused.length);
    }
    return {};
}
