// The pieces of JSON that the export writes.
#pragma once

#include <string>
#include <string_view>

// Appends text as a JSON string: in quotes, with quotes, backslashes and control characters
// escaped. The text must be valid UTF-8.
void appendJsonString(std::string& out, std::string_view text);
