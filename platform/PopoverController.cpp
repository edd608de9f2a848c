/*
 * Moves the content screen's view into a styled panel that is a child of the host, and takes it
 * out again on dismissal. Each move is wrapped in the screen's begin/end appearance calls, so the
 * screen sees will/did appear and will/did disappear. The panel is held through a QPointer, so
 * dismissal does work only while a panel exists.
 */
#include "PopoverController.h"

#include "ViewController.h"

#include <QVBoxLayout>
#include <QWidget>

PopoverController::PopoverController(std::shared_ptr<ViewController> contentViewController)
    : m_content(std::move(contentViewController)) {}

PopoverController::~PopoverController() {
    // The panel belongs to the host, so without this the content view would stay inside the panel
    // after the controller is gone.
    dismissPopoverAnimated(false);
}

void PopoverController::presentInView(QWidget* host, const QPoint& anchor, int width) {
    // Presenting again first removes the earlier panel, so there is at most one panel at a time.
    dismissPopoverAnimated(false);
    if (host == nullptr || !m_content) {
        return;
    }
    auto* panel = new QWidget(host);
    panel->setObjectName(QStringLiteral("popover"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#popover { background-color: #202830; border-radius: 10px; }"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);
    QWidget* content = m_content->view();
    layout->addWidget(content);
    content->show();
    // Height example: with a host 480 high and an anchor at y 100, the panel is 360 high. With the
    // anchor at y 400, the result would be 60, so it is raised to 100.
    panel->setGeometry(anchor.x(), anchor.y(), width, std::max(100, host->height() - anchor.y() - 20));
    m_content->beginAppearance(true, false);
    panel->show();
    panel->raise();
    m_content->endAppearance(true, false);
    m_panel = panel;
}

bool PopoverController::isPopoverVisible() const {
    return m_panel && m_panel->isVisible();
}

void PopoverController::dismissPopoverAnimated(bool animated) {
    if (!m_panel) {
        return;
    }
    if (m_content) {
        m_content->beginAppearance(false, animated);
    }
    // The content's view stays the content's: out of the panel before the panel goes.
    if (m_content && m_content->isViewLoaded()) {
        QWidget* content = m_content->view();
        content->hide();
        content->setParent(nullptr);
    }
    // After the delete, the QPointer reads null, so isPopoverVisible is false and a second
    // dismissal returns at once.
    delete m_panel.data();
    if (m_content) {
        m_content->endAppearance(false, animated);
    }
}
