/*
 * Checks that the fonts bundled under the resource fonts directory register with Qt and that each
 * stored name maps to its own face and not to the application's fallback font. `fontNamed` takes a
 * size in logical pixels. It also checks that bad sizes and unknown names degrade to defaults, and
 * that damaged or non-font files are skipped during registration. The `ShippedFonts` fixture
 * registers the bundled directory once for all of its tests. The registration test uses its own
 * temporary directory.
 */
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>
#include <QTemporaryDir>

#include "platform/qt/assets/fonts.h"

namespace {

using lectio::qt::fontNamed;
using lectio::qt::fontNameResolves;
using lectio::qt::registerApplicationFonts;

// `LECTIO_RESOURCE_DIR` is a compile-time string literal, pasted in front of "/fonts" to form one
// literal.
const QString kFontsDir = QStringLiteral(LECTIO_RESOURCE_DIR "/fonts");
// Mixes letters, punctuation and digits, so two faces with different metrics give different
// advance widths for it.
const QString kSample = QStringLiteral("In the beginning, God created the heavens and the earth. 0123");

// `name` is passed to `fontNameResolves` and `fontNamed`, and the family Qt reports must begin
// with `familyPrefix`.
struct ShippedFont {
    std::string name;       // what the reader stores
    QString familyPrefix;   // the family the face belongs to
};

// Each face's own naming: some faces carry a weight word after the family ("Raleway Thin").
const ShippedFont kShippedFonts[] = {
    {"Iceland", "Iceland"},
    {"Lora-Regular", "Lora"},
    {"Oswald-Regular", "Oswald"},
    {"PlayfairDisplay-Regular", "Playfair Display"},
    {"Poppins-Regular", "Poppins"},
    {"Raleway-Regular", "Raleway"},
    {"Roboto-Regular", "Roboto"},
    {"Satisfy-Regular", "Satisfy"},
    {"SourceCodePro-Regular", "Source Code Pro"},
    {"Ubuntu-Regular", "Ubuntu"},
};

class ShippedFonts : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so every `ShippedFonts` test sees the same
    // registration.
    static void SetUpTestSuite() { registerApplicationFonts(kFontsDir); }
};

// Each face is checked three ways: the family `QFontInfo` matched, the raw face's family, weight
// and style, and the sets that catch two names landing on the same face.
TEST_F(ShippedFonts, EachNameResolvesToItsOwnFaceNotTheFallback) {
    const QFont fallback = QGuiApplication::font();
    // `QFontInfo` reports the family actually matched, not the one requested, so comparing against
    // it detects silent substitution.
    const QString fallbackFamily = QFontInfo(fallback).family();
    std::set<QString> families;
    std::set<qreal> widths;
    for (const ShippedFont& shipped : kShippedFonts) {
        SCOPED_TRACE(shipped.name);
        EXPECT_TRUE(fontNameResolves(shipped.name));
        const QFont font = fontNamed(shipped.name, 24);
        const QFontInfo info(font);
        EXPECT_TRUE(info.family().startsWith(shipped.familyPrefix)) << info.family().toStdString();
        EXPECT_NE(info.family(), fallbackFamily);
        // The glyphs drawn come from that face, not from a substitute.
        const QRawFont raw = QRawFont::fromFont(font);
        // An `ASSERT` inside the loop ends the whole test, because the raw-font checks after it
        // need a valid font.
        ASSERT_TRUE(raw.isValid());
        EXPECT_TRUE(raw.familyName().startsWith(shipped.familyPrefix)) << raw.familyName().toStdString();
        EXPECT_EQ(raw.weight(), QFont::Normal);
        EXPECT_EQ(raw.style(), QFont::StyleNormal);
        families.insert(info.family());
        widths.insert(QFontMetricsF(font).horizontalAdvance(kSample));
    }
    // The sets drop duplicates, so a size of 10, the array's length, means no two names shared a
    // family.
    EXPECT_EQ(families.size(), std::size(kShippedFonts));
    // Two faces giving the same sample width would collapse to one entry and shrink the set below
    // 10.
    EXPECT_EQ(widths.size(), std::size(kShippedFonts)) << "two names gave faces with the same metrics";
}

// `fontNamed` must set a pixel size, and the matched font must report that same pixel size.
TEST_F(ShippedFonts, SizeIsInLogicalPixels) {
    for (double size : {10.0, 18.0, 32.0}) {
        const QFont font = fontNamed("Poppins-Regular", size);
        // The cast truncates, but each of these sizes is whole, so it is exact here.
        EXPECT_EQ(font.pixelSize(), static_cast<int>(size));
        EXPECT_EQ(QFontInfo(font).pixelSize(), static_cast<int>(size));
    }
    // A fractional size rounds to the nearest pixel; a larger size draws wider text.
    EXPECT_EQ(fontNamed("Lora-Regular", 20.6).pixelSize(), 21);
    EXPECT_LT(QFontMetricsF(fontNamed("Lora-Regular", 18)).horizontalAdvance(kSample),
              QFontMetricsF(fontNamed("Lora-Regular", 32)).horizontalAdvance(kSample));
}

TEST_F(ShippedFonts, UnusableSizeKeepsTheFamilyAtItsDefaultSize) {
    const QFont reference = fontNamed("Roboto-Regular", 24);
    // Zero, negative, NaN and infinity are all treated as unusable sizes.
    for (double size : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(size);
        const QFont font = fontNamed("Roboto-Regular", size);
        EXPECT_EQ(font.family(), reference.family());
        EXPECT_EQ(font.pixelSize(), -1);  // still sized in points: the application default
        // Although no pixel size was set, the matched font still has a positive pixel size from
        // the default point size.
        EXPECT_GT(QFontInfo(font).pixelSize(), 0);
    }
    // A huge size is capped: 1e9 becomes 1000 pixels.
    EXPECT_EQ(fontNamed("Roboto-Regular", 1e9).pixelSize(), 1000);
}

TEST_F(ShippedFonts, UnknownNameGivesTheDefaultFont) {
    // The lookup must be exact. Different letter case, a different weight, a file extension and
    // the empty name all fail.
    for (const std::string name : {"NoSuchFont-Regular", "", "poppins-regular", "Poppins-Bold", "Iceland.ttf"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fontNameResolves(name));
        // The fallback is compared as a whole `QFont` with the application's default font.
        EXPECT_EQ(fontNamed(name, 24), QGuiApplication::font());
    }
}

// The resolved name comes from the file's base name, not from the face's family. "Copied-Regular"
// resolves to the Satisfy face.
TEST(FontRegistration, DamagedFilesAreSkippedAndTheRestRegistered) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(kFontsDir + "/Satisfy-Regular.ttf", dir.filePath("Copied-Regular.ttf")));
    QFile damaged(dir.filePath("Damaged-Regular.ttf"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A TrueType signature and then no tables.
    constexpr char kDamaged[] = "\x00\x01\x00\x00not really a font";
    // Minus one drops the literal's terminating NUL. The NULs inside it are written because the
    // length is explicit.
    damaged.write(kDamaged, sizeof kDamaged - 1);
    damaged.close();
    QFile notAFont(dir.filePath("Readme-Regular.txt"));
    ASSERT_TRUE(notAFont.open(QIODevice::WriteOnly));
    notAFont.write("text");
    notAFont.close();

    registerApplicationFonts(dir.path());
    registerApplicationFonts(dir.path());  // a second start-up adds nothing and breaks nothing
    // A missing directory and an empty path must return quietly and keep the fonts already
    // registered.
    registerApplicationFonts(dir.filePath("missing"));
    registerApplicationFonts(QString());

    EXPECT_TRUE(fontNameResolves("Copied-Regular"));
    EXPECT_TRUE(QFontInfo(fontNamed("Copied-Regular", 20)).family().startsWith("Satisfy"));
    // Neither the truncated font nor the text file may leave a usable name behind.
    EXPECT_FALSE(fontNameResolves("Damaged-Regular"));
    EXPECT_FALSE(fontNameResolves("Readme-Regular"));
    EXPECT_EQ(fontNamed("Damaged-Regular", 20), QGuiApplication::font());
}

}  // namespace
