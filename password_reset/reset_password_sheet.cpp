/*
 * A full-screen sheet takes two masked passwords, checks them against the service's rules and
 * redeems the reset code through the environment's password-reset client. loadView builds the
 * controls, viewDidLoad wires the buttons and Return keys, and viewDidLayoutSubviews stacks
 * everything in one centred column. setPassword sets busy_ until the answer arrives, and a success
 * calls finish, which sets done_ and hides the form. useCode clears both flags so the form can be
 * used again. The code and the typed passwords are wiped whenever they are replaced and when the
 * sheet is destroyed.
 */
#include "password_reset/reset_password_sheet.h"

#include <algorithm>

#include "platform/environment.h"
#include "platform/main_queue.h"
#include "platform/password_reset.h"
#include "platform/secret.h"
#include "platform/window.h"
#include "services/auth_errors.h"
#include "services/password_reset.h"

namespace password_reset {

namespace texts = services::password_reset;
using platform::Color;

namespace {

constexpr double kFontSize = 18;
// A row is two font sizes high (36 points), and rows are 10.8 points apart.
constexpr double kRow = 2 * kFontSize;
constexpr double kGap = 0.6 * kFontSize;
constexpr double kMaximumWidth = 380;
constexpr double kSideMargin = 24;
const char* const kFontFamily = "Poppins-Regular";

// A masked, bordered field whose placeholder doubles as its label; the tag gives the field's place
// in the Return order.
platform::TextField* addPasswordField(platform::View& root, const char* name, const char* placeholder, int tag) {
    auto* field = root.addNew<platform::TextField>(name);
    field->placeholder = placeholder;
    field->secureTextEntry = true;
    field->tag = tag;
    field->font = {kFontFamily, kFontSize};
    field->textColor = Color::black();
    field->backgroundColor = Color::white();
    field->layer.borderColor = Color::black();
    field->layer.borderWidth = 1;
    return field;
}

platform::Button* addButton(platform::View& root, const char* name, const char* title) {
    auto* button = root.addNew<platform::Button>(name);
    button->title = title;
    button->titleColor = Color::white();
    button->backgroundColor = Color::black();
    button->layer.cornerRadius = 4;
    button->titleLabel.font = {kFontFamily, kFontSize};
    return button;
}

}  // namespace

ResetPasswordSheet::ResetPasswordSheet(platform::Environment& env, std::string code)
    : Screen(env), code_(std::move(code)) {
    // It covers what is beneath and stays until the reader closes it.
    modalPresentationStyle = platform::ModalPresentationStyle::fullScreen;
    isModalInPresentation = true;
}

// The fields are still null when the view never loaded, hence the null checks.
ResetPasswordSheet::~ResetPasswordSheet() {
    platform::wipeSecret(code_);
    for (auto* field : {newPasswordTextField, repeatPasswordTextField})
        if (field) platform::wipeSecret(field->text);
}

void ResetPasswordSheet::loadView() {
    auto root = std::make_unique<platform::View>("view");
    root->backgroundColor = Color::white();
    titleLabel = root->addNew<platform::Label>("titleLabel");
    titleLabel->text = texts::kTitle;
    titleLabel->font = {kFontFamily, 1.4 * kFontSize};
    titleLabel->textAlignment = platform::TextAlignment::center;
    // Tagged in the order Return moves through them.
    newPasswordTextField = addPasswordField(*root, "newPasswordTextField", texts::kNewPasswordLabel, 1);
    repeatPasswordTextField = addPasswordField(*root, "repeatPasswordTextField", texts::kRepeatLabel, 2);
    setPasswordButton = addButton(*root, "setPasswordButton", texts::kSetPasswordButton);
    messageLabel = root->addNew<platform::Label>("messageLabel");
    messageLabel->numberOfLines = 0;
    messageLabel->font = {kFontFamily, kFontSize};
    messageLabel->textAlignment = platform::TextAlignment::center;
    closeButton = addButton(*root, "closeButton", "Close");
    setRootView(std::move(root));
}

void ResetPasswordSheet::viewDidLoad() {
    Screen::viewDidLoad();
    setPasswordButton->action = [this] { setPassword(); };
    closeButton->action = [this] { close(); };
    newPasswordTextField->returnKeyLabel = "Next";
    repeatPasswordTextField->returnKeyLabel = "Done";
    // Return in the first field moves to the second; Return in the second submits, as the button
    // does.
    newPasswordTextField->shouldReturn = [this](platform::TextField&) {
        repeatPasswordTextField->becomeFirstResponder();
        return true;
    };
    repeatPasswordTextField->shouldReturn = [this](platform::TextField&) {
        setPassword();
        return true;
    };
}

void ResetPasswordSheet::viewDidLayoutSubviews() {
    const platform::Rect bounds = view()->bounds();
    // The column is at most 380 points wide, keeps 24 points free on each side of a narrower
    // screen, and is never negative. For example, a 320-point screen gives a width of 272 at x 24.
    const double width = std::min(kMaximumWidth, std::max(0.0, bounds.width - 2 * kSideMargin));
    const double x = (bounds.width - width) / 2;
    // Room for three lines of message at 1.25 line spacing: 67.5 points.
    const double messageHeight = 3 * 1.25 * kFontSize;
    // The height used for centring is the 54-point title, four rows with their gaps (4 × 46.8 =
    // 187.2) and the 67.5-point message, 308.7 in all. The stack is never placed closer than 24
    // points to the top.
    const double height = 1.5 * kRow + 4 * (kRow + kGap) + messageHeight;
    double y = std::max(kSideMargin, (bounds.height - height) / 2);
    titleLabel->frame = {x, y, width, 1.5 * kRow};
    y += 1.5 * kRow + kGap;
    for (auto* v : std::initializer_list<platform::View*>{newPasswordTextField, repeatPasswordTextField, setPasswordButton}) {
        v->frame = {x, y, width, kRow};
        y += kRow + kGap;
    }
    messageLabel->frame = {x, y, width, messageHeight};
    y += messageHeight + kGap;
    closeButton->frame = {x, y, width, kRow};
}

// The old code is wiped before the new one is taken, and both flags are cleared so that an earlier
// success or pending request no longer blocks setPassword. Before the view loads, the fields do
// not exist yet, so only the state is reset.
void ResetPasswordSheet::useCode(std::string code) {
    platform::wipeSecret(code_);
    code_ = std::move(code);
    done_ = false;
    busy_ = false;
    if (!isViewLoaded()) return;
    for (auto* field : {newPasswordTextField, repeatPasswordTextField}) {
        platform::wipeSecret(field->text);
        field->hidden = false;
    }
    setPasswordButton->hidden = false;
    show("");
}

void ResetPasswordSheet::show(const std::string& message) {
    if (messageLabel) messageLabel->text = message;
}

void ResetPasswordSheet::setPassword() {
    // Ignores presses while a request is out, after a success, and before the controls exist.
    if (busy_ || done_ || !isViewLoaded()) return;
    // A broken rule is shown in the message label and nothing is sent.
    if (auto problem = texts::newPasswordProblem(newPasswordTextField->text, repeatPasswordTextField->text)) {
        show(*problem);
        return;
    }
    // The password in the form usablePassword gives; this local copy is wiped once the client call
    // returns.
    std::string password = texts::usablePassword(newPasswordTextField->text);
    busy_ = true;
    show("");
    // The answer may arrive after the sheet is gone. The weak pointer to alive_ then has expired
    // and the callback touches nothing.
    auto answered = [this, alive = std::weak_ptr<int>(alive_)](const std::optional<platform::AuthError>& error) {
        if (alive.expired()) return;
        busy_ = false;
        if (error) {
            show(error->description);
            return;
        }
        finish();
    };
    // Without a password-reset client, the same callback still runs later on the main queue with
    // an invalid-reset-token error, so this path ends as a rejected answer would.
    if (auto* client = platform::passwordResetClient(env()))
        client->resetPassword(code_, password, std::move(answered));
    else
        // A sync server's codes are redeemed on its reset page: a code here is not its own.
        env().mainQueue.async([answered] { answered(platform::AuthError{services::auth_errors::kInvalidResetToken}); });
    platform::wipeSecret(password);
}

// The code is used up: the form goes, the message says what happened and what comes next.
void ResetPasswordSheet::finish() {
    // done_ blocks any further submit until useCode; editing is ended so no hidden field keeps
    // focus.
    done_ = true;
    for (auto* field : {newPasswordTextField, repeatPasswordTextField}) {
        platform::wipeSecret(field->text);
        field->hidden = true;
    }
    if (auto* window = view()->window()) window->endEditing(view());
    setPasswordButton->hidden = true;
    show(texts::kPasswordChanged);
}

// Editing ends first, so no field keeps focus once the sheet is dismissed.
void ResetPasswordSheet::close() {
    if (auto* window = view()->window()) window->endEditing(view());
    dismiss(false);
}

}  // namespace password_reset
