// A CSV input read in bounded pieces: converted from its encoding to UTF-8 as it is read, split
// into records, and handed to a StudentTable record by record, so that memory stays small
// whatever the file holds. CsvInputReader is the reading alone (bytes in; records and faults
// out), readCsvInput the file work around it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tables/student_table.h"

// The encodings an input may be in.
enum class InputEncoding { utf8, windows1252, iso88591 };

// The encoding of its name ("windows-1252", case ignored); none for a name it does not know.
std::optional<InputEncoding> encodingNamed(const std::string& name);

struct CsvInputOptions {
    char separator = 0;  // 0: the one the header line uses
    InputEncoding encoding = InputEncoding::utf8;
};

// The longest record read, line ends inside quotes included; a longer one stops the reading.
inline constexpr std::size_t kMaxCsvRecordBytes = std::size_t{1} << 20;

enum class CsvInputEnd {
    kWhole,       // every record was handed to the table
    kStopped,     // the input is no text that can be read (reported): nothing may be stored
    kReadFailed,  // a read failed; readError says why
};

// The reading of a CSV input without its file work: the input's bytes, taken piece by piece in
// their order, are converted, split into records and handed to the table with every fault
// (report names the input and counts them). Nothing here touches a file.
class CsvInputReader {
  public:
    CsvInputReader(const CsvInputOptions& options, StudentTable& table, InputReport& report);
    ~CsvInputReader();
    CsvInputReader(const CsvInputReader&) = delete;
    CsvInputReader& operator=(const CsvInputReader&) = delete;

    // Why the input's encoding cannot be converted at all; 0 when it can.
    int error() const;
    // Takes the next bytes of the input; false when the reading must stop: the input is no text
    // that can be read (reported), and nothing may be stored.
    bool take(std::string_view bytes);
    // The input has ended: the rest is handed over; false when nothing may be stored.
    bool finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads the open descriptor `in` to its end, through the file calls, and hands every record and
// every fault to table; report names the input. `start` holds the bytes read from in already (to
// tell a workbook), taken before the rest.
CsvInputEnd readCsvInput(int in, const CsvInputOptions& options, StudentTable& table,
                         InputReport& report, int& readError, std::string_view start = {});
