// Text wrapping and measuring with the real fonts.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cmath>
#include <limits>

#include "platform/qt/qt_text_measurer.h"
#include "platform/qt/text_layout.h"

namespace {

using namespace lectio::qt;

const QString kVerse = "In the beginning God created the heavens and the earth.";

// A width of 0 lays the verse out on one line, which gives its natural width. Each test width then
// needs at least ceil(natural / width) lines, and one more is allowed because breaking only
// between words leaves some of each line unused. For example, natural / 2.5 expects 3 or 4 lines,
// and natural + 1 expects 1 or 2 lines.
TEST(QtTextLayout, WrapsAtWordBoundariesWithinTheWidth) {
    QFont font = qtFont({"", 18});
    TextLines one = layoutText(kVerse, font, 0, 0);
    ASSERT_EQ(one.lines.size(), 1u) << "no width: no wrapping";
    double natural = one.width();

    for (double width : {natural / 2.5, natural / 1.5, natural + 1}) {
        TextLines wrapped = layoutText(kVerse, font, width, 0);
        const auto fewest = static_cast<std::size_t>(std::ceil(natural / width));
        EXPECT_GE(wrapped.lines.size(), fewest) << width;
        EXPECT_LE(wrapped.lines.size(), fewest + 1) << width;
        QString joined;
        for (std::size_t i = 0; i < wrapped.lines.size(); ++i) {
            // The 0.5 allowance absorbs fractional font advances. Breaking exactly at the width
            // can still round a little over it.
            EXPECT_LE(wrapped.widths[i], width + 0.5) << wrapped.lines[i].toStdString();
            EXPECT_FALSE(wrapped.lines[i].startsWith(' '));
            // No line starts with a space, and joining the lines with single spaces rebuilds
            // kVerse exactly. So each break swallows exactly one space, and no word is split or
            // lost.
            joined += (i ? " " : "") + wrapped.lines[i];
        }
        EXPECT_EQ(joined, kVerse) << "breaks fall between words, and every word stays";
    }
}

TEST(QtTextLayout, LimitsLinesWithAnEllipsisAndKeepsExplicitBreaks) {
    QFont font = qtFont({"", 18});
    // A third of the natural width means the verse needs at least three lines. A limit of 2 must
    // therefore cut it.
    double width = layoutText(kVerse, font, 0, 0).width() / 3;
    TextLines two = layoutText(kVerse, font, width, 2);
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_TRUE(two.truncated);
    // 0x2026 is the Unicode horizontal ellipsis. The shortened last line, with its ellipsis added,
    // must still fit within the width.
    EXPECT_TRUE(two.lines[1].endsWith(QChar(0x2026))) << two.lines[1].toStdString();
    EXPECT_LE(two.widths[1], width + 0.5);

    // The text fits in one line, so a limit of 1 is reached exactly but not exceeded. This is not
    // truncation.
    TextLines exact = layoutText("short", font, width, 1);
    EXPECT_FALSE(exact.truncated);
    EXPECT_EQ(exact.lines.at(0), "short");

    // Each newline starts a new line, and two newlines in a row keep an empty line between them.
    TextLines breaks = layoutText("one\n\nthree", font, 1000, 0);
    EXPECT_EQ(breaks.lines, (std::vector<QString>{"one", "", "three"}));

    // Two hundred W's with no spaces cannot break between words. Layout has to cut inside the
    // word, and every piece must still fit in 100 (+0.5).
    TextLines unbreakable = layoutText(QString(200, 'W'), font, 100, 0);
    EXPECT_GT(unbreakable.lines.size(), 5u) << "a word wider than the line breaks inside";
    for (double w : unbreakable.widths) EXPECT_LE(w, 100.5);

    // Empty text gives no lines at all, rather than one empty line.
    EXPECT_TRUE(layoutText("", font, 100, 0).lines.empty());
}

TEST(QtTextMeasurer, MeasuresWholeLinesOfTheFontAndRefusesNothing) {
    QtTextMeasurer measurer;
    platform::Font font{"Poppins-Regular", 20};
    // This is the font's own line spacing, unrounded. The measurer's heights are compared against
    // it after rounding up.
    double lineHeight = QFontMetricsF(qtFont(font)).lineSpacing();

    platform::Size one = measurer.measure("Genesis", font, 1000, 0);
    // Heights and widths come out as whole numbers, rounded up with ceil.
    EXPECT_EQ(one.height, std::ceil(lineHeight));
    EXPECT_GT(one.width, 20);
    EXPECT_EQ(one.width, std::ceil(one.width));

    platform::Size wrapped = measurer.measure(kVerse.toStdString(), font, 120, 0);
    EXPECT_LE(wrapped.width, 120);
    // At width 120 the verse wraps onto at least four lines.
    EXPECT_GE(wrapped.height, 4 * lineHeight);
    platform::Size limited = measurer.measure(kVerse.toStdString(), font, 120, 2);
    // Two lines measure ceil(2 * lineHeight): the product is rounded once, not each line
    // separately.
    EXPECT_EQ(limited.height, std::ceil(2 * lineHeight));
    // Doubling the point size from 20 to 40 must more than 1.8 times the one-line height.
    EXPECT_GT(measurer.measure("Genesis", {"Poppins-Regular", 40}, 1000, 0).height, 1.8 * one.height);

    // Empty text measures 0 high, matching the empty line list from layoutText.
    EXPECT_EQ(measurer.measure("", font, 100, 0).height, 0);
    // Nonsense input is measured with defaults, never crashes.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN size, a negative size with a NaN width and a negative line limit, a huge size, and
    // invalid UTF-8 must each still measure at least one line.
    EXPECT_GT(measurer.measure("x", {"", nan}, 100, 0).height, 0);
    EXPECT_GT(measurer.measure("x", {"", -5}, nan, -3).height, 0);
    EXPECT_GT(measurer.measure("x", {"", 1e300}, 100, 0).height, 0);
    EXPECT_GT(measurer.measure("\xff\xfe broken utf-8", font, 100, 0).height, 0);
}

// The seasoned measurer has already measured the verse at 120 with no limit, and "x" with a NaN
// width. The other cases each differ from these in exactly one of text, size, family, width or
// line limit.
TEST(QtTextMeasurer, ASizeMeasuredBeforeIsGivenOnlyForTheSameTextFontWidthAndLines) {
    const std::string verse = kVerse.toStdString();
    const platform::Font font{"Poppins-Regular", 20};
    // Each case against a measurer that has never seen the text, so nothing kept can answer.
    const struct {
        const char* what;
        std::string text;
        platform::Font font;
        double width;
        int lines;
    } cases[] = {
        {"as before", verse, font, 120, 0},
        {"another text", verse + " And more.", font, 120, 0},
        {"another size", verse, {"Poppins-Regular", 30}, 120, 0},
        {"another family", verse, {"Iceland", 20}, 120, 0},
        {"another width", verse, font, 300, 0},
        {"a line limit", verse, font, 120, 2},
        {"no width at all", "x", font, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    QtTextMeasurer seasoned;
    seasoned.measure(verse, font, 120, 0);
    seasoned.measure("x", font, std::numeric_limits<double>::quiet_NaN(), 0);
    // Each case is compared with a new measurer. A kept size that answered the wrong key would
    // show up as a difference.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QtTextMeasurer fresh;
        EXPECT_EQ(seasoned.measure(c.text, c.font, c.width, c.lines), fresh.measure(c.text, c.font, c.width, c.lines));
        // The second call on each side may now answer from what that side kept. It must still
        // agree with the other side.
        EXPECT_EQ(seasoned.measure(c.text, c.font, c.width, c.lines), fresh.measure(c.text, c.font, c.width, c.lines))
            << "and again, from what was kept";
    }
    // Past the store's size it starts afresh and still measures right.
    for (std::size_t i = 0; i <= QtTextMeasurer::kKeptSizes; ++i) seasoned.measure(std::to_string(i), font, 120, 0);
    EXPECT_EQ(seasoned.measure(verse, font, 120, 0), QtTextMeasurer().measure(verse, font, 120, 0));
}

}  // namespace
