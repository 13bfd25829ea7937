#pragma once
// The translations that can be shown beside the reading text, and how the user record names
// the reader's choice (the key parallelText: "KJV", "RV1909", or absent for none).
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace parallel {

struct Translation {
    std::string_view recordValue;   // the parallelText value: "KJV"
    std::string_view abbreviation;  // after the reference in the top label and copies: "KJV"
    std::string_view title;         // the sheet's action: "King James Version"
    std::string_view resourceName;  // the shipped text "<name>.xml" with its compact form
};

inline constexpr const char* kRecordKey = "/parallelText";
// The reading text's own abbreviation, beside a parallel text's in copies.
inline constexpr std::string_view kReadingTextAbbreviation = "WEB";

std::span<const Translation> translations();

// The translation a parallelText value names; none for an absent value, another kind of value
// or a name no translation has (a damaged record, or a later version's translation).
const Translation* translationNamed(const platform::Value& value);

}  // namespace parallel
