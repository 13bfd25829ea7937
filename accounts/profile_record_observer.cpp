// setValues(): the live observer of the reader's record, attached when the screen loads with a
// reader signed in. Every value refreshes the fields, night mode and the font, and a record
// that names the reading screen as the current page sends the reader on to it.
#include "accounts/profile_view_controller.h"
#include "userdata/record_paths.h"
#include "userdata/record_values.h"

namespace accounts {

void ProfileViewController::setValues() {
    checkIfOnline();
    if (recordObservation_ || !canWriteRecord()) return;
    recordObservation_ = ref.child(userdata::userRecord(uid))
                             .observe([this](const platform::Value& record) { applyRecord(record); },
                                      [this](const platform::DatabaseError& error) {
                                          recordObservation_ = 0;
                                          alert(error.description);
                                          setStyle();
                                      });
}

void ProfileViewController::applyRecord(const platform::Value& record) {
    using userdata::RecordDefaults;
    currentPage = userdata::readText(record, "currentPage", "");
    username = userdata::readText(record, "username", "");
    email = userdata::readText(record, "email", "");
    usernameTextField->text = username;
    emailTextField->text = email;
    night = userdata::readFlag(record, "night", RecordDefaults::night);
    currentFontFamily = userdata::readText(record, "currentFontFamily", RecordDefaults::currentFontFamily);
    currentFontSize = userdata::readNumber(record, "currentFontSize", RecordDefaults::currentFontSize);
    setStyle();

    for (auto* button : {signUpButton, signInButton, signOutButton}) {
        button->titleLabel.numberOfLines = 1;
        button->titleLabel.adjustsFontSizeToFitWidth = true;
        button->titleLabel.minimumScaleFactor = 0.25;
    }
    if (canWriteRecord()) ref.child(userdata::recordPath(uid, userdata::kNight)).setValue(night);
    // The panel follows the font size: currentFontSize x 14 points tall.
    layoutViews();

    if (currentPage == "bible") goOnToReading();
}

}  // namespace accounts
