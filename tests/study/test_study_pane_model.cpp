// The study pane's model over small fixture resources: the sections in order for the verse
// followed, the lexicon entry of a chosen word, the lists it opens, and the notes that stand in
// for what a verse lacks or a damaged resource cannot give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <map>

#include "study/study_pane_model.h"

namespace {

using namespace study;

// Each VersePlace is book, chapter, verse. In the fixture, John 3:1 has only text and a commentary
// passage, and Genesis 1:1 has nothing at all.
constexpr VersePlace kJohn316{43, 3, 16}, kJohn31{43, 3, 1}, kRomans58{45, 5, 8}, kGenesis11{1, 1, 1}, kJohn11{43, 1, 1};

// Serves verse text and cross references from maps keyed by verseKey, so a test can fill in
// exactly the verses it needs.
class FixtureSources final : public StudyPaneSources {
public:
    std::map<std::uint32_t, std::string> texts;
    std::map<std::uint32_t, std::vector<CrossReference>> references;
    std::string verseText(VersePlace v) const override {
        // A verse missing from the map gives an empty string. The model treats that as a verse
        // without text, which is why the Revelation 22:99 reference is left out of the pane.
        const auto found = texts.find(verseKey(v.book, v.chapter, v.verse));
        return found == texts.end() ? std::string{} : found->second;
    }
    std::vector<CrossReference> crossReferences(VersePlace v) const override {
        const auto found = references.find(verseKey(v.book, v.chapter, v.verse));
        return found == references.end() ? std::vector<CrossReference>{} : found->second;
    }
};

std::uint32_t key(VersePlace v) { return verseKey(v.book, v.chapter, v.verse); }

// A resource directory with every table, each small; `damaged` names tables written broken.
class Fixture {
public:
    explicit Fixture(std::vector<std::string> damaged = {}) {
        // The counter gives each Fixture its own directory, so the Fixtures built in a loop in one
        // test run never read each other's tables. remove_all clears anything left over from an
        // earlier run.
        dir_ = std::filesystem::temp_directory_path() / ("study_pane_model_" + std::to_string(counter_++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        auto write = [&](const std::string& name, TableKind kind, std::vector<TableRecordToWrite> records) {
            const std::string path = (dir_ / name).string();
            // A damaged table is written as a short file with nothing after its opening text. The
            // tests expect the model to report that resource as unavailable instead of showing
            // part of it.
            if (std::find(damaged.begin(), damaged.end(), name) != damaged.end()) {
                std::ofstream(path) << "LECTIOS1 but nothing after";
                return;
            }
            // An empty string from writeStudyTable means the write succeeded. ASSERT inside the
            // lambda returns only from the lambda, not from the constructor.
            ASSERT_EQ(writeStudyTable(path, kind, records), "");
        };
        write("words.table", TableKind::verseWords,
              {{key(kJohn316), 0, encodeTaggedWords({{"God", {'G', 2316}}, {"loved", {'G', 25}}, {"only born", {'G', 3439}}})},
               {key(kRomans58), 0, encodeTaggedWords({{"love", {'G', 26}}, {"loved", {'G', 25}}})}});
        // The second field is the verse count. For G25 it is 3, covering John 3:16, Romans 5:8 and
        // Revelation 22:99, so the entry shows "All occurrences (3 verses)". The listing heading
        // says 2 verses because Revelation 22:99 has no text.
        write("occurrences.table", TableKind::occurrences,
              {{strongsKey({'G', 25}), 3, encodeNumbers({key(kJohn316), key(kRomans58), key({66, 22, 99})})},
               {strongsKey({'G', 26}), 1, encodeNumbers({key(kRomans58)})}});
        // G2316's value is deliberately undecodable, so its word row shows only "God · G2316" and
        // opening it says it is not in the lexicon. G25 links to G26 and to G9; G9 has no entry,
        // so its row reads "See G9" with no original word.
        write("lexicon.table", TableKind::lexicon,
              {{strongsKey({'G', 25}), 0, encodeLexiconEntry({"ἀγαπάω", "agapáō", "ag-ap-ah'-o", "(be-)love(-ed)", "to love", {{'G', 26}, {'G', 9}}})},
               {strongsKey({'G', 26}), 0, encodeLexiconEntry({"ἀγάπη", "agápē", "ag-ah'-pay", "love", "love", {}})},
               {strongsKey({'G', 2316}), 0, "damaged value"}});
        // Commentary records are keyed by a passage's first verse, and the second field is its
        // last verse. John 3:1–21 therefore covers John 3:16, while the Psalm 23 passage covers
        // nothing in John.
        write("mhcc.table", TableKind::commentary, {{key(kJohn31), verseKey(43, 3, 21), "Nicodemus came by night."}});
        write("tdavid.table", TableKind::commentary, {{verseKey(19, 23, 1), verseKey(19, 23, 6), "Heavenly Pastoral."}});
        write("scofield.table", TableKind::commentary, {{key(kJohn316), key(kJohn316), "perish: lost."}});
        // Topic name records hold the topic number, its verse count and its name, giving rows like
        // "LOVE (2 verses)".
        write("topics.table", TableKind::topicNames, {{1, 2, "LOVE"}, {2, 1, "FAITH"}});
        write("topic-verses.table", TableKind::topicVerses,
              {{1, 2, encodeNumbers({key(kJohn316), key(kRomans58)})}, {2, 1, encodeNumbers({key(kJohn316)})}});
        // Topic 77 has no name record, so the Topics section shows only LOVE and FAITH.
        write("verse-topics.table", TableKind::verseTopics, {{key(kJohn316), 0, encodeNumbers({1, 2, 77})}});
        sources.texts = {{key(kJohn316), "For God so loved the world, that he gave his only born Son."},
                         {key(kRomans58), "But God commends his own love toward us, in that he loved us."},
                         {key(kJohn31), "Now there was a man of the Pharisees named Nicodemus."}};
        sources.references[key(kJohn316)] = {{kRomans58, "Romans 5:8"}, {{66, 22, 99}, "Revelation 22:99"}};
        // The library is built only after every table file has been written.
        library = std::make_unique<StudyLibrary>(dir_.string());
    }
    ~Fixture() { std::filesystem::remove_all(dir_); }

    FixtureSources sources;
    std::unique_ptr<StudyLibrary> library;

private:
    std::filesystem::path dir_;
    // A single counter is shared by all Fixtures in the test process.
    static inline int counter_ = 0;
};

std::vector<std::string> titles(const StudyPaneModel& model) {
    std::vector<std::string> out;
    for (const auto& s : model.sections()) out.push_back(s.title);
    return out;
}

std::vector<std::string> rowTexts(const PaneSection& section) {
    std::vector<std::string> out;
    for (const auto& r : section.rows) out.push_back(r.text);
    return out;
}

}  // namespace

TEST(StudyPaneModel, TheSectionsOfAVerseInOrder) {
    Fixture f;
    StudyPaneModel model(*f.library, f.sources);
    model.follow(kJohn316);
    // ASSERT stops the test before s[0] to s[3] are read if the section count or order is wrong.
    ASSERT_EQ(titles(model), (std::vector<std::string>{"Words", "Commentary", "Topics", "Cross references"}));
    const auto& s = model.sections();
    EXPECT_EQ(rowTexts(s[0]), (std::vector<std::string>{"God · G2316", "loved · G25 ἀγαπάω — (be-)love(-ed)",
                                                        "only born · G3439"}))
        << "a damaged entry and a missing one show the word and number alone";
    // Word rows are named "studyWord" plus a 1-based index, so "loved", the second word, is
    // studyWord2.
    EXPECT_EQ(s[0].rows[1].name, "studyWord2");
    EXPECT_EQ(rowTexts(s[1]), (std::vector<std::string>{
                                  "Matthew Henry’s Concise Commentary, John 3:1-21\nNicodemus came by night.",
                                  "Scofield Reference Notes, John 3:16\nperish: lost."}));
    EXPECT_EQ(rowTexts(s[2]), (std::vector<std::string>{"LOVE (2 verses)", "FAITH (1 verse)"})) << "topic 77 has no name";
    EXPECT_EQ(rowTexts(s[3]),
              (std::vector<std::string>{"Romans 5:8 But God commends his own love toward us, in that he loved us."}))
        << "a reference the text lacks is left out";
    // text() starts with the verse label, then each section title, with its rows indented by two
    // spaces.
    EXPECT_TRUE(model.text().starts_with("John 3:16\nWords\n  God · G2316\n  loved · G25")) << model.text();
    EXPECT_NE(model.text().find("\n  Matthew Henry’s Concise Commentary, John 3:1-21\n  Nicodemus came by night."),
              std::string::npos);
}

// Each case lists one expected note per section. An empty note skips that section, since cross
// references come from the sources rather than from the tables that can be damaged.
TEST(StudyPaneModel, AVerseWithoutAnythingAndDamagedResourcesGiveNotes) {
    struct Case {
        const char* what;
        std::vector<std::string> damaged;
        VersePlace verse;
        std::vector<std::string> notes;  // per section
    };
    const Case cases[] = {
        {"a verse with nothing", {}, kGenesis11,
         {"No words of this verse are tagged with the original.", "No commentary on this verse.",
          "No topics list this verse.", "No cross references for this verse."}},
        {"damaged resources", {"words.table", "mhcc.table", "tdavid.table", "scofield.table", "verse-topics.table"}, kJohn316,
         {"The original words are unavailable.", "The commentaries are unavailable.", "The topics are unavailable.", ""}},
    };
    for (const auto& c : cases) {
        Fixture f(c.damaged);
        StudyPaneModel model(*f.library, f.sources);
        model.follow(c.verse);
        // The pane always has four sections, even when every one of them holds only a note.
        ASSERT_EQ(model.sections().size(), 4u) << c.what;
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            if (c.notes[i].empty()) continue;
            const auto& rows = model.sections()[i].rows;
            ASSERT_EQ(rows.size(), 1u) << c.what << " " << i;
            EXPECT_EQ(rows[0].kind, RowKind::note) << c.what << " " << i;
            EXPECT_EQ(rows[0].text, c.notes[i]) << c.what << " " << i;
            EXPECT_EQ(rows[0].name, "") << "a note cannot be chosen";
        }
    }
}

TEST(StudyPaneModel, FollowingAnotherVerseLeavesNothingOfTheLast) {
    Fixture f;
    StudyPaneModel model(*f.library, f.sources);
    model.follow(kJohn316);
    // An entry is left open here, so the test can check that following Romans 5:8 closes it.
    model.openEntry({'G', 25});
    model.follow(kRomans58);
    EXPECT_FALSE(model.showsEntry());
    // Neither John 3:16's words nor its commentary passage may remain in the text after following
    // Romans 5:8.
    EXPECT_EQ(model.text().find("only born"), std::string::npos);
    EXPECT_EQ(model.text().find("Nicodemus"), std::string::npos);
    EXPECT_EQ(rowTexts(model.sections()[0]),
              (std::vector<std::string>{"love · G26 ἀγάπη — love", "loved · G25 ἀγαπάω — (be-)love(-ed)"}));
}

TEST(StudyPaneModel, TheEntryOfAChosenWord) {
    Fixture f;
    StudyPaneModel model(*f.library, f.sources);
    model.follow(kJohn316);
    // rowNamed returns a pointer to the row, which is null when no row has that name.
    model.openEntry(model.rowNamed("studyWord2")->number);
    ASSERT_TRUE(model.showsEntry());
    ASSERT_EQ(model.sections().size(), 1u);
    // The entry's title is the label followed by the original word.
    EXPECT_EQ(model.sections()[0].title, "G25 ἀγαπάω");
    EXPECT_EQ(rowTexts(model.sections()[0]),
              (std::vector<std::string>{"agapáō (ag-ap-ah'-o)", "to love", "See G26 ἀγάπη", "See G9",
                                        "All occurrences (3 verses)", "Back to John 3:16"}));
    ASSERT_TRUE(model.rowNamed("studyAllOccurrences"));
    // studyLink3 names the third row, "See G26 ἀγάπη", and carries G26 as its number.
    EXPECT_EQ(model.rowNamed("studyLink3")->number, (StrongsNumber{'G', 26}));
    EXPECT_FALSE(model.rowNamed("studyWord1")) << "the verse's rows are not reachable under the entry";
    // Closing the entry makes the verse's rows reachable by name again.
    model.closeEntry();
    EXPECT_TRUE(model.rowNamed("studyWord1"));

    struct Case {
        StrongsNumber number;
        std::vector<std::string> rows;
    };
    // A number with no lexicon record and one whose value fails to decode give the same rows.
    const Case cases[] = {
        {{'G', 3439}, {"G3439 is not in the lexicon.", "Back to John 3:16"}},
        {{'G', 2316}, {"G2316 is not in the lexicon.", "Back to John 3:16"}},  // a damaged value
    };
    for (const auto& c : cases) {
        model.openEntry(c.number);
        EXPECT_EQ(rowTexts(model.sections()[0]), c.rows) << strongsLabel(c.number);
    }
}

TEST(StudyPaneModel, AllOccurrencesWithTheCarryingWordsInBold) {
    Fixture f;
    StudyPaneModel model(*f.library, f.sources);
    // occurrences builds a listing directly from the library, without following any verse first.
    const VerseListing list = model.occurrences({'G', 25});
    EXPECT_EQ(list.label, "G25");
    EXPECT_EQ(list.heading, "G25 · agapáō · 2 verses") << "a verse the text lacks is left out";
    ASSERT_EQ(list.places, (std::vector<VersePlace>{kJohn316, kRomans58}));
    // Each title is the verse label, a space, then the verse text.
    EXPECT_EQ(list.titles[0], "John 3:16 For God so loved the world, that he gave his only born Son.");
    struct Case {
        std::size_t row;
        std::vector<std::string> bold;
    };
    // In Romans 5:8 "love" (G26) is not bold though "loved" contains it; "loved" is.
    const Case cases[] = {{0, {"loved"}}, {1, {"loved"}}, {2, {}}};
    for (const auto& c : cases) {
        std::vector<std::string> bold;
        // Each range runs from first up to but not including last, so the width passed to substr
        // is last - first.
        for (auto [first, last] : model.carryingWords(list, c.row)) bold.push_back(list.titles[c.row].substr(first, last - first));
        EXPECT_EQ(bold, c.bold) << c.row;
    }
    const VerseListing love = model.occurrences({'G', 26});
    std::vector<std::string> bold;
    for (auto [first, last] : model.carryingWords(love, 0)) bold.push_back(love.titles[0].substr(first, last - first));
    // Bolding is by whole word: in Romans 5:8, "love" is bolded but the first four letters of
    // "loved" are not.
    EXPECT_EQ(bold, (std::vector<std::string>{"love"})) << "the word, not the start of \"loved\"";
}

TEST(StudyPaneModel, ATopicsVerses) {
    Fixture f;
    StudyPaneModel model(*f.library, f.sources);
    const VerseListing love = model.topicVerses(1);
    EXPECT_EQ(love.label, "LOVE");
    EXPECT_EQ(love.heading, "LOVE · 2 verses");
    EXPECT_EQ(love.places, (std::vector<VersePlace>{kJohn316, kRomans58}));
    // Only a number listing has words to bold.
    EXPECT_TRUE(model.carryingWords(love, 0).empty()) << "a topic's rows have nothing in bold";
    const VerseListing unknown = model.topicVerses(99);
    // An unknown topic number gives a listing with no verses rather than failing.
    EXPECT_TRUE(unknown.places.empty());
}
