// Builds the study resources from installed SWORD modules:
//
//   build_study <output dir> [<sword data dir>]
//
// writes, each a study table (study/study_table.h):
//   words.table         each WEB verse's words with their Strong's numbers (tools/study/osis_words.h)
//   occurrences.table   each Strong's number's verses
//   lexicon.table       the Hebrew and Greek Strong's lexicons (tools/study/tei_lexicon.h)
//   mhcc.table, tdavid.table, scofield.table   the commentaries by the verse ranges they cover
//   topics.table, topic-verses.table, verse-topics.table   Nave's Topical Bible
//
// A commentary's entry covers its verse and the verses after it that have no entry of their own,
// to the end of the chapter: the modules keep one comment per passage, at its first verse.
// Books are matched to the catalogue by their position in the 66-book canon, as the text is.
#include <swmgr.h>
#include <swmodule.h>
#include <versekey.h>
#include <versificationmgr.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scripture/catalogue.h"
#include "study/study_records.h"
#include "study/study_table.h"
#include "tools/bible_text/osis_plain_text.h"
#include "tools/study/osis_markup.h"
#include "tools/study/osis_words.h"
#include "tools/study/tei_lexicon.h"

namespace {

namespace fs = std::filesystem;
using study::TableKind;
using study::TableRecordToWrite;

// The KJV versification is the canon for book numbers; main checks that it has as many books as
// the catalogue before anything is built.
const sword::VersificationMgr::System* canon() {
    return sword::VersificationMgr::getSystemVersificationMgr()->getVersificationSystem("KJV");
}

// The catalogue number of an OSIS book name, 0 for a book outside the 66.
int bookNumber(const std::string& osisName) {
    // Whatever number the KJV system gives is kept only if scripture::isValidBook accepts it, so
    // callers can skip a book on 0.
    const int number = canon()->getBookNumberByOSISName(osisName.c_str());
    return scripture::isValidBook(number) ? number : 0;
}

// The separators of the table values never reach them from a module's text.
std::string withoutSeparators(std::string text) {
    // Removes both separator bytes from anywhere in the text, not only its ends.
    std::erase_if(text, [](char c) { return c == '\x1e' || c == '\x1f'; });
    return text;
}

// Failure goes to stderr with the table's name and returns false; success prints the record count
// to stdout.
bool write(const fs::path& directory, const std::string& name, TableKind kind, const std::vector<TableRecordToWrite>& records) {
    const std::string error = study::writeStudyTable((directory / name).string(), kind, records);
    if (!error.empty()) {
        std::cerr << "build_study: " << name << ": " << error << "\n";
        return false;
    }
    std::cout << "build_study: " << name << ": " << records.size() << " records\n";
    return true;
}

// Calls `each(key, rawEntry)` for every verse of the 66 books in `module`, in canonical order.
template <typename Each>
bool forEachVerse(sword::SWModule& module, Each each) {
    std::unique_ptr<sword::SWKey> key(module.createKey());
    auto* verseKey = dynamic_cast<sword::VerseKey*>(key.get());
    // Returns false without calling `each` when the module's key is not a verse key or its
    // versification is unknown.
    if (!verseKey) return false;
    const auto* system =
        sword::VersificationMgr::getSystemVersificationMgr()->getVersificationSystem(verseKey->getVersificationSystem());
    if (!system) return false;
    // Walks the module's own versification, mapping each book by its OSIS name to the catalogue;
    // books outside the 66 are skipped.
    for (int bookIndex = 0; bookIndex < system->getBookCount(); ++bookIndex) {
        const auto& book = *system->getBook(bookIndex);
        const int number = bookNumber(book.getOSISName());
        if (!number) continue;
        // Chapters are bounded by both the module's and the catalogue's counts; verses above 255
        // are skipped, matching the low byte that buildCommentary drops with `key >> 8` to compare
        // chapters.
        for (int chapter = 1; chapter <= book.getChapterMax() && chapter <= scripture::chapterCount(number); ++chapter) {
            for (int verse = 1; verse <= book.getVerseMax(chapter) && verse <= 255; ++verse) {
                const std::string reference =
                    std::string(book.getOSISName()) + "." + std::to_string(chapter) + "." + std::to_string(verse);
                verseKey->setText(reference.c_str());
                // The key is set from the text reference and then applied to the module, so
                // getRawEntry returns that verse.
                module.setKey(*verseKey);
                each(study::verseKey(number, chapter, verse), std::string(module.getRawEntry()));
            }
        }
    }
    return true;
}

bool buildWords(sword::SWModule& text, const fs::path& out) {
    std::vector<TableRecordToWrite> words;
    std::map<std::uint32_t, std::vector<std::uint32_t>> occurrences;
    forEachVerse(text, [&](std::uint32_t key, const std::string& raw) {
        auto tagged = study_tools::taggedWords(raw);
        // Separators are stripped before the emptiness check, so a word made only of separator
        // bytes is dropped, and a verse left with no words gets no record.
        for (auto& word : tagged) word.words = withoutSeparators(word.words);
        std::erase_if(tagged, [](const study::TaggedWord& w) { return w.words.empty(); });
        if (tagged.empty()) return;
        for (const auto& word : tagged) {
            auto& verses = occurrences[study::strongsKey(word.number)];
            // Verses arrive one at a time, so comparing with the last stored key keeps a number
            // used several times in one verse to a single entry.
            if (verses.empty() || verses.back() != key) verses.push_back(key);
        }
        words.push_back({key, 0, study::encodeTaggedWords(tagged)});
    });
    std::vector<TableRecordToWrite> byNumber;
    for (const auto& [number, verses] : occurrences)
        byNumber.push_back({number, static_cast<std::uint32_t>(verses.size()), study::encodeNumbers(verses)});
    // A text yielding no words fails without writing either table; words.table is written before
    // occurrences.table.
    return !words.empty() && write(out, "words.table", TableKind::verseWords, words) &&
           write(out, "occurrences.table", TableKind::occurrences, byNumber);
}

bool buildLexicon(sword::SWMgr& library, const fs::path& out) {
    std::map<std::uint32_t, std::string> entries;
    // Each module's key text gets its language letter prepended before parsing as a Strong's
    // number.
    for (const auto& [moduleName, language] : {std::pair{"StrongsHebrew", 'H'}, std::pair{"StrongsGreek", 'G'}}) {
        sword::SWModule* module = library.getModule(moduleName);
        if (!module) {
            std::cerr << "build_study: module " << moduleName << " not found\n";
            return false;
        }
        // Steps from the first entry until popError reports running off the end.
        for (module->setPosition(sword::TOP); !module->popError(); (*module)++) {
            const auto number = study::parseStrongs(std::string(1, language) + module->getKeyText());
            if (!number) continue;
            auto entry = study_tools::lexiconEntry(module->getRawEntry());
            for (std::string* field : {&entry.original, &entry.transliteration, &entry.pronunciation, &entry.gloss,
                                       &entry.definition})
                *field = withoutSeparators(*field);
            // emplace keeps the first entry when two keys parse to the same Strong's number.
            entries.emplace(study::strongsKey(*number), study::encodeLexiconEntry(entry));
        }
    }
    std::vector<TableRecordToWrite> records;
    for (auto& [key, value] : entries) records.push_back({key, 0, std::move(value)});
    // Unless more than 10000 entries were gathered, the build fails without writing lexicon.table.
    return records.size() > 10000 && write(out, "lexicon.table", TableKind::lexicon, records);
}

bool buildCommentary(sword::SWModule& module, const fs::path& out, const std::string& name) {
    std::vector<TableRecordToWrite> records;
    std::string previousRaw;
    forEachVerse(module, [&](std::uint32_t key, const std::string& raw) {
        // Shifting off the verse byte compares book and chapter together; a new chapter always
        // starts a new record.
        const bool sameChapter = !records.empty() && (records.back().key >> 8) == (key >> 8);
        // Linked verses repeat their passage's entry; empty ones belong to the passage before.
        if (sameChapter && (raw.empty() || raw == previousRaw)) {
            // Widens the previous passage's range to this verse: an entry at John 3:16, an empty
            // 3:17 and a repeated 3:18 give one record keyed 3:16 ending at 3:18.
            records.back().second = key;
            return;
        }
        // Set only when a passage starts, so later verses are compared with that passage's raw
        // entry.
        previousRaw = raw;
        std::string text = withoutSeparators(bible_text::osisToPlainVerse(raw).text);
        // A passage whose plain text is empty adds no record, yet previousRaw has moved on, so
        // following empty verses of that chapter widen the record before it.
        if (text.empty()) return;
        // A new record first covers only its own verse, as both key and range end.
        records.push_back({key, key, std::move(text)});
    });
    return !records.empty() && write(out, name, TableKind::commentary, records);
}

// Verse keys of an OSIS reference: "Deut.11.13", or a range "Ps.45.10-Ps.45.11" within a chapter.
std::vector<std::uint32_t> osisVerses(const std::string& reference) {
    // Needs two dots; a number that stoi rejects gives nullopt, while an unknown book gives book 0
    // rather than nullopt.
    auto place = [](const std::string& text) -> std::optional<study::VersePlace> {
        const auto first = text.find('.');
        const auto second = text.find('.', first == std::string::npos ? 0 : first + 1);
        if (first == std::string::npos || second == std::string::npos) return std::nullopt;
        try {
            return study::VersePlace{bookNumber(text.substr(0, first)), std::stoi(text.substr(first + 1, second - first - 1)),
                                     std::stoi(text.substr(second + 1))};
        } catch (...) {
            return std::nullopt;
        }
    };
    // With no dash the whole reference is the start and the end is the same place.
    const auto dash = reference.find('-');
    const auto from = place(reference.substr(0, dash));
    if (!from) return {};
    auto to = dash == std::string::npos ? from : place(reference.substr(dash + 1));
    // A range into another chapter or book, or running backwards, shrinks to its start:
    // "Ps.45.10-Ps.46.1" yields only Ps.45.10.
    if (!to || to->book != from->book || to->chapter != from->chapter || to->verse < from->verse) to = from;
    std::vector<std::uint32_t> keys;
    // At most 200 verses are taken from one reference, and zero keys are skipped.
    for (int verse = from->verse; verse <= to->verse && verse - from->verse < 200; ++verse)
        if (const auto key = study::verseKey(from->book, from->chapter, verse)) keys.push_back(key);
    return keys;
}

bool buildTopics(sword::SWModule& naves, const fs::path& out) {
    std::vector<TableRecordToWrite> names, verses;
    std::map<std::uint32_t, std::vector<std::uint32_t>> topicsOfVerse;
    // Topic numbers start at 1 and count only topics that are kept.
    std::uint32_t topic = 0;
    for (naves.setPosition(sword::TOP); !naves.popError(); naves++) {
        std::set<std::uint32_t> keys;
        // Gathers the osisRef of every opening ref tag; the set removes repeats and orders the
        // keys.
        for (const auto& piece : study_tools::scanMarkup(naves.getRawEntry()))
            if (piece.kind == study_tools::MarkupPiece::Kind::open && piece.text == "ref")
                for (auto key : osisVerses(piece.attribute("osisRef"))) keys.insert(key);
        const std::string name = withoutSeparators(naves.getKeyText());
        // An entry with no usable reference or an empty name gets no topic number.
        if (keys.empty() || name.empty()) continue;
        ++topic;
        names.push_back({topic, static_cast<std::uint32_t>(keys.size()), name});
        verses.push_back({topic, static_cast<std::uint32_t>(keys.size()), study::encodeNumbers({keys.begin(), keys.end()})});
        // Topics are numbered upward, so each verse's list comes out in ascending order.
        for (auto key : keys) topicsOfVerse[key].push_back(topic);
    }
    std::vector<TableRecordToWrite> byVerse;
    for (const auto& [key, topics] : topicsOfVerse) byVerse.push_back({key, 0, study::encodeNumbers(topics)});
    // Unless more than 1000 topics were kept, none of the three topic tables is written.
    return topic > 1000 && write(out, "topics.table", TableKind::topicNames, names) &&
           write(out, "topic-verses.table", TableKind::topicVerses, verses) &&
           write(out, "verse-topics.table", TableKind::verseTopics, byVerse);
}

// A library of the given modules' configurations, with each one's driver set to what its files
// are: Debian's Matthew Henry package names the zCom4 driver over files of the zCom form
// (.bzv/.bzz), which then reads as nothing.
fs::path mendedLibrary(const fs::path& swordDir, const fs::path& scratch, const std::vector<std::string>& confs) {
    // Whatever an earlier run left in the scratch directory is removed first.
    fs::remove_all(scratch);
    fs::create_directories(scratch / "mods.d");
    // Module files are linked, not copied; only the configurations are rewritten.
    fs::create_directory_symlink(fs::absolute(swordDir / "modules"), scratch / "modules");
    for (const auto& conf : confs) {
        std::ifstream in(swordDir / "mods.d" / conf);
        std::ofstream outConf(scratch / "mods.d" / conf);
        std::string line, dataPath;
        std::vector<std::string> lines;
        while (std::getline(in, line)) {
            // The last DataPath line wins; the path is taken relative to the SWORD directory
            // below.
            if (line.starts_with("DataPath=")) dataPath = line.substr(9);
            lines.push_back(line);
        }
        const bool zComFiles = !dataPath.empty() && fs::exists(swordDir / dataPath / "ot.bzv");
        for (auto& l : lines) {
            // Only an exact "ModDrv=zCom4" line is changed, and only when the module's directory
            // holds ot.bzv.
            if (l == "ModDrv=zCom4" && zComFiles) l = "ModDrv=zCom";
            outConf << l << "\n";
        }
    }
    return scratch;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: build_study <output dir> [<sword data dir>]\n";
        return 2;
    }
    const fs::path out = argv[1];
    // Without a second argument the library is read from /usr/share/sword.
    const fs::path swordDir = argc > 2 ? argv[2] : "/usr/share/sword";
    fs::create_directories(out);
    if (!canon() || canon()->getBookCount() != scripture::kBookCount) {
        std::cerr << "build_study: versification data missing\n";
        return 1;
    }
    // The process id in the scratch name keeps concurrent runs from sharing a directory.
    const fs::path libraryDir =
        mendedLibrary(swordDir, fs::temp_directory_path() / ("lectio-build-study-" + std::to_string(::getpid())),
                      {"engWEB2015eb.conf", "strongshebrew.conf", "strongsgreek.conf", "mhcc.conf", "tdavid.conf",
                       "scofield.conf", "nave.conf"});
    sword::SWMgr library(libraryDir.c_str(), true, nullptr, false, false);
    auto module = [&](const char* name) -> sword::SWModule* {
        sword::SWModule* found = library.getModule(name);
        if (!found) std::cerr << "build_study: module " << name << " not found in " << swordDir << "\n";
        return found;
    };
    sword::SWModule *text = module("engWEB2015eb"), *mhcc = module("MHCC"), *tdavid = module("TDavid"),
                    *scofield = module("Scofield"), *naves = module("Nave");
    // Stops at the first missing module or failed table; tables written before that stay in the
    // output directory.
    const bool built = text && mhcc && tdavid && scofield && naves && buildWords(*text, out) && buildLexicon(library, out) &&
                       buildCommentary(*mhcc, out, "mhcc.table") && buildCommentary(*tdavid, out, "tdavid.table") &&
                       buildCommentary(*scofield, out, "scofield.table") && buildTopics(*naves, out);
    // The scratch library is removed whether or not the build succeeded.
    fs::remove_all(libraryDir);
    return built ? 0 : 1;
}
