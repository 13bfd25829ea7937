/*
 * Backs the desktop's device services with Qt and the standard library: the clipboard, a browser
 * gate that passes only http and https addresses to a replaceable opener, INI-file defaults, a
 * seeded random engine, and the search for the resource directory. Defaults keep booleans under a
 * "bool" group and texts under a "text" group. Each setter removes the key from the other group
 * before writing, so a key holds one type at a time. Every change is synced, so the file is
 * written at once.
 */
#include "platform/qt/qt_device_services.h"

#include <filesystem>

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <utility>

namespace lectio::qt {

void QtPasteboard::setString(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string QtPasteboard::string() const { return QGuiApplication::clipboard()->text().toStdString(); }

QtBrowser::QtBrowser(Opener opener) : opener_(std::move(opener)) {
    // An empty opener is replaced by the system handler, so open() never calls an empty function.
    if (!opener_) opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool QtBrowser::isOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // The scheme is lowercased before comparing, so "HTTPS" passes. An address with no host, such
    // as "http:foo", is refused.
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

void QtBrowser::open(const std::string& url) {
    // With StrictMode a malformed address parses as invalid instead of being repaired, and
    // isOpenable then refuses it.
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (isOpenable(parsed)) opener_(parsed);
}

// Keys are percent-encoded so that "/" and "\" in a key never open a settings group.
static QString settingsKey(const char* group, const std::string& key) {
    // For example, group "text" and key "a/b" give "text/a%2Fb", a single entry rather than a
    // nested group.
    return QString::fromLatin1(group) + '/' +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(key)));
}

QtUserDefaults::QtUserDefaults()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Lectio", "Lectio")) {}

QtUserDefaults::QtUserDefaults(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

bool QtUserDefaults::boolForKey(const std::string& key) const {
    QVariant v = settings_->value(settingsKey("bool", key));
    // A value set during this run comes back as a real Bool; one read from the file comes back as
    // text.
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // The INI format hands booleans back as text; anything but "true" is false.
    return v.typeId() == QMetaType::QString && v.toString() == "true";
}

void QtUserDefaults::setBool(const std::string& key, bool value) {
    // Writing a boolean drops any text stored under the same key, so stringForKey then returns
    // nothing.
    settings_->remove(settingsKey("text", key));
    settings_->setValue(settingsKey("bool", key), value);
    settings_->sync();
}

std::optional<std::string> QtUserDefaults::stringForKey(const std::string& key) const {
    QVariant v = settings_->value(settingsKey("text", key));
    // A missing value comes back as an invalid QVariant and reads as nullopt, like a value of any
    // other shape.
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString().toStdString();
}

void QtUserDefaults::setString(const std::string& key, const std::string& value) {
    settings_->remove(settingsKey("bool", key));
    settings_->setValue(settingsKey("text", key), QString::fromStdString(value));
    settings_->sync();
}

void QtUserDefaults::removeKey(const std::string& key) {
    settings_->remove(settingsKey("bool", key));
    settings_->remove(settingsKey("text", key));
    settings_->sync();
}

SystemRandom::SystemRandom() : engine_(std::random_device{}()) {}

int SystemRandom::uniform(int low, int high) {
    // For example, uniform(5, 2) draws from 2 to 5; the distribution needs low <= high.
    if (low > high) std::swap(low, high);
    return std::uniform_int_distribution<int>(low, high)(engine_);
}

namespace {

std::string executableDirectory() {
    std::error_code ec;
    // On Linux, /proc/self/exe links to the running binary. If that read fails, Qt's view is used,
    // but only once an application object exists; otherwise the result is empty.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path().string();
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath().toStdString() : std::string{};
}

}  // namespace

std::string locateResourceDirectory() {
    const std::string executableDir = executableDirectory();
    if (executableDir.empty()) return {};
    // Installed: <prefix>/bin/lectio reads <prefix>/share/lectio. Build tree: build/app/lectio
    // reads build/resources.
    const std::filesystem::path exeDir(executableDir);
    // The candidates are tried in order, and the first that is a directory and can be
    // canonicalized wins. Canonicalizing resolves the ".." and any symlinks.
    for (const auto& candidate : {exeDir / LECTIO_RESOURCES_FROM_BINDIR, exeDir / "../resources"}) {
        std::error_code ec;
        if (!std::filesystem::is_directory(candidate, ec)) continue;
        const auto canonical = std::filesystem::canonical(candidate, ec);
        if (!ec) return canonical.string();
    }
    return {};
}


}  // namespace lectio::qt
