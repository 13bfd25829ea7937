// Reading the places of the history and highlights lists out of their record nodes.
#include <gtest/gtest.h>

#include "userdata/listed_places.h"

namespace {

using platform::Value;
using userdata::ListedPlace;
using Places = std::vector<ListedPlace>;

std::string show(const Places& places) {
    std::string out;
    for (const auto& p : places)
        out += (out.empty() ? "" : " ") + std::to_string(p.book) + "." + std::to_string(p.chapter) + "." +
               std::to_string(p.verse);
    return out;
}

TEST(ListedPlaces, LocationTextsNameAPlaceOfTheCatalogueOrNothing) {
    const std::pair<const char*, std::optional<ListedPlace>> cases[] = {
        {"1.1.1", ListedPlace{1, 1, 1}},
        {"43.3.16", ListedPlace{43, 3, 16}},
        {"19.150.6", ListedPlace{19, 150, 6}},
        {"66.22.21", ListedPlace{66, 22, 21}},
        {"1.1", std::nullopt},       // too few parts
        {"1.1.1.1", std::nullopt},   // too many
        {"1..1", std::nullopt},
        {"", std::nullopt},
        {"a.1.1", std::nullopt},     // not numbers
        {"1.1.x", std::nullopt},
        {" 1.1.1", std::nullopt},
        {"1.1.1 ", std::nullopt},
        {"+1.1.1", std::nullopt},
        {"1.-1.1", std::nullopt},
        {"0.1.1", std::nullopt},     // book outside 1-66
        {"67.1.1", std::nullopt},
        {"1.0.1", std::nullopt},     // chapter outside the book
        {"1.51.1", std::nullopt},
        {"65.2.1", std::nullopt},    // Jude has one chapter
        {"1.1.0", std::nullopt},     // verse below 1
        {"1.1.99999999999", std::nullopt},
    };
    for (const auto& [text, place] : cases) EXPECT_EQ(userdata::parseLocationText(text), place) << text;
}

TEST(ListedPlaces, HistoryIsNewestFirstByKeyAsTextAndSkipsWhatNamesNoPlace) {
    Value history = {{"1765000001", "1.1.1"},  {"1765000002", "43.3.16"}, {"1765000003", "19.23.1"},
                     {"1765000004", "67.1.1"}, {"1765000005", 12},        {"1765000006", "1.1"},
                     {"1765000007", "1.60.1"}, {"999", "2.3.14"}};
    // "999" is greater than every ten-digit key as text, so it counts as the newest.
    EXPECT_EQ(show(userdata::historyPlaces(history).value()), "2.3.14 19.23.1 43.3.16 1.1.1");

    for (const Value& absent : {Value(), Value("1.1.1"), Value::array({"1.1.1"})})
        EXPECT_FALSE(userdata::historyPlaces(absent).has_value()) << absent.dump();
    EXPECT_EQ(userdata::historyPlaces(Value::object()), Places{});
}

TEST(ListedPlaces, HighlightsAreEveryVerseInBookChapterVerseOrder) {
    const std::string marker = "\"\"";
    Value highlights = {
        {"43", {{"3", "16"}, {marker, ""}}},
        {"1", {{"1", "1,3"}, {"2", ""}, {marker, ""}}},
        {"66", {{marker, ""}}},
    };
    EXPECT_EQ(show(userdata::highlightedPlaces(highlights)), "1.1.1 1.1.3 43.3.16");

    // Numeric order, never the order of the titles or of the texts.
    Value canonical = {{"62", {{"1", "9"}}}, {"2", {{"3", "14"}}}, {"19", {{"119", "176"}, {"23", "1"}}},
                       {"1", {{"10", "2"}, {"9", "10,9"}}}};
    EXPECT_EQ(show(userdata::highlightedPlaces(canonical)), "1.9.9 1.9.10 1.10.2 2.3.14 19.23.1 19.119.176 62.1.9");
}

TEST(ListedPlaces, HighlightEntriesThatNameNoVerseAddNothing) {
    const std::pair<Value, const char*> cases[] = {
        {{{"1", {{"1", ",5"}}}}, "1.1.5"},
        {{{"1", {{"1", "0,5"}}}}, "1.1.5"},
        {{{"1", {{"1", "5,,7,"}}}}, "1.1.5 1.1.7"},
        {{{"1", {{"0", "5"}}}}, ""},                // chapter key "0"
        {{{"1", {{"51", "5"}}}}, ""},               // beyond Genesis
        {{{"67", {{"1", "5"}}}}, ""},               // beyond the canon
        {{{"x", {{"1", "5"}}}}, ""},
        {{{"1", {{"1", "a,5.5,-2, 3,4"}}}}, "1.1.4"},  // items that are not plain numbers
        {{{"1", {{"1", 5}}}}, ""},                  // a chapter value that is not text
        {{{"1", "1,2"}}, ""},                       // a book value that is not a map
        {{{"1", Value::array({"3"})}}, ""},
        {Value("1.1.1"), ""},                       // the node itself is no map
        {Value(), ""},
    };
    for (const auto& [node, expected] : cases) EXPECT_EQ(show(userdata::highlightedPlaces(node)), expected) << node.dump();
}

}  // namespace
