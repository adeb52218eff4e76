#include "tables/csv_input.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "store/file_steps.h"
#include "tables/read_chunk.h"
#include "text/utf8.h"

namespace {

// A character of a single-byte encoding takes at most three bytes in UTF-8.
constexpr std::size_t kUtf8BytesPerByte = 3;
constexpr const char* kUtf8Name = "UTF-8";
constexpr const char* kInvalidUtf8 =
    "not valid UTF-8 (if the file came from a spreadsheet on Windows, use --encoding "
    "windows-1252)";
constexpr char kLineFeed = '\n';
constexpr auto kIconvFailed = static_cast<std::size_t>(-1);
const auto kNoConversion = reinterpret_cast<iconv_t>(-1);  // NOLINT: iconv's own failure value

struct EncodingName {
    const char* name;       // as the user gives it
    const char* iconvName;  // as iconv knows it
    InputEncoding encoding;
};
constexpr EncodingName kEncodings[] = {
    {"utf-8", kUtf8Name, InputEncoding::utf8},
    {"windows-1252", "WINDOWS-1252", InputEncoding::windows1252},
    {"iso-8859-1", "ISO-8859-1", InputEncoding::iso88591},
};

const EncodingName& nameOf(InputEncoding encoding) {
    for (const EncodingName& known : kEncodings) {
        if (known.encoding == encoding) return known;
    }
    return kEncodings[0];
}

std::string hexByte(unsigned char byte) {
    constexpr const char* kHexDigits = "0123456789ABCDEF";
    constexpr unsigned kNibble = 4;
    constexpr unsigned kNibbleMask = 0xF;
    return std::string("0x") + kHexDigits[byte >> kNibble] + kHexDigits[byte & kNibbleMask];
}

// Converts the input to UTF-8 as it is read, through the C library's iconv; UTF-8 passes as it
// is (it is checked once split into records).
class Decoder {
  public:
    explicit Decoder(InputEncoding encoding) : encoding_(encoding) {
        if (encoding_ != InputEncoding::utf8)
            converter_ = iconv_open(kUtf8Name, nameOf(encoding_).iconvName);
    }
    ~Decoder() {
        if (converter_ != kNoConversion) (void)iconv_close(converter_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Why the conversion cannot be made at all; 0 when it can.
    int error() const {
        return encoding_ != InputEncoding::utf8 && converter_ == kNoConversion ? EINVAL : 0;
    }

    // Appends bytes as UTF-8 to out. At a byte that is no character of the encoding it stops,
    // with the text before it appended, and returns its position; npos when every byte was.
    std::size_t decode(std::string_view bytes, std::string& out) const {
        if (encoding_ == InputEncoding::utf8) {
            out += bytes;
            return std::string_view::npos;
        }
        const std::size_t start = out.size();
        out.resize(start + bytes.size() * kUtf8BytesPerByte);
        char* in = const_cast<char*>(bytes.data());  // NOLINT: iconv's interface; never written
        std::size_t inLeft = bytes.size();
        char* to = out.data() + start;
        std::size_t toLeft = out.size() - start;
        const std::size_t done = iconv(converter_, &in, &inLeft, &to, &toLeft);
        out.resize(out.size() - toLeft);
        return done == kIconvFailed ? bytes.size() - inLeft : std::string_view::npos;
    }

  private:
    InputEncoding encoding_;
    iconv_t converter_ = kNoConversion;
};

// Where the first byte lies that starts no well-formed UTF-8 character; npos when none does.
std::size_t firstInvalidUtf8(std::string_view text) {
    for (std::size_t k = 0; k < text.size();) {
        if (static_cast<unsigned char>(text[k]) < 0x80) {
            ++k;
            continue;
        }
        const std::size_t length = utf8Decode(text.substr(k)).length;
        if (length == 0) return k;
        k += length;
    }
    return std::string_view::npos;
}

std::size_t linesIn(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), kLineFeed));
}

// Splits the decoded text into records as it comes and hands them to the table.
class CsvReader {
  public:
    CsvReader(const CsvInputOptions& options, StudentTable& table, InputReport& report)
        : options_(options), table_(table), report_(report), separator_(options.separator) {}

    std::string& pending() { return pending_; }

    // Hands over the records that the text read so far holds whole (all of them once the text
    // ends); false when the reading must stop.
    bool process(bool textEnds) {
        if (!readyToSplit(textEnds)) return true;
        const CsvPiece piece = parseCsvPiece(pending_, separator_, line_, textEnds);
        const std::string_view consumed(pending_.data(), piece.consumed);
        const std::size_t bad = options_.encoding == InputEncoding::utf8
                                    ? firstInvalidUtf8(consumed)
                                    : std::string_view::npos;
        if (bad != std::string_view::npos) {
            const std::size_t badLine = line_ + linesIn(consumed.substr(0, bad));
            handOver(piece.document, badLine);
            report_.error(badLine, kInvalidUtf8);
            return false;
        }
        handOver(piece.document, static_cast<std::size_t>(-1));
        pending_.erase(0, piece.consumed);
        line_ = piece.nextLine;
        if (pending_.size() > kMaxCsvRecordBytes) {
            report_.error(line_, "a line longer than " + std::to_string(kMaxCsvRecordBytes) +
                                     " bytes (the file was read no further)");
            return false;
        }
        return true;
    }

    // The line of a byte of the text read so far but not yet handed over.
    std::size_t lineAt(std::size_t pendingOffset) const {
        return line_ + linesIn(std::string_view(pending_).substr(0, pendingOffset));
    }

  private:
    // Whether the start of the text is known well enough to split it into records: its byte
    // order mark dropped, the separator found from the header line.
    bool readyToSplit(bool textEnds) {
        if (!bomChecked_) {
            if (pending_.size() < kByteOrderMark.size() && !textEnds) return false;
            if (std::string_view(pending_).starts_with(kByteOrderMark))
                pending_.erase(0, kByteOrderMark.size());
            bomChecked_ = true;
        }
        if (separator_ == 0) {
            const bool lineSeen = pending_.find(kLineFeed) != std::string::npos;
            if (!lineSeen && !textEnds && pending_.size() <= kMaxCsvRecordBytes) return false;
            separator_ = detectSeparator(pending_);
        }
        return true;
    }

    // Hands over the records and faults that start before endLine, in the order of their lines.
    void handOver(const CsvDocument& document, std::size_t endLine) {
        std::size_t r = 0;
        std::size_t e = 0;
        const auto& records = document.records;
        const auto& errors = document.errors;
        while (r < records.size() || e < errors.size()) {
            const bool error =
                e < errors.size() && (r == records.size() || errors[e].line <= records[r].line);
            const std::size_t line = error ? errors[e].line : records[r].line;
            if (line >= endLine) return;
            if (error) {
                table_.addError(errors[e++]);
            } else {
                table_.addRow(records[r++]);
            }
        }
    }

    const CsvInputOptions& options_;
    StudentTable& table_;
    InputReport& report_;
    char separator_;
    std::string pending_;
    std::size_t line_ = 1;
    bool bomChecked_ = false;
};

}  // namespace

std::optional<InputEncoding> encodingNamed(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const EncodingName& known : kEncodings) {
        if (lower == known.name) return known.encoding;
    }
    return std::nullopt;
}

struct CsvInputReader::State {
    State(const CsvInputOptions& given, StudentTable& table, InputReport& report)
        : options(given), decoder(given.encoding), reader(options, table, report), report(report) {}
    CsvInputOptions options;  // a copy, which the reader refers to
    Decoder decoder;
    CsvReader reader;
    InputReport& report;
};

CsvInputReader::CsvInputReader(const CsvInputOptions& options, StudentTable& table,
                               InputReport& report)
    : state_(std::make_unique<State>(options, table, report)) {}

CsvInputReader::~CsvInputReader() = default;

int CsvInputReader::error() const { return state_->decoder.error(); }

bool CsvInputReader::take(std::string_view bytes) {
    InputReport& report = state_->report;
    CsvReader& reader = state_->reader;
    if (bytes.find('\0') != std::string_view::npos) {
        tellUser(report.name + ": not a text file (it holds a zero byte)");
        ++report.errors;
        return false;
    }
    const std::size_t bad = state_->decoder.decode(bytes, reader.pending());
    if (bad == std::string_view::npos) return reader.process(false);
    const std::size_t line = reader.lineAt(reader.pending().size());
    if (!reader.process(false)) return false;
    report.error(line, "byte " + hexByte(static_cast<unsigned char>(bytes[bad])) + " is no " +
                           nameOf(state_->options.encoding).name + " character");
    return false;
}

bool CsvInputReader::finish() { return state_->reader.process(true); }

CsvInputEnd readCsvInput(int in, const CsvInputOptions& options, StudentTable& table,
                         InputReport& report, int& readError, std::string_view start) {
    CsvInputReader reader(options, table, report);
    if (reader.error() != 0) {
        readError = reader.error();
        return CsvInputEnd::kReadFailed;
    }
    if (!start.empty() && !reader.take(start)) return CsvInputEnd::kStopped;
    std::vector<char> chunk(kReadChunk);
    for (;;) {
        const ssize_t got = readSome(in, chunk.data(), chunk.size());
        if (got < 0) {
            readError = errno;
            return CsvInputEnd::kReadFailed;
        }
        if (got == 0) break;
        if (!reader.take(std::string_view(chunk.data(), static_cast<std::size_t>(got))))
            return CsvInputEnd::kStopped;
    }
    return reader.finish() ? CsvInputEnd::kWhole : CsvInputEnd::kStopped;
}
