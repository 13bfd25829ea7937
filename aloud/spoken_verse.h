#pragma once
// What is said for one verse entry of a chapter: its words without the leading verse number
// ("16. For God so loved..." is said as "For God so loved..."), with the blanks at either end
// gone. An entry that holds no words gives the empty text, and such a verse is skipped.
#include <string>
#include <string_view>

namespace aloud {

std::string spokenText(std::string_view verseEntry);

}  // namespace aloud
