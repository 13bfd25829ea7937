/*
 * Opens a path only if it is absolute, exists, and is either a folder or a file with an .eml
 * suffix (in any case). The path is handed to the opener as a file URL, and the opener defaults to
 * QDesktopServices::openUrl.
 */
#include "platform/qt/qt_file_opener.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace lectio::qt {

QtFileOpener::QtFileOpener(Opener opener) : opener_(std::move(opener)) {
    if (!opener_) opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool QtFileOpener::isOpenable(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isAbsolute() || !info.exists()) return false;
    return info.isDir() || (info.isFile() && info.suffix().compare("eml", Qt::CaseInsensitive) == 0);
}

void QtFileOpener::open(const std::string& path) {
    if (isOpenable(path)) opener_(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace lectio::qt
