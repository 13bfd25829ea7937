/*
 * Fills a LexiconEntry from one TEI entry in a single pass over the scanned pieces. Until the
 * first <pron> closes, the first plain <orth>, the transliterating <orth> and <pron> each capture
 * their text into their own field. <orth type="writing"> is skipped whole. Other text feeds the
 * definition, and text inside <def> is also kept for the gloss. Strong's <ref> elements add
 * cross-links.
 */
#include "tools/study/tei_lexicon.h"

#include <algorithm>
#include <optional>
#include <string>

#include "tools/study/osis_markup.h"

namespace study_tools {

namespace {

// Only blanks and the characters in extra are dropped, and only at the two ends.
std::string trimmed(std::string_view text, std::string_view extra = "") {
    auto drop = [&](char c) { return c == ' ' || extra.find(c) != std::string_view::npos; };
    while (!text.empty() && drop(text.front())) text.remove_prefix(1);
    while (!text.empty() && drop(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// ":--" wins over " - ", and the last " - " is used: "love:--(be-)love(-ed)." gives
// "(be-)love(-ed)" once the '.' is trimmed. With neither, the text runs to the first ';' or '.',
// or to the end.
std::string shortGloss(const std::string& definition) {
    std::string gloss;
    if (const auto dashes = definition.find(":--"); dashes != std::string::npos) gloss = definition.substr(dashes + 3);
    else if (const auto dash = definition.rfind(" - "); dash != std::string::npos) gloss = definition.substr(dash + 3);
    else gloss = definition.substr(0, definition.find_first_of(";."));
    if (const auto compare = gloss.find("Compare"); compare != std::string::npos) gloss.resize(compare);
    std::erase_if(gloss, [](char c) { return c == '{' || c == '}'; });
    gloss = trimmed(gloss, ".;, ");
    if (gloss.size() > kGlossMost) {
        // The cut is the last blank at or before byte 60, else byte 60 itself: a 70-byte gloss
        // with blanks at 50 and 65 keeps 50 bytes plus the ellipsis.
        std::size_t cut = gloss.rfind(' ', kGlossMost);
        if (cut == std::string::npos || cut == 0) cut = kGlossMost;
        // Never inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(gloss[cut]) & 0xC0) == 0x80) --cut;
        gloss = trimmed(gloss.substr(0, cut), ",;") + "\u2026";
    }
    return gloss;
}

}  // namespace

study::LexiconEntry lexiconEntry(std::string_view tei) {
    study::LexiconEntry entry;
    const auto pieces = scanMarkup(tei);
    // Where the field being read goes, and the depth of the element being skipped.
    std::string* field = nullptr;
    std::string fieldElement;
    std::string definitionMarkup, defOnly;
    bool afterPronunciation = false, inDef = false;  // past the headword fields; inside <def>
    int skipping = 0;
    bool inLink = false;
    std::string linkLabel;
    std::optional<study::StrongsNumber> linkTarget;
    for (const auto& piece : pieces) {
        using Kind = MarkupPiece::Kind;
        // A link's label names the number ("H5689"); its target's lexicon can be wrong (the Greek
        // entry 25 points at StrongsGreek:5689 for the Hebrew word), so it only serves a label
        // that is no number.
        if (piece.kind == Kind::open && piece.text == "ref") {
            const std::string target = piece.attribute("target");
            // "StrongsGreek:5689" is tried as "G5689"; a ref to any other target collects no
            // label.
            const char language = target.starts_with("StrongsHebrew:") ? 'H' : target.starts_with("StrongsGreek:") ? 'G' : 0;
            linkTarget = language ? study::parseStrongs(language + target.substr(target.find(':') + 1)) : std::nullopt;
            linkLabel.clear();
            inLink = language != 0;
        }
        if (inLink && piece.kind == Kind::text) linkLabel += piece.text;
        if (inLink && piece.kind == Kind::close && piece.text == "ref") {
            inLink = false;
            // The label wins, and the target serves only when the label is no number. Each number
            // is kept once, in first-seen order.
            auto number = study::parseStrongs(trimmed(linkLabel));
            if (!number) number = linkTarget;
            if (number && std::find(entry.crossLinks.begin(), entry.crossLinks.end(), *number) == entry.crossLinks.end())
                entry.crossLinks.push_back(*number);
        }
        // Refs are read above, so a ref inside a skipped writing still adds a link; any orth close
        // lowers the depth.
        if (piece.kind == Kind::open && piece.text == "orth" && piece.attribute("type") == "writing") {
            ++skipping;
            continue;
        }
        if (skipping > 0) {
            if (piece.kind == Kind::close && piece.text == "orth") --skipping;
            continue;
        }
        if (piece.text == "def") inDef = piece.kind == Kind::open;
        // Each field is taken once and only before the first </pron> closes; later orth or pron
        // text goes to the definition.
        if (!afterPronunciation && piece.kind == Kind::open) {
            const std::string type = piece.attribute("type");
            std::string* target = nullptr;
            if (piece.text == "orth" && type.empty() && entry.original.empty()) target = &entry.original;
            if (piece.text == "orth" && type == "trans" && entry.transliteration.empty()) target = &entry.transliteration;
            if (piece.text == "pron" && entry.pronunciation.empty()) target = &entry.pronunciation;
            if (target) {
                field = target;
                fieldElement = piece.text;
                continue;
            }
        }
        if (field && piece.kind == Kind::close && piece.text == fieldElement) {
            *field = trimmed(plainText(*field));
            if (fieldElement == "pron") afterPronunciation = true;
            field = nullptr;
            continue;
        }
        if (piece.kind == Kind::text) {
            if (field) *field += piece.text;
            else definitionMarkup += piece.text;
            if (inDef) defOnly += piece.text;
        } else if (piece.text == "lb") {
            // Tags are not kept in definitionMarkup, so <lb/> leaves a blank between words; other
            // tags join neighbouring runs directly.
            definitionMarkup += ' ';
        }
    }
    entry.definition = trimmed(plainText(definitionMarkup));
    entry.gloss = shortGloss(trimmed(plainText(defOnly.empty() ? definitionMarkup : defOnly)));
    return entry;
}

}  // namespace study_tools
