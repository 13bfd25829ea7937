#pragma once
// The places that the history and highlights lists show, read from their nodes of the user
// record. Both nodes hold places as location texts "book.chapter.verse" (the highlights as
// book key + "." + chapter key + "." + one verse of the chapter's highlight text).
//
// Entries that are not such a place are skipped, never used as an index: fewer or more than
// three parts, a part that is not a plain decimal number, a book outside 1-66, a chapter
// outside its book or a verse below 1. The record's writers never store them, but another
// client or a damaged record may.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace userdata {

struct ListedPlace {
    int book = 0;
    int chapter = 0;
    int verse = 0;
    bool operator==(const ListedPlace&) const = default;
};

// "43.3.16" as book 43, chapter 3, verse 16; nothing for a text that names no place.
std::optional<ListedPlace> parseLocationText(std::string_view text);

// The history node's places, newest first: by key, greatest first, keys compared as text.
// Nothing when the node is not a keyed map (absent, or another shape); values that are not
// text or name no place are skipped.
std::optional<std::vector<ListedPlace>> historyPlaces(const platform::Value& history);

// Every highlighted verse of the highlights node in book, chapter, verse order. Book values
// that are not keyed maps count as empty, chapter values that are not text are skipped, and
// within a highlight text empty items and "0" add nothing. A node that is not a keyed map
// holds no highlights.
std::vector<ListedPlace> highlightedPlaces(const platform::Value& highlights);

}  // namespace userdata
