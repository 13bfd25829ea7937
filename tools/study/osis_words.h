// A verse's words with the Strong's numbers its OSIS markup gives them (`<w lemma="strong:G25">`).
//
// Two rules mend the source's tagging:
// - A phrase: words the source leaves untagged right after a tagged word, with nothing but
//   blanks between, belong to that word's rendering up to the next punctuation, markup or
//   tagged word ("<w>only</w> born" renders one Greek word, G3439, "only born").
// - A slip: a small function word ("in", "the", "is", "my"...) that carries the same number as a
//   content word of the same verse is a misplaced tag, not a rendering ("In" carries H430 with
//   "God" in Genesis 1:1; "is" and "my" carry H3068 with "Yahweh" in Psalm 23:1). It is dropped;
//   the content word keeps the number. Function words that alone carry a number keep it.
// Notes and titles are not the verse's words and are skipped. A tag whose number is malformed is
// treated as no tag.
#pragma once

#include <string_view>
#include <vector>

#include "study/study_records.h"

namespace study_tools {

std::vector<study::TaggedWord> taggedWords(std::string_view osis);

// True for the small words of the slip rule (compared without case).
bool isFunctionWord(std::string_view word);

}  // namespace study_tools
