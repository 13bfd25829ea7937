// The study pane in the real window (offscreen): beside the reading column in a wide window and
// over the chapter in a narrow one, by day and by night, drawn in the window's colours. With
// LECTIO_SCREENSHOT_DIR set, each look is saved there.
#include "qt_window_fixture.h"
#include "reading/bible_view_controller.h"
#include "study/study_view.h"

namespace qttest {
namespace {

struct QtStudy : QtWindowFixture {
    reading::BibleViewController* reader = nullptr;

    void SetUp() override {
        auto made = std::make_unique<reading::BibleViewController>(env);
        reader = made.get();
        made->attach(std::make_unique<study::StudyView>(*made));
        showScreen(std::move(made));
        advance(0.05);
        reader->goToPlace(43, 3, 16);
        advance(0.05);
    }
    study::StudyView& view() { return *reader->attachmentOf<study::StudyView>(); }
    void resize(int width, int height) {
        widget->resize(width, height);
        QApplication::processEvents();
        advance(0.05);
    }
    QImage shot(const char* name) {
        QImage image = grabbed();
        if (QByteArray dir = qgetenv("LECTIO_SCREENSHOT_DIR"); !dir.isEmpty())
            image.save(QDir(QString::fromUtf8(dir)).filePath(QString("study-%1.png").arg(name)));
        return image;
    }
    // The share of the pane's pixels that are the background colour given.
    double shareOf(const QImage& image, const platform::Rect& r, QColor colour) {
        int same = 0, all = 0;
        for (int y = static_cast<int>(r.y) + 50; y < static_cast<int>(r.y + r.height) - 4 && y < image.height(); y += 3)
            for (int x = static_cast<int>(r.x) + 4; x < static_cast<int>(r.x + r.width) - 4 && x < image.width(); x += 3) {
                ++all;
                if (image.pixelColor(x, y) == colour) ++same;
            }
        return all ? static_cast<double>(same) / all : 0;
    }
};

TEST_F(QtStudy, BesideTheColumnWhenWideOverTheChapterWhenNarrowByDayAndNight) {
    struct Case {
        int width, height;
        bool night;
        const char* name;
        bool sheet;
    };
    const Case cases[] = {{1400, 900, false, "wide-day", false},
                          {1400, 900, true, "wide-night", false},
                          {420, 860, false, "narrow-day", true},
                          {420, 860, true, "narrow-night", true}};
    for (const Case& c : cases) {
        resize(c.width, c.height);
        if (reader->night != c.night) reader->nightModeAction();
        advance(0.05);
        if (!view().isOpen()) view().open();
        advance(0.05);
        ASSERT_EQ(view().isSheet(), c.sheet) << c.name;
        platform::View* pane = reader->content->superview()->findView("studyPane");
        ASSERT_NE(pane, nullptr);
        const QImage image = shot(c.name);
        // Mostly the window's own background, with text on it.
        const QColor background = c.night ? QColor(0, 0, 0) : QColor(255, 255, 255);
        const double share = shareOf(image, pane->frame, background);
        EXPECT_GT(share, 0.5) << c.name;
        EXPECT_LT(share, 0.995) << c.name << ": the pane holds text";
        if (!c.sheet) {
            EXPECT_LE(reader->content->frame.x + reader->content->frame.width, pane->frame.x + 0.5) << c.name;
        }
    }
}

}  // namespace
}  // namespace qttest
