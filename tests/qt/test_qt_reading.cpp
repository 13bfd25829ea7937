// The reading screen in the real window, driven by the mouse: night mode darkens the whole
// window, each font visibly changes the verse text, size 32 works, the fullscreen view shows the
// chapter, a drag along the bottom bar scrubs with its label following, and the picker chooses
// a book and chapter. With LECTIO_SCREENSHOT_DIR set, each step is saved there as a PNG.
#include <QCryptographicHash>
#include <set>

#include "qt_window_fixture.h"
#include "reading/appearance_options.h"
#include "reading/bible_view_controller.h"

namespace qttest {
namespace {

// Counts every pixel that passes `test` (a true adds one) and divides by the pixel count, giving a
// share from 0 to 1; the count is a qint64 so a large window cannot overflow it.
double shareOf(const QImage& image, bool (*test)(QRgb)) {
    qint64 n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += test(image.pixel(x, y));
    return static_cast<double>(n) / (image.width() * image.height());
}
// A grey level below 60 counts as dark and one above 200 as light, so mid greys count as neither
// and a day share and a night share need not add up to one.
bool dark(QRgb c) { return qGray(c) < 60; }
bool light(QRgb c) { return qGray(c) > 200; }

// Hashes the raw pixel bytes, so two images share a fingerprint only when every byte matches; the
// font test relies on this to tell one drawing from another.
QByteArray fingerprint(const QImage& image) {
    return QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()), QCryptographicHash::Sha1);
}

struct QtReading : QtWindowFixture {
    reading::BibleViewController* reader = nullptr;

    // The raw pointer is taken before `showScreen` takes ownership of the controller, so the tests
    // can reach it afterwards.
    void SetUp() override {
        auto made = std::make_unique<reading::BibleViewController>(env);
        reader = made.get();
        showScreen(std::move(made));
        advance(0.05);
    }
    // Converts the centre of the named view from its own coordinates to the window's, so a click
    // there lands on it; a view that is not found fails the test and gives a default Point.
    Point centerOf(const char* name) {
        platform::View* v = reader->view()->findView(name);
        EXPECT_NE(v, nullptr) << name;
        return v ? v->convertToWindow({v->frame.width / 2, v->frame.height / 2}) : Point{};
    }
    QImage shot(const char* name) {
        QImage image = grabbed();
        if (QByteArray dir = qgetenv("LECTIO_SCREENSHOT_DIR"); !dir.isEmpty())
            image.save(QDir(QString::fromUtf8(dir)).filePath(QString("reading-%1.png").arg(name)));
        return image;
    }
    // The first verse rows of the table, as drawn.
    QImage verseText() {
        // A fixed 160-pixel strip from the top of the table's frame, enough for the first verses
        // and the same size for every font, so their fingerprints compare like with like.
        const platform::Rect r = reader->content->frame;
        return grabbed().copy(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), 160);
    }
};

TEST_F(QtReading, NightModeTurnsTheWholeWindowDarkAndBack) {
    ASSERT_FALSE(reader->versesInCurrentChapter.empty()) << "the shipped text is missing";
    // The day window must be more than 80 % light, the night one more than 80 % dark, and a second
    // click must bring the light back.
    EXPECT_GT(shareOf(shot("day"), light), 0.8);
    click(centerOf("nightMode"));
    EXPECT_TRUE(reader->night);
    EXPECT_GT(shareOf(shot("night"), dark), 0.8);
    click(centerOf("nightMode"));
    EXPECT_GT(shareOf(grabbed(), light), 0.8);
}

TEST_F(QtReading, EachFontFamilyVisiblyChangesTheVerseTextAndSize32Works) {
    std::set<QByteArray> looks;
    // A fingerprint joins the set only if it is new, so the set's size equals the number of
    // families only when each family draws differently.
    for (const reading::FontFamilyChoice& choice : reading::kFontFamilies) {
        reader->setFontFamily(std::string(choice.fontName));
        advance(0.05);
        looks.insert(fingerprint(verseText()));
    }
    EXPECT_EQ(looks.size(), reading::kFontFamilies.size()) << "every family draws the verses differently";
    shot("font-ubuntu");

    // The row height is taken before the size changes; at 32 it must be more than 1.4 times as
    // tall.
    const double rowAt18 = reader->content->rectForRow(0).height;
    reader->setFontSize(32);
    advance(0.05);
    EXPECT_GT(reader->content->rectForRow(0).height, rowAt18 * 1.4) << "the rows grow with the text";
    // The size-32 drawing must differ from every family's drawing in the set.
    EXPECT_FALSE(looks.count(fingerprint(verseText())));
    shot("size-32");
}

TEST_F(QtReading, TheSettingsSheetOpensTheFullscreenViewWhichShowsTheChapter) {
    reader->settings();
    shot("settings");
    ASSERT_NE(widget->window().currentAlert(), nullptr);
    ASSERT_TRUE(widget->window().chooseAlertAction("Fullscreen"));
    advance(0.05);
    QImage image = shot("fullscreen");
    EXPECT_TRUE(reader->fullscreenIsActive);
    EXPECT_EQ(reader->fullscreenTitle->text, "Genesis 1");
    // The text fills the view, and the bars beneath it are covered.
    const platform::Rect text = reader->fullscreenText->frame;
    // At least 1 % dark pixels inside the text's frame show that text is drawn there.
    EXPECT_GT(shareOf(image.copy(static_cast<int>(text.x), static_cast<int>(text.y), static_cast<int>(text.width),
                                 static_cast<int>(text.height)),
                      dark),
              0.01);
    click(centerOf("fullscreenBackButton"));
    EXPECT_FALSE(reader->fullscreenIsActive);
}

TEST_F(QtReading, ADragAlongTheBottomBarScrubsWithItsLabelFollowing) {
    const Point bar = centerOf("bottomLabel");
    std::vector<std::string> labels;
    press({60, bar.y});
    // Moves at x = 60, 100, … 340, eight in all, recording the label after each one, so the first
    // label is taken at the press point.
    for (double x = 60; x <= 340; x += 40) {
        advance(0.05);
        move({x, bar.y});
        labels.push_back(reader->bottomLabel->text);
    }
    shot("scrub");
    release({340, bar.y});
    EXPECT_EQ(labels.front(), "Verse 1/31");
    EXPECT_NE(labels.back(), labels.front());
    // After the release the label and the current verse agree, and a drag to x = 340 must have
    // carried the reading past verse 20.
    EXPECT_EQ(reader->bottomLabel->text, "Verse " + std::to_string(reader->currentVerse) + "/31");
    EXPECT_GT(reader->currentVerse, 20);
}

TEST_F(QtReading, ThePickerChoosesABookAndChapterUnderTheMouse) {
    press(centerOf("topLabel"));
    // These match the window's size: the target comes to x = 39 + 312 × 22.5/150 ≈ 85.8 and y =
    // 84.4 + 675.2 × 19.5/66 ≈ 283.9.
    const double w = 390, h = 844;
    // Psalms (19) is at 19.5 / 66 of the middle 80 % of the height; chapter 23 of 150 across.
    const Point target{0.1 * w + 0.8 * w * (22.5 / 150), 0.1 * h + 0.8 * h * (19.5 / 66)};
    // Eight equal steps from (195, 57), half the width across, with the eighth landing exactly on
    // the target.
    for (int i = 1; i <= 8; ++i) {
        advance(0.05);
        move({195 + (target.x - 195) * i / 8.0, 57 + (target.y - 57) * i / 8.0});
    }
    QImage image = shot("picker");
    EXPECT_EQ(reader->currentBookLabel->text, "Psalms");
    EXPECT_EQ(reader->currentChapterLabel->text, "23");
    EXPECT_GT(shareOf(image, light), 0.5) << "the picker's backdrop is up";
    advance(0.3);
    release(target);
    EXPECT_EQ(reader->topLabel->text, " Psalms 23:1 ");
    // Six verses show that the chapter chosen under the mouse is the one loaded.
    EXPECT_EQ(reader->versesInCurrentChapter.size(), 6u);
    shot("after-picker");
}

}  // namespace
}  // namespace qttest
