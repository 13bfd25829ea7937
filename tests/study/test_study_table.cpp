// The table form every study resource takes: what is written reads back, lookups find the right
// record, and a damaged file is refused whole rather than read past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>

#include "study/study_table.h"

namespace {

using study::StudyTable;
using study::TableKind;

// Keys rise strictly (10, 20, 30, 40), which the writer requires. Key 20 holds an empty value, so
// a found record with an empty value can be told apart from no record at all.
const std::vector<study::TableRecordToWrite> kRecords = {
    {10, 12, "ten"}, {20, 20, ""}, {30, 35, "thirty"}, {40, 40, "forty"}};

// Every test builds the table afresh as commentary, so each damage case starts from the same
// unchanged bytes.
std::string bytes() { return study::studyTableBytes(TableKind::commentary, kRecords); }

// Overwrites four bytes at `at` in host byte order; the caller keeps `at + 4` within the string.
// memcpy avoids an unaligned store into the buffer.
void putU32(std::string& b, std::size_t at, std::uint32_t value) { std::memcpy(b.data() + at, &value, sizeof value); }

}  // namespace

TEST(StudyTable, RecordsReadBackAsWritten) {
    const std::string b = bytes();
    const auto table = StudyTable::fromBytes(b, TableKind::commentary);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), kRecords.size());
    for (std::size_t i = 0; i < kRecords.size(); ++i) {
        const auto r = table->record(i);
        EXPECT_EQ(r.key, kRecords[i].key);
        EXPECT_EQ(r.second, kRecords[i].second);
        EXPECT_EQ(r.value, kRecords[i].value);
    }
    // An index one past the last record yields a record with an empty value rather than failing.
    EXPECT_TRUE(table->record(kRecords.size()).value.empty());
}

TEST(StudyTable, LookupsFindTheRightRecord) {
    const std::string b = bytes();
    const auto table = StudyTable::fromBytes(b, TableKind::commentary);
    ASSERT_TRUE(table);
    struct Case {
        std::uint32_t key;
        std::optional<std::string> exact, atOrBefore;
    };
    // Between keys, the exact lookup finds nothing while findAtOrBefore gives the nearest lower
    // key: 39 gives 30 "thirty", and 99 gives the last key, 40. Key 5 lies below the first key, so
    // both lookups come back empty.
    const Case cases[] = {
        {5, std::nullopt, std::nullopt}, {10, "ten", "ten"},      {11, std::nullopt, "ten"}, {20, "", ""},
        {39, std::nullopt, "thirty"},    {40, "forty", "forty"}, {99, std::nullopt, "forty"},
    };
    for (const auto& c : cases) {
        const auto exact = table->find(c.key);
        const auto before = table->findAtOrBefore(c.key);
        EXPECT_EQ(exact.has_value(), c.exact.has_value()) << c.key;
        // The value is compared only when both sides expect a record, because the has_value check
        // above already reports a mismatch.
        if (exact && c.exact) {
            EXPECT_EQ(exact->value, *c.exact) << c.key;
        }
        EXPECT_EQ(before.has_value(), c.atOrBefore.has_value()) << c.key;
        if (before && c.atOrBefore) {
            EXPECT_EQ(before->value, *c.atOrBefore) << c.key;
        }
    }
}

TEST(StudyTable, ADamagedTableIsRefused) {
    // Header: magic 0-7, order 8, kind 12, count 16, values length 20; records from 24, 12 bytes each.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // Offsets follow the layout above. 24 + 12 is the second record's key, so 5 puts it below the
    // first key and 10 repeats it. 24 + 3 * 12 + 8 is the fourth record's value offset, and 24 + 2
    // * 12 + 8 is the third's. A count of 0x40000000 twelve-byte records is far more than the
    // bytes hold.
    const Case cases[] = {
        {"cut short", [](std::string& b) { b.resize(b.size() - 1); }},
        {"a byte more", [](std::string& b) { b += 'x'; }},
        {"only half a header", [](std::string& b) { b.resize(12); }},
        {"empty", [](std::string& b) { b.clear(); }},
        {"another magic", [](std::string& b) { b[6] = 'T'; }},
        {"another byte order", [](std::string& b) { putU32(b, 8, 0x04030201); }},
        {"another kind", [](std::string& b) { putU32(b, 12, static_cast<std::uint32_t>(TableKind::lexicon)); }},
        {"a count past the end", [](std::string& b) { putU32(b, 16, 0x40000000); }},
        {"keys out of order", [](std::string& b) { putU32(b, 24 + 12, 5); }},
        {"a repeated key", [](std::string& b) { putU32(b, 24 + 12, 10); }},
        {"an offset past the values", [](std::string& b) { putU32(b, 24 + 3 * 12 + 8, 1000); }},
        {"offsets going back", [](std::string& b) { putU32(b, 24 + 2 * 12 + 8, 0); }},
    };
    for (const auto& c : cases) {
        std::string b = bytes();
        // The undamaged bytes are checked first, so a refusal afterwards comes from the damage
        // alone.
        ASSERT_TRUE(StudyTable::fromBytes(b, TableKind::commentary)) << "undamaged";
        c.damage(b);
        EXPECT_FALSE(StudyTable::fromBytes(b, TableKind::commentary)) << c.what;
    }
}

TEST(StudyTable, AFileIsMappedAndAMissingOneRefused) {
    // A fixed directory under the system temp path. It is removed at the end, but an ASSERT that
    // stops the test earlier leaves it behind.
    const auto dir = std::filesystem::temp_directory_path() / "study_table_test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "t.table").string();
    // writeStudyTable returns an empty string on success and a message otherwise, as the
    // out-of-order write below shows.
    ASSERT_EQ(study::writeStudyTable(path, TableKind::commentary, kRecords), "");
    const auto table = StudyTable::open(path, TableKind::commentary);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->find(30)->value, "thirty");
    // The stored kind is checked against the kind asked for, so a commentary file opened as a
    // lexicon is refused.
    EXPECT_FALSE(StudyTable::open(path, TableKind::lexicon));
    EXPECT_FALSE(StudyTable::open((dir / "absent.table").string(), TableKind::commentary));
    // A path that exists but is a directory is refused like a missing file.
    EXPECT_FALSE(StudyTable::open(dir.string(), TableKind::commentary)) << "a directory";
    // Keys out of order are not written.
    EXPECT_NE(study::writeStudyTable(path, TableKind::commentary, {{2, 0, "b"}, {1, 0, "a"}}), "");
    std::filesystem::remove_all(dir);
}
