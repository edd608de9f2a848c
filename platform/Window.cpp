#include "Window.h"

#include "InputShield.h"
#include "Screen.h"
#include "ViewController.h"

namespace {
Window* g_keyWindow = nullptr;
}

Window::Window(QRect frame) : m_frame(frame) {}

Window::~Window() {
    if (g_keyWindow == this) {
        hideRoot();
        g_keyWindow = nullptr;
    }
}

Window* Window::keyWindow() {
    return g_keyWindow;
}

bool Window::isKeyWindow() const {
    return g_keyWindow == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> rootViewController) {
    if (rootViewController == m_rootViewController) {
        return;
    }
    if (isKeyWindow()) {
        hideRoot();
    }
    m_rootViewController = std::move(rootViewController);
    if (isKeyWindow()) {
        showRoot();
    }
}

void Window::makeKeyAndVisible() {
    if (!isKeyWindow()) {
        if (g_keyWindow != nullptr) {
            g_keyWindow->hideRoot();
        }
        g_keyWindow = this;
        showRoot();
    }
    QWidget* host = Screen::mainScreen().hostWidget();
    if (!host->isVisible()) {
        host->show();
        // The keyboard comes to the window as it appears, with a window manager or without one (a kiosk's bare
        // X server): a keyboard-only voter must not find the keys going nowhere.
        host->activateWindow();
        // A tap landing just as the window appears was aimed at whatever was there before: the screen of the
        // client that has just ended, say, whose "Back to Login" lies where a key of this login screen does.
        InputShield::dropStrayInput();
    }
}

void Window::showRoot() {
    if (!m_rootViewController) {
        return;
    }
    QWidget* content = Screen::mainScreen().contentArea();
    m_rootViewController->beginAppearance(true, false);
    QWidget* view = m_rootViewController->view();
    view->setParent(content);
    view->setGeometry(content->rect());
    view->show();
    m_rootViewController->endAppearance(true, false);
}

void Window::hideRoot() {
    if (!m_rootViewController || !m_rootViewController->isViewLoaded()) {
        return;
    }
    m_rootViewController->beginAppearance(false, false);
    QWidget* view = m_rootViewController->view();
    view->hide();
    view->setParent(nullptr);
    m_rootViewController->endAppearance(false, false);
}
