// Builds the verse text resource from an installed SWORD OSIS module.
//
//   build_bible_text [--mark-supplied] [--numbered-as <module>] [--verse-map <file>]
//                    <output.xml> [<sword data dir> [<module name>]]
//
// --numbered-as places each verse where the numbering of the reading text's module has it (a
// parallel text beside the reading text: row n pairs the same words), translating between the
// two modules' declared versifications through libsword; --verse-map then moves the verses of a
// module whose numbering departs from the versification it declares (verse_map.h).
// --mark-supplied keeps the words the translators supplied (the KJV's italics) between the
// marks of osis_plain_text.h; a module whose own text holds a mark character is refused, since
// the reader could not tell the two apart.
//
// Books are matched to the catalogue by their position in the 66-book canon (the KJV
// versification's book list), not by name: the module calls them "I Samuel", "Revelation
// of John" and so on. Books outside that canon (the Deuterocanon) are skipped. The output
// is written to a temporary file and renamed, so a failed run leaves no partial resource.
#include <swmgr.h>
#include <swmodule.h>
#include <versekey.h>
#include <versificationmgr.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "scripture/catalogue.h"
#include "tools/bible_text/chapter_assembly.h"
#include "tools/bible_text/osis_plain_text.h"
#include "tools/bible_text/verse_map.h"
#include "tools/bible_text/web_xml_writer.h"

namespace {

struct Totals {
    int books = 0;
    int chapters = 0;
    long verses = 0;
};

// The catalogue position (0-65) of a book of the 66-book canon, -1 for any other book.
int canonPosition(const sword::VersificationMgr::System& canon, const std::string& osisName) {
    const int number = canon.getBookNumberByOSISName(osisName.c_str());  // 1-based, -1 when absent
    return scripture::isValidBook(number) ? number - 1 : -1;
}

// Marks come in pairs, each closed before the next opens, and never empty.
bool marksArePaired(std::string_view text) {
    bool open = false;
    char previous = 0;
    for (char c : text) {
        if (c == bible_text::kSuppliedOpen) {
            if (open) return false;
            open = true;
        } else if (c == bible_text::kSuppliedClose) {
            if (!open || previous == bible_text::kSuppliedOpen) return false;
            open = false;
        }
        previous = c;
    }
    return !open;
}

// Each verse of the module at its place in the reading text's numbering: first as libsword
// translates between the two texts' declared versifications, then as the verse map corrects a
// module whose numbering departs from the versification it declares. Verses that come to the
// same place join there, in reading order. Keyed by catalogue book, chapter and verse.
using PlacedVerses = std::map<std::tuple<int, int, int>, bible_text::PlainVerse>;

bool placeVerses(sword::SWModule& module, const sword::VersificationMgr::System& system,
                 const sword::VersificationMgr::System& readingSystem, const sword::VersificationMgr::System& canon,
                 const bible_text::VerseMap& verseMap, bible_text::ConversionOptions options, PlacedVerses& placed) {
    std::unique_ptr<sword::SWKey> key(module.createKey());
    auto* verseKey = dynamic_cast<sword::VerseKey*>(key.get());
    if (!verseKey) {
        std::cerr << "build_bible_text: the module is not keyed by verse\n";
        return false;
    }
    int expectedPosition = 0;
    for (int bookIndex = 0; bookIndex < system.getBookCount(); ++bookIndex) {
        const sword::VersificationMgr::Book& book = *system.getBook(bookIndex);
        const std::string osisName = book.getOSISName();
        const int position = canonPosition(canon, osisName);
        if (position < 0) continue;
        if (position != expectedPosition) {
            std::cerr << "build_bible_text: " << osisName << " is out of canonical order\n";
            return false;
        }
        ++expectedPosition;
        const int bookNumber = position + 1;
        if (book.getChapterMax() != scripture::chapterCount(bookNumber)) {
            std::cerr << "build_bible_text: " << osisName << " has " << book.getChapterMax() << " chapters, the catalogue "
                      << scripture::chapterCount(bookNumber) << "\n";
            return false;
        }
        for (int chapter = 1; chapter <= book.getChapterMax(); ++chapter) {
            for (int verse = 1; verse <= book.getVerseMax(chapter); ++verse) {
                const std::string reference = osisName + "." + std::to_string(chapter) + "." + std::to_string(verse);
                verseKey->setText(reference.c_str());
                module.setKey(*verseKey);
                bible_text::PlainVerse text = bible_text::osisToPlainVerse(module.getRawEntry(), options);
                if (options.markSuppliedWords && !marksArePaired(text.text)) {
                    std::cerr << "build_bible_text: " << reference << " has unpaired supplied-word marks\n";
                    return false;
                }
                const char* translatedBook = osisName.c_str();
                int translatedChapter = chapter, translatedVerse = verse, lastVerse = verse;
                system.translateVerse(&readingSystem, &translatedBook, &translatedChapter, &translatedVerse, &lastVerse);
                // A verse the reading versification has elsewhere in the book moves there; one
                // it places in another book or nowhere keeps its own number.
                if (!translatedBook || osisName != translatedBook || translatedChapter < 1 || translatedVerse < 1) {
                    translatedChapter = chapter;
                    translatedVerse = verse;
                }
                const bible_text::VersePlace place = verseMap.place(osisName, translatedChapter, translatedVerse);
                if (place.chapter > scripture::chapterCount(bookNumber)) {
                    std::cerr << "build_bible_text: " << reference << " is placed in chapter " << place.chapter
                              << ", beyond the book\n";
                    return false;
                }
                bible_text::PlainVerse& there = placed[{bookNumber, place.chapter, place.verse}];
                if (there.text.empty()) {
                    if (!text.text.empty() || there.alternateReading.empty()) there = std::move(text);
                } else if (!text.text.empty()) {
                    there.text += " " + text.text;
                }
            }
        }
    }
    if (expectedPosition != scripture::kBookCount) {
        std::cerr << "build_bible_text: found " << expectedPosition << " of the " << scripture::kBookCount << " books\n";
        return false;
    }
    return true;
}

void writeText(const PlacedVerses& placed, std::ostream& out, Totals& totals) {
    bible_text::WebXmlWriter writer(out);
    for (int book = 1; book <= scripture::kBookCount; ++book) {
        writer.book(scripture::bookName(book));
        ++totals.books;
        for (int chapter = 1; chapter <= scripture::chapterCount(book); ++chapter) {
            // Verse n at n - 1; a place no verse came to is empty.
            std::vector<bible_text::PlainVerse> verses;
            for (auto it = placed.lower_bound({book, chapter, 1}); it != placed.end(); ++it) {
                const auto& [placedBook, placedChapter, verse] = it->first;
                if (placedBook != book || placedChapter != chapter) break;
                verses.resize(static_cast<std::size_t>(verse));
                verses.back() = it->second;
            }
            const std::vector<std::string> texts = bible_text::assembleChapter(verses);
            writer.chapter(chapter);
            ++totals.chapters;
            for (std::size_t i = 0; i < texts.size(); ++i) writer.verse(static_cast<int>(i + 1), texts[i]);
            totals.verses += static_cast<long>(texts.size());
        }
    }
    writer.finish();
}

}  // namespace

int main(int argc, char** argv) {
    bible_text::ConversionOptions options;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string readingModuleName, verseMapPath;
    while (!args.empty() && args.front().starts_with("--")) {
        const std::string option = args.front();
        args.erase(args.begin());
        if (option == "--mark-supplied") {
            options.markSuppliedWords = true;
        } else if ((option == "--numbered-as" || option == "--verse-map") && !args.empty()) {
            (option == "--numbered-as" ? readingModuleName : verseMapPath) = args.front();
            args.erase(args.begin());
        } else {
            args.clear();  // an unknown option: the usage
        }
    }
    if (args.empty() || args.size() > 3) {
        std::cerr << "usage: build_bible_text [--mark-supplied] [--numbered-as <module>] [--verse-map <file>] "
                     "<output.xml> [<sword data dir> [<module name>]]\n";
        return 2;
    }
    const std::filesystem::path output = args[0];
    const std::string swordDir = args.size() > 1 ? args[1] : "/usr/share/sword";
    const std::string moduleName = args.size() > 2 ? args[2] : "engWEB2015eb";

    // Only the given library: no ~/.sword or system configuration mixed in.
    sword::SWMgr library(swordDir.c_str(), true, nullptr, false, false);
    sword::SWModule* module = library.getModule(moduleName.c_str());
    if (!module) {
        std::cerr << "build_bible_text: module " << moduleName << " not found in " << swordDir << "\n";
        return 1;
    }
    std::unique_ptr<sword::SWKey> probe(module->createKey());
    auto* probeKey = dynamic_cast<sword::VerseKey*>(probe.get());
    if (!probeKey) {
        std::cerr << "build_bible_text: module " << moduleName << " is not a Bible text\n";
        return 1;
    }
    auto* versifications = sword::VersificationMgr::getSystemVersificationMgr();
    const auto* system = versifications->getVersificationSystem(probeKey->getVersificationSystem());
    const auto* canon = versifications->getVersificationSystem("KJV");
    if (!system || !canon || canon->getBookCount() != scripture::kBookCount) {
        std::cerr << "build_bible_text: versification data missing\n";
        return 1;
    }
    // The numbering the verses are placed in: the reading text's declared versification.
    const sword::VersificationMgr::System* readingSystem = system;
    if (!readingModuleName.empty()) {
        sword::SWModule* readingModule = library.getModule(readingModuleName.c_str());
        std::unique_ptr<sword::SWKey> readingProbe(readingModule ? readingModule->createKey() : nullptr);
        auto* readingKey = dynamic_cast<sword::VerseKey*>(readingProbe.get());
        readingSystem = readingKey ? versifications->getVersificationSystem(readingKey->getVersificationSystem()) : nullptr;
        if (!readingSystem) {
            std::cerr << "build_bible_text: no Bible text " << readingModuleName << " in " << swordDir << "\n";
            return 1;
        }
    }
    bible_text::VerseMap verseMap;
    if (!verseMapPath.empty()) {
        std::ifstream lines(verseMapPath);
        std::string problem;
        std::optional<bible_text::VerseMap> read =
            lines ? bible_text::VerseMap::read(lines, problem) : std::optional<bible_text::VerseMap>();
        if (!read) {
            std::cerr << "build_bible_text: " << verseMapPath << ": " << (lines ? problem : "cannot be read") << "\n";
            return 1;
        }
        verseMap = std::move(*read);
    }
    PlacedVerses placed;
    if (!placeVerses(*module, *system, *readingSystem, *canon, verseMap, options, placed)) return 1;

    std::filesystem::path partial = output;
    partial += ".partial";
    Totals totals;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "build_bible_text: cannot write " << partial << "\n";
            return 1;
        }
        writeText(placed, out, totals);
        out.close();
        if (!out) {
            std::filesystem::remove(partial);
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, output, error);
    if (error) {
        std::cerr << "build_bible_text: cannot rename to " << output << ": " << error.message() << "\n";
        return 1;
    }
    std::cout << "build_bible_text: " << output.string() << ": " << totals.books << " books, " << totals.chapters
              << " chapters, " << totals.verses << " verses\n";
    return 0;
}
