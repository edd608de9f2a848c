#pragma once

#include <QRect>

#include <memory>

class ViewController;

// A window: what the screen shows, as a root view controller. Creating a window does not make a new OS
// window: making it key and visible replaces what the screen shows with this window's content (there is
// one OS window per process, Screen's host).
class Window {
public:
    // initWithFrame: (the frame is kept; the content always fills the screen).
    explicit Window(QRect frame);
    ~Window(); // a key window that goes away leaves the screen empty
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    QRect frame() const { return m_frame; }

    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    // Replaces the root; the previous root (and, for a navigation controller, its whole stack) is released by
    // the window. On the key window the change shows at once, with the appearance calls.
    void setRootViewController(std::shared_ptr<ViewController> rootViewController);

    // Makes this the key window and shows the OS window. The root's view appears (viewWillAppear then
    // viewDidAppear reach it, or its top screen), the previous key window's root disappears. Calling it
    // again on the key window changes nothing.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static Window* keyWindow();

private:
    void showRoot();
    void hideRoot();
    QRect m_frame;
    std::shared_ptr<ViewController> m_rootViewController;
};
