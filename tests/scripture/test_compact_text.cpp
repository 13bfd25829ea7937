// The compact form of the text: it gives back exactly the entries and parser state of the parse
// it was made from, it is used only when it was made from the XML beside it, and a damaged file
// is never read out of range: the XML is parsed instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <iterator>
#include <string>
#include <vector>

#include "scripture/compact_text.h"
#include "scripture/text_preload.h"
#include "scripture/verse_list.h"

using namespace scripture;
namespace fs = std::filesystem;

namespace {

// Three verses under one chapter heading; the "&amp;" in the second comes back as a plain "&" in
// the entry checked below.
constexpr const char* kXml =
    "<bible><h>Jude</h><c>1</c><v>1. Jude, a servant</v><v>2. Mercy &amp; peace</v><v>3. Beloved</v></bible>\n";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates first, so a shorter damaged copy fully replaces the earlier file.
void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Overwrites sizeof(T) bytes at the given offset with the value's native in-memory bytes; the
// caller keeps at + sizeof(T) within the string.
template <class T>
void poke(std::string& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

class CompactTextFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test runs from sharing or deleting each other's
        // directory.
        dir_ = fs::path(::testing::TempDir()) / ("lectio-compact-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        xml_ = dir_ / "web.xml";
        writeAll(xml_, kXml);
        ASSERT_EQ(loadBibleText(xml_.string(), parsed_), LoadResult::complete);
        // An empty string from writeCompactText means success; the XML's byte size is stored so
        // open can match the compact file to this XML.
        ASSERT_EQ(writeCompactText(parsed_, LoadResult::complete, fs::file_size(xml_), compact().string()), "");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path compact() const { return dir_ / "web.verses"; }
    // Compares a read result against parsed_, the direct XML parse made in SetUp.
    void expectTheParse(const ParsedBibleText& text) const {
        EXPECT_EQ(text.result, LoadResult::complete);
        EXPECT_TRUE(text.versesInBible == parsed_.versesInBible);
        EXPECT_EQ(text.element, parsed_.element);
        EXPECT_EQ(text.parsedBook, parsed_.parsedBook);
        EXPECT_EQ(text.parsedChapter, parsed_.parsedChapter);
    }

    fs::path dir_, xml_;
    BibleTextParser parsed_;
};

}  // namespace

TEST_F(CompactTextFiles, GiveBackTheEntriesAndTheParserStateOfTheirParse) {
    EXPECT_EQ(compactTextPathFor(xml_.string()), compact().string());
    // open is given the size of the XML the compact file must have been made from.
    const auto text = CompactText::open(compact().string(), fs::file_size(xml_));
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), 3u);
    EXPECT_EQ(text->entry(1), "Jude_1:2. Mercy & peace");
    expectTheParse(readBibleText(xml_.string()));

    // A broken-off parse keeps its result, and an empty one its initial state.
    BibleTextParser empty;
    // The size 7 is arbitrary but must match the size passed to open on the next line.
    ASSERT_EQ(writeCompactText(empty, LoadResult::brokenOff, 7, compact().string()), "");
    const auto none = CompactText::open(compact().string(), 7);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->size(), 0u);
    EXPECT_EQ(none->result(), LoadResult::brokenOff);
    // An empty parser writes its default-constructed book value, and reading it back returns the
    // same value.
    EXPECT_EQ(none->parsedBook(), "0.");
}

TEST_F(CompactTextFiles, AreUsedInsteadOfTheParseWhenMadeFromAnXmlFileOfThatSize) {
    // Entries that the XML does not hold show which of the two was read.
    BibleTextParser other;
    other.versesInBible = {"Jude_1:1. from the compact form"};
    ASSERT_EQ(writeCompactText(other, LoadResult::complete, fs::file_size(xml_), compact().string()), "");
    // The XML's size is unchanged, so readBibleText returns the compact entries rather than the
    // XML's.
    EXPECT_TRUE(readBibleText(xml_.string()).versesInBible == other.versesInBible);

    // The XML was replaced after the build: its own parse is used.
    writeAll(xml_, std::string(kXml) + "\n");
    expectTheParse(readBibleText(xml_.string()));
}

TEST_F(CompactTextFiles, ThatAreDamagedAreNotUsedAndTheXmlIsParsed) {
    const std::string whole = readAll(compact());
    const std::uint32_t count = 3;
    // In this test's layout the offset table starts at byte 48 and holds count + 1 four-byte
    // offsets, so lastOffset (48 + 12 = 60) is the one marking the end of the text, and offsets +
    // 8 is the third.
    const std::size_t offsets = 48, lastOffset = offsets + 4 * count;
    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> damages{
        {"empty", [](std::string& b) { b.clear(); }},
        {"cut inside the header", [](std::string& b) { b.resize(20); }},
        {"cut inside the offsets", [&](std::string& b) { b.resize(offsets + 6); }},
        {"cut inside the text", [](std::string& b) { b.pop_back(); }},
        {"bytes after the text", [](std::string& b) { b += "x"; }},
        {"another format", [](std::string& b) { b[7] = '2'; }},
        {"the other byte order", [](std::string& b) { poke<std::uint32_t>(b, 8, 0x04030201); }},
        {"an unknown load result", [](std::string& b) { poke<std::uint32_t>(b, 12, 1); }},
        {"a count beyond the file", [](std::string& b) { poke<std::uint32_t>(b, 24, 0xFFFFFFFF); }},
        {"a state length beyond the file", [](std::string& b) { poke<std::uint32_t>(b, 28, 0xFFFFFFF0); }},
        {"a first offset past 0", [&](std::string& b) { poke<std::uint32_t>(b, offsets, 1); }},
        {"offsets going back", [&](std::string& b) { poke<std::uint32_t>(b, offsets + 8, 0); }},
        {"a last offset short of the text", [&](std::string& b) { poke<std::uint32_t>(b, lastOffset, 5); }},
    };
    // Each damage starts from a fresh copy of the intact bytes, so only one fault is present at a
    // time.
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        std::string bytes = whole;
        damage(bytes);
        writeAll(compact(), bytes);
        // Every damaged form must be refused by open, and readBibleText must still give the full
        // XML parse.
        EXPECT_FALSE(CompactText::open(compact().string(), fs::file_size(xml_)));
        expectTheParse(readBibleText(xml_.string()));
    }
    fs::remove(compact());
    // A directory in place of the compact file must be refused just like damaged bytes.
    fs::create_directory(compact());
    EXPECT_FALSE(CompactText::open(compact().string(), fs::file_size(xml_))) << "a directory is no file";
    expectTheParse(readBibleText(xml_.string()));
}

TEST(VerseList, ReadsTheMappedEntriesThenTheOnesAppendedAfterThem) {
    const fs::path path = fs::path(::testing::TempDir()) / ("lectio-verse-list-" + std::to_string(::getpid()));
    BibleTextParser parser;
    parser.versesInBible = {"Jude_1:1. a", "Jude_1:2. b"};
    ASSERT_EQ(writeCompactText(parser, LoadResult::complete, 1, path.string()), "");
    // The list starts with the two entries read from the compact file, whose stored size 1 matches
    // the size passed to open.
    VerseList list(CompactText::open(path.string(), 1));
    fs::remove(path);  // the mapping outlives the name
    list.append({"Jude_1:3. c"});
    list.append({"Jude_1:4. d"});
    // Equality covers the mapped entries first, then the appended ones in the order they were
    // added.
    EXPECT_TRUE(list == (std::vector<std::string>{"Jude_1:1. a", "Jude_1:2. b", "Jude_1:3. c", "Jude_1:4. d"}));
    // The span indexes mapped and appended entries as one sequence, so index 2 is the first
    // appended entry.
    const VerseSpan span(list);
    EXPECT_EQ(span.size(), 4u);
    EXPECT_EQ(span[2], "Jude_1:3. c");
    // clear empties the mapped part as well as the appended part.
    list.clear();
    EXPECT_TRUE(list.empty());
}
