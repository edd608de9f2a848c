// The device's window takes the keyboard when it is shown, on a bare X server without a window manager too (a
// kiosk's, or the demo's virtual display): the client is started again after every vote, and a keyboard-only
// voter must not find the new window deaf. Runs on a private Xvfb of its own, with Qt's X11 platform.
#include "InputShield.h"
#include "Screen.h"
#include "TestPlatform.h"
#include "ViewController.h"
#include "Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t g_xvfb = -1;

// A private X server on a display number of its own choosing (-displayfd), listening on no TCP port.
bool startXvfb() {
    int fds[2];
    if (::pipe(fds) != 0) {
        return false;
    }
    g_xvfb = ::fork();
    if (g_xvfb == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x800x24",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string display;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
        display += c;
    }
    ::close(fds[0]);
    if (display.empty()) {
        return false;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    return true;
}

void stopXvfb() {
    if (g_xvfb > 0) {
        ::kill(g_xvfb, SIGTERM);
        ::waitpid(g_xvfb, nullptr, 0);
    }
}

class PlainScreen : public ViewController {
public:
    int keys = 0;

protected:
    void loadView() override {
        class KeyCounter : public QWidget {
        public:
            explicit KeyCounter(int& keys) : m_keys(keys) { setFocusPolicy(Qt::StrongFocus); }

        protected:
            void keyPressEvent(QKeyEvent*) override { ++m_keys; }

        private:
            int& m_keys;
        };
        setView(new KeyCounter(keys));
    }
};

TEST(WindowActivation, theWindowTakesTheKeyboardWhenShownWithoutAWindowManager) {
    TestPlatform platform;
    auto screen = std::make_shared<PlainScreen>();
    Window window(Screen::mainScreen().bounds());
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    QWidget* host = Screen::mainScreen().hostWidget();
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->isActiveWindow(); }, 5000))
        << "the X server never gave the window the keyboard";
    EXPECT_EQ(QGuiApplication::focusWindow(), host->windowHandle());
    screen->view()->setFocus();
    InputShield::stopDroppingStrayInput();
    // The keys go to the screen in it.
    QTest::keyClick(host->windowHandle(), Qt::Key_5);
    EXPECT_EQ(screen->keys, 1);
}

} // namespace

int main(int argc, char** argv) {
    if (!startXvfb()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int status = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    stopXvfb();
    return status;
}
