// A CSV input read in bounded pieces: converted from its encoding to UTF-8 as it is read, split
// into records, and handed to a StudentTable record by record, so that memory stays small
// whatever the file holds.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "filetool/student_table.h"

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

// Reads in to its end and hands every record and every fault to table; report names the input.
// `start` holds the bytes read from in already (to tell a workbook), taken before the rest.
CsvInputEnd readCsvInput(std::FILE* in, const CsvInputOptions& options, StudentTable& table,
                         InputReport& report, int& readError, std::string_view start = {});
