/*
 * Builds the reading screen's view of the user record one key at a time. Each key goes through a
 * typed read with its default. The stored verse selection is also filtered, so only the sentinel
 * or canonical row numbers reach the screen.
 */
#include "userdata/reading_record.h"

#include "userdata/record_values.h"

namespace userdata {

namespace {

// Checks by round trip through to_string, which rejects "+4", "007" and "-0" even though they
// parse. A negative number fails the >= 0 test.
bool isRowNumber(const std::string& entry) {
    auto number = parseWholeNumber(entry);
    return number && *number >= 0 && std::to_string(*number) == entry;
}

}  // namespace

std::vector<std::string> readSelection(const platform::Snapshot& selectedVerses) {
    auto list = textListValue(selectedVerses);
    // A list with any element that is not text reads as missing, so it falls back to the default
    // as a whole.
    if (!list) return RecordDefaults::selectedVerses;
    // For example, ["x", "3", "03", "a"] keeps only "x" and "3".
    std::erase_if(*list, [](const std::string& entry) { return entry != "x" && !isRowNumber(entry); });
    // When filtering removes every entry, the result is the default ["x"], so the selection is
    // never empty.
    return list->empty() ? RecordDefaults::selectedVerses : *list;
}

ReadingRecord readReadingRecord(const platform::Snapshot& record) {
    ReadingRecord r;
    r.currentPage = readText(record, "currentPage", RecordDefaults::text);
    r.currentBook = readWholeNumber(record, "currentBook", RecordDefaults::currentBook);
    r.currentChapter = readWholeNumber(record, "currentChapter", RecordDefaults::currentChapter);
    r.currentVerse = readWholeNumber(record, "currentVerse", RecordDefaults::currentVerse);
    // Uses readSelection rather than a plain text-list read, so the row-number filtering applies
    // here too.
    r.selectedVerses = readSelection(record.child("selectedVerses"));
    r.bottomNavigationMode = readText(record, "bottomNavigationMode", RecordDefaults::text);
    r.night = readFlag(record, "night", RecordDefaults::night);
    r.currentFontFamily = readText(record, "currentFontFamily", RecordDefaults::currentFontFamily);
    r.currentFontSize = readNumber(record, "currentFontSize", RecordDefaults::currentFontSize);
    return r;
}

}  // namespace userdata
