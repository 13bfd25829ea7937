#include "platform/qt/assets/fonts.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

namespace lectio::qt {
namespace {

// Larger sizes only make the rasteriser allocate huge glyph caches.
constexpr double kMaxPixelSize = 1000;
// Names come from the user record, so any text may arrive; keep the memory of them bounded.
constexpr std::size_t kMaxRememberedNames = 256;

struct FontRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, QString> familyByName;
    std::set<QString> registeredFiles;
    // Files listed but not yet read, by the name they answer to: a font file is read when its
    // name is first asked for, so start-up reads only the fonts the first screen uses.
    std::unordered_map<std::string, QString> unreadFileByName;
    // Answers for names that are not registered: an installed family of that exact name, or
    // none. Listing the installed families is slow and text is measured often.
    std::unordered_map<std::string, std::optional<QString>> installedFamilyByName;
};

FontRegistry& registry() {
    static FontRegistry instance;
    return instance;
}

bool isFontFile(const QFileInfo& file) {
    const QString suffix = file.suffix().toLower();
    return file.isFile() && (suffix == "ttf" || suffix == "otf");
}

// Reads one font file into the application and records the names it answers to.
void readFontFile(const QString& path, const std::string& fileName) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return;  // not a font Qt can read
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return;
    FontRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    r.installedFamilyByName.clear();
    // The file name is the exact name the reader asks for; it wins over a family name
    // that happens to be spelled the same.
    r.familyByName[fileName] = families.first();
    for (const QString& family : families) r.familyByName.try_emplace(family.toStdString(), family);
}

// Reads the listed file named `name`, or, for a name that is no file's (a family name such as
// "Poppins"), every listed file not read yet. False when nothing was left to read.
bool readUnreadFontsFor(const std::string& name) {
    FontRegistry& r = registry();
    std::vector<std::pair<std::string, QString>> toRead;
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.unreadFileByName.find(name); it != r.unreadFileByName.end()) {
            toRead.emplace_back(it->first, it->second);
            r.unreadFileByName.erase(it);
        } else {
            toRead.assign(r.unreadFileByName.begin(), r.unreadFileByName.end());
            r.unreadFileByName.clear();
        }
    }
    for (const auto& [fileName, path] : toRead) readFontFile(path, fileName);
    return !toRead.empty();
}

std::optional<QString> familyFor(const std::string& name) {
    if (name.empty()) return std::nullopt;
    FontRegistry& r = registry();
    for (bool readMore = true;; readMore = false) {
        {
            std::lock_guard lock(r.mutex);
            if (auto it = r.familyByName.find(name); it != r.familyByName.end()) return it->second;
            if (auto it = r.installedFamilyByName.find(name); it != r.installedFamilyByName.end()) return it->second;
        }
        if (!qGuiApp || !readMore || !readUnreadFontsFor(name)) break;
    }
    if (!qGuiApp) return std::nullopt;
    std::optional<QString> installed;
    const QString family = QString::fromStdString(name);
    if (QFontDatabase::families().contains(family, Qt::CaseSensitive)) installed = family;
    std::lock_guard lock(r.mutex);
    if (r.installedFamilyByName.size() >= kMaxRememberedNames) r.installedFamilyByName.clear();
    r.installedFamilyByName[name] = installed;
    return installed;
}

}  // namespace

void registerApplicationFonts(const QString& fontsDir) {
    if (!qGuiApp || fontsDir.isEmpty()) return;
    const QFileInfoList files = QDir(fontsDir).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    FontRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const QFileInfo& file : files) {
        if (!isFontFile(file)) continue;
        const QString path = file.canonicalFilePath();
        if (!r.registeredFiles.insert(path).second) continue;
        r.unreadFileByName.try_emplace(file.completeBaseName().toStdString(), path);
    }
}

bool fontNameResolves(const std::string& name) {
    return familyFor(name).has_value();
}

QFont fontNamed(const std::string& name, double size) {
    const std::optional<QString> family = familyFor(name);
    if (!family) return QGuiApplication::font();
    QFont font(*family);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    if (std::isfinite(size) && size >= 1) font.setPixelSize(static_cast<int>(std::lround(std::min(size, kMaxPixelSize))));
    return font;
}

}  // namespace lectio::qt
