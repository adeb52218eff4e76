// The bytes studentdb-file and its workbook helper read at a time, from a file or a pipe: one
// value for the CSV reader, the workbook's archive and the pipes between the two programs.
#pragma once

#include <cstddef>

inline constexpr std::size_t kReadChunk = 65536;
