/*
 * Keeps a queue of shared alerts whose front is the one on screen while m_box is set, and builds
 * its widgets on Screen's alert layer. enqueue and dismiss drive the queue. dismiss removes the
 * alert, takes its widgets down and tells the delegate, then shows the next alert only if the
 * delegate has not already put one up. While any alert is up, the content area is disabled and the
 * keyboard focus is held inside the alert; it is given back once the queue empties. The accessors
 * find the box's children by object name.
 */
#include "AlertPresenter.h"

#include "Accessibility.h"
#include "AlertView.h"
#include "AlertViewDelegate.h"
#include "Font.h"
#include "InputShield.h"
#include "Screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kBoxWidth = 270;
constexpr int kButtonHeight = 44;
const QColor kButtonText(0, 70, 160); // 8:1 on the alert's light grey

// Dims what lies under the alert and swallows its taps.
class AlertOverlay : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 110)); }
};

class AlertBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, QColor(246, 246, 246));
    }
};

// A hairline between the alert's parts.
QWidget* separator(QWidget* parent, Qt::Orientation orientation) {
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(200, 200, 204));
    line->setPalette(palette);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}
} // namespace

AlertPresenter& AlertPresenter::shared() {
    static auto* presenter = new AlertPresenter; // never destroyed: its alerts must not die after Qt has gone
    return *presenter;
}

std::shared_ptr<AlertView> AlertPresenter::visibleAlert() const {
    // During a delegate's callback after a dismissal, the queue can hold alerts while no box is
    // up; none of them counts as visible then.
    return (m_box && !m_queue.empty()) ? m_queue.front() : nullptr;
}

int AlertPresenter::queuedCount() const {
    const int total = static_cast<int>(m_queue.size());
    // With a box up, the front is on screen and is not counted: a queue of three with one up gives
    // 2, and with no box all of them are waiting.
    return m_box ? total - 1 : total;
}

QLabel* AlertPresenter::titleLabel() const {
    return m_box ? m_box->findChild<QLabel*>(QStringLiteral("alertTitle")) : nullptr;
}

QLabel* AlertPresenter::messageLabel() const {
    return m_box ? m_box->findChild<QLabel*>(QStringLiteral("alertMessage")) : nullptr;
}

QAbstractButton* AlertPresenter::button(int buttonIndex) const {
    return m_box ? m_box->findChild<QAbstractButton*>(QStringLiteral("alertButton%1").arg(buttonIndex)) : nullptr;
}

bool AlertPresenter::isVisible(const AlertView& alert) const {
    return m_box && !m_queue.empty() && m_queue.front().get() == &alert;
}

void AlertPresenter::enqueue(std::shared_ptr<AlertView> alert) {
    for (const auto& queued : m_queue) {
        // Compared by pointer, so the same AlertView shown twice is queued once, while two alerts
        // with identical texts are both queued.
        if (queued == alert) {
            return; // shown twice: it is up (or waiting) already
        }
    }
    m_queue.push_back(std::move(alert));
    // Only an alert arriving on an empty screen is built here; later ones wait until dismiss or
    // withdrawAlertsOf reaches them.
    if (!m_box) {
        showNext();
    }
}

void AlertPresenter::dismiss(AlertView& alert, int buttonIndex) {
    // keep holds a reference so that the alert outlives its erasure from the queue through the
    // delegate call below, even when the queue was its last owner.
    std::shared_ptr<AlertView> keep;
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->get() == &alert) {
            keep = *it;
            // Worked out before erase, which invalidates the iterator.
            const bool wasVisible = it == m_queue.begin() && m_box;
            m_queue.erase(it);
            if (wasVisible) {
                removeWidget();
                // A second tap on the button, or a key pressed twice, was meant for the alert that went.
                InputShield::dropStrayInput();
            }
            break;
        }
    }
    // An alert that is not in the queue (already dismissed, or never shown) is ignored, so its
    // delegate is never told twice.
    if (!keep) {
        return;
    }
    // The delegate runs after the old box is gone, so an alert it shows is built at once by
    // enqueue, and the check below then leaves that alert in place.
    if (AlertViewDelegate* delegate = keep->delegate(); delegate != nullptr) {
        delegate->clickedButtonAtIndex(*keep, buttonIndex);
    }
    if (!m_box) {
        showNext();
    }
}

void AlertPresenter::dismissAll() {
    m_queue.clear();
    removeWidget();
}

void AlertPresenter::withdrawAlertsOf(const AlertViewDelegate* delegate) {
    if (delegate == nullptr) {
        return;
    }
    // Checked before erasing, because afterwards the front may be another alert whose widgets were
    // never built.
    const bool visibleGoes = m_box && !m_queue.empty() && m_queue.front()->delegate() == delegate;
    // No delegate is called for any alert removed here.
    std::erase_if(m_queue,
                  [delegate](const std::shared_ptr<AlertView>& alert) { return alert->delegate() == delegate; });
    if (visibleGoes) {
        removeWidget();
        InputShield::dropStrayInput(); // a tap on its button now was meant for it
        // Builds the new front, if there is one; when the queue is empty, removeWidget has already
        // re-enabled the content area and restored the focus.
        showNext();
    }
}

void AlertPresenter::messageChanged(const AlertView& alert) {
    if (!isVisible(alert)) {
        return; // a waiting alert is built with its message when its turn comes
    }
    // Only the label text and the accessible texts change; the box is not laid out again or
    // re-centred here.
    if (QLabel* label = messageLabel()) {
        label->setText(QString::fromStdString(alert.message().value_or("")));
    }
    describe(*m_box, alert);
}

void AlertPresenter::describe(QWidget& box, const AlertView& alert) {
    // A screen reader reads an alert as its name (the title, else the message) and then its description.
    const QString title = QString::fromStdString(alert.title().value_or(""));
    const QString message = QString::fromStdString(alert.message().value_or(""));
    // A title "Vote cast" with message "Thank you" gives name "Vote cast" and description "Thank
    // you"; with no title, the message becomes the name and the description stays empty, so it is
    // not read twice.
    box.setAccessibleName(title.isEmpty() ? message : title);
    box.setAccessibleDescription(title.isEmpty() ? QString() : message);
}

void AlertPresenter::showNext() {
    if (m_queue.empty()) {
        return;
    }
    buildWidget(*m_queue.front());
}

void AlertPresenter::removeWidget() {
    if (m_box) {
        QWidget* overlay = m_box->parentWidget();
        // Hidden at once but deleted later, because this can run inside the clicked handler of one
        // of the overlay's own buttons.
        overlay->hide();
        overlay->deleteLater();
        m_box = nullptr;
    }
    // The layer, the content area and the focus are restored only when nothing is waiting; between
    // two queued alerts they stay as they are, so no input reaches the content in between.
    if (m_queue.empty()) {
        Screen::mainScreen().alertLayer()->hide();
        Screen::mainScreen().contentArea()->setEnabled(true);
        // m_focusBefore is a QPointer, so a widget deleted while the alert was up reads as null
        // here.
        if (m_focusBefore && m_focusBefore->isVisible()) {
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        }
        m_focusBefore = nullptr;
    }
}

void AlertPresenter::buildWidget(const AlertView& alert) {
    Screen& screen = Screen::mainScreen();
    QWidget* layer = screen.alertLayer();
    auto* overlay = new AlertOverlay(layer);
    overlay->setObjectName(QStringLiteral("alertOverlay"));
    overlay->setGeometry(layer->rect());

    auto* box = new AlertBox(overlay);
    box->setObjectName(QStringLiteral("alertBox"));
    // The role is set before the box is first shown, as setRole requires.
    Accessibility::setRole(box, QAccessible::AlertMessage);
    describe(*box, alert);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* texts = new QWidget(box);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(16, 18, 16, 18);
    textColumn->setSpacing(6);
    // The box width less the 16-point margins on both sides: 270 - 32 = 238.
    const int textWidth = kBoxWidth - 32;
    auto makeLabel = [&](const char* name, const std::optional<std::string>& text, const QFont& font) {
        auto* label = new QLabel(texts);
        label->setObjectName(QString::fromLatin1(name));
        label->setText(QString::fromStdString(text.value_or("")));
        label->setFont(font);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        label->setFixedWidth(textWidth);
        // An absent or empty text still gets a label, only hidden, so titleLabel() and
        // messageLabel() can still find it.
        label->setVisible(text.has_value() && !text->empty());
        return label;
    };
    QLabel* title = makeLabel("alertTitle", alert.title(), Font::boldSystemFontOfSize(17));
    QLabel* message = makeLabel("alertMessage", alert.message(), Font::systemFontOfSize(14));
    textColumn->addWidget(title);
    // Two buttons share one row of 44; any other count is stacked, so three buttons take 132 and
    // none take 0.
    const int buttonsHeight =
        alert.numberOfButtons() == 2 ? kButtonHeight : kButtonHeight * std::max(alert.numberOfButtons(), 0);
    const bool hasTitle = alert.title() && !alert.title()->empty();
    const bool hasMessage = alert.message() && !alert.message()->empty();
    // The title's wrapped height plus the 6 of spacing below it.
    const int titleHeight = hasTitle ? title->heightForWidth(textWidth) + 6 : 0;
    // A long message scrolls inside the alert rather than pushing the buttons off the screen.
    const int maxMessage = screen.bounds().height() - 60 - 36 - titleHeight - buttonsHeight;
    const int messageHeight = message->heightForWidth(textWidth);
    // An empty message is never put in a scroll area, whatever maxMessage comes to.
    if (hasMessage && messageHeight > maxMessage) {
        auto* scroll = new QScrollArea(texts);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(message);
        message->setAutoFillBackground(false);
        message->show(); // a widget handed to a scroll area is not shown by it
        scroll->setFixedHeight(maxMessage);
        scroll->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        // Fixed at its full wrapped height, so the scroll area scrolls over all of it instead of
        // squeezing it.
        message->setFixedHeight(messageHeight);
        textColumn->addWidget(scroll);
    } else {
        textColumn->addWidget(message);
    }
    column->addWidget(texts);

    // Exactly two buttons sit side by side; one, or three or more, are stacked, each under its own
    // hairline.
    const bool sideBySide = alert.numberOfButtons() == 2;
    QWidget* buttonRow = nullptr;
    QHBoxLayout* row = nullptr;
    if (sideBySide) {
        column->addWidget(separator(box, Qt::Horizontal));
        buttonRow = new QWidget(box);
        row = new QHBoxLayout(buttonRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        column->addWidget(buttonRow);
    }
    const QString sheet = QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }"
                                         "QPushButton:pressed { background: rgba(0, 0, 0, 25); }")
                              .arg(kButtonText.name());
    for (int i = 0; i < alert.numberOfButtons(); ++i) {
        // buttonTitleAtIndex returns a value for every i in this loop, because i stays below
        // numberOfButtons.
        auto* button =
            new QPushButton(QString::fromStdString(*alert.buttonTitleAtIndex(i)), sideBySide ? buttonRow : box);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setFixedHeight(kButtonHeight);
        button->setFocusPolicy(Qt::TabFocus);
        // The cancel button stands out, as on the platform's alerts.
        button->setFont(i == alert.cancelButtonIndex() ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(17));
        button->setStyleSheet(sheet);
        // The lambda carries a raw pointer, but dismiss looks the alert up in the queue by address
        // and does nothing once it is no longer there.
        AlertView* target = const_cast<AlertView*>(&alert);
        QObject::connect(button, &QPushButton::clicked, button, [this, target, i] { dismiss(*target, i); });
        if (sideBySide) {
            if (i > 0) {
                row->addWidget(separator(buttonRow, Qt::Vertical));
            }
            row->addWidget(button);
        } else {
            column->addWidget(separator(box, Qt::Horizontal));
            column->addWidget(button);
        }
    }
    box->setFixedWidth(kBoxWidth);
    // adjustSize lets the layout settle the height for the fixed width before that height is read
    // back for centring.
    box->adjustSize();
    const QSize size(kBoxWidth, box->sizeHint().height());
    // Centred in the overlay: on a layer 768 high, a box 200 high starts at y = (768 - 200) / 2 =
    // 284.
    box->setGeometry(
        QRect(QPoint((overlay->width() - size.width()) / 2, (overlay->height() - size.height()) / 2), size));

    m_box = box;
    layer->show();
    layer->raise();
    overlay->show();
    QWidget* host = screen.hostWidget();
    // The host window is shown if it was hidden, so an alert raised before the first window
    // appears is still seen.
    if (!host->isVisible()) {
        host->show();
    }
    // A keyboard's keys go to the alert now (its first button), and back to where they were once it goes.
    QWidget* focused = QApplication::focusWidget();
    // Focus already inside the alert layer, such as a previous alert's button, is not recorded, so
    // the focus from before the first alert is the one kept.
    if (focused != nullptr && !layer->isAncestorOf(focused)) {
        m_focusBefore = focused;
    }
    // With no buttons nothing takes the focus, and the alert can close only from code:
    // dismissWithClickedButtonIndex, withdrawAlertsOf or dismissAll.
    if (QAbstractButton* first = button(0)) {
        first->setFocus(Qt::OtherFocusReason);
    }
    // Nothing under an alert takes input while it is up, not even a press through the accessibility interface
    // (a second question behind the first).
    screen.contentArea()->setEnabled(false);
    // Announced after the box is shown, since announce does nothing for a hidden widget.
    Accessibility::announce(box);
}
