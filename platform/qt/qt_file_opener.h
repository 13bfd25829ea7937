#pragma once
// Opens a mail file (.eml) or a folder of this computer with the desktop's application for it.
// Anything else (another kind of file, a relative path, a path that does not exist) is refused,
// so that a path built from data never launches a program.
#include <QUrl>
#include <functional>
#include <string>

#include "platform/password_reset.h"

namespace lectio::qt {

class QtFileOpener final : public platform::FileOpener {
public:
    using Opener = std::function<bool(const QUrl&)>;
    // `opener` defaults to QDesktopServices::openUrl; tests record instead.
    explicit QtFileOpener(Opener opener = {});
    void open(const std::string& path) override;
    static bool isOpenable(const std::string& path);

private:
    Opener opener_;
};

}  // namespace lectio::qt
