#pragma once

#include <QPointer>

#include <memory>

class QWidget;
class ViewController;

// Shows a screen in a framed panel floating over a host view (the screen's view moves into the panel while it
// is presented and back to nobody when dismissed; its owner takes it again). Animations are accepted for the
// caller's sake: the panel appears and goes at once.
class PopoverController {
public:
    // initWithContentViewController:
    explicit PopoverController(std::shared_ptr<ViewController> contentViewController);
    ~PopoverController();
    PopoverController(const PopoverController&) = delete;
    PopoverController& operator=(const PopoverController&) = delete;

    const std::shared_ptr<ViewController>& contentViewController() const { return m_content; }

    // Presents the panel in `host`, its top-left corner at `anchor` (host coordinates), `width` points wide
    // and as high as the host allows below the anchor.
    void presentInView(QWidget* host, const QPoint& anchor, int width);
    bool isPopoverVisible() const;
    void dismissPopoverAnimated(bool animated);

    // The panel while presented (objectName "popover"), else null.
    QWidget* popoverView() const { return m_panel; }

private:
    std::shared_ptr<ViewController> m_content;
    QPointer<QWidget> m_panel;
};
