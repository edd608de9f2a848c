#include "NavigationBar.h"

#include "Appearance.h"
#include "Font.h"
#include "NavigationItem.h"
#include "QtColor.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
constexpr int kMargin = 4;      // from the bar's edges to the buttons
constexpr int kButtonPad = 10;  // each side of a button's title
constexpr int kMaxButton = 110; // a long item title is elided at this width
constexpr double kTranslucentAlpha = 0.85;

// The back button's chevron, drawn in the button's colour.
QIcon chevronIcon(const QColor& colour) {
    QPixmap pixmap(QSize(12, 22) * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath path;
    path.moveTo(9, 3);
    path.lineTo(2, 11);
    path.lineTo(9, 19);
    p.drawPath(path);
    return QIcon(pixmap);
}
} // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("navigationBar"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("navigationTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(Font::boldSystemFontOfSize(17));
    m_left = new QPushButton(this);
    m_left->setObjectName(QStringLiteral("leftBarButton"));
    m_right = new QPushButton(this);
    m_right->setObjectName(QStringLiteral("rightBarButton"));
    for (QPushButton* button : {m_left, m_right}) {
        button->setFlat(true);
        // Reached with Tab like every control (KeyboardFocus); a tap does not take the focus.
        button->setFocusPolicy(Qt::TabFocus);
        button->setFont(Font::systemFontOfSize(17));
        button->setIconSize(QSize(12, 22));
        button->hide();
    }
    connect(m_left, &QPushButton::clicked, this, [this] {
        if (m_showsBack) {
            emit backTapped();
        } else if (m_leftItem) {
            m_leftItem->trigger();
        }
    });
    connect(m_right, &QPushButton::clicked, this, [this] {
        if (m_rightItem) {
            m_rightItem->trigger();
        }
    });
    applyColours();
    // The visit's text size reaches the bar too, which outlives the screens.
    connect(&Appearance::current(), &Appearance::changed, this, [this] {
        layoutContents();
        update();
    });
}

void NavigationBar::setBarStyle(BarStyle style) {
    m_barStyle = style;
    applyColours();
}

void NavigationBar::setBarTintColor(const std::optional<Color>& color) {
    m_barTintColor = color;
    applyColours();
}

void NavigationBar::setTintColor(const std::optional<Color>& color) {
    m_tintColor = color;
    applyColours();
}

void NavigationBar::setTranslucent(bool translucent) {
    if (m_translucent == translucent) {
        return;
    }
    m_translucent = translucent;
    update();
    emit translucencyChanged();
}

void NavigationBar::applyColours() {
    const bool dark = m_barStyle == BarStyle::Black;
    QColor titleColour = dark ? QColor(Qt::white) : QColor(Qt::black);
    if (m_barTintColor) {
        // A title must stay readable on whatever tint a screen picks.
        titleColour = toQColor(*m_barTintColor).lightnessF() < 0.6 ? QColor(Qt::white) : QColor(Qt::black);
    }
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, titleColour);
    m_title->setPalette(palette);

    QColor tint = m_tintColor ? toQColor(*m_tintColor) : (dark || m_barTintColor ? titleColour : QColor(0, 122, 255));
    QColor disabled = tint;
    disabled.setAlphaF(0.35);
    QColor pressed = tint;
    pressed.setAlphaF(0.5);
    const QString sheet =
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                       "padding: 0px %4px; text-align: center; }"
                       "QPushButton:disabled { color: %2; }"
                       "QPushButton:pressed { color: %3; }")
            .arg(tint.name(QColor::HexArgb), disabled.name(QColor::HexArgb), pressed.name(QColor::HexArgb))
            .arg(kButtonPad);
    m_buttonStyleSheet = sheet;
    for (QPushButton* button : {m_left, m_right}) {
        // A hidden button gets the sheet when it is shown: parsing and applying a sheet is one of the dearer
        // steps of building the first screen, and the bar's colours are often set again before any button
        // shows (the launch makes the bar black right after creating it).
        if (!button->isHidden()) {
            applyButtonStyleSheet(button);
        }
    }
    if (m_showsBack) {
        m_left->setIcon(chevronIcon(tint));
    }
    update();
}

void NavigationBar::showButton(QPushButton* button, BarButtonItem* item, const std::optional<std::string>& title) {
    if (item == nullptr && !title) {
        button->hide();
        return;
    }
    const QString text = QString::fromStdString(title.value_or(item != nullptr ? item->title().value_or("") : ""));
    button->setProperty("jovFullTitle", text); // layoutContents may show it elided
    button->setText(text);
    button->setEnabled(item == nullptr || item->isEnabled());
    applyButtonStyleSheet(button);
    button->show();
}

void NavigationBar::applyButtonStyleSheet(QPushButton* button) {
    if (button->styleSheet() != m_buttonStyleSheet) {
        button->setStyleSheet(m_buttonStyleSheet);
    }
}

void NavigationBar::showItem(NavigationItem* item, const std::optional<std::string>& backTitle, BarButtonItem* back) {
    m_leftItem = item != nullptr ? item->leftBarButtonItem().get() : nullptr;
    m_rightItem = item != nullptr ? item->rightBarButtonItem().get() : nullptr;
    m_fullTitle = item != nullptr ? QString::fromStdString(item->title().value_or("")) : QString();
    m_title->setText(m_fullTitle);

    m_showsBack = !m_leftItem && backTitle.has_value();
    if (m_showsBack) {
        showButton(m_left, back, backTitle);
        m_left->setEnabled(true);
        applyColours(); // draws the chevron in the buttons' colour
    } else {
        m_left->setIcon(QIcon());
        showButton(m_left, m_leftItem.data(), std::nullopt);
    }
    showButton(m_right, m_rightItem.data(), std::nullopt);
    layoutContents();
}

namespace {
// The width a bar button takes for its whole title in `font`.
int buttonWidth(const QPushButton* button, const QFont& font) {
    const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    // A few points of slack: eliding at the exact advance can cut the last letter.
    return QFontMetrics(font).horizontalAdvance(button->property("jovFullTitle").toString()) + 2 * kButtonPad +
           iconWidth + 6;
}

void setFontIfOther(QWidget* widget, const QFont& font) {
    if (widget->font() != font) {
        widget->setFont(font);
    }
}
} // namespace

void NavigationBar::fitFonts() {
    // The bar's titles grow with the visit's text size as far as they still show whole between its edges; past
    // that they stay at the largest size that fits (the regular size at the least), so a larger text size never
    // cuts "Logout" or a screen's title short.
    constexpr double kRegular = 17;
    const int regularPixels = static_cast<int>(kRegular);
    for (int pixels = Font::systemFontOfSize(kRegular).pixelSize();; --pixels) {
        QFont titleFont = Font::boldSystemFontOfSize(kRegular);
        QFont buttonFont = Font::systemFontOfSize(kRegular);
        titleFont.setPixelSize(pixels);
        buttonFont.setPixelSize(pixels);
        int buttons = 0;
        bool buttonsWhole = true;
        for (const QPushButton* button : {m_left, m_right}) {
            if (!button->isHidden()) {
                const int w = std::max(44, buttonWidth(button, buttonFont));
                buttonsWhole = buttonsWhole && w <= kMaxButton;
                buttons += w + kMargin;
            }
        }
        // The title's room when it cannot be centred (layoutContents), less a little slack against rounding.
        const bool fits =
            buttonsWhole && QFontMetrics(titleFont).horizontalAdvance(m_fullTitle) <= width() - buttons - 8 - 4;
        if (fits || pixels <= regularPixels) {
            setFontIfOther(m_title, titleFont);
            setFontIfOther(m_left, buttonFont);
            setFontIfOther(m_right, buttonFont);
            return;
        }
    }
}

void NavigationBar::layoutContents() {
    fitFonts();
    const int h = height();
    auto place = [&](QPushButton* button, bool left) {
        if (button->isHidden()) {
            return 0;
        }
        const QFontMetrics metrics(button->font());
        const QString full = button->property("jovFullTitle").toString();
        const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int w = std::clamp(buttonWidth(button, button->font()), 44, kMaxButton);
        button->setText(metrics.elidedText(full, Qt::ElideRight, w - 2 * kButtonPad - iconWidth - 4));
        button->setGeometry(left ? kMargin : width() - kMargin - w, 0, w, h);
        return w + kMargin;
    };
    const int leftWidth = place(m_left, true);
    const int rightWidth = place(m_right, false);
    // Centred on the bar when it fits between the buttons, else in the room left between them.
    const int side = std::max(leftWidth, rightWidth) + 4;
    QRect titleRect(side, 0, width() - 2 * side, h);
    const QFontMetrics metrics(m_title->font());
    if (metrics.horizontalAdvance(m_fullTitle) > titleRect.width()) {
        titleRect = QRect(leftWidth + 4, 0, width() - leftWidth - rightWidth - 8, h);
    }
    m_title->setGeometry(titleRect);
    m_title->setText(metrics.elidedText(m_fullTitle, Qt::ElideRight, titleRect.width()));
}

void NavigationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

void NavigationBar::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    QColor colour = m_barTintColor ? toQColor(*m_barTintColor)
                                   : (m_barStyle == BarStyle::Black ? QColor(Qt::black) : QColor(247, 247, 247));
    if (m_translucent) {
        colour.setAlphaF(colour.alphaF() * kTranslucentAlpha);
    }
    painter.fillRect(rect(), colour);
    // The hairline under the bar.
    painter.fillRect(QRect(0, height() - 1, width(), 1),
                     m_barStyle == BarStyle::Black ? QColor(40, 40, 40) : QColor(178, 178, 178));
}
