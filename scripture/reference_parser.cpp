#include "scripture/reference_parser.h"

#include <algorithm>
#include <array>

#include "scripture/catalogue.h"

namespace scripture {

namespace {

// Common abbreviations and other names that are not prefixes of the display name, written as
// keys: lower case, no blanks, the book's number first. Prefixes of the display name ("gen",
// "1cor", "song") need no entry.
struct Alias {
    std::string_view key;
    int book;
};
constexpr std::array kAliases = {
    Alias{"gn", 1},     Alias{"ex", 2},       Alias{"exo", 2},     Alias{"lv", 3},      Alias{"nm", 4},
    Alias{"nu", 4},     Alias{"dt", 5},       Alias{"deu", 5},     Alias{"jos", 6},     Alias{"jsh", 6},
    Alias{"jdg", 7},    Alias{"jdgs", 7},     Alias{"rth", 8},     Alias{"1sm", 9},     Alias{"2sm", 10},
    Alias{"1kgs", 11},  Alias{"2kgs", 12},    Alias{"1chr", 13},   Alias{"2chr", 14},   Alias{"est", 17},
    Alias{"jb", 18},    Alias{"psalm", 19},   Alias{"pss", 19},    Alias{"psa", 19},    Alias{"prv", 20},
    Alias{"prov", 20},  Alias{"eccl", 21},    Alias{"qoh", 21},    Alias{"qoheleth", 21}, Alias{"songs", 22},
    Alias{"songofsongs", 22}, Alias{"sos", 22}, Alias{"canticles", 22}, Alias{"cant", 22}, Alias{"is", 23},
    Alias{"jr", 24},    Alias{"lm", 25},      Alias{"ezk", 26},    Alias{"dn", 27},     Alias{"hs", 28},
    Alias{"jl", 29},    Alias{"am", 30},      Alias{"ob", 31},     Alias{"jnh", 32},    Alias{"mc", 33},
    Alias{"na", 34},    Alias{"hb", 35},      Alias{"zp", 36},     Alias{"hg", 37},     Alias{"zc", 38},
    Alias{"ml", 39},    Alias{"mt", 40},      Alias{"mk", 41},     Alias{"mrk", 41},    Alias{"lk", 42},
    Alias{"jn", 43},    Alias{"jhn", 43},     Alias{"ac", 44},     Alias{"rm", 45},     Alias{"1co", 46},
    Alias{"2co", 47},   Alias{"gl", 48},      Alias{"eph", 49},    Alias{"php", 50},    Alias{"phil", 50},
    Alias{"cl", 51},    Alias{"1th", 52},     Alias{"2th", 53},    Alias{"1tm", 54},    Alias{"2tm", 55},
    Alias{"ti", 56},    Alias{"phlm", 57},    Alias{"phm", 57},    Alias{"hbr", 58},    Alias{"jas", 59},
    Alias{"jm", 59},    Alias{"1pt", 60},     Alias{"2pt", 61},    Alias{"1jn", 62},    Alias{"1jhn", 62},
    Alias{"2jn", 63},   Alias{"2jhn", 63},    Alias{"3jn", 64},    Alias{"3jhn", 64},
    Alias{"rv", 66},    Alias{"revelations", 66}, Alias{"apocalypse", 66},
};

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool isLetter(char c) { return lower(c) >= 'a' && lower(c) <= 'z'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The display name as a key: "1 Corinthians" -> "1corinthians".
std::string keyOf(std::string_view name) {
    std::string key;
    for (char c : name)
        if (!isBlank(c)) key += lower(c);
    return key;
}

const std::array<std::string, kBookCount>& nameKeys() {
    static const std::array<std::string, kBookCount> keys = [] {
        std::array<std::string, kBookCount> k;
        for (int b = 0; b < kBookCount; ++b) k[b] = keyOf(booksOfBible[b]);
        return k;
    }();
    return keys;
}

// A cursor over the input that skips blanks where asked.
struct Cursor {
    std::string_view s;
    std::size_t i = 0;
    bool atEnd() const { return i >= s.size(); }
    char peek(std::size_t ahead = 0) const { return i + ahead < s.size() ? s[i + ahead] : '\0'; }
    void skipBlanks() {
        while (!atEnd() && isBlank(s[i])) ++i;
    }
    bool startsWithWord(std::string_view word) const {
        if (s.size() - i < word.size()) return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if (lower(s[i + k]) != word[k]) return false;
        return true;
    }
};

// The book's number written before its name: "1", "1st", "I", "First". It counts only when
// a name follows (so "Is" stays Isaiah and "1 13" is no book); `atEndCounts` lets a number
// with nothing after it count, for suggestions while the name is still to come.
char readBookNumber(Cursor& c, bool atEndCounts) {
    const Cursor start = c;
    auto followedByName = [&](Cursor& after, bool needsSeparator) {
        bool separated = false;
        while (!after.atEnd() && (isBlank(after.peek()) || after.peek() == '.')) {
            ++after.i;
            separated = true;
        }
        if (after.atEnd()) return atEndCounts && (separated || !needsSeparator);
        return isLetter(after.peek()) && (separated || !needsSeparator);
    };
    if (c.peek() >= '1' && c.peek() <= '3' && !isDigit(c.peek(1))) {
        const char digit = c.peek();
        Cursor after = c;
        ++after.i;
        for (std::string_view suffix : {"st", "nd", "rd"})
            if (after.startsWithWord(suffix) && !isLetter(after.peek(2))) after.i += 2;
        if (followedByName(after, false)) {
            c = after;
            return digit;
        }
        return '\0';
    }
    struct Word {
        std::string_view text;
        char digit;
    };
    for (Word w : {Word{"iii", '3'}, Word{"ii", '2'}, Word{"i", '1'}, Word{"first", '1'}, Word{"second", '2'},
                   Word{"third", '3'}}) {
        if (!c.startsWithWord(w.text)) continue;
        Cursor after = c;
        after.i += w.text.size();
        if (isLetter(after.peek())) continue;  // "Isaiah", "Iiii..."
        if (followedByName(after, true)) {
            c = after;
            return w.digit;
        }
    }
    c = start;
    return '\0';
}

// The book as typed: its number (if any) and its letters, blanks and full stops dropped. Stops
// at the first character that cannot belong to a name (a digit, a colon, anything else).
std::string readBookKey(Cursor& c, bool atEndCounts) {
    c.skipBlanks();
    std::string key;
    if (char digit = readBookNumber(c, atEndCounts)) key += digit;
    while (!c.atEnd()) {
        const char ch = c.peek();
        if (isLetter(ch))
            key += lower(ch);
        else if (!isBlank(ch) && ch != '.')
            break;
        ++c.i;
    }
    return key;
}

bool hasLetters(std::string_view key) { return std::any_of(key.begin(), key.end(), isLetter); }

// The book a key names: an alias or a whole name first, then the first book in canonical
// order that the key begins, once the key has two letters or names only one book.
int bookForKey(std::string_view key) {
    if (!hasLetters(key)) return 0;
    for (const Alias& a : kAliases)
        if (a.key == key) return a.book;
    const auto& keys = nameKeys();
    int first = 0, count = 0;
    for (int b = 0; b < kBookCount; ++b)
        if (keys[b].starts_with(key)) {
            if (!first) first = b + 1;
            ++count;
        }
    const auto letters = std::count_if(key.begin(), key.end(), isLetter);
    return count == 1 || (count > 1 && letters >= 2) ? first : 0;
}

// Digits as a number, saturating well above every chapter and verse number.
bool readNumber(Cursor& c, int& out) {
    if (!isDigit(c.peek())) return false;
    long value = 0;
    while (isDigit(c.peek())) {
        value = std::min(value * 10 + (c.peek() - '0'), 1000000L);
        ++c.i;
    }
    out = static_cast<int>(value);
    return true;
}

// "-" or an en or em dash, with blanks around it.
bool readDash(Cursor& c) {
    Cursor at = c;
    at.skipBlanks();
    if (at.peek() == '-') {
        ++at.i;
    } else if (at.s.substr(at.i).starts_with("\u2013") || at.s.substr(at.i).starts_with("\u2014")) {
        at.i += 3;
    } else {
        return false;
    }
    at.skipBlanks();
    c = at;
    return true;
}

}  // namespace

ParsedReference parseReference(std::string_view input) {
    ParsedReference result;
    Cursor c{input.substr(0, kMaxReferenceInputBytes)};
    c.skipBlanks();
    if (c.atEnd()) return result;

    const std::string key = readBookKey(c, false);
    result.book = bookForKey(key);
    if (!result.book) {
        result.outcome = ReferenceOutcome::unknownBook;
        return result;
    }
    result.outcome = ReferenceOutcome::malformed;

    // Up to three numbers: chapter, verse, last verse.
    int numbers[3] = {1, 1, 0};
    int count = 0;
    bool verseGiven = false;
    c.skipBlanks();
    if (readNumber(c, numbers[0])) {
        count = 1;
        Cursor at = c;
        at.skipBlanks();
        bool separated = at.i > c.i;
        if (at.peek() == ':' || at.peek() == '.') {
            ++at.i;
            at.skipBlanks();
            separated = true;
        }
        if (separated && readNumber(at, numbers[1])) {
            count = 2;
            verseGiven = true;
        }
        if (separated) c = at;  // also a trailing ":" or blanks
        Cursor dash = c;
        if (readDash(dash) && readNumber(dash, numbers[2])) c = dash;
    }
    c.skipBlanks();
    if (!c.atEnd()) return result;

    const bool singleChapter = chapterCount(result.book) == 1;
    int chapter = numbers[0], verse = numbers[1], last = numbers[2];
    if (count == 1 && singleChapter) {
        // "Jude 5", "Obadiah 1-4": the one number is a verse.
        verse = chapter;
        chapter = 1;
        verseGiven = true;
    }
    if (chapter < 1 || chapter > chapterCount(result.book)) {
        result.outcome = ReferenceOutcome::chapterOutOfRange;
        return result;
    }
    verse = std::clamp(verse, 1, kMaxVerseNumber);
    last = std::min(last, kMaxVerseNumber);
    result.outcome = ReferenceOutcome::place;
    result.chapter = chapter;
    result.verse = verse;
    result.lastVerse = verseGiven && last > verse ? last : 0;
    result.chapterOnly = !verseGiven;
    return result;
}

std::vector<int> bookSuggestions(std::string_view input, std::size_t limit) {
    std::vector<int> books;
    Cursor c{input.substr(0, kMaxReferenceInputBytes)};
    const std::string key = readBookKey(c, true);
    c.skipBlanks();
    // Only while the name is being typed: nothing typed yet, or a chapter already begun.
    if (key.empty() || !c.atEnd()) return books;
    // The book that Return would open comes first, so that Tab completes what Return reads.
    if (const int named = bookForKey(key); named && limit > 0) books.push_back(named);
    const auto& keys = nameKeys();
    for (int b = 1; b <= kBookCount && books.size() < limit; ++b) {
        if (!books.empty() && books.front() == b) continue;
        bool matches = keys[b - 1].starts_with(key);
        for (const Alias& a : kAliases)
            matches = matches || (a.book == b && a.key.starts_with(key));
        if (matches) books.push_back(b);
    }
    return books;
}

}  // namespace scripture
