/*
 * Splits OSIS or TEI markup into an ordered list of text runs and tags, decoding five named
 * entities in text and attribute values. scanMarkup makes the one pass over the markup.
 * attribute() searches a piece's pairs, and plainText walks the pieces, keeping the text and
 * turning a few block tags into a blank.
 */
#include "tools/study/osis_markup.h"

namespace study_tools {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Only amp, lt, gt, quot and apos are replaced. Any other '&', as in "&x;" or one with no later
// ';', stays a literal '&', and the characters after it are copied as ordinary text.
std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        const std::string_view name = end == std::string_view::npos ? std::string_view{} : text.substr(i + 1, end - i - 1);
        const char* replacement = name == "amp" ? "&" : name == "lt" ? "<" : name == "gt" ? ">" : name == "quot" ? "\"" : name == "apos" ? "'" : nullptr;
        if (!replacement) {
            out += '&';
            continue;
        }
        out += replacement;
        i = end;
    }
    return out;
}

}  // namespace

// The first pair with that name wins; a missing attribute and an empty one both give an empty
// string.
std::string MarkupPiece::attribute(std::string_view name) const {
    for (const auto& [key, value] : attributes)
        if (key == name) return value;
    return {};
}

std::vector<MarkupPiece> scanMarkup(std::string_view markup) {
    std::vector<MarkupPiece> pieces;
    std::size_t at = 0;
    while (at < markup.size()) {
        const std::size_t open = markup.find('<', at);
        if (open != at) {
            const std::size_t end = open == std::string_view::npos ? markup.size() : open;
            pieces.push_back({MarkupPiece::Kind::text, decodeEntities(markup.substr(at, end - at)), {}});
            at = end;
            continue;
        }
        const std::size_t close = markup.find('>', open);
        // A '<' with no later '>' ends the scan, dropping everything from it on.
        if (close == std::string_view::npos) break;
        std::string_view tag = markup.substr(open + 1, close - open - 1);
        at = close + 1;
        MarkupPiece piece;
        piece.kind = MarkupPiece::Kind::open;
        if (tag.starts_with('/')) {
            piece.kind = MarkupPiece::Kind::close;
            tag.remove_prefix(1);
        } else if (tag.ends_with('/')) {
            piece.kind = MarkupPiece::Kind::empty;
            tag.remove_suffix(1);
        }
        std::size_t i = 0;
        while (i < tag.size() && !isSpace(tag[i])) ++i;
        piece.text = std::string(tag.substr(0, i));
        // Attributes: name="value" or name='value'.
        while (i < tag.size()) {
            while (i < tag.size() && isSpace(tag[i])) ++i;
            const std::size_t nameStart = i;
            while (i < tag.size() && tag[i] != '=' && !isSpace(tag[i])) ++i;
            const std::string_view name = tag.substr(nameStart, i - nameStart);
            // Stops at the first name not followed directly by '=' and a quote, dropping it and
            // every later attribute; a value ends at the next matching quote.
            if (i >= tag.size() || tag[i] != '=' || i + 1 >= tag.size()) break;
            const char quote = tag[i + 1];
            if (quote != '"' && quote != '\'') break;
            const std::size_t valueEnd = tag.find(quote, i + 2);
            if (valueEnd == std::string_view::npos) break;
            piece.attributes.emplace_back(std::string(name), decodeEntities(tag.substr(i + 2, valueEnd - i - 2)));
            i = valueEnd + 1;
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::string plainText(std::string_view markup) {
    std::string out;
    bool blank = false;
    auto add = [&](std::string_view text) {
        for (char c : text) {
            if (isSpace(c)) {
                blank = true;
                continue;
            }
            // A pending blank is written only before visible text that follows some output, so
            // none is left at either end: "<p>a</p> <lb/>b" gives "a b".
            if (blank && !out.empty()) out += ' ';
            blank = false;
            out += c;
        }
    };
    for (const auto& piece : scanMarkup(markup)) {
        // These names give a blank whether the tag opens, closes or is empty; other tags vanish,
        // so "a<hi>b</hi>" gives "ab".
        if (piece.kind == MarkupPiece::Kind::text) add(piece.text);
        else if (piece.text == "lb" || piece.text == "div" || piece.text == "p" || piece.text == "title" ||
                 piece.text == "l" || piece.text == "item")
            blank = true;
    }
    return out;
}

}  // namespace study_tools
