// The two links out of the application: the recording of the passage from the verse on
// screen to the chapter's end on the chapter-audio service, and the verse on screen on the
// parallel-translations site, both opened in the desktop's default browser.
//
// Base addresses: kAudioBaseAddress and kVersionsBaseAddress, unless the services
// configuration names others ("audioBaseAddress", "versionsBaseAddress"; docs/READING_SCREEN.md).
#include "reading/bible_view_controller.h"

namespace reading {

namespace {

// An absolute http or https address with a host and no character that an address may not
// hold unescaped (blanks, controls, quotes, angle brackets...).
bool isWebAddress(std::string_view address) {
    std::string_view rest;
    if (address.starts_with("https://"))
        rest = address.substr(8);
    else if (address.starts_with("http://"))
        rest = address.substr(7);
    else
        return false;
    if (rest.empty() || rest.front() == '/') return false;  // no host
    for (unsigned char c : address)
        if (c <= 0x20 || c >= 0x7f || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return true;
}

std::string baseOr(const std::string& configured, std::string_view builtIn) {
    return configured.empty() ? std::string(builtIn) : configured;
}

}  // namespace

std::string BibleViewController::audioAddress() const {
    const int lastVerse = static_cast<int>(versesInCurrentChapter.size());
    if (!scripture::isValidChapter(currentBook, currentChapter) || currentVerse < 1 || currentVerse > lastVerse)
        return {};
    // From the verse on screen to the chapter's last verse, both as verse ids ("%02d%03d%03d").
    return baseOr(env().linkBaseAddresses.audio, kAudioBaseAddress) +
           scripture::verseId(currentBook, currentChapter, currentVerse) + "-" +
           scripture::verseId(currentBook, currentChapter, lastVerse);
}

std::string BibleViewController::versionsAddress() const {
    if (!scripture::isValidChapter(currentBook, currentChapter) || currentVerse < 1 ||
        currentVerse > static_cast<int>(versesInCurrentChapter.size()))
        return {};
    return baseOr(env().linkBaseAddresses.versions, kVersionsBaseAddress) +
           scripture::websitePath(currentBook, currentChapter, currentVerse);
}

void BibleViewController::playAudio() {
    const std::string address = audioAddress();
    if (isWebAddress(address)) env().browser.open(address);
}

void BibleViewController::versions() {
    const std::string address = versionsAddress();
    if (isWebAddress(address)) env().browser.open(address);
}

}  // namespace reading
