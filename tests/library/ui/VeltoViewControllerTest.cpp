// Every way of making a screen runs its set-up exactly once, the most derived one, after the session is
// stored.
#include "VeltoViewController.h"

#include "VeltoPGConnectionSettings.h"
#include "VeltoPGSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the order in which set-up steps run and what session the set-up could see.
class RecordingScreen : public VeltoViewController {
public:
    explicit RecordingScreen(const Construction& construction) : VeltoViewController(construction) {}
    // The base set-up runs first. The flag is kept separately from the pointer so that "no session
    // at set-up" can be checked directly.
    void setupController() override {
        VeltoViewController::setupController();
        steps.push_back("RecordingScreen");
        sessionAtSetup = session();
        sessionKnownAtSetup = session() != nullptr;
    }
    std::vector<std::string> steps;
    std::shared_ptr<VeltoPGSession> sessionAtSetup;
    bool sessionKnownAtSetup = false;
};

// Calls its parent's set-up before adding its own step and title. The expected steps list
// therefore shows both levels ran once, base first, and none twice.
class DerivedScreen : public RecordingScreen {
public:
    using RecordingScreen::RecordingScreen;
    void setupController() override {
        RecordingScreen::setupController();
        steps.push_back("DerivedScreen");
        setTitle("Set up");
    }
};

// A session with default connection settings, used only for identity comparison.
std::shared_ptr<VeltoPGSession> newSession() {
    return std::make_shared<VeltoPGSession>(std::make_shared<VeltoPGConnectionSettings>());
}

// `keepsSession` is false for paths that pass no session. `nibName` is the class name by default,
// unless a path names a different layout.
struct PathCase {
    const char* name;
    std::function<std::shared_ptr<DerivedScreen>(const std::shared_ptr<VeltoPGSession>&)> make;
    bool keepsSession;
    std::string nibName;
};

class ConstructionPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ConstructionPathTest, runsTheMostDerivedSetUpOnceAfterTheSessionIsStored) {
    const auto session = newSession();
    auto screen = GetParam().make(session);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->steps, (std::vector<std::string>{"RecordingScreen", "DerivedScreen"}));
    EXPECT_EQ(screen->title(), "Set up");
    if (GetParam().keepsSession) {
        EXPECT_EQ(screen->session(), session);
        EXPECT_EQ(screen->sessionAtSetup, session) << "the set-up already sees the session";
    } else {
        EXPECT_EQ(screen->session(), nullptr);
        EXPECT_FALSE(screen->sessionKnownAtSetup);
    }
    EXPECT_EQ(screen->nibName(), GetParam().nibName);
    // The view is loaded only on `view()`, and this second check shows the load does not run
    // set-up again.
    EXPECT_FALSE(screen->isViewLoaded()) << "the view waits until it is needed";
    screen->view();
    EXPECT_EQ(screen->steps.size(), 2u) << "loading the view does not set the screen up again";
}

// Each case's `name` becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Paths, ConstructionPathTest,
    ::testing::Values(PathCase{"initWithSession",
                               [](const auto& s) { return VeltoViewController::initWithSession<DerivedScreen>(s); },
                               true, "DerivedScreen"},
                      PathCase{"initWithAbsentSession",
                               [](const auto&) { return VeltoViewController::initWithSession<DerivedScreen>(nullptr); },
                               false, "DerivedScreen"},
                      PathCase{"plainInit", [](const auto&) { return VeltoViewController::init<DerivedScreen>(); },
                               false, "DerivedScreen"},
                      PathCase{"initWithNibName",
                               [](const auto&) {
                                   return VeltoViewController::initWithNibName<DerivedScreen>(
                                       std::string("OtherLayout"), std::nullopt);
                               },
                               false, "OtherLayout"},
                      PathCase{"awakeFromNib",
                               [](const auto&) { return VeltoViewController::instantiateFromNib<DerivedScreen>(); },
                               false, "DerivedScreen"}),
    [](const auto& info) { return std::string(info.param.name); });

// Replacing the session after construction does not re-run set-up, so the steps count stays at
// one.
TEST(VeltoViewControllerTest, sessionCanBeReplacedAndEveryOrientationIsAllowed) {
    auto screen = VeltoViewController::init<RecordingScreen>();
    const auto session = newSession();
    screen->setSession(session);
    EXPECT_EQ(screen->session(), session);
    EXPECT_EQ(screen->steps.size(), 1u);
    for (auto orientation : {InterfaceOrientation::Portrait, InterfaceOrientation::PortraitUpsideDown,
                             InterfaceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight}) {
        EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(orientation));
    }
}

} // namespace
