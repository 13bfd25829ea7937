// The window paints the retained views: colours, alpha, clipping, borders, text, table rows,
// row actions, images and the alert, checked on the pixels of a grabbed frame.
#include <QFile>
#include <QFontMetricsF>
#include <cmath>

#include "platform/qt/alert_box.h"
#include "platform/qt/qt_text_measurer.h"
#include "qt_window_fixture.h"

namespace qttest {
namespace {

// Pixels of `image` inside `r` (window coordinates) that satisfy `test`.
template <class Test>
int countPixels(const QImage& image, Rect r, Test test) {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.maxY()) && y < image.height(); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.maxX()) && x < image.width(); ++x)
            if (test(QColor(image.pixel(x, y)))) ++n;
    return n;
}
// qGray gives a weighted grey from 0 to 255, so only fairly solid ink counts as dark and light
// antialiased glyph edges are left out.
bool isDark(const QColor& c) { return qGray(c.rgb()) < 110; }
// Returns a predicate rather than a bool, so the same check can go to countPixels or be applied
// straight to one pixel. Each of red, green and blue must lie within the tolerance and alpha is
// ignored. The default of 3 absorbs rounding in blending.
auto near(QColor want, int tolerance = 3) {
    return [=](const QColor& c) {
        return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
               std::abs(c.blue() - want.blue()) <= tolerance;
    };
}
// Coordinates are truncated, so a position such as 97.5 samples pixel column 97.
QColor at(const QImage& image, double x, double y) { return QColor(image.pixel(static_cast<int>(x), static_cast<int>(y))); }

// The vertical extent of dark pixels in `r`: first and last rows holding any.
std::pair<int, int> darkRows(const QImage& image, Rect r) {
    // Both ends stay -1 when no row in `r` has a dark pixel, so callers check `top >= 0` before
    // trusting the span.
    int first = -1, last = -1;
    // Each row is tested as a one-pixel-high strip across the full width of `r`. The returned rows
    // are inclusive, so the ink height is `last - first + 1`.
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.maxY()); ++y)
        if (countPixels(image, {r.x, static_cast<double>(y), r.width, 1}, isDark) > 0) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

using QtPainting = QtWindowFixture;

TEST_F(QtPainting, ViewsAreFilledWithTheirColoursAndAlphaMultipliesDownTheChain) {
    View* parent = screen->view()->addNew<View>("parent");
    parent->frame = {20, 700, 100, 100};
    parent->alpha = 0.5;
    parent->backgroundColor = Color::rgba(0, 0, 0, 0.5);
    View* child = parent->addNew<View>("child");
    // Subview frames are relative to the parent, so this child covers window x 70 to 119 and y 700
    // to 749.
    child->frame = {50, 0, 50, 50};
    child->backgroundColor = Color::rgba(1, 0, 0, 1);
    View* hidden = screen->view()->addNew<View>("hidden");
    hidden->frame = {300, 700, 50, 50};
    hidden->backgroundColor = Color::black();
    // Placed on plain white, so any drawing at all would change the pixel sampled at (320, 720).
    hidden->hidden = true;

    QImage image = grabbed();
    EXPECT_TRUE(near(Qt::white)(at(image, 5, 5)));
    EXPECT_TRUE(near(QColor(0, 0, 255))(at(image, 102, 22))) << "the button's background";
    // Effective black alpha is 0.5 × 0.5 = 0.25, and 255 × 0.75 ≈ 191. The child's red inherits
    // the parent's 0.5 alpha, so over that grey it gives 0.5 × 255 + 0.5 × 191 = 223 and 0.5 × 191
    // ≈ 96.
    EXPECT_TRUE(near(QColor(191, 191, 191))(at(image, 30, 780))) << "half-black at half alpha over white";
    // Red at alpha 0.5 over the parent's own grey.
    EXPECT_TRUE(near(QColor(223, 96, 96), 4)(at(image, 100, 720))) << at(image, 100, 720).name().toStdString();
    EXPECT_TRUE(near(Qt::white)(at(image, 320, 720))) << "hidden views are not drawn";
}

TEST_F(QtPainting, MasksToBoundsClipsSubviewsAndCornersAreRounded) {
    View* clipped = screen->view()->addNew<View>("clipped");
    clipped->frame = {20, 700, 40, 40};
    clipped->layer.masksToBounds = true;
    // The 60×60 subview at (20, 20) spills 40 points past the 40×40 parent on the right and
    // bottom, covering window x 40 to 99 and y 720 to 779.
    clipped->addNew<View>()->frame = {20, 20, 60, 60};
    clipped->subviews().back()->backgroundColor = Color::rgba(0, 1, 0, 1);
    View* open = screen->view()->addNew<View>("open");
    open->frame = {200, 700, 40, 40};
    open->addNew<View>()->frame = {20, 20, 60, 60};
    open->subviews().back()->backgroundColor = Color::rgba(0, 1, 0, 1);
    View* round = screen->view()->addNew<View>("round");
    round->frame = {300, 700, 60, 60};
    // A radius of half the 60-point side turns the square into a circle centred at (330, 730). The
    // point (302, 702) is about 39.6 from that centre, outside the radius of 30.
    round->layer.cornerRadius = 30;
    round->backgroundColor = Color::rgba(0, 0, 1, 1);

    QImage image = grabbed();
    EXPECT_TRUE(near(QColor(0, 255, 0))(at(image, 50, 730)));
    // (70, 750) lies inside the child but past the parent's bounds, which end at x 60 and y 740.
    EXPECT_TRUE(near(Qt::white)(at(image, 70, 750))) << "clipped to the parent";
    // The unclipped child spans window x 220 to 279, so (250, 750) is drawn even though it lies
    // outside its 40×40 parent.
    EXPECT_TRUE(near(QColor(0, 255, 0))(at(image, 250, 750))) << "not clipped without masksToBounds";
    EXPECT_TRUE(near(Qt::white)(at(image, 302, 702))) << "the corner is cut";
    EXPECT_TRUE(near(QColor(0, 0, 255))(at(image, 330, 730)));
}

TEST_F(QtPainting, BordersAreDrawnInsideTheBoundsOverTheSubviews) {
    View* boxed = screen->view()->addNew<View>("boxed");
    boxed->frame = {20, 700, 80, 80};
    boxed->backgroundColor = Color::rgba(0, 0, 1, 1);
    boxed->layer.borderWidth = 6;
    boxed->layer.borderColor = Color::rgba(1, 0, 0, 1);
    // The green subview covers the whole bounds. Red at the edges can therefore only come from a
    // border painted after the subviews.
    boxed->addNew<View>()->frame = {0, 0, 80, 80};
    boxed->subviews().back()->backgroundColor = Color::rgba(0, 1, 0, 1);

    QImage image = grabbed();
    // With the view at x 20 to 99 and a 6-point border, the red bands are x 20 to 25 and 94 to 99.
    // Columns 22 and 97 fall in them and column 60 does not.
    EXPECT_TRUE(near(QColor(255, 0, 0))(at(image, 22, 740)));
    EXPECT_TRUE(near(QColor(255, 0, 0))(at(image, 97, 740)));
    EXPECT_TRUE(near(Qt::white)(at(image, 18, 740))) << "nothing outside the bounds";
    EXPECT_TRUE(near(QColor(0, 255, 0))(at(image, 60, 740)));
}

TEST_F(QtPainting, LabelsDrawTheirTextDarkAndAligned) {
    struct Case {
        TextAlignment alignment;
        double expectedLeftMin, expectedRightMax;  // where the ink may be, in the label
    };
    // Each case gives the span of the 300-wide label where "Hello" at 20 points may put ink. For
    // example, centred text must stay within 90 to 210.
    for (auto [alignment, leftMin, rightMax] :
         {Case{TextAlignment::left, 0, 120}, Case{TextAlignment::right, 180, 300}, Case{TextAlignment::center, 90, 210}}) {
        Label* label = screen->view()->addNew<Label>("label");
        label->frame = {40, 700, 300, 40};
        label->text = "Hello";
        label->font = {"", 20};
        label->textAlignment = alignment;
        QImage image = grabbed();
        Rect frame = label->frame;
        EXPECT_GT(countPixels(image, frame, isDark), 20);
        // This is the strip from the label's left edge `leftMin` points wide. For left alignment
        // it is empty, so the check holds trivially.
        EXPECT_EQ(countPixels(image, {frame.x, frame.y, leftMin, frame.height}, isDark), 0);
        // This is the strip from `rightMax` to the right edge, which is empty for right alignment.
        EXPECT_EQ(countPixels(image, {frame.x + rightMax, frame.y, frame.width - rightMax, frame.height}, isDark), 0);
        // Each pass adds a new label at the same frame, so the previous one is hidden to keep its
        // ink out of the next grab.
        label->hidden = true;
    }
}

TEST_F(QtPainting, BoldRangesThickenTheirWordsInPlace) {
    Label* label = screen->view()->addNew<Label>("label");
    label->frame = {40, 700, 300, 40};
    label->text = "Jesus wept";
    label->font = {"", 20};
    // `jesus` covers window x 40 to 94 and `wept` covers x 100 to 339, the rest of the label. The
    // space between the words is left out of both.
    const Rect jesus{40, 700, 55, 40}, wept{100, 700, 240, 40};
    QImage plain = grabbed();
    // The range covers the five letters of "Jesus" and nothing of the second word.
    label->boldRanges = {{0, 5}};
    QImage bold = grabbed();
    EXPECT_GT(countPixels(bold, jesus, isDark), countPixels(plain, jesus, isDark) + 10) << "the bold word is darker";
    // An equal dark count in the second word shows that widening the bold glyphs did not push the
    // following text along.
    EXPECT_EQ(countPixels(bold, wept, isDark), countPixels(plain, wept, isDark)) << "nothing after it moves";
}

TEST_F(QtPainting, AFocusedFieldShowsItsSelectionAndCaretWhereItsEditingPlacesThem) {
    TextField* field = screen->view()->addNew<TextField>("field");
    field->frame = {40, 700, 300, 40};
    field->font = {"", 20};
    field->text = "Jesus wept";
    field->tintColor = Color::rgba(1, 0, 0, 1);
    // The selection and caret are checked only for the focused field, so focus is set before
    // selecting.
    widget->window().setFocus(field);
    field->selectAll();
    // xForOffset works in the field's own coordinates, so 40 is added below to reach window x.
    // Offsets 0 and `text.size()` give the two ends of the text.
    auto [left, right] = std::pair{field->xForOffset(0), field->xForOffset(field->text.size())};
    QImage image = grabbed();
    auto bluish = [](const QColor& c) { return c.blue() > c.red() + 40; };
    // The strip is inset 2 points from the ends of the text and kept to rows 705 to 734. This
    // stays clear of antialiased edges and the field's border.
    EXPECT_GT(countPixels(image, {40 + left + 2, 705, right - left - 4, 30}, bluish), 50) << "the selection";
    // Nothing bluish may appear from 6 points past the end of the text, so the selection stops at
    // the text.
    EXPECT_EQ(countPixels(image, {40 + right + 6, 700, 300 - right - 6, 40}, bluish), 0);
    // The 4-point strip starts one point before the text's end. The tolerance of 60 accepts the
    // antialiased red of a thin caret.
    EXPECT_GT(countPixels(image, {40 + right - 1, 705, 4, 30}, near(QColor(255, 0, 0), 60)), 10) << "the caret after it";
}

TEST_F(QtPainting, AOneLineLabelShrinksToFitOnlyWhenAllowed) {
    Label* label = screen->view()->addNew<Label>("label");
    label->frame = {20, 700, 120, 40};
    label->text = "Wide text that cannot fit";
    label->font = {"", 20};
    // Ink height stands in for font size, because a smaller font gives shorter glyphs.
    auto inkHeight = [&] {
        auto [top, bottom] = darkRows(grabbed(), label->frame);
        return bottom - top;
    };
    int plain = inkHeight();
    label->adjustsFontSizeToFitWidth = true;
    label->minimumScaleFactor = 0;  // no smallest size given: the font keeps its size
    EXPECT_EQ(inkHeight(), plain);
    label->minimumScaleFactor = 0.1;
    // The text is far wider than 120 points, so a 0.1 floor lets it shrink well below 80% of its
    // height.
    EXPECT_LT(inkHeight(), plain * 0.8) << "smaller glyphs";
    // "Fits" needs no shrinking, so its ink height should be the same whether or not shrinking is
    // allowed.
    label->text = "Fits";
    int shrinkable = inkHeight();
    label->adjustsFontSizeToFitWidth = false;
    EXPECT_EQ(inkHeight(), shrinkable) << "text that fits keeps its size";
}

TEST_F(QtPainting, TableRowsAreTallEnoughForTheirWrappedText) {
    struct LongRowScreen : ProbeScreen {
        using ProbeScreen::ProbeScreen;
        // Only row 0 gets the long verse. Every other row keeps the text ProbeScreen gives it.
        TableCell& cellForRowAt(TableView& t, int row) override {
            TableCell& cell = ProbeScreen::cellForRowAt(t, row);
            if (row == 0)
                cell.textLabel.text = "In the beginning God created the heavens and the earth. The earth was "
                                      "formless and empty, and darkness was on the surface of the deep.";
            return cell;
        }
    };
    show(std::make_unique<LongRowScreen>(env));
    TableView* table = screen->table;
    QImage image = grabbed();

    Rect row0 = table->rectForRow(0);
    const Label& label = table->cellForRow(0)->textLabel;
    // Measured at the table width less 32, the same wrap width the table uses (16 on each side).
    Size text = textMeasurer.measure(label.text, label.font, table->frame.width - 32, 0);
    // Measuring a single "M" gives the height of one line, the unit for the checks that follow.
    double lineHeight = textMeasurer.measure("M", label.font, 1000, 1).height;
    // More than 2.5 lines guarantees at least three, so the row-height checks test real wrapping.
    ASSERT_GT(text.height, 2.5 * lineHeight) << "the text wraps onto several lines";

    // Converts the row rectangle into window coordinates by adding the table's origin. The content
    // offset is still zero here.
    Rect row0InWindow{table->frame.x, table->frame.y + row0.y, table->frame.width, row0.height};
    auto [top, bottom] = darkRows(image, row0InWindow);
    ASSERT_GE(top, 0);
    // Half a line of slack allows for ink that does not reach the top of the first line box or the
    // bottom of the last.
    EXPECT_GE(bottom - top + 1, text.height - lineHeight / 2) << "every measured line is drawn";
    EXPECT_GE(top, row0InWindow.y + 4) << "the text keeps clear of the row's top";
    EXPECT_LE(bottom, row0InWindow.maxY() - 4) << "and of its bottom";
    // Wrapped within the width the table measured with: the cell less 16 on each side.
    EXPECT_EQ(countPixels(image, {row0InWindow.x, row0InWindow.y, 15, row0InWindow.height}, isDark), 0);
    EXPECT_EQ(countPixels(image, {row0InWindow.maxX() - 15, row0InWindow.y, 15, row0InWindow.height}, isDark), 0);
    Rect row1 = table->rectForRow(1);
    EXPECT_GT(countPixels(image, {table->frame.x, table->frame.y + row1.y, table->frame.width, row1.height}, isDark), 10)
        << "the next row shows its own text";
}

TEST_F(QtPainting, ScrolledTablesDrawTheirRowsOffsetAndClipped) {
    TableView* table = screen->table;
    table->backgroundViewColor = Color::rgba(1, 1, 0, 1);
    table->layoutIfNeeded();
    // Scrolls by exactly row 3's top, so that row should start at the table's top edge.
    table->setContentOffset({0, table->rectForRow(3).y});
    QImage image = grabbed();
    // rectForRow stays in content coordinates and does not change with the scroll.
    Rect row = table->rectForRow(3);
    // Row 3 now sits at the table's top; nothing is drawn above the table.
    EXPECT_GT(countPixels(image, {table->frame.x, table->frame.y, table->frame.width, row.height}, isDark), 10);
    // The band across the full 390-point width from y 66 down to the table's top must stay free of
    // ink from rows scrolled above the table.
    EXPECT_EQ(countPixels(image, {0, 66, 390, table->frame.y - 66}, isDark), 0);
    // A point 5 points inside the table's top-right corner should show the yellow background view
    // colour.
    EXPECT_TRUE(near(QColor(255, 255, 0))(at(image, table->frame.maxX() - 5, table->frame.y + 5)));
}

TEST_F(QtPainting, SelectedRowsShowTheSelectedBackgroundAndRevealedActionsShowOnTheRight) {
    TableView* table = screen->table;
    table->layoutIfNeeded();
    ASSERT_FALSE(table->cellsInView().empty());
    // Every visible cell gets the colour before the click, so whichever cell shows row 1 uses it.
    for (auto& cell : table->cellsInView()) cell->selectedBackgroundViewColor = Color::rgba(0, 0.5, 0, 1);
    click(inTable(100, table->rectForRow(1).y + 5));
    ASSERT_EQ(table->selectedRows(), std::set<int>{1});
    // revealActions returns whether row 0's actions were shown, and the test stops if they were
    // not.
    ASSERT_TRUE(table->revealActions(0));
    QImage image = grabbed();

    Rect row0 = table->rectForRow(0), row1 = table->rectForRow(1);
    // Sampling 3 points inside the right edge hits the revealed action button in row 0 and the
    // selected background in row 1.
    double right = table->frame.maxX() - 3;
    // A green of 0.5 gives 127.5, which is within the tolerance of 128.
    EXPECT_TRUE(near(QColor(0, 128, 0), 3)(at(image, right, table->frame.y + row1.y + row1.height / 2)));
    EXPECT_TRUE(near(QColor(255, 59, 48))(at(image, right, table->frame.y + row0.y + 3))) << "the action's button";
    // Just beyond one action's width from the right edge the row must be white again, so only one
    // button was laid out.
    EXPECT_TRUE(near(Qt::white)(at(image, right - TableView::kActionWidth - 3, table->frame.y + row0.y + 3)))
        << "one action is one button wide";
}

TEST_F(QtPainting, ACellsOwnBackgroundTintShowsOverItsBackgroundView) {
    TableView* table = screen->table;
    table->layoutIfNeeded();
    TableCell& cell = *table->cellForRow(2);
    // Confirms the cell is the one currently shown for row 2, so the colours set below actually
    // reach the screen.
    ASSERT_EQ(table->rowForCell(&cell), 2) << "the cell shown, not a spare";
    cell.backgroundViewColor = Color::white();
    cell.backgroundColor = Color::white();
    // The white background view and background colour are set alongside a blue layer colour. Blue
    // at the row's middle shows the layer tint is painted over them.
    cell.layer.backgroundColor = Color::rgba(0, 0, 1, 1);
    QImage image = grabbed();
    Rect row = table->rectForRow(2);
    EXPECT_TRUE(near(QColor(0, 0, 255), 3)(at(image, table->frame.maxX() - 3, table->frame.y + row.y + row.height / 2)))
        << "a highlighted row is tinted, not hidden behind its white background view";
}

TEST_F(QtPainting, ImageViewsDrawTheNamedImageInTheirTintColour) {
    ASSERT_TRUE(QFile::exists(QDir(resourceDirectory()).filePath("images/sun.svg"))) << "build the resources first";
    ImageView* sun = screen->view()->addNew<ImageView>("sun");
    sun->frame = {20, 700, 48, 48};
    sun->imageName = "sun";
    sun->tintColor = Color::rgba(1, 0, 0, 1);
    ImageView* unknown = screen->view()->addNew<ImageView>("unknown");
    unknown->frame = {100, 700, 48, 48};
    // An unresolved name should leave its frame untouched. Any pixel other than pure white fails
    // the check.
    unknown->imageName = "no-such-image";

    QImage image = grabbed();
    // Loose bounds accept the antialiased edges of the tinted shape.
    auto reddish = [](const QColor& c) { return c.red() > 200 && c.green() < 120 && c.blue() < 120; };
    EXPECT_GT(countPixels(image, sun->frame, reddish), 20);
    EXPECT_EQ(countPixels(image, unknown->frame, [](const QColor& c) { return c != Qt::white; }), 0);
}

TEST_F(QtPainting, TextFieldsShowPlaceholderDotsAndTheCaret) {
    TextField* field = screen->view()->addNew<TextField>("field");
    field->frame = {20, 700, 300, 40};
    field->placeholder = "Email";
    field->placeholderColor = Color::rgba(0, 0, 1, 1);
    field->tintColor = Color::rgba(1, 0, 0, 1);
    auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
    auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };

    // Grabbed before any text or focus, so only the placeholder can be drawn.
    QImage empty = grabbed();
    EXPECT_GT(countPixels(empty, field->frame, blue), 10) << "the placeholder in its colour";
    EXPECT_EQ(countPixels(empty, field->frame, red), 0) << "no caret without focus";

    field->text = "secret";
    field->secureTextEntry = true;
    // Focus is what brings up the caret, and the test stops if the field refuses it.
    ASSERT_TRUE(field->becomeFirstResponder());
    QImage typed = grabbed();
    // Once the field has text, the placeholder's blue must be gone entirely.
    EXPECT_EQ(countPixels(typed, field->frame, blue), 0);
    EXPECT_GT(countPixels(typed, field->frame, isDark), 10) << "dots for the secret text";
    EXPECT_GT(countPixels(typed, field->frame, red), 10) << "the caret in the tint colour";
}

TEST_F(QtPainting, TheAlertIsDrawnOverADimmedWindow) {
    screen->presentAlert(makeAlert("!", "Something went wrong", {{"OK", AlertActionStyle::defaultStyle, {}}}));
    QImage image = grabbed();
    // Plain white has lightness 255, so a value under 230 at a corner far from the box shows the
    // dimming layer.
    EXPECT_LT(at(image, 5, 5).lightness(), 230) << "the screen is dimmed";
    // The box and button rectangles come from laying out the presented alert at the widget's size.
    // The pixel checks then look inside exactly those rectangles.
    auto layout = lectio::qt::layoutAlertBox(*widget->window().currentAlert(), QSizeF(widget->size()));
    Rect box{layout.box.x(), layout.box.y(), layout.box.width(), layout.box.height()};
    EXPECT_GT(countPixels(image, box, isDark), 20) << "title and message";
    QRectF ok = layout.buttons.at(0);
    EXPECT_GT(countPixels(image, {ok.x(), ok.y(), ok.width(), ok.height()},
                          [](const QColor& c) { return c.blue() > 180 && c.red() < 120; }),
              10)
        << "the button's title in the tint colour";
}

// Two actions sit side by side only while both titles fit there; a longer title stacks them,
// and no title is then cut.
TEST_F(QtPainting, TwoActionsSitSideBySideOnlyWhenTheirTitlesFit) {
    struct Case {
        std::string first, second;
        bool sideBySide;
    };
    for (const Case& c : {Case{"OK", "Cancel", true}, Case{"Use This Computer Only", "Quit", false},
                          Case{"Quit", "Use This Computer Only", false}}) {
        // Labels any failure inside the loop with the pair of titles being tested.
        SCOPED_TRACE(c.first + " / " + c.second);
        auto alert = makeAlert("The services configuration cannot be used", "",
                               {{c.first, AlertActionStyle::defaultStyle, {}}, {c.second, AlertActionStyle::cancel, {}}});
        // The layout is computed directly from the alert without presenting it, so no frame is
        // grabbed for these cases.
        auto layout = lectio::qt::layoutAlertBox(alert, QSizeF(widget->size()));
        ASSERT_EQ(layout.buttons.size(), 2u);
        // Equal tops mean the two buttons share a row.
        EXPECT_EQ(layout.buttons[0].top() == layout.buttons[1].top(), c.sideBySide);
        for (std::size_t i = 0; i < 2; ++i) {
            QFont font = lectio::qt::qtFont({"", 17});
            // The second title, the cancel-style action, is measured in bold and the first in
            // regular weight, both at 17 points.
            font.setBold(i == 1);
            const double advance = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(i ? c.second : c.first));
            // Each title's advance plus 16 points must fit within its button's width, so no title
            // is cut.
            EXPECT_LE(advance, layout.buttons[i].width() - 16) << "the title is whole in its button";
        }
    }
}

}  // namespace
}  // namespace qttest
