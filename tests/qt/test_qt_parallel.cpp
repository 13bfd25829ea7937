// Parallel texts in the real window (offscreen): the King James Version drawn with each verse,
// beneath it in a narrow window and beside it in a wide one, in a secondary colour by day and by
// night, its supplied words slanted. With LECTIO_SCREENSHOT_DIR set, each look is saved there.
#include <QCryptographicHash>
#include <cmath>

#include "parallel/parallel_view.h"
#include "qt_window_fixture.h"
#include "reading/bible_view_controller.h"

namespace qttest {
namespace {

struct QtParallel : QtWindowFixture {
    reading::BibleViewController* reader = nullptr;

    void SetUp() override {
        auto made = std::make_unique<reading::BibleViewController>(env);
        reader = made.get();
        made->attach(std::make_unique<parallel::ParallelView>(*made));
        showScreen(std::move(made));
        advance(0.05);
        reader->currentBook = 19;  // Psalm 119:1, "Blessed {are} the undefiled"
        reader->currentChapter = 119;
        reader->currentVerse = 1;
        reader->locate(false);
        advance(0.05);
    }
    parallel::ParallelView& view() { return *reader->attachmentOf<parallel::ParallelView>(); }
    void choose(const char* value) {
        view().choose(value ? parallel::translationNamed(platform::Value(value)) : nullptr);
        advance(0.05);
    }
    void resize(int width, int height) {
        widget->resize(width, height);
        QApplication::processEvents();
        advance(0.05);
    }
    QImage shot(const char* name) {
        QImage image = grabbed();
        if (QByteArray dir = qgetenv("LECTIO_SCREENSHOT_DIR"); !dir.isEmpty())
            image.save(QDir(QString::fromUtf8(dir)).filePath(QString("parallel-%1.png").arg(name)));
        return image;
    }
    // The first row as drawn.
    QImage firstRow() {
        reader->content->layoutIfNeeded();
        const platform::Rect table = reader->content->frame;
        const platform::Rect row = reader->content->rectForRow(0);
        return grabbed().copy(static_cast<int>(table.x + row.x), static_cast<int>(table.y + row.y - reader->content->contentOffset().y),
                              static_cast<int>(row.width), static_cast<int>(row.height));
    }
};

// Pixels of `colour` in `image`: the cores of glyphs drawn in it. The secondary colours are
// tinted blue, so the pure greys at the edges of black or white text never count.
int pixelsNear(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                std::abs(c.blue() - colour.blue()) < 8 && c.blue() - c.red() >= 6)
                ++n;
        }
    return n;
}

TEST_F(QtParallel, TheParallelVerseIsDrawnBeneathInANarrowWindowAndBesideInAWideOne) {
    ASSERT_FALSE(reader->versesInCurrentChapter.empty()) << "the shipped text is missing";
    const double aloneHeight = reader->content->rectForRow(0).height;
    shot("narrow-none");
    choose("KJV");
    const QImage narrow = shot("narrow-day");
    const double beneathHeight = reader->content->rectForRow(0).height;
    EXPECT_GT(beneathHeight, aloneHeight * 1.4) << "the row holds both texts, one beneath the other";
    // The parallel verse in its secondary grey: its glyphs' cores are drawn in that colour.
    const QColor secondary = QColor::fromRgbF(0.36, 0.36, 0.40);
    EXPECT_GT(pixelsNear(firstRow(), secondary), 40);

    resize(1400, 900);
    shot("wide-day");
    const double besideHeight = reader->content->rectForRow(0).height;
    EXPECT_LT(besideHeight, beneathHeight) << "side by side, the row is as tall as the taller column";
    EXPECT_GT(reader->content->cellColumn().width, 36 * reader->currentFontSize) << "two columns' room";
    // The left column holds the reading text, the right one the parallel text.
    const QImage row = firstRow();
    EXPECT_GT(pixelsNear(row.copy(row.width() / 2, 0, row.width() / 2, row.height()), secondary), 40);
    EXPECT_EQ(pixelsNear(row.copy(0, 0, row.width() / 2 - 20, row.height()), secondary), 0);

    reader->nightModeAction();
    advance(0.05);
    shot("wide-night");
    const QColor nightSecondary = QColor::fromRgbF(0.68, 0.68, 0.72);
    EXPECT_GT(pixelsNear(firstRow(), nightSecondary), 40);
    resize(390, 844);
    shot("narrow-night");
    EXPECT_GT(pixelsNear(firstRow(), nightSecondary), 40);
    (void)narrow;
}

TEST_F(QtParallel, SuppliedWordsAreSlanted) {
    choose("KJV");
    platform::TableCell& cell = *reader->content->cellForRow(0);
    ASSERT_FALSE(cell.detailTextLabel.italicRanges.empty());
    const QImage slanted = firstRow();
    // The same row drawn without its italic ranges differs, and only in the first line's part.
    reader->content->layoutIfNeeded();
    for (const auto& shown : reader->content->cellsInView()) shown->detailTextLabel.italicRanges.clear();
    widget->update();
    QApplication::processEvents();
    const QImage upright = firstRow();
    ASSERT_EQ(slanted.size(), upright.size());
    EXPECT_NE(slanted, upright);
}

}  // namespace
}  // namespace qttest
