/*
 * Reads a verse's OSIS markup into Strong's-numbered renderings. tokenize walks the scanned pieces
 * and skips note and title content. It turns each <w> element into one tagged token and splits the
 * other text into untagged words and stops. taggedWords then makes two passes over the tokens: the
 * first gathers the numbers carried by content words, and the second drops function words that
 * share one of them and lengthens each kept tagged word with the untagged words after it.
 */
#include "tools/study/osis_words.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>

#include "tools/study/osis_markup.h"

namespace study_tools {

namespace {

using study::StrongsNumber;

// A verse in reading order: tagged renderings, untagged words, and the breaks (punctuation,
// markup) that end a phrase.
struct Token {
    enum class Kind { tagged, word, stop } kind = Kind::stop;
    std::string text;
    StrongsNumber number;
};

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Punctuation that ends a phrase: ASCII marks and the typographic quotes and dashes (the
// right single quote is the apostrophe inside words and is not among them).
constexpr std::array<std::string_view, 6> kBreakingMarks = {"\u201C", "\u201D", "\u2018", "\u2014", "\u2013", "\u2026"};

// Bytes from 0x80 up count, so multibyte UTF-8 letters stay inside words; apostrophe and hyphen
// keep "don't" and "well-known" whole.
bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' || c == '-';
}

// Blanks separate words without a stop; each breaking mark or other non-word byte is one stop:
// "God, the" gives word, stop, word.
void appendText(std::string_view text, std::vector<Token>& tokens) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (isAsciiSpace(text[i])) {
            ++i;
            continue;
        }
        const auto mark = std::find_if(kBreakingMarks.begin(), kBreakingMarks.end(),
                                       [&](std::string_view m) { return text.substr(i).starts_with(m); });
        if (mark != kBreakingMarks.end()) {
            tokens.push_back({Token::Kind::stop, {}, {}});
            i += mark->size();
            continue;
        }
        if (!isWordByte(text[i])) {
            tokens.push_back({Token::Kind::stop, {}, {}});
            ++i;
            continue;
        }
        std::size_t end = i;
        // The marks are made of bytes above 0x7F, which isWordByte accepts, so each position is
        // also checked against them: "word—next" gives word, stop, word.
        while (end < text.size() && isWordByte(text[end]) &&
               std::none_of(kBreakingMarks.begin(), kBreakingMarks.end(),
                            [&](std::string_view m) { return text.substr(end).starts_with(m); }))
            ++end;
        tokens.push_back({Token::Kind::word, std::string(text.substr(i, end - i)), {}});
        i = end;
    }
}

// Tries each "strong:" item up to the next blank and returns the first one parseStrongs accepts.
std::optional<StrongsNumber> firstStrongs(const std::string& lemma) {
    std::size_t at = 0;
    while ((at = lemma.find("strong:", at)) != std::string::npos) {
        at += 7;
        std::size_t end = at;
        while (end < lemma.size() && !isAsciiSpace(lemma[end])) ++end;
        if (auto number = study::parseStrongs(std::string_view(lemma).substr(at, end - at))) return number;
    }
    return std::nullopt;
}

std::string collapse(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (isAsciiSpace(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::vector<Token> tokenize(std::string_view osis) {
    std::vector<Token> tokens;
    int skipped = 0;  // depth inside notes and titles
    std::optional<std::string> inWord;
    std::optional<StrongsNumber> wordNumber;
    for (const auto& piece : scanMarkup(osis)) {
        const bool skippable = piece.text == "note" || piece.text == "title";
        if (skippable && piece.kind == MarkupPiece::Kind::open) ++skipped;
        // A self-closed note or title leaves the depth alone, and a close at depth zero falls
        // through to become a stop.
        if (skippable && piece.kind == MarkupPiece::Kind::close && skipped > 0) {
            --skipped;
            continue;
        }
        if (skipped > 0) continue;
        if (piece.kind == MarkupPiece::Kind::text) {
            // Inside <w> the text is gathered raw; other tags there make no stop, since stops are
            // only made outside a word.
            if (inWord) *inWord += piece.text;
            else appendText(piece.text, tokens);
            continue;
        }
        if (piece.text == "w" && piece.kind == MarkupPiece::Kind::open && !inWord) {
            inWord.emplace();
            wordNumber = firstStrongs(piece.attribute("lemma"));
            continue;
        }
        if (piece.text == "w" && piece.kind == MarkupPiece::Kind::close && inWord) {
            const std::string words = collapse(*inWord);
            // A <w> with no usable number, or with only blanks, is split like plain text, so its
            // words may lengthen the preceding tagged word's phrase.
            if (wordNumber && !words.empty()) tokens.push_back({Token::Kind::tagged, words, *wordNumber});
            else appendText(words, tokens);
            inWord.reset();
            continue;
        }
        // Any other tag outside <w>, such as <lb/>, is a stop, so a phrase never runs across
        // markup.
        if (!inWord) tokens.push_back({Token::Kind::stop, {}, {}});
    }
    if (inWord) appendText(*inWord, tokens);
    return tokens;
}

std::string lowered(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

bool isFunctionWord(std::string_view word) {
    static const std::set<std::string, std::less<>> words = {
        "a",     "an",    "the",   "and",  "or",     "but",   "nor",  "if",    "in",    "on",   "at",   "of",
        "to",    "for",   "by",    "with", "from",   "into",  "upon", "as",    "so",    "that", "this", "these",
        "those", "is",    "are",   "was",  "were",   "be",    "been", "am",    "shall", "will", "should", "would",
        "may",   "might", "can",   "could", "do",    "does",  "did",  "has",   "have",  "had",  "i",    "me",
        "my",    "we",    "us",    "our",  "you",    "your",  "he",   "him",   "his",   "she",  "her",  "it",
        "its",   "they",  "them",  "their", "not",   "no",    "all",  "who",   "which", "what", "then", "there"};
    // A tagged rendering of several words, such as "in the", is not in the set and counts as
    // content.
    return words.contains(lowered(word));
}

std::vector<study::TaggedWord> taggedWords(std::string_view osis) {
    const std::vector<Token> tokens = tokenize(osis);
    std::set<std::uint32_t> renderedByContentWords;
    // This pass sees the whole verse first, so a slip is caught whether it comes before or after
    // its content word.
    for (const auto& token : tokens)
        if (token.kind == Token::Kind::tagged && !isFunctionWord(token.text))
            renderedByContentWords.insert(study::strongsKey(token.number));

    std::vector<study::TaggedWord> words;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.kind != Token::Kind::tagged) continue;
        // Untagged words after a dropped slip join no phrase and are left out.
        if (isFunctionWord(token.text) && renderedByContentWords.contains(study::strongsKey(token.number))) continue;
        std::string phrase = token.text;
        // Only word tokens join, up to a stop or the next tagged token: tagged "only" (G3439),
        // then word "born", then a stop gives "only born".
        for (std::size_t next = i + 1; next < tokens.size() && tokens[next].kind == Token::Kind::word; ++next)
            phrase += ' ' + tokens[next].text;
        words.push_back({phrase, token.number});
    }
    return words;
}

}  // namespace study_tools
