// The screen's look (day or night colours, the font family and size), the settings sheet with
// its font sheets and clearing actions, and the fullscreen reading view.
#include <algorithm>
#include <cmath>

#include "reading/appearance_options.h"
#include "reading/bible_view_controller.h"
#include "userdata/record_paths.h"
#include "userdata/record_values.h"

namespace reading {

// Compares against each choice's stored fontName, not its sheet title: "Lora-Regular" stays, but
// "Lora" (only an entry title) becomes "Poppins-Regular".
std::string mendedFontFamily(std::string_view name) {
    for (const FontFamilyChoice& choice : kFontFamilies)
        if (choice.fontName == name) return std::string(name);
    return std::string(kDefaultFontFamily);
}

double mendedFontSize(double size) {
    // NaN and the infinities go to the default before clamping, so they never reach std::clamp.
    if (!std::isfinite(size)) return kDefaultFontSize;
    // A size is bounded but not snapped to kFontSizes: 40 becomes 32, 12 becomes 18, and 23.5
    // stays 23.5.
    return std::clamp(size, kSmallestFontSize, kLargestFontSize);
}

std::string mendedBottomNavigationMode(std::string_view unit) {
    for (std::string_view known : kBottomNavigationUnits)
        if (known == unit) return std::string(unit);
    // An unknown unit falls back to the first of the three, "Verse".
    return std::string(kBottomNavigationUnits.front());
}

namespace {

// The menu's labels are half the text size, kept between 10 and 20 points.
double menuLabelSize(double fontSize) { return std::clamp(fontSize * 0.5, 10.0, 20.0); }

// The text may shrink to a fifth of its size to stay on one line, and masksToBounds keeps the
// background inside the 2-point border.
void styleHeaderLabel(platform::Label& label, const platform::Font& font, const Color& text,
                      const Color& background, const Color& border) {
    label.backgroundColor = background;
    label.textColor = text;
    label.layer.masksToBounds = true;
    label.layer.borderWidth = 2.0;
    label.layer.borderColor = border;
    label.font = font;
    label.adjustsFontSizeToFitWidth = true;
    label.minimumScaleFactor = 0.2;
    label.numberOfLines = 1;
}

// Where a sheet is anchored on platforms that show sheets as popovers.
platform::Rect sheetAnchor(const BibleViewController& s) {
    // On a 390 x 844 screen this gives {195, -281.3, 390, 844}: centred across and a third of the
    // height above the top.
    return {s.screenWidth / 2, -s.screenHeight / 3, s.screenWidth, s.screenHeight};
}

}  // namespace

// All three values are mended, but the result is true only when the bottom unit changed; the font
// changes are shown by applyLook without telling the caller.
bool BibleViewController::mendAppearance() {
    currentFontFamily = mendedFontFamily(currentFontFamily);
    currentFontSize = mendedFontSize(currentFontSize);
    std::string unit = mendedBottomNavigationMode(bottomNavigationMode);
    if (unit == bottomNavigationMode) return false;
    bottomNavigationMode = std::move(unit);
    return true;
}

void BibleViewController::setStyle() {
    // Read before the next line forces "Verses", so setStyle still knows whether a list was open.
    const bool listWasShown = contentMode != "Verses";
    contentMode = "Verses";
    const bool unitMended = mendAppearance();
    // With no table yet, the values are still mended and the mode reset, but nothing is drawn.
    if (!content) return;
    leftImage->alpha = 1.0;
    rightImage->alpha = 1.0;
    // Colours and fonts come first, then layoutViews sizes the picker rows from currentFontSize,
    // then the table reloads and setSelection runs on the reloaded rows.
    applyLook();

    // The picker's rows follow the text size.
    layoutViews();
    content->reloadData();
    setSelection();
    // A list that was shown is closed: the headers show the chapter again (and the mended unit).
    if (listWasShown || unitMended) showPlaceInHeaderLabels();
}

void BibleViewController::applyLook() {
    platform::View* rootView = mainBackground->superview();
    const Color& background = night ? colorBlack : colorWhite;
    const Color& text = night ? colorWhite : colorBlack;
    const platform::Font font{currentFontFamily, currentFontSize};

    // The cast gives the braced list a single element type so the two subclasses can sit beside
    // the plain views.
    for (platform::View* v : {rootView, menuBackground, mainBackground, displayBackground, fullscreenBackground,
                              static_cast<platform::View*>(fullscreenText), static_cast<platform::View*>(content)})
        v->backgroundColor = background;
    styleHeaderLabel(*topLabel, font, text, background, colorGray);
    styleHeaderLabel(*bottomLabel, font, text, background, colorGray);
    nightModeImage->imageName = night ? "moon" : "sun";

    // The images are drawn in the text colour so that they stay visible on either background.
    for (platform::ImageView* image :
         {nightModeImage, randomImage, leftImage, rightImage, menuProfileImage, menuSettingsImage,
          menuVersionsImage, menuHistoryImage, menuViewHighlightsImage, menuReferencesImage, menuAudioImage,
          menuHighlightImage, menuCopyImage})
        image->tintColor = text;

    for (platform::Label* label : pickerLabels()) {
        label->textColor = text;
        label->font = font;
    }
    // Menu labels use half the text size within 10 to 20: 24 gives 12, and 18 gives 9, raised to
    // 10.
    const platform::Font menuFont{currentFontFamily, menuLabelSize(currentFontSize)};
    for (platform::Label* label : menuLabels()) {
        label->textColor = text;
        label->font = menuFont;
    }
    fullscreenTitle->textColor = text;
    fullscreenTitle->font = font;
    fullscreenText->textColor = text;
    fullscreenText->font = font;
    fullscreenBackButton->titleColor = text;
    fullscreenBackButton->titleLabel.font = font;
    searchField->backgroundColor = background;
    searchField->textColor = text;
    searchField->tintColor = colorGray;
    searchField->layer.borderColor = colorGray;
    searchField->font = font;
    // The reference field gets a darker or lighter gray fill, depending on night mode, in addition
    // to the shared colours.
    referenceJump_.applyLook(background, text, colorGray, night ? colorDarkGray : colorLightGray, font);
    // Attachments restyle last, after every view of the screen already has the new look.
    for (const auto& a : attachments_) a->styleDidChange();
}

void BibleViewController::nightModeAction(platform::View*) {
    // With no record to write to, the tap just flips the local mode.
    if (!canWriteRecord()) {
        // Nobody's record to follow: the screen only changes here.
        night = !night;
        setStyle();
        heavyFeedback();
        return;
    }
    // Shared so the callback can set it and the code after observeSingleEvent can still read it;
    // it is true there only if the answer came back during that call.
    auto completed = std::make_shared<bool>(false);
    ref.child(userdata::userRecord(uid))
        .observeSingleEvent(
            whileAlive([this, completed](const platform::Value& value) {
                // The answer follows the record: the opposite of what it holds.
                const bool stored = userdata::flagValue(userdata::child(value, "night")).value_or(false);
                // Derived from the stored value, not from the screen: if the record holds false,
                // night becomes true even if the screen already flipped to night below, so screen
                // and record agree.
                night = !stored;
                setStyle();
                // The write is checked again because the answer can arrive after the record has
                // become unwritable.
                if (canWriteRecord()) ref.child(userdata::recordPath(uid, userdata::kNight)).setValue(night);
                *completed = true;
            }),
            whileAlive([this](const platform::DatabaseError& error) {
                alert(error.description);
                // On failure the screen falls back to day.
                if (night) night = false;
            }));
    // The answer comes later: change the screen at once.
    if (!*completed) {
        night = !night;
        setStyle();
    }
    heavyFeedback();
}

void BibleViewController::setFontFamily(const std::string& fontFamily) {
    lightFeedback();
    // The value is stored unmended; setStyle mends it before the record write, so an unknown name
    // is saved as the default family.
    currentFontFamily = fontFamily;
    setStyle();
    if (canWriteRecord())
        ref.child(userdata::recordPath(uid, userdata::kCurrentFontFamily)).setValue(currentFontFamily);
    locate(false);
}

void BibleViewController::setFontSize(double fontSize) {
    lightFeedback();
    // As with the family, setStyle's mending runs before the save, so 40 would be written as 32.
    currentFontSize = fontSize;
    setStyle();
    // Always a floating-point number in the record, 24.0 rather than 24.
    if (canWriteRecord())
        ref.child(userdata::recordPath(uid, userdata::kCurrentFontSize)).setValue(static_cast<double>(currentFontSize));
    locate(false);
}

void BibleViewController::settings() {
    // Refreshed first so that sheetAnchor, here and in the font sheets opened from this one, reads
    // the current screen size.
    setScreenSize();
    platform::AlertController sheet;
    sheet.title = "Settings";
    sheet.style = platform::AlertStyle::actionSheet;
    sheet.popoverSourceRect = sheetAnchor(*this);
    sheet.animated = false;
    // Captures the local sheet by reference; it is used only before the sheet is moved into
    // presentAlert.
    auto add = [&](const char* title, std::function<void()> then) {
        sheet.actions.push_back({title, platform::AlertActionStyle::defaultStyle,
                                 whileAlive([this, then = std::move(then)] {
                                     lightFeedback();
                                     then();
                                 })});
    };
    add("Fullscreen", [this] { setFullscreen(); });
    add("Font Family", [this] { fontFamilySheet(); });
    add("Font Size", [this] { fontSizeSheet(); });
    // Clearing removes the record node at once, with no confirmation step.
    add("Clear History", [this] { removeRecordNode(userdata::kHistory); });
    add("Clear Highlights", [this] { removeRecordNode(userdata::kHighlights); });
    sheet.actions.push_back({"Cancel", platform::AlertActionStyle::cancel, whileAlive([this] { lightFeedback(); })});
    presentAlert(std::move(sheet), false);
}

void BibleViewController::fontFamilySheet() {
    platform::AlertController sheet;
    sheet.title = "Font Family";
    sheet.style = platform::AlertStyle::actionSheet;
    sheet.popoverSourceRect = sheetAnchor(*this);
    sheet.animated = false;
    // One action per family in table order, titled with the entry and passing the stored fontName.
    for (const FontFamilyChoice& choice : kFontFamilies)
        sheet.actions.push_back({std::string(choice.entry), platform::AlertActionStyle::defaultStyle,
                                 whileAlive([this, name = std::string(choice.fontName)] { setFontFamily(name); })});
    sheet.actions.push_back({"Cancel", platform::AlertActionStyle::cancel, whileAlive([this] { lightFeedback(); })});
    presentAlert(std::move(sheet), false);
}

void BibleViewController::fontSizeSheet() {
    platform::AlertController sheet;
    sheet.title = "Font Size";
    sheet.style = platform::AlertStyle::actionSheet;
    sheet.popoverSourceRect = sheetAnchor(*this);
    sheet.animated = false;
    // Every size in kFontSizes already lies in 18 to 32, so mending leaves these choices
    // unchanged.
    for (int size : kFontSizes)
        sheet.actions.push_back({std::to_string(size), platform::AlertActionStyle::defaultStyle,
                                 whileAlive([this, size] { setFontSize(static_cast<double>(size)); })});
    sheet.actions.push_back({"Cancel", platform::AlertActionStyle::cancel, whileAlive([this] { lightFeedback(); })});
    presentAlert(std::move(sheet), false);
}

// The clearing actions ask nothing and touch only the record; the lists read it afresh.
void BibleViewController::removeRecordNode(const char* suffix) {
    // Without a writable record nothing is removed; otherwise the whole node under the user record
    // goes.
    if (canWriteRecord()) ref.child(userdata::recordPath(uid, suffix)).removeValue();
}

void BibleViewController::setFullscreen() {
    fullscreenIsActive = true;
    fullscreenTitle->text = scripture::chapterTitle(currentBook, currentChapter);
    // One verse per line, each as the table shows it, no line break after the last.
    std::string text;
    // For verses "a", "b", "c" the text becomes "a\nb\nc"; the separator goes before every verse
    // but the first.
    for (std::size_t i = 0; i < versesInCurrentChapter.size(); ++i) {
        if (i > 0) text += '\n';
        text += versesInCurrentChapter[i];
    }
    // Each attachment receives the previous one's output, so their changes build up in order.
    for (const auto& a : attachments_) text = a->fullscreenText(text);
    fullscreenText->text = std::move(text);
    // Shown by opacity alone; this overlay was built to take touches, so it now catches them over
    // the table.
    fullscreenBackground->alpha = 1.0;
}

void BibleViewController::fullscreenBack(platform::View*) {
    lightFeedback();
    fullscreenBackground->alpha = 0;
    fullscreenIsActive = false;
    // Scrolls back to the start so the next opening shows the top of the text.
    fullscreenText->scrollRangeToVisible(0, 0);
}

}  // namespace reading
