// Text as people search it: letter case and accents set aside in every script, through ICU's
// normalization, character properties and case folding (no table of our own).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text folded for a search, in UTF-16: decomposed (NFD), its nonspacing marks dropped (the
// accents of Latin, Greek and Cyrillic letters, Arabic and Hebrew vowel signs, ...), case-folded
// (ZOË and Zoë both "zoe", Σ and ς both σ) and composed again (NFC), so that a Hangul syllable is
// one character again. Bytes that are not UTF-8 fold as U+FFFD. Null when ICU fails (its data
// missing, or no memory).
std::optional<std::u16string> searchFolded(std::string_view text);
