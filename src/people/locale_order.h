// The order of texts for people: the collation of the user's locale, through ICU. The locale is
// taken from the environment as POSIX picks it for LC_COLLATE (LC_ALL, then LC_COLLATE, then
// LANG) and handed to ICU by its name, so the C library need not have the locale installed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The locale that orders texts, as ICU names it ("fr_FR" for "fr_FR.UTF-8", the encoding and any
// "@modifier" dropped); empty for C and POSIX (C.UTF-8 among them) and when none of the three
// variables is set: those keep the byte order.
std::string collationLocaleName(const char* lcAll, const char* lcCollate, const char* lang);

// collationLocaleName of this process's environment.
std::string collationLocale();

// The positions 0 .. texts.size() - 1 in the locale's order of their texts (valid UTF-8); texts
// the locale holds equal keep their order. Null when ICU cannot open the locale's collation (it
// falls back to the common order for a locale it does not know, and says nothing).
std::optional<std::vector<std::size_t>> collatedOrder(const std::vector<std::string_view>& texts,
                                                      const std::string& locale);
