// The two links out of the application: the recording of the passage from the verse on
// screen to the chapter's end on the chapter-audio service, and the verse on screen on the
// parallel-translations site, both opened in the desktop's default browser.
//
// Base addresses: kVersionsBaseAddress, unless the services configuration names another
// ("versionsBaseAddress"); the audio service only where the configuration names one
// ("audioBaseAddress"; docs/READING_SCREEN.md). Without it, the Audio item reads the same
// passage aloud on this computer through the screen's attachment (aloud/).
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
    if (env().linkBaseAddresses.audio.empty()) return {};
    if (!scripture::isValidChapter(currentBook, currentChapter) || currentVerse < 1 || currentVerse > lastVerse)
        return {};
    // From the verse on screen to the chapter's last verse, both as verse ids ("%02d%03d%03d").
    return env().linkBaseAddresses.audio +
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
    // Reading aloud (or the Audio sheet, for a held item) is the attachment's; the link opens
    // only where a service is configured.
    for (const auto& a : attachments_)
        if (a->audioChosen()) return;
    openAudioService();
}

void BibleViewController::openAudioService() {
    const std::string address = audioAddress();
    if (isWebAddress(address)) env().browser.open(address);
}

void BibleViewController::versions() {
    const std::string address = versionsAddress();
    if (isWebAddress(address)) env().browser.open(address);
}

}  // namespace reading
