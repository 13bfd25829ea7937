#pragma once
// The reset sheet: where a reader who followed the link of a reset mail written on this
// computer ("lectio://reset#CODE") sets a new password, with the same fields, rules and texts
// as lectio-server's reset page. Presented over whichever screen is showing; "Close" leaves.
//
//        titleLabel "Set a new password"
//        newPasswordTextField      (masked)
//        repeatPasswordTextField   (masked)
//        [Set password]
//        messageLabel              (the rule broken, the service's answer, or success)
//        [Close]
#include <memory>
#include <string>

#include "platform/screen.h"
#include "platform/view.h"

namespace password_reset {

class ResetPasswordSheet : public platform::Screen {
public:
    ResetPasswordSheet(platform::Environment& env, std::string code);
    ~ResetPasswordSheet() override;

    std::string storyboardIdentifier() const override { return "ResetPasswordSheet"; }
    // Another link while the sheet is up: its code replaces this one, the form starts over.
    void useCode(std::string code);
    bool isDone() const { return done_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // "Set password" (and Return in the repeat field): checks the two fields, then asks the
    // authentication service to redeem the code.
    void setPassword();
    void close();

    platform::Label* titleLabel = nullptr;
    platform::TextField* newPasswordTextField = nullptr;
    platform::TextField* repeatPasswordTextField = nullptr;
    platform::Button* setPasswordButton = nullptr;
    platform::Label* messageLabel = nullptr;
    platform::Button* closeButton = nullptr;

private:
    void show(const std::string& message);
    void finish();

    std::string code_;
    bool busy_ = false;
    bool done_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace password_reset
