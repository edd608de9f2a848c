#include "Window.h"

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
