/*
 * Stores the reader's position in the user record and keeps a history of places. The history check
 * runs inside the callback of a single read of the newest child. Only the values captured at the
 * call are used in that callback, so a later move cannot change what this call appends.
 */
#include "userdata/place_storage.h"

#include <cmath>
#include <cstdint>

#include "scripture/catalogue.h"
#include "userdata/record_paths.h"

namespace userdata {

// Truncates toward zero before the integer cast, so 1700000000.9 becomes the key "1700000000".
std::string historyKey(double secondsSince1970) {
    return std::to_string(static_cast<std::int64_t>(std::trunc(secondsSince1970)));
}

bool historyNeedsEntry(const platform::NewestChild& newest, const std::string& location) {
    // A newest location counts only when the history is a map whose children are all text and the
    // newest value is text.
    bool hasNewestLocation = newest.isMap && newest.allText && newest.value.is_string();
    // For example, a newest "43.3.16" and a move to 43.3.16 give false, so the history gets no
    // entry.
    return !hasNewestLocation || newest.value.get_ref<const std::string&>() != location;
}

void storeLocation(const platform::DatabaseReference& root, const std::string& uid, int book, int chapter,
                   int verse, double now) {
    // Returns before any write, so neither the place keys nor the history change.
    if (uid.empty() || !root.isValid()) return;
    // One update of the three keys: an observer never sees a new book with the old chapter.
    root.child(userRecord(uid)).updateChildValues({{"currentBook", book}, {"currentChapter", chapter}, {"currentVerse", verse}});

    std::string key = historyKey(now);
    std::string location = scripture::locationText(book, chapter, verse);
    platform::DatabaseReference history = root.child(recordPath(uid, kHistory));
    // Two moves within the same second produce the same key, so the later setValue writes to the
    // same child.
    history.readNewestChild([history, key, location](const platform::NewestChild& newest) {
        if (historyNeedsEntry(newest, location)) history.child(key).setValue(location);
    });
}

}  // namespace userdata
