// A small scanner over the OSIS and TEI markup of SWORD entries: text runs and tags in order,
// with a tag's name and attributes. Entities are decoded in text; malformed markup ends the scan.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace study_tools {

struct MarkupPiece {
    enum class Kind { text, open, close, empty } kind = Kind::text;
    std::string text;  // decoded text, or the tag's name
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string attribute(std::string_view name) const;
};

std::vector<MarkupPiece> scanMarkup(std::string_view markup);

// The text of `markup` with its tags dropped, `<lb/>` and block ends as blanks, and runs of
// white space collapsed to one blank with none at either end.
std::string plainText(std::string_view markup);

}  // namespace study_tools
