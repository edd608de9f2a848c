/*
 * The one host window is built lazily, and every accessor calls ensureHost first, so they can be
 * called in any order. The host holds two full-size layers: content below and alerts above. Both
 * layers carry the jovLayer property, which a resize filter on the host uses to keep them filling
 * it.
 */
#include "Screen.h"

#include "KeyboardFocus.h"

#include <QEvent>

namespace {
// Keeps the layers the size of the host.
class FillParent : public QObject {
public:
    using QObject::QObject;
    // On a resize, only child widgets that carry jovLayer are set to the host's rect; other
    // children keep their geometry.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* host = static_cast<QWidget*>(watched);
            for (QObject* child : host->children()) {
                if (auto* layer = qobject_cast<QWidget*>(child);
                    layer != nullptr && layer->property("jovLayer").toBool()) {
                    layer->setGeometry(host->rect());
                }
            }
        }
        // Returning false lets the host still handle the resize itself.
        return false;
    }
};
} // namespace

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

QRect Screen::bounds() const {
    return QRect(0, 0, width, height);
}

void Screen::ensureHost() {
    // A QPointer also reads null after the host was deleted, so a new host and new layers are
    // built then.
    if (!m_host.isNull()) {
        return;
    }
    m_host = new QWidget;
    m_host->setObjectName(QStringLiteral("screen"));
    m_host->setWindowTitle(QStringLiteral("JOV Voting"));
    // Portrait and fixed: the screens are laid out for exactly this size.
    m_host->setFixedSize(width, height);
    m_host->setAutoFillBackground(true);
    QPalette palette = m_host->palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_host->setPalette(palette);
    // The filter is parented to the host, so it is deleted along with it.
    m_host->installEventFilter(new FillParent(m_host));

    m_content = new QWidget(m_host);
    m_content->setObjectName(QStringLiteral("screenContent"));
    m_content->setProperty("jovLayer", true);
    m_content->setGeometry(bounds());

    m_alertLayer = new QWidget(m_host);
    m_alertLayer->setObjectName(QStringLiteral("alertLayer"));
    m_alertLayer->setProperty("jovLayer", true);
    m_alertLayer->setGeometry(bounds());
    m_alertLayer->hide();
    // The alert layer is created after the content layer and raised, so it draws above the content
    // once it is shown.
    m_alertLayer->raise();

    new KeyboardFocus(m_host, m_alertLayer);
}

QWidget* Screen::hostWidget() {
    ensureHost();
    return m_host.data();
}

QWidget* Screen::contentArea() {
    ensureHost();
    return m_content.data();
}

QWidget* Screen::alertLayer() {
    ensureHost();
    return m_alertLayer.data();
}
