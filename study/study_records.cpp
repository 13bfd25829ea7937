/*
 * Turns verses and Strong's numbers into the 32-bit keys the tables are sorted by, and encodes and
 * decodes the values stored under those keys. Text values are split into items and fields and
 * checked piece by piece, and any piece that fails makes the whole value decode to nothing. Number
 * lists are raw 4-byte words in the machine's byte order.
 */
#include "study/study_records.h"

#include <charconv>
#include <cstring>

#include "scripture/catalogue.h"

namespace study {

namespace {

// Fields inside a value are parted by the ASCII unit separator, items by the record separator;
// neither occurs in the texts converted (the tools refuse a text holding one).
constexpr char kField = '\x1f';
constexpr char kItem = '\x1e';

// These are the highest numbers accepted in each language; inRange bounds every key and every
// parse with them.
constexpr int kHebrewMost = 8674;
constexpr int kGreekMost = 5624;

// There is always at least one part: an empty text gives one empty part, and a trailing separator
// gives an empty last part, so a, separator, b gives a and b, while a, separator gives a and an
// empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

bool inRange(StrongsNumber n) {
    // Only the uppercase letters pass; parseStrongs folds lowercase to uppercase before calling.
    return n.number >= 1 && ((n.language == 'H' && n.number <= kHebrewMost) || (n.language == 'G' && n.number <= kGreekMost));
}

}  // namespace

std::uint32_t verseKey(int book, int chapter, int verse) {
    // Returns 0 for an invalid place; since a valid verse is at least 1, 0 never names a verse.
    // Book 1, chapter 1, verse 1 gives 0x010101, which is 65793.
    if (!scripture::isValidChapter(book, chapter) || verse < 1 || verse > 255) return 0;
    return std::uint32_t(book) << 16 | std::uint32_t(chapter) << 8 | std::uint32_t(verse);
}

std::optional<VersePlace> versePlace(std::uint32_t key) {
    const VersePlace place{int(key >> 16), int(key >> 8 & 0xff), int(key & 0xff)};
    // Only book and chapter are checked against the catalogue; the verse need only be at least 1.
    if (!scripture::isValidChapter(place.book, place.chapter) || place.verse < 1) return std::nullopt;
    return place;
}

std::uint32_t strongsKey(StrongsNumber number) {
    if (!inRange(number)) return 0;
    // Greek numbers set bit 16 and Hebrew numbers leave it clear, so G25 gives 65561, H430 gives
    // 430, and no valid key is 0.
    return (number.language == 'G' ? 0x10000u : 0u) | std::uint32_t(number.number);
}

std::optional<StrongsNumber> strongsFromKey(std::uint32_t key) {
    // Any bit above bit 16 means the key is not a Strong's key.
    if (key >> 17) return std::nullopt;
    const StrongsNumber number{key & 0x10000u ? 'G' : 'H', int(key & 0xffff)};
    if (!inRange(number)) return std::nullopt;
    return number;
}

std::optional<StrongsNumber> parseStrongs(std::string_view text) {
    if (text.size() < 2 || text.size() > 7) return std::nullopt;
    const char language = text[0] == 'h' ? 'H' : text[0] == 'g' ? 'G' : text[0];
    if (language != 'H' && language != 'G') return std::nullopt;
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data() + 1, end, number);
    // Anything left after the digits fails here, and a negative number fails the range check
    // below.
    if (error != std::errc() || at != end) return std::nullopt;
    const StrongsNumber parsed{language, number};
    if (!inRange(parsed)) return std::nullopt;
    return parsed;
}

// No zero padding is added, so a parsed G0025 comes back as G25.
std::string strongsLabel(StrongsNumber number) { return std::string(1, number.language) + std::to_string(number.number); }

std::string encodeTaggedWords(const std::vector<TaggedWord>& words) {
    std::string value;
    for (const auto& word : words) {
        if (!value.empty()) value += kItem;
        value += word.words;
        value += kField;
        value += strongsLabel(word.number);
    }
    return value;
}

std::vector<TaggedWord> decodeTaggedWords(std::string_view value) {
    std::vector<TaggedWord> words;
    if (value.empty()) return words;
    for (std::string_view item : split(value, kItem)) {
        const auto fields = split(item, kField);
        // One bad item empties the whole list, so a damaged value never shows half a verse.
        if (fields.size() != 2 || fields[0].empty()) return {};
        const auto number = parseStrongs(fields[1]);
        if (!number) return {};
        words.push_back({std::string(fields[0]), *number});
    }
    return words;
}

std::string encodeLexiconEntry(const LexiconEntry& entry) {
    std::string links;
    for (const auto& link : entry.crossLinks) {
        if (!links.empty()) links += ' ';
        links += strongsLabel(link);
    }
    std::string value = entry.original;
    const std::string& linkField = links;
    // links is bound to a reference so it can sit in the pointer list with the entry's own fields,
    // giving six fields in order.
    for (const std::string* field : {&entry.transliteration, &entry.pronunciation, &entry.gloss, &entry.definition, &linkField}) {
        value += kField;
        value += *field;
    }
    return value;
}

std::optional<LexiconEntry> decodeLexiconEntry(std::string_view value) {
    const auto fields = split(value, kField);
    if (fields.size() != 6) return std::nullopt;
    LexiconEntry entry{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                       std::string(fields[3]), std::string(fields[4]), {}};
    // An empty links field means no links; an empty or unparsable link between spaces rejects the
    // whole entry.
    if (!fields[5].empty()) {
        for (std::string_view link : split(fields[5], ' ')) {
            const auto number = parseStrongs(link);
            if (!number) return std::nullopt;
            entry.crossLinks.push_back(*number);
        }
    }
    return entry;
}

std::string encodeNumbers(const std::vector<std::uint32_t>& numbers) {
    std::string value(numbers.size() * sizeof(std::uint32_t), '\0');
    // The empty case skips memcpy, whose pointers must not be null even when copying zero bytes.
    if (!numbers.empty()) std::memcpy(value.data(), numbers.data(), value.size());
    return value;
}

std::vector<std::uint32_t> decodeNumbers(std::string_view value) {
    if (value.size() % sizeof(std::uint32_t) != 0) return {};
    std::vector<std::uint32_t> numbers(value.size() / sizeof(std::uint32_t));
    if (!numbers.empty()) std::memcpy(numbers.data(), value.data(), value.size());
    return numbers;
}

}  // namespace study
