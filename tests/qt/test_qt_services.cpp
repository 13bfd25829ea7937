// The desktop's main queue, clipboard, browser, settings file, randomness and resources.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/directory_resources.h"
#include "platform/headless/virtual_time.h"
#include "platform/qt/qt_device_services.h"
#include "platform/qt/qt_file_opener.h"
#include "platform/qt/qt_main_queue.h"

namespace {

using namespace lectio::qt;

// A block waits for its due time, and blocks due together run in the order they were posted; a
// negative delay counts as none, so it runs with the two async blocks, after them; nothing runs
// while a block is being posted.
TEST(QtMainQueue, RunsBlocksByDueTimeThenPostingOrderNeverInsideTheCall) {
    platform::headless::VirtualClock clock;
    QtMainQueue queue(clock);
    std::vector<std::string> ran;
    queue.asyncAfter(0.5, [&] { ran.push_back("late"); });
    queue.async([&] { ran.push_back("a"); });
    queue.asyncAfter(0.2, [&] { ran.push_back("early"); });
    queue.async([&] { ran.push_back("b"); });
    queue.asyncAfter(-1, [&] { ran.push_back("negative delay is now"); });
    EXPECT_TRUE(ran.empty());

    EXPECT_EQ(queue.runDueBlocks(), 3);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "negative delay is now"}));
    // After 0.3 seconds only "early" (due at 0.2) is due; another 0.3 brings the clock to 0.6,
    // past "late" at 0.5.
    clock.set(clock.now() + 0.3);
    queue.runDueBlocks();
    EXPECT_EQ(ran.back(), "early");
    clock.set(clock.now() + 0.3);
    queue.runDueBlocks();
    EXPECT_EQ(ran.back(), "late");
    EXPECT_EQ(queue.pendingBlockCount(), 0u);
}

TEST(QtMainQueue, ALookAheadRunsTheBlocksDueWithinItInTheirOrder) {
    platform::headless::VirtualClock clock;
    QtMainQueue queue(clock);
    std::vector<std::string> ran;
    queue.asyncAfter(0.2, [&] { ran.push_back("later"); });
    queue.asyncAfter(0.01, [&] { ran.push_back("soon"); });
    queue.async([&] { ran.push_back("now"); });
    // A look-ahead of 0.05 takes in "now" at 0 and "soon" at 0.01 but not "later" at 0.2; a
    // negative look-ahead counts as zero, and nothing else is due yet.
    EXPECT_EQ(queue.runDueBlocks(0.05), 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "soon"}));
    EXPECT_EQ(queue.runDueBlocks(-1), 0) << "a negative look-ahead is none";
    EXPECT_EQ(queue.pendingBlockCount(), 1u);
}

// A block posted while a batch runs is held for the next batch, so the first run gives 1 + 100 =
// 101 and the second adds one more.
TEST(QtMainQueue, ABlockPostedByABlockWaitsForTheNextTurn) {
    platform::headless::VirtualClock clock;
    QtMainQueue queue(clock);
    int runs = 0;
    // The lambda captures `again` by reference and posts that same std::function, which lives
    // until the end of the test.
    std::function<void()> again = [&] {
        ++runs;
        queue.async(again);  // would spin forever if run in the same batch
    };
    queue.async(again);
    queue.async([&] { runs += 100; });
    EXPECT_EQ(queue.runDueBlocks(), 2);
    EXPECT_EQ(runs, 101);
    EXPECT_EQ(queue.runDueBlocks(), 1);
    EXPECT_EQ(runs, 102);
}

// With the real clock the queue is run by Qt's event loop: one processEvents call runs both due
// blocks as a single batch and calls the handler once.
TEST(QtMainQueue, TheEventLoopRunsDueBlocksAndReportsEachBatch) {
    SystemClock clock;
    QtMainQueue queue(clock);
    int ran = 0, batches = 0;
    queue.setAfterBlocksHandler([&] { ++batches; });
    queue.async([&] { ++ran; });
    queue.async([&] { ++ran; });
    queue.asyncAfter(3600, [&] { ran += 100; });
    EXPECT_EQ(ran, 0);
    QApplication::processEvents();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(queue.pendingBlockCount(), 1u) << "the block an hour away still waits";
}

TEST(QtClock, CountsSecondsSince1970) {
    SystemClock clock;
    double now = clock.now();
    EXPECT_GT(now, 1.7e9);  // after 2023
    EXPECT_LT(now, 4.1e9);  // before 2100
}

// Only http and https addresses with a host reach the opening callback, whatever the scheme's
// case; other schemes, bare paths, an empty host, an empty string and an address with spaces open
// nothing.
TEST(QtBrowser, OpensOnlyWebAddresses) {
    std::vector<QString> opened;
    QtBrowser browser([&](const QUrl& url) { opened.push_back(url.toString()); return true; });
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://www.example.org/hw/01001001/01001031", true},
        {"http://example.org/gen/1-1.htm", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
        {"", false},
        {"http://exa mple.org/ bad", false},
    };
    for (const auto& [url, opens] : cases) {
        opened.clear();
        browser.open(url);
        EXPECT_EQ(opened.size(), opens ? 1u : 0u) << url;
    }
}

TEST(QtFileOpener, OpensOnlyMailFilesAndFoldersThatExist) {
    QTemporaryDir dir;
    const QString mail = QDir(dir.path()).filePath("1765432100-abc.eml");
    const QString script = QDir(dir.path()).filePath("run.sh");
    for (const QString& path : {mail, script}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::vector<std::string> opened;
    QtFileOpener opener([&](const QUrl& url) { opened.push_back(url.toString().toStdString()); return true; });
    struct Case {
        std::string path;
        bool opens;
    };
    for (const auto& c : std::vector<Case>{{mail.toStdString(), true},
                                           {dir.path().toStdString(), true},
                                           {script.toStdString(), false},
                                           {QDir(dir.path()).filePath("gone.eml").toStdString(), false},
                                           {"1765432100-abc.eml", false},
                                           {"", false}}) {
        opened.clear();
        opener.open(c.path);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.path;
        if (c.opens && !opened.empty()) {
            EXPECT_EQ(opened[0], "file://" + c.path);
        }
    }
}

TEST(QtPasteboard, RoundTripsTextThroughTheSystemClipboard) {
    QtPasteboard pasteboard;
    // The curly quotes are UTF-8 bytes and the text has a newline, so both must come back byte for
    // byte.
    const std::string passage = "Genesis 1:1 \xE2\x80\x9CIn the beginning\xE2\x80\x9D\nline two";
    pasteboard.setString(passage);
    EXPECT_EQ(pasteboard.string(), passage);
    pasteboard.setString("");
    EXPECT_EQ(pasteboard.string(), "");
}

// The inner scope ends the first object before the file is checked and reopened, so the values
// must come from the file, not from memory.
TEST(QtUserDefaults, KeepsTypedValuesAcrossRestartsInARealFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Lectio.ini");
    {
        QtUserDefaults defaults(path);
        EXPECT_FALSE(defaults.boolForKey("BibleViewController")) << "never written reads false";
        EXPECT_EQ(defaults.stringForKey("name"), std::nullopt);
        defaults.setBool("BibleViewController", true);
        defaults.setString("name", "a/b\\c = [x], y");
        defaults.setString("odd/key\\with=chars", "v");
        defaults.setBool("flag", true);
        // Writing text to a key that held a boolean replaces it: afterwards the key reads false as
        // a boolean and gives the text.
        defaults.setString("flag", "now text");  // a key has one value of one type
    }
    ASSERT_TRUE(QFile::exists(path));
    QtUserDefaults reopened(path);
    EXPECT_TRUE(reopened.boolForKey("BibleViewController"));
    EXPECT_EQ(reopened.stringForKey("name"), "a/b\\c = [x], y");
    EXPECT_EQ(reopened.stringForKey("odd/key\\with=chars"), "v");
    EXPECT_EQ(reopened.stringForKey("BibleViewController"), std::nullopt) << "a boolean is no text";
    EXPECT_FALSE(reopened.boolForKey("name")) << "a text is no boolean";
    EXPECT_FALSE(reopened.boolForKey("flag"));
    EXPECT_EQ(reopened.stringForKey("flag"), "now text");

    // A change must be visible to a new object on the same path at once, while `reopened` still
    // lives.
    reopened.setBool("BibleViewController", false);
    EXPECT_FALSE(QtUserDefaults(path).boolForKey("BibleViewController"));
    reopened.removeKey("name");
    EXPECT_EQ(QtUserDefaults(path).stringForKey("name"), std::nullopt);
}

TEST(QtUserDefaults, ValuesOfTheWrongShapeInAnEditedFileReadAsNeverWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Lectio.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The hand-written file puts values under [bool] and [text] and ends with a line of stray
    // bytes, which must not stop the other values from being read.
    file.write("[bool]\nyes=banana\nnumber=1\nok=true\n[text]\nlist=a, b, c\n\x01\xff garbage line\n");
    file.close();
    QtUserDefaults defaults(path);
    EXPECT_FALSE(defaults.boolForKey("yes"));
    EXPECT_FALSE(defaults.boolForKey("number"));
    // Only "true" reads as true; "banana" and "1" read as false, and the comma-separated list is
    // not read as text.
    EXPECT_TRUE(defaults.boolForKey("ok"));
    EXPECT_EQ(defaults.stringForKey("list"), std::nullopt);
}

// Both bounds are inclusive and their order does not matter; with equal bounds that value is the
// only result, and 2000 throws of 1 to 6 make seeing both ends near certain.
TEST(QtRandom, StaysWithinTheRangeEitherWayRound) {
    SystemRandom random;
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
        int v = random.uniform(1, 6);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        sawLow |= v == 1;
        sawHigh |= v == 6;
        int r = random.uniform(66, 1);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 66);
    }
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(random.uniform(7, 7), 7);
}

// A resource is a name plus an extension looked up inside the given directory; a name or extension
// that climbs out with "..", an empty name, an empty root or a missing file all give nullopt.
TEST(QtResources, FindsNamedFilesAndNothingOutsideItsDirectory) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("inner");
    QFile file(dir.filePath("inner/web.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QFile outside(dir.filePath("secret.xml"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    platform::DirectoryResources resources(dir.filePath("inner").toStdString());
    auto found = resources.pathForResource("web", "xml");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(*found)));
    EXPECT_EQ(resources.pathForResource("ref", "csv"), std::nullopt);
    EXPECT_EQ(resources.pathForResource("../secret", "xml"), std::nullopt);
    EXPECT_EQ(resources.pathForResource("web", "xml/../../secret.xml"), std::nullopt);
    EXPECT_EQ(resources.pathForResource("", "xml"), std::nullopt);
    EXPECT_EQ(platform::DirectoryResources("").pathForResource("web", "xml"), std::nullopt);
}

}  // namespace
