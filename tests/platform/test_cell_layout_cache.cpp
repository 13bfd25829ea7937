// Row layouts kept between measurings: the same row and cell give the kept layout without
// measuring; any change that can move a line break (width, texts, fonts, line limits, the
// detail text shown or not, another measurer) gives the layout of the cell as it is now.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/cell_layout_cache.h"
#include "platform/text_measurer.h"

using namespace platform;

namespace {

// Fixed-pitch text in lines of the width: a family named "Wide" has twice the advance, so a
// change of family alone moves the breaks. Counts what it is asked.
class CountingMeasurer final : public TextMeasurer {
public:
    mutable int asked = 0;
    Size measure(const std::string& text, const Font& font, double maxWidth, int numberOfLines) const override {
        ++asked;
        const double advance = font.size * (font.name == "Wide" ? 1.0 : 0.5);
        double lines = std::ceil(static_cast<double>(text.size()) * advance / std::max(1.0, maxWidth));
        if (numberOfLines > 0) lines = std::min(lines, static_cast<double>(numberOfLines));
        return {maxWidth, lines * font.size * 1.25};
    }
    double advance(const std::string& text, const Font& font) const override {
        return static_cast<double>(text.size()) * font.size * 0.5;
    }
};

// Cells are views and cannot be copied: each test fills its own.
void fillVerseCell(TableCell& cell) {
    cell.textLabel.text = std::string(300, 'a');
    cell.textLabel.font = {"Serif", 17};
    cell.textLabel.numberOfLines = 0;
    cell.showsDetailText = true;
    cell.detailTextLabel.text = std::string(500, 'b');
    cell.detailTextLabel.font = {"Serif", 15};
    cell.detailTextLabel.numberOfLines = 0;
}

constexpr double kWidth = 400;

void expectSameLayout(const TableView::CellTextLayout& a, const TableView::CellTextLayout& b) {
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.detail, b.detail);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.sideBySide, b.sideBySide);
}

}  // namespace

TEST(CellLayoutCache, TheSameCellAgainIsNotMeasuredAgain) {
    CountingMeasurer measurer;
    CellLayoutCache cache;
    TableCell cell;
    fillVerseCell(cell);
    const auto first = cache.layout(3, cell, kWidth, measurer);
    expectSameLayout(first, TableView::cellTextLayout(cell, kWidth, measurer));
    measurer.asked = 0;
    expectSameLayout(cache.layout(3, cell, kWidth, measurer), first);
    // A colour (night mode) or the selection changes no line break.
    TableCell night;
    fillVerseCell(night);
    night.textLabel.textColor = Color::white();
    night.detailTextLabel.textColor = Color::rgba(0.68, 0.68, 0.72, 1);
    night.selected = true;
    expectSameLayout(cache.layout(3, night, kWidth, measurer), first);
    EXPECT_EQ(measurer.asked, 0);
    // Another row with the same cell is measured for itself.
    cache.layout(4, cell, kWidth, measurer);
    EXPECT_GT(measurer.asked, 0);
}

TEST(CellLayoutCache, AnyChangeThatMovesALineBreakIsMeasuredAnew) {
    struct Case {
        const char* change;
        std::function<void(TableCell&, double&)> apply;
    };
    const Case cases[] = {
        {"narrower", [](TableCell&, double& width) { width = 250; }},
        {"wider, the texts side by side", [](TableCell&, double& width) { width = 1200; }},
        {"a larger font", [](TableCell& c, double&) { c.textLabel.font.size = 24; }},
        {"another font family", [](TableCell& c, double&) { c.textLabel.font.name = "Wide"; }},
        {"another verse", [](TableCell& c, double&) { c.textLabel.text = std::string(40, 'c'); }},
        {"a line limit", [](TableCell& c, double&) { c.textLabel.numberOfLines = 1; }},
        {"another parallel text", [](TableCell& c, double&) { c.detailTextLabel.text = std::string(900, 'd'); }},
        {"a larger parallel font", [](TableCell& c, double&) { c.detailTextLabel.font.size = 30; }},
        {"the parallel text's family", [](TableCell& c, double&) { c.detailTextLabel.font.name = "Wide"; }},
        {"no parallel text", [](TableCell& c, double&) { c.showsDetailText = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        CountingMeasurer measurer;
        CellLayoutCache cache;
        TableCell before, after;
        fillVerseCell(before);
        fillVerseCell(after);
        const auto kept = cache.layout(0, before, kWidth, measurer);
        double width = kWidth;
        c.apply(after, width);
        const auto expected = TableView::cellTextLayout(after, width, measurer);
        ASSERT_NE(expected.height, kept.height) << "the change moves the breaks, so a stale layout would show";
        expectSameLayout(cache.layout(0, after, width, measurer), expected);
        // And back again: the row is as it first was.
        expectSameLayout(cache.layout(0, before, kWidth, measurer), kept);
    }
}

TEST(CellLayoutCache, AnotherMeasurerOrAFarRowIsMeasured) {
    CountingMeasurer first, second;
    CellLayoutCache cache;
    TableCell cell, narrow;
    fillVerseCell(cell);
    fillVerseCell(narrow);
    cache.layout(0, cell, kWidth, first);
    expectSameLayout(cache.layout(0, cell, kWidth, second), TableView::cellTextLayout(cell, kWidth, second));
    EXPECT_GT(second.asked, 0) << "layouts of another measurer are not reused";

    // Rows past the kept ones are measured each time, and rightly.
    const int far = CellLayoutCache::kKeptRows + 5;
    cache.layout(far, cell, kWidth, first);
    narrow.textLabel.text = std::string(2000, 'e');
    expectSameLayout(cache.layout(far, narrow, kWidth, first), TableView::cellTextLayout(narrow, kWidth, first));
}
