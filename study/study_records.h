// What the values of the study tables hold, and the keys they are found by. Every decoder takes
// any bytes: what does not decode gives an empty result (the pane then notes the gap), never a
// read past the value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace study {

// A verse as one ascending number: book << 16 | chapter << 8 | verse (chapters and verses stay
// below 256 in the catalogue).
struct VersePlace {
    int book = 0, chapter = 0, verse = 0;
    friend bool operator==(const VersePlace&, const VersePlace&) = default;
};
std::uint32_t verseKey(int book, int chapter, int verse);
// The place of `key` when it names a verse of the catalogue's books and chapters.
std::optional<VersePlace> versePlace(std::uint32_t key);

// A Strong's number: 'H' (Hebrew, 1-8674) or 'G' (Greek, 1-5624), as one key.
struct StrongsNumber {
    char language = 'H';
    int number = 0;
    friend bool operator==(const StrongsNumber&, const StrongsNumber&) = default;
};
std::uint32_t strongsKey(StrongsNumber number);
std::optional<StrongsNumber> strongsFromKey(std::uint32_t key);
// "H430", "G0025", "h430" → the number; anything else, none.
std::optional<StrongsNumber> parseStrongs(std::string_view text);
std::string strongsLabel(StrongsNumber number);  // "H430"

// One of a verse's words (or a phrase of them) and the number it renders.
struct TaggedWord {
    std::string words;
    StrongsNumber number;
    friend bool operator==(const TaggedWord&, const TaggedWord&) = default;
};
std::string encodeTaggedWords(const std::vector<TaggedWord>& words);
std::vector<TaggedWord> decodeTaggedWords(std::string_view value);

// A lexicon entry; `crossLinks` are the numbers its text refers to.
struct LexiconEntry {
    std::string original, transliteration, pronunciation, gloss, definition;
    std::vector<StrongsNumber> crossLinks;
    friend bool operator==(const LexiconEntry&, const LexiconEntry&) = default;
};
std::string encodeLexiconEntry(const LexiconEntry& entry);
std::optional<LexiconEntry> decodeLexiconEntry(std::string_view value);

// A list of numbers (verse keys, topic numbers) as 4-byte words; a value whose length is not a
// multiple of 4 is damaged and gives an empty list.
std::string encodeNumbers(const std::vector<std::uint32_t>& numbers);
std::vector<std::uint32_t> decodeNumbers(std::string_view value);

}  // namespace study
