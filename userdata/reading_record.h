#pragma once
// What the reading screen takes from the user record, read from a snapshot of the record with
// the record's defaults: a missing key, or a value of another kind, reads as its default.
#include <string>
#include <vector>

#include "platform/snapshot.h"

namespace userdata {

struct ReadingRecord {
    std::string currentPage;  // "" when missing
    int currentBook = 1, currentChapter = 1, currentVerse = 1;
    std::vector<std::string> selectedVerses{"x"};
    std::string bottomNavigationMode;  // "" when missing
    bool night = false;
    std::string currentFontFamily = "Poppins-Regular";
    double currentFontSize = 18;
};

// `record` is the node "users/" + uid; when it is missing or not a map every key is missing.
ReadingRecord readReadingRecord(const platform::Snapshot& record);

// The stored selection: a list of text, else ["x"]. Entries that are neither the sentinel "x"
// nor a row number (decimal digits without a sign or leading zero, within int range) are
// skipped; a list left with no entry reads as ["x"].
std::vector<std::string> readSelection(const platform::Snapshot& selectedVerses);

}  // namespace userdata
