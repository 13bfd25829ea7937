// A Strong's lexicon entry of the SWORD dictionaries (TEI `<entryFree>`) as the study pane shows
// it: the original word, its transliteration and pronunciation, a short gloss, the definition,
// and the numbers the entry refers to.
//
// The gloss is the list of renderings after ":--" (the Greek lexicon) or after the last " - "
// (the Hebrew), up to a following "Compare", braces dropped; an entry without either gives the
// definition's first clause. Glosses longer than kGlossMost bytes are cut at a blank with "…".
#pragma once

#include <string_view>

#include "study/study_records.h"

namespace study_tools {

inline constexpr std::size_t kGlossMost = 60;

study::LexiconEntry lexiconEntry(std::string_view tei);

}  // namespace study_tools
