/*
 * Holds the fixed list of parallel translations and finds the one whose record value matches a
 * stored user value.
 */
#include "parallel/translations.h"

#include <array>

#include "userdata/record_values.h"

namespace parallel {

namespace {
constexpr std::array<Translation, 2> kTranslations{{
    {"KJV", "KJV", "King James Version", "kjv"},
    {"RV1909", "RV1909", "Reina-Valera 1909", "rv1909"},
}};
}  // namespace

std::span<const Translation> translations() { return kTranslations; }

const Translation* translationNamed(const platform::Value& value) {
    // A value that is not text, or that matches no translation's recordValue exactly, reads as no
    // translation.
    const std::optional<std::string> name = userdata::textValue(value);
    if (!name) return nullptr;
    for (const Translation& t : kTranslations)
        if (t.recordValue == *name) return &t;
    return nullptr;
}

}  // namespace parallel
