#include "userdata/listed_places.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <tuple>

#include "scripture/catalogue.h"

namespace userdata {

namespace {

// A plain decimal number of at most nine digits (no sign, no blanks); nothing otherwise.
std::optional<int> plainNumber(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    return value;
}

std::optional<ListedPlace> placeOf(std::string_view book, std::string_view chapter, std::string_view verse) {
    auto b = plainNumber(book), c = plainNumber(chapter), v = plainNumber(verse);
    if (!b || !c || !v || !scripture::isValidChapter(*b, *c) || *v < 1) return std::nullopt;
    return ListedPlace{*b, *c, *v};
}

}  // namespace

std::optional<ListedPlace> parseLocationText(std::string_view text) {
    const auto first = text.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = text.find('.', first + 1);
    if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) return std::nullopt;
    return placeOf(text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1));
}

std::optional<std::vector<ListedPlace>> historyPlaces(const platform::Value& history) {
    if (!history.is_object()) return std::nullopt;
    const auto& entries = history.get_ref<const platform::ValueMap&>();
    std::vector<ListedPlace> places;
    places.reserve(entries.size());
    // A keyed map is ordered by its keys as text, so walking it backwards is newest first.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (!entry->second.is_string()) continue;
        if (auto place = parseLocationText(entry->second.get_ref<const std::string&>())) places.push_back(*place);
    }
    return places;
}

std::vector<ListedPlace> highlightedPlaces(const platform::Value& highlights) {
    std::vector<ListedPlace> places;
    if (!highlights.is_object()) return places;
    for (const auto& [bookKey, chapters] : highlights.get_ref<const platform::ValueMap&>()) {
        if (!chapters.is_object()) continue;
        const auto book = plainNumber(bookKey);
        for (const auto& [chapterKey, text] : chapters.get_ref<const platform::ValueMap&>()) {
            // The marker's key (two double quotes) and a chapter "0" are no chapter.
            const auto chapter = plainNumber(chapterKey);
            if (!book || !chapter || !scripture::isValidChapter(*book, *chapter) || !text.is_string()) continue;
            const std::string_view verses = text.get_ref<const std::string&>();
            // Empty items and "0" name no verse.
            for (std::size_t start = 0; start <= verses.size();) {
                const std::size_t comma = std::min(verses.find(',', start), verses.size());
                if (auto verse = plainNumber(verses.substr(start, comma - start)); verse && *verse >= 1)
                    places.push_back({*book, *chapter, *verse});
                start = comma + 1;
            }
        }
    }
    // Canonical order: book number, chapter, verse, as the fixed-width verse ids sort.
    std::stable_sort(places.begin(), places.end(), [](const ListedPlace& a, const ListedPlace& b) {
        return std::tie(a.book, a.chapter, a.verse) < std::tie(b.book, b.chapter, b.verse);
    });
    return places;
}

}  // namespace userdata
