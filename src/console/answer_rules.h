// The console's own rules for typed answers, beside the number forms they check (the public ones
// are in console.h), and the hint of a text's byte limit. Only the console uses this.
#pragma once

#include <cstddef>
#include <string>

#include "console/console.h"

// "At most 19 bytes", for a text of at most `limit` bytes.
std::string byteLimitHint(std::size_t limit);

// The hint of `rule` for the line; empty when the rule takes it (a rule without a function
// takes every line).
std::string_view hintFor(const AnswerRule& rule, std::string_view line);
