// The root screen: which screen it presents by the reading-screen flag, how, and when it reads
// the reader's record first.
#include "tests/accounts/account_harness.h"

namespace accounts_test {
namespace {

class RoutingTest : public AccountsTest {
protected:
    // A fresh installation whose reader signs up, then whose application starts again with
    // the flag and the record's page as given.
    Installation& relaunched(bool flag, const std::string& page, const std::string& email = "reader@example.com") {
        auto& first = install();
        first.signUp("Reader", email, "correct horse");
        EXPECT_EQ(first.screen(), "BibleViewController");
        first.database->setValue("users/" + first.uid() + "/currentPage", page);
        world.runUntilIdle();
        // The same device starts again: same user defaults, new window and screens.
        first.device->window().removeAllScreens();
        first.device->userDefaults.setBool(accounts::kReadingScreenFlag, flag);
        first.database->writes.clear();
        first.database->singleReads = 0;
        return first;
    }
};

TEST_F(RoutingTest, AnUnwrittenFlagPresentsTheProfileScreenFullScreenAndNotClosable) {
    auto& a = install();
    platform::Screen* shown = a.root().presentedScreen();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->storyboardIdentifier(), "ProfileViewController");
    EXPECT_EQ(shown->modalPresentationStyle, platform::ModalPresentationStyle::fullScreen);
    EXPECT_TRUE(shown->isModalInPresentation);
    EXPECT_EQ(a.database->singleReads, 0) << "with nobody signed in there is no record to read";
}

TEST_F(RoutingTest, AFlagForReadingWinsOverARecordThatSaysProfile) {
    auto& a = relaunched(true, "profile");
    a.launch();
    EXPECT_EQ(a.database->singleReads, 1) << "connected: the record is read once first";
    EXPECT_EQ(a.screen(), "BibleViewController");
}

TEST_F(RoutingTest, AFlagForTheProfileWinsButItsObserverSendsTheReaderOnToReading) {
    auto& a = relaunched(false, "bible");
    a.device->window().setRootScreen(a.device->env().storyboard("ViewController", a.device->env()));
    // The once-read is outstanding: nothing is presented yet.
    EXPECT_EQ(a.root().presentedScreen(), nullptr);
    a.world_.runUntilIdle();
    // The profile screen came first; its observer set the flag and handed over; the root,
    // appearing again, read the record again and presented the reading screen.
    EXPECT_EQ(a.database->singleReads, 2);
    EXPECT_TRUE(a.readingFlag());
    EXPECT_EQ(a.screen(), "BibleViewController");
}

TEST_F(RoutingTest, WithoutAKnownConnectionTheFlaggedScreenComesAtOnce) {
    auto& a = relaunched(true, "bible");
    auto& root = static_cast<app::ViewController&>(*[&] {
        a.device->window().setRootScreen(a.device->env().storyboard("ViewController", a.device->env()));
        return a.device->window().rootScreen();
    }());
    root.online = false;  // no connection state has arrived
    root.viewDidAppear(false);
    ASSERT_NE(root.presentedScreen(), nullptr) << "presented within the call, before any database answer";
    EXPECT_EQ(root.presentedScreen()->storyboardIdentifier(), "BibleViewController");
    EXPECT_EQ(a.database->singleReads, 0);
}

TEST_F(RoutingTest, ACancelledReadShowsTheReasonAndLeavesTheRootBare) {
    auto& a = relaunched(true, "bible");
    a.database->cancelSingleReads = "Permission Denied";
    a.launch();
    EXPECT_EQ(a.takeAlert(), "Permission Denied");
    EXPECT_EQ(a.root().presentedScreen(), nullptr);
    EXPECT_EQ(a.screen(), "ViewController");
}

TEST_F(RoutingTest, TheDelegateCallAlonePresentsNothing) {
    auto& a = install();
    a.root().presentedScreen()->dismiss(false);
    a.device->userDefaults.setBool(accounts::kReadingScreenFlag, false);
    auto& root = a.root();
    // Between the dismissal and the next appearance, the call only notes the identifier.
    root.presentViewControllerWithIdentifier("BibleViewController");
    EXPECT_EQ(root.identifier, "BibleViewController");
    a.world_.runUntilIdle();
    EXPECT_EQ(a.screen(), "ProfileViewController") << "the flag, not the call, chose";
}

TEST_F(RoutingTest, EachHandOverRoutesAnewAndThePresentedScreensKnowTheRoot) {
    auto& a = install();
    a.signUp("Reader", "reader@example.com", "correct horse");
    auto* reading = dynamic_cast<reading::BibleViewController*>(a.top());
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->delegate, &a.root());
    EXPECT_EQ(reading->modalPresentationStyle, platform::ModalPresentationStyle::fullScreen);
    EXPECT_TRUE(reading->isModalInPresentation);
}

}  // namespace
}  // namespace accounts_test
