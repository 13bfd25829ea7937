/*
 * Runs scenario scripts line by line against one or more simulated headless devices, each with its
 * own application delegate and services configuration. run reads lines, and runLine splits each
 * into words and dispatches on its first word. Every verb except size and advance uses the current
 * device, which is started as "A" on first use unless device names one. All devices share one
 * simulated world: runUntilIdle drains what is due, advance moves its clock, and waitUntil
 * alternates draining with real sleeps for answers that arrive in real time. print writes to out_,
 * and printed swaps out_ for a string stream so that wait-for can compare what print would show.
 */
#include "tools/scenario/scenario_runner.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <thread>
#include <ostream>
#include <sstream>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/link_opener.h"
#include "app/quit_guard.h"
#include "app/storyboard.h"
#include "platform/headless/recording_file_opener.h"
#include "platform/key_command.h"
#include "platform/table_view.h"
#include "platform/view.h"
#include "platform/window.h"
#include "services/network/network_clients.h"
#include "tools/scenario/speech_lines.h"

namespace scenario {

using platform::Point;

// Owns one device's objects; the Runner's destructor resets these pointers itself, links and files
// first and the device last.
struct Runner::SimulatedDevice {
    std::unique_ptr<platform::headless::Device> device;
    std::unique_ptr<app::AppDelegate> delegate;
    std::unique_ptr<app::LinkOpener> links;
    std::unique_ptr<platform::headless::RecordingFileOpener> files;
    app::CloseGuard closeGuard;  // asked by `quit`, as the desktop window's close box asks
};

namespace {

// Splits a script line into words at whitespace. A double-quoted word may hold spaces, a backslash
// inside quotes takes the next character as it is, and a # where a word would begin ends the line:
// type "a \"b\"" # note gives the two words type and a "b".
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // A # inside a quoted or unquoted word is kept; only one where a word would begin starts a
        // comment.
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                word += line[i++];
            }
            // Steps over the closing quote; an unterminated quote ends the word at the end of the
            // line, and the loop stops because i is past the size.
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
        }
        // A quoted "" still yields a word, an empty one.
        words.push_back(word);
    }
    return words;
}

// Succeeds only when the whole word is a number, so "12px" fails; the exceptions stod throws for
// non-numbers and out-of-range values become false.
bool parseNumber(const std::string& s, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

const char* impactName(platform::ImpactStyle s) {
    switch (s) {
        case platform::ImpactStyle::light: return "light";
        case platform::ImpactStyle::medium: return "medium";
        case platform::ImpactStyle::heavy: return "heavy";
    }
    // Reached only for a value outside the three named styles.
    return "?";
}

// A row as shown: its text, then the marks `current`, `highlighted`, `selected`, and the words
// drawn in bold; then a second text (a parallel translation), `beneath` or `beside` the first,
// with its words drawn in italics.
std::string describeRow(const platform::TableView& table, const platform::TableCell& c, const platform::Environment& env) {
    // dump writes the text as a JSON string, quotes and escapes included.
    std::string text = platform::Value(c.textLabel.text).dump();
    // The current row is recognised by a gray border of any nonzero width.
    if (c.layer.borderWidth > 0 && c.layer.borderColor == platform::Color::gray()) text += " current";
    // Any background that is not fully transparent counts as highlighted.
    if (c.layer.backgroundColor.alpha > 0) text += " highlighted";
    if (c.selected) text += " selected";
    if (!c.textLabel.boldRanges.empty()) text += " bold " + c.textLabel.boldWords().dump();
    if (c.showsDetailText) {
        // Whether the second text sits beside or beneath the first is worked out by the table's
        // own cell layout, from the cell column's width and the device's text measurer.
        const bool beside = platform::TableView::cellTextLayout(c, table.cellColumn().width, env.textMeasurer).sideBySide;
        text += std::string(beside ? " | beside " : " | beneath ") + platform::Value(c.detailTextLabel.text).dump();
        if (!c.detailTextLabel.italicRanges.empty()) text += " italic " + c.detailTextLabel.italicWords().dump();
    }
    return text;
}

// The link of the newest mail in the embedded services' outbox ("" when there is none).
std::string newestOutboxLink(const std::string& dataDirectory) {
    namespace fs = std::filesystem;
    // With an error code, a missing outbox directory leaves the loop empty and the function
    // returns "" instead of throwing.
    std::error_code ec;
    fs::path newest;
    fs::file_time_type newestTime;
    for (const auto& entry : fs::directory_iterator(fs::path(dataDirectory) / "outbox", ec)) {
        if (entry.path().extension() != ".eml") continue;
        const auto time = entry.last_write_time(ec);
        // Equal write times are broken by the larger path, so the same mail is chosen however the
        // directory lists its files.
        if (newest.empty() || time > newestTime || (time == newestTime && entry.path() > newest)) {
            newest = entry.path();
            newestTime = time;
        }
    }
    if (newest.empty()) return {};
    std::ifstream in(newest);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a reset link is looked for; the rest of the mail is ignored.
    const auto at = text.find("lectio://reset#");
    if (at == std::string::npos) return {};
    // The link runs to the first space, line break or double quote; with none, substr clamps the
    // length and the link runs to the end of the text.
    return text.substr(at, text.find_first_of(" \r\n\"", at) - at);
}

}  // namespace

// Only stores its settings; no device exists until a line first needs one.
Runner::Runner(std::ostream& out, std::string dataDirectory, std::string serverUrl,
               std::string certificateAuthorityFile, std::string servicesFile)
    : out_(&out),
      dataDirectory_(std::move(dataDirectory)),
      serverUrl_(std::move(serverUrl)),
      certificateAuthorityFile_(std::move(certificateAuthorityFile)),
      servicesFile_(std::move(servicesFile)) {}
Runner::~Runner() {
    // The delegate releases the screens, then the services they observe; the device goes last.
    for (auto& [name, d] : devices_) {
        // The link and file openers were made from the device's environment, so they go before the
        // delegate and the device.
        d->links.reset();
        d->files.reset();
        d->delegate.reset();
        d->device.reset();
    }
}

// Scripts that never say device act on a device named A, started here on first use.
Runner::SimulatedDevice& Runner::current() {
    if (!current_) startDevice("A");
    return *current_;
}

// Naming an existing device again only makes it current. A new device is built once, with the
// screen size set by size at that moment, so a later size does not resize it.
void Runner::startDevice(const std::string& name) {
    auto& slot = devices_[name];
    if (!slot) {
        slot = std::make_unique<SimulatedDevice>();
        // Every device shares world_, so advance and runUntilIdle move all of them together.
        slot->device = std::make_unique<platform::headless::Device>(world_, app::mainStoryboard(), screenSize_);
        // Each device draws its own random numbers, as real devices do.
        slot->device->random = platform::headless::SeededRandom(static_cast<unsigned>(devices_.size()));
        // By default the services run embedded in the runner's data directory.
        app::ChosenConfiguration configuration{
            {{"kind", "embedded"}, {"dataDirectory", dataDirectory_}}, "the services configuration", {}};
        if (!servicesFile_.empty()) {
            // A services file replaces the default configuration whole, apart from the data
            // directory set below.
            configuration = app::readConfigurationFile(servicesFile_);
            // Never the reader's own data directory, whatever the file says or fails to say.
            if (!configuration.services.is_object()) configuration.services = platform::Value::object();
            configuration.services["dataDirectory"] = dataDirectory_;
        }
        // Any address is taken as it is given, so journeys with a bad one can be run.
        if (!serverUrl_.empty())
            configuration = {{{"kind", "server"},
                              {"url", serverUrl_},
                              {"dataDirectory", dataDirectory_ + "/device-" + name},
                              {"certificateAuthorityFile", certificateAuthorityFile_}},
                             "the --server option",
                             {}};
        // The configuration is moved into the delegate and is not used after this line.
        slot->delegate = std::make_unique<app::AppDelegate>(slot->device->env(), std::move(configuration));
        // A quit request from the application is reported in the output instead of ending the
        // process, and it names the device so that scripts with several devices can tell which one
        // quit.
        slot->delegate->quitApplication = [this, name] { *out_ << "closed: device " << name << " quit\n"; };
        slot->delegate->application();
        slot->delegate->window = &slot->device->window();
        slot->links = std::make_unique<app::LinkOpener>(slot->device->env());
        slot->files = std::make_unique<platform::headless::RecordingFileOpener>(slot->device->env());
        // This guard is what the quit verb asks before reporting closed.
        slot->closeGuard = app::changesWaitingGuard(slot->device->env(), slot->device->window());
        // The first screen comes from the storyboard, and draining the world afterwards lets its
        // start-up work finish before the script's next line.
        auto root = slot->device->env().storyboard("ViewController", slot->device->env());
        slot->device->window().setRootScreen(std::move(root));
        world_.runUntilIdle();
    }
    // Reached for a new name and an existing one alike.
    current_ = slot.get();
}

// Focuses the named text field by tapping its centre, as a finger would, and reports a failure
// when the field is missing or the tap does not focus it.
bool Runner::focusField(const std::string& name, std::string& error) {
    auto& dev = *current().device;
    auto* field = dynamic_cast<platform::TextField*>(dev.findView(name));
    if (!field) {
        error = "no text field named " + name + " on screen";
        return false;
    }
    // An already focused field is not tapped again.
    if (dev.window().focusedTextField() == field) return true;
    auto centre = dev.centerOf(name);
    dev.tap(*centre);
    // Checked after the tap, since a view can be on screen yet not take the focus.
    if (dev.window().focusedTextField() != field) {
        error = "the text field " + name + " did not take the focus";
        return false;
    }
    return true;
}

// Polls in real time: each round drains what is due in the simulated world, checks done, then
// sleeps 5 ms, until the wall-clock deadline passes. The simulated clock is not advanced, so only
// work already due, or answers that arrive in real time, can make done true. With 0 seconds, done
// is still checked once after one drain.
bool Runner::waitUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        world_.runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Null when the current device's database is not a network client, as with embedded services.
services::network::NetworkDatabaseClient* Runner::networkDatabase() {
    return dynamic_cast<services::network::NetworkDatabaseClient*>(current().device->env().database);
}

// Nothing of the current device's is on its way to or from its services.
bool Runner::isSettled() {
    // Without a network client nothing is travelling, so the device counts as settled.
    auto* database = networkDatabase();
    return !database || database->syncClient().isSettled();
}

// Stops at the first failing line and returns false. lineNumber_ is not reset here, so a second
// script run by the same Runner continues the numbering of the first.
bool Runner::run(std::istream& script) {
    std::string line;
    while (std::getline(script, line)) {
        ++lineNumber_;
        const bool ok = runLine(line);
        // Line by line, so that another process (or a person) can follow the run as it goes.
        out_->flush();
        if (!ok) return false;
    }
    return true;
}

// Before a point is computed from where a view or row is, what is due runs, and so do the
// short re-scrolls that follow a chapter or list being shown: the finger then lands where the
// reader would see the row, not where it was a moment before.
void Runner::settleBeforeAiming() {
    // Slightly above 0.01, so a task due in exactly 0.01 s still falls inside the window despite
    // rounding.
    constexpr double kRescrollWindow = 0.0101;  // the 0.01 s re-scroll after a chapter or list
    // What is due now runs first; the loop then moves the clock just far enough for each task due
    // within the window, one at a time.
    world_.runUntilIdle();
    // Bounded, in case something keeps scheduling itself that soon.
    for (int round = 0; round < 100 && world_.mainQueue.nextDueIn() <= kRescrollWindow; ++round)
        world_.advance(world_.mainQueue.nextDueIn());
}

// Reads one point at words[i] and moves i past the words it used: one word for @view, two for x y.
// On failure i is left where it was and error says why.
bool Runner::resolvePoint(const std::vector<std::string>& words, std::size_t& i, Point& p, std::string& error) {
    if (i >= words.size()) {
        error = "a point (x y, or @view) is missing";
        return false;
    }
    if (words[i][0] == '@') {
        // "@name" is the view's centre; "@name:fx,fy" the point at those fractions of its frame.
        std::string name = words[i].substr(1);
        // Without :fx,fy the point is the centre; @slider:0.25,1 on a frame 200 wide and 40 tall
        // gives (50, 40) inside the view, before conversion to window coordinates.
        Point fraction{0.5, 0.5};
        if (auto colon = name.find(':'); colon != std::string::npos) {
            const std::string fractions = name.substr(colon + 1);
            name.erase(colon);
            const auto comma = fractions.find(',');
            if (comma == std::string::npos || !parseNumber(fractions.substr(0, comma), fraction.x) ||
                !parseNumber(fractions.substr(comma + 1), fraction.y)) {
                error = "expected @view:fx,fy (fractions of its frame), got " + words[i];
                return false;
            }
        }
        // Settles before looking the view up, so its frame is where the reader would now see it.
        settleBeforeAiming();
        platform::View* v = current().device->findView(name);
        if (!v) {
            error = "no view named " + name + " on screen";
            return false;
        }
        // Frame-relative fractions become a point in the view's own coordinates, then a point in
        // window coordinates for the touch.
        p = v->convertToWindow({v->frame.width * fraction.x, v->frame.height * fraction.y});
        ++i;
        return true;
    }
    // Both words must be numbers; "10 abc" is rejected without moving i.
    if (i + 1 < words.size() && parseNumber(words[i], p.x) && parseNumber(words[i + 1], p.y)) {
        i += 2;
        return true;
    }
    error = "expected x y or @view, got " + words[i];
    return false;
}

// Splits one line and dispatches on its first word. Each branch returns true when its action was
// done, and the false from fail ends the script.
bool Runner::runLine(const std::string& line) {
    auto words = splitWords(line);
    // Blank and comment-only lines do nothing.
    if (words.empty()) return true;
    const std::string& verb = words[0];
    std::string error;
    // Writes the error with the line number and, when the device talks to a network database, the
    // sync client's diagnostics. It checks current_ instead of calling current(), so reporting an
    // error never starts a device.
    auto fail = [&](const std::string& why) {
        *out_ << "error: line " << lineNumber_ << ": " << why << "\n";
        // A journey through a server fails in another process's time: say what the client saw.
        if (auto* database = current_ ? networkDatabase() : nullptr)
            *out_ << "services: " << database->syncClient().diagnostics() << "\n";
        return false;
    };
    // Returns fallback when the word is missing or is not a number. The reset matters because
    // parseNumber may already have written part of a word: for "0.5s" it stores 0.5 before it
    // fails.
    auto optionalNumber = [&](std::size_t i, double fallback) {
        double v = fallback;
        if (i < words.size() && !parseNumber(words[i], v)) v = fallback;
        return v;
    };

    // Sets the size only for devices started afterwards.
    if (verb == "size") {
        if (words.size() != 3 || !parseNumber(words[1], screenSize_.width) || !parseNumber(words[2], screenSize_.height))
            return fail("size needs a width and a height");
        return true;
    }
    if (verb == "device") {
        if (words.size() != 2) return fail("device needs a name");
        startDevice(words[1]);
        return true;
    }
    // Waits in real time, 20 s unless a number follows, until the current device's sync client is
    // settled.
    if (verb == "sync") {
        const double seconds = optionalNumber(1, 20);
        if (!waitUntil([this] { return isSettled(); }, seconds)) return fail("the services did not settle in time");
        return true;
    }
    if (verb == "wait-for" || verb == "wait-for-start") {
        // wait-for ITEM "TEXT" [SECONDS]: until `print ITEM` shows TEXT after the colon.
        // An item of two words is quoted: wait-for "row 0" "...". wait-for-start waits until the
        // text begins with TEXT, for texts that end in something of the moment (a clock time).
        if (words.size() < 3) return fail(verb + " needs an item and the text it should show");
        // wait-for compares the whole text; wait-for-start compares only its beginning.
        const bool wholeText = verb == "wait-for";
        const double seconds = optionalNumber(3, 20);
        std::string shown;
        const std::vector<std::string> item = splitWords(words[1]);  // "row 0" names one item
        auto matches = [&] {
            // Each poll prints through printed, so the item is looked at afresh after every drain.
            shown = printed(item);
            const auto colon = shown.find(": ");
            // Everything up to the first ": " is the label and is dropped, along with the final
            // newline: "screen: ViewController\n" leaves ViewController.
            shown = colon == std::string::npos ? shown : shown.substr(colon + 2);
            if (!shown.empty() && shown.back() == '\n') shown.pop_back();
            return wholeText ? shown == words[2] : shown.compare(0, words[2].size(), words[2]) == 0;
        };
        // The error quotes the text seen on the last poll.
        if (!waitUntil(matches, seconds)) return fail("still " + shown + " instead of " + words[2]);
        return true;
    }
    // Moves the simulated clock only; no real time passes.
    if (verb == "advance" || verb == "wait") {
        double s = 0;
        if (words.size() != 2 || !parseNumber(words[1], s) || s < 0) return fail(verb + " needs seconds");
        world_.advance(s);
        return true;
    }
    // Unknown items are reported in print's own output rather than failing the line.
    if (verb == "print") {
        print(std::vector<std::string>(words.begin() + 1, words.end()));
        return true;
    }

    // Every action from here on acts on the current device, starting A if none has been started.
    auto& dev = *current().device;
    if (verb == "tap" || verb == "long-press" || verb == "press-cancel") {
        std::size_t i = 1;
        Point p;
        if (!resolvePoint(words, i, p, error)) return fail(error);
        if (verb == "tap") {
            dev.tap(p);
        } else if (verb == "long-press") {
            // Holds for 0.6 s unless a duration follows the point.
            dev.longPress(p, optionalNumber(i, 0.6));
        } else {
            // Press and hold, then the system takes the touch away; no lift follows.
            dev.touchDown(p);
            // Simulated time passes while the finger is down, so anything timed to the hold can
            // fire before the touch is cancelled.
            world_.advance(optionalNumber(i, 0.6));
            dev.cancelTouch();
        }
        return true;
    }
    if (verb == "drag" || verb == "press-slide") {
        std::size_t i = 1;
        Point from, to;
        if (!resolvePoint(words, i, from, error)) return fail(error);
        // An optional -> between the two points is skipped.
        if (i < words.size() && words[i] == "->") ++i;
        // A word of + or - followed by a digit starts a relative move: from (200, 400), +0 -300
        // ends at (200, 100).
        if (i < words.size() && (words[i][0] == '+' || words[i][0] == '-') && words[i].size() > 1 &&
            std::isdigit(static_cast<unsigned char>(words[i][1]))) {
            // Relative movement: drag @view +0 -300
            Point d;
            if (i + 1 >= words.size() || !parseNumber(words[i], d.x) || !parseNumber(words[i + 1], d.y))
                return fail("a relative drag needs dx dy");
            to = {from.x + d.x, from.y + d.y};
            i += 2;
        } else if (!resolvePoint(words, i, to, error)) {
            return fail(error);
        }
        // Drags take 0.3 s and press-slides 0.6 s unless a duration follows.
        if (verb == "drag")
            dev.drag(from, to, optionalNumber(i, 0.3));
        else
            dev.longPressAndSlide(from, to, optionalNumber(i, 0.6));
        return true;
    }
    if (verb == "edge-swipe") {
        if (words.size() != 2 || (words[1] != "left" && words[1] != "right")) return fail("edge-swipe left|right");
        // Each swipe starts 2 points inside an edge at mid-height and ends 150 points in from that
        // edge.
        double w = dev.window().size().width, h = dev.window().size().height;
        if (words[1] == "left")
            dev.drag({2, h / 2}, {150, h / 2});
        else
            dev.drag({w - 2, h / 2}, {w - 150, h / 2});
        return true;
    }
    if (verb == "tap-row" || verb == "long-press-row" || verb == "swipe-row" || verb == "row-action") {
        // All row verbs work on the view named content.
        auto* table = dynamic_cast<platform::TableView*>(dev.findView("content"));
        if (!table) return fail("no content table on screen");
        // row-action picks from actions that are already revealed, as a swipe-row leaves them, and
        // needs no row number.
        if (verb == "row-action") {
            if (words.size() != 2) return fail("row-action needs a title");
            if (!table->performRevealedAction(words[1])) return fail("no revealed action " + words[1]);
            world_.runUntilIdle();
            return true;
        }
        double row = 0;
        // The row number is read as a double and truncated, so 2.7 means row 2.
        if (words.size() != 2 || !parseNumber(words[1], row)) return fail(verb + " needs a row number");
        settleBeforeAiming();
        // Settling and laying out first make the row's rectangle match what is now shown.
        table->layoutIfNeeded();
        platform::Rect r = table->rectForRow(static_cast<int>(row));
        // A zero-height rectangle is taken to mean there is no such row.
        if (r.height == 0) return fail("no row " + words[1]);
        // Bring the row into view, then act on it where it is shown.
        double visibleTop = table->contentOffset().y, visibleBottom = visibleTop + table->frame.height;
        // A row that is even partly out of view is scrolled to the top first; r is in content
        // coordinates, which scrolling does not change.
        if (r.y < visibleTop || r.maxY() > visibleBottom) table->scrollToRowAtTop(static_cast<int>(row));
        double top = std::max(r.y, table->contentOffset().y);
        double bottom = std::min(r.maxY(), table->contentOffset().y + table->frame.height);
        // The touch goes to the middle of the row's visible part, in the table's own coordinates:
        // a row from 1000 to 1044, scrolled to an offset of 1000, gives y = 1022 - 1000 = 22.
        double y = (top + bottom) / 2 - table->contentOffset().y;
        if (verb == "tap-row") {
            dev.tap(table->convertToWindow({table->frame.width / 2, y}));
        } else if (verb == "long-press-row") {
            dev.longPress(table->convertToWindow({table->frame.width / 2, y}));
        } else {
            // A swipe-row starts 20 points inside the table's right edge and drags 120 points left
            // at the row's height.
            Point from = table->convertToWindow({table->frame.width - 20, y});
            dev.drag(from, {from.x - 120, from.y});
        }
        return true;
    }
    if (verb == "type") {
        // type "TEXT" types into the focused field; type @field "TEXT" focuses that field first.
        if (words.size() == 3 && words[1][0] == '@') {
            if (!focusField(words[1].substr(1), error)) return fail(error);
            dev.type(words[2]);
            return true;
        }
        if (words.size() != 2) return fail("type needs one quoted text, or a field and a text");
        dev.type(words[1]);
        return true;
    }
    if (verb == "clear") {
        if (words.size() != 2 || words[1][0] != '@') return fail("clear needs a field (@name)");
        if (!focusField(words[1].substr(1), error)) return fail(error);
        platform::TextField* field = dev.window().focusedTextField();
        // Empties the field by editing it, selecting everything and then deleting backward, as a
        // reader would.
        field->selectAll();
        field->deleteBackward();
        return true;
    }
    if (verb == "compose") {
        // compose "TEXT": an input method's composition, shown at the caret until typed.
        if (words.size() != 2) return fail("compose needs one quoted text");
        dev.window().setMarkedText(words[1]);
        return true;
    }
    if (verb == "pasteboard") {
        // pasteboard "TEXT": another program copied TEXT.
        if (words.size() != 2) return fail("pasteboard needs one quoted text");
        // Only the device's pasteboard changes; nothing is pasted.
        dev.pasteboard.setString(words[1]);
        return true;
    }
    if (verb == "return") {
        dev.pressReturn();
        return true;
    }
    if (verb == "tab" || verb == "shift-tab") {
        // true moves forward, and shift-tab passes false to move backward.
        dev.pressTab(verb == "tab");
        return true;
    }
    if (verb == "keyboard") {
        // keyboard H: the device has an on-screen keyboard H points tall; keyboard none: it has none.
        double height = 0;
        if (words.size() == 2 && words[1] == "none") {
            // nullopt means the device has no on-screen keyboard at all.
            dev.window().setOnScreenKeyboardHeight(std::nullopt);
            return true;
        }
        // Zero and negative heights are rejected; none is the way to remove the keyboard.
        if (words.size() != 2 || !parseNumber(words[1], height) || height <= 0)
            return fail("keyboard needs a height or none");
        dev.window().setOnScreenKeyboardHeight(height);
        return true;
    }
    if (verb == "sign-up" || verb == "sign-in") {
        // The profile screen's form filled by name and submitted, then the hand-over's 2 s.
        const bool up = verb == "sign-up";
        // sign-up takes three values and sign-in two, and each is typed into its field in the
        // order listed below.
        if (words.size() != (up ? 4u : 3u)) return fail(up ? "sign-up needs a username, an email and a password"
                                                            : "sign-in needs an email and a password");
        const std::vector<std::pair<std::string, std::string>> fields =
            up ? std::vector<std::pair<std::string, std::string>>{{"usernameTextField", words[1]},
                                                                  {"emailTextField", words[2]},
                                                                  {"passwordTextField", words[3]}}
               : std::vector<std::pair<std::string, std::string>>{{"emailTextField", words[1]},
                                                                  {"passwordTextField", words[2]}};
        for (auto& [field, text] : fields) {
            if (!focusField(field, error)) return fail(error);
            // The field's text is cleared directly before typing, so a value left from an earlier
            // attempt does not join the new one.
            dev.window().focusedTextField()->text.clear();
            dev.type(text);
        }
        Point button;
        std::vector<std::string> target{up ? "@signUpButton" : "@signInButton"};
        std::size_t at = 0;
        // The button's centre is found through resolvePoint, which settles the screen first.
        if (!resolvePoint(target, at, button, error)) return fail(error);
        dev.tap(button);
        // With a server, the answer (and the record written after it) arrives in real time.
        if (!waitUntil([this] { return isSettled(); }, 20)) return fail("no answer from the services");
        // Advances 2.1 s of simulated time, just past the hand-over's 2 s, so that whatever it
        // scheduled has run.
        world_.advance(2.1);
        return true;
    }
    if (verb == "key") {
        if (words.size() != 2) return fail("key needs one shortcut, e.g. key Ctrl+F");
        const auto command = platform::KeyCommand::parse(words[1]);
        // A shortcut that parse does not recognise fails the line.
        if (!command) return fail("unknown shortcut " + words[1]);
        dev.pressKey(*command);
        return true;
    }
    if (verb == "open-link") {
        // open-link "lectio://reset#CODE", or open-link outbox: the newest outbox mail's link,
        // as the desktop hands a followed link to the running app.
        if (words.size() != 2) return fail("open-link needs a link, or outbox");
        // outbox stands for the link in the newest mail in the data directory's outbox.
        const std::string link = words[1] == "outbox" ? newestOutboxLink(dataDirectory_) : words[1];
        if (link.empty()) return fail("no mail with a link in the outbox");
        current().links->open(link);
        // Draining after the open lets the app act on the link before the next line.
        world_.runUntilIdle();
        return true;
    }
    if (verb == "menu") {
        // menu "TITLE": the command of the window's context menu (a right click) with that title.
        if (words.size() != 2) return fail("menu needs a command title");
        // The first command with exactly that title is sent as its key command.
        for (const platform::MenuCommand& item : dev.window().menuCommands())
            if (item.title == words[1]) {
                dev.pressKey(item.command);
                return true;
            }
        return fail("no menu command " + words[1]);
    }
    if (verb == "shake") {
        dev.shake();
        return true;
    }
    if (verb == "write") {
        // write PATH JSON: the current device's database sets a value, as a screen would;
        // record/KEY... is below the signed-in reader's record.
        if (words.size() != 3) return fail("write needs a path and a JSON value");
        if (!dev.env().database) return fail("no database");
        // Parsed without exceptions, so bad JSON gives a discarded value and an error line instead
        // of a throw.
        const platform::Value value = platform::Value::parse(words[2], nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded()) return fail("not JSON: " + words[2]);
        std::string path = words[1];
        // record and record/... are rewritten below the signed-in user: with uid u1,
        // record/highlights/1 becomes users/u1/highlights/1, and record becomes users/u1.
        if (path == "record" || path.rfind("record/", 0) == 0) {
            auto user = dev.env().auth ? dev.env().auth->currentUser() : std::nullopt;
            if (!user) return fail("nobody is signed in");
            path = "users/" + user->uid + path.substr(6);
        }
        dev.env().database->setValue(path, value);
        // Drained so that work scheduled by the write has run before the next line.
        world_.runUntilIdle();
        return true;
    }
    if (verb == "quit") {
        // As the window's close box: the application may ask first (changes waiting).
        auto closed = [this] { *out_ << "closed\n"; };
        // The guard returns true when the window may close at once; otherwise closed is printed
        // only if the guard calls it later.
        if (current().closeGuard(closed)) closed();
        return true;
    }
    if (verb == "choose") {
        if (words.size() != 2) return fail("choose needs an action title");
        // Fails when no alert on screen offers an action with that title.
        if (!dev.chooseAlertAction(words[1])) return fail("no alert action " + words[1] + " on screen");
        return true;
    }
    if (verb == "speech" || verb == "audio-service") {
        // Speech and audio-service lines are handled by runSpeechLine, which fills in error when
        // it fails.
        if (!runSpeechLine(dev, words, error)) return fail(error);
        return true;
    }
    return fail("unknown action " + verb);
}

// What `print` would show, kept instead of written.
std::string Runner::printed(const std::vector<std::string>& what) {
    std::ostringstream text;
    // out_ is swapped for the string stream for the length of one print and is put back
    // afterwards.
    std::ostream* shown = out_;
    out_ = &text;
    print(what);
    out_ = shown;
    return text.str();
}

// Prints each item in turn, left to right; rows takes an optional @table from the next word, and
// row takes the next word as its number.
void Runner::print(const std::vector<std::string>& what) {
    auto& dev = *current().device;
    for (std::size_t i = 0; i < what.size(); ++i) {
        const std::string& w = what[i];
        if (w[0] == '@') {
            printView(w.substr(1));
        } else if (w == "views") {
            printViews();
        } else if (w == "rows") {
            std::string table = "content";
            // rows reads the content table unless the next word names another one with @.
            if (i + 1 < what.size() && what[i + 1][0] == '@') table = what[++i].substr(1);
            printRows(table);
        } else if (w == "alert") {
            const platform::AlertController* a = dev.window().currentAlert();
            if (!a) {
                *out_ << "alert: none\n";
                continue;
            }
            // A message of several lines stays on one line of the output.
            std::string message;
            for (char c : a->message) message += c == '\n' ? std::string("\\n") : std::string(1, c);
            *out_ << "alert: " << (a->style == platform::AlertStyle::alert ? "alert" : "sheet") << " \"" << a->title
                 << "\" \"" << message << "\" [";
            for (std::size_t k = 0; k < a->actions.size(); ++k)
                *out_ << (k ? ", " : "") << '"' << a->actions[k].title << '"';
            *out_ << "]\n";
        } else if (w == "menu") {
            *out_ << "menu:";
            for (const platform::MenuCommand& item : dev.window().menuCommands())
                *out_ << " \"" << item.title << "\" (" << item.command.text() << ")";
            *out_ << "\n";
        } else if (w == "speech") {
            printSpeech(dev, *out_);
        } else if (w == "pasteboard") {
            *out_ << "pasteboard: " << platform::Value(dev.pasteboard.string()).dump() << "\n";
        } else if (w == "browser") {
            *out_ << "browser:";
            for (auto& u : dev.browser.openedUrls) *out_ << " " << u;
            *out_ << "\n";
        } else if (w == "outbox") {
            const std::string link = newestOutboxLink(dataDirectory_);
            *out_ << "outbox: " << (link.empty() ? "none" : link) << "\n";
        } else if (w == "opened") {
            // Files of this computer opened with the desktop's application ("Open Mail").
            *out_ << "opened:";
            for (auto& path : current().files->openedFiles) *out_ << " " << path;
            *out_ << "\n";
        } else if (w == "haptics") {
            *out_ << "haptics:";
            for (auto s : dev.haptics.pulses) *out_ << " " << impactName(s);
            *out_ << "\n";
            // Pulses are cleared once printed, so the next print shows only newer ones.
            dev.haptics.pulses.clear();
        } else if (w == "screen") {
            platform::Screen* top = dev.window().topScreen();
            *out_ << "screen: " << (top ? top->storyboardIdentifier() : "none") << "\n";
        } else if (w == "defaults") {
            *out_ << "defaults: BibleViewController=" << (dev.userDefaults.boolForKey("BibleViewController") ? "true" : "false")
                 << "\n";
        } else if (w == "row" && i + 1 < what.size()) {
            // One row of the content table: "row N: ..." as in `rows`.
            const std::string number = what[++i];
            auto* table = dynamic_cast<platform::TableView*>(dev.findView("content"));
            double n = -1;
            if (table) table->layoutIfNeeded();
            // A missing table, a number that does not parse, or one outside 0 to the row count
            // prints none instead of failing.
            if (!table || !parseNumber(number, n) || n < 0 || n >= table->numberOfRowsInSection(0)) {
                *out_ << "row " << number << ": none\n";
                continue;
            }
            *out_ << "row " << number << ": " << describeRow(*table, *table->cellForRow(static_cast<int>(n)), current().device->env()) << "\n";
        } else if (w == "record" || w.rfind("record.", 0) == 0) {
            auto* auth = dev.env().auth;
            auto user = auth ? auth->currentUser() : std::nullopt;
            if (!user || !dev.env().database) {
                *out_ << "record: none (nobody signed in)\n";
                continue;
            }
            // record.KEY prints one key (or a path below the record, e.g. record.highlights/1).
            const std::string key = w == "record" ? "" : w.substr(7);
            platform::Value result;
            bool arrived = false;
            // The value comes through a one-time observer. waitUntil drains the world and waits up
            // to 20 s of real time for it, and (no answer) is printed if it never came.
            platform::DatabaseReference(*dev.env().database, "users/" + user->uid + (key.empty() ? "" : "/" + key))
                .observeSingleEvent([&](const platform::Value& v) {
                    result = v;
                    arrived = true;
                });
            waitUntil([&] { return arrived; }, 20);
            *out_ << w << ": " << (arrived ? result.dump() : "(no answer)") << "\n";
        } else {
            *out_ << "print: unknown item " << w << "\n";
        }
    }
}

void Runner::printView(const std::string& nameAndProperty) {
    // "@name" prints every property, "@name.property" one of them.
    std::string name = nameAndProperty, property;
    // Splits at the first dot: title.text gives the view title and its property text.
    if (auto dot = name.find('.'); dot != std::string::npos) {
        property = name.substr(dot + 1);
        name.resize(dot);
    }
    platform::View* v = current().device->findView(name);
    if (!v) {
        *out_ << "@" << nameAndProperty << ": not on screen\n";
        return;
    }
    platform::Value d;
    v->describe(d);
    // The table's rows are left out of the description; rows prints them.
    d.erase("rows");
    // selection is asked of a text field itself; for any other view it is looked up in the
    // description like any other property.
    if (auto* field = dynamic_cast<platform::TextField*>(v); field && property == "selection") {
        *out_ << "@" << nameAndProperty << ": " << field->describeSelection().dump() << "\n";
        return;
    }
    if (property.empty())
        *out_ << "@" << name << ": " << d.dump() << "\n";
    else
        *out_ << "@" << nameAndProperty << ": " << (d.contains(property) ? d[property].dump() : "(none)") << "\n";
}

// Every named view of the top screen, in the order of the view tree.
void Runner::printViews() {
    platform::Screen* top = current().device->window().topScreen();
    if (!top) {
        *out_ << "views: none\n";
        return;
    }
    *out_ << "views of " << top->storyboardIdentifier() << ":\n";
    std::function<void(const platform::View&)> walk = [&](const platform::View& v) {
        // Unnamed views and the screen's root view are not printed, but the walk still goes
        // through their subviews.
        if (!v.name.empty() && &v != top->view()) {
            platform::Value d;
            v.describe(d);
            d.erase("rows");
            *out_ << "  @" << v.name << ": " << d.dump() << "\n";
        }
        // Depth first, each view before its subviews, with subviews in their own order.
        for (auto& child : v.subviews()) walk(*child);
    };
    walk(*top->view());
}

// Lists every row of section 0 as describeRow shows it, then the actions of the row whose actions
// are revealed, if there is one.
void Runner::printRows(const std::string& tableName) {
    auto* table = dynamic_cast<platform::TableView*>(current().device->findView(tableName));
    if (!table) {
        *out_ << "rows: no table " << tableName << "\n";
        return;
    }
    // Laid out first so that the count and the cells reflect the current data.
    table->layoutIfNeeded();
    *out_ << "rows of @" << tableName << ": " << table->numberOfRowsInSection(0) << "\n";
    for (int r = 0; r < table->numberOfRowsInSection(0); ++r)
        *out_ << "  [" << r << "] " << describeRow(*table, *table->cellForRow(r), current().device->env()) << "\n";
    // A negative row means that no actions are revealed.
    if (table->revealedActionsRow() >= 0) {
        *out_ << "  actions of row " << table->revealedActionsRow() << ":";
        for (auto& a : table->revealedActions()) *out_ << " \"" << a.title << "\"";
        *out_ << "\n";
    }
}

}  // namespace scenario
