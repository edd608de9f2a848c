/*
 * Keeps per-state titles and title colours as dynamic properties on a plain Qt button, each named
 * by a prefix plus the state's integer value, and resolves the current one from the button's live
 * state. Every setter ends in styled(), which attaches the painter, flags the button so it draws
 * its own title from these properties, and schedules a repaint.
 */
#include "Button.h"

#include "QtColor.h"
#include "ViewPainter.h"

#include <QAbstractButton>

namespace {
// Builds the property name, e.g. "jovTitle" with a state whose integer value is 2 gives
// "jovTitle2", so each state has its own property.
QByteArray key(const char* what, ControlState state) {
    return QByteArray(what) + QByteArray::number(static_cast<int>(state));
}

void styled(QAbstractButton* button) {
    ViewPainter::ensure(button);
    button->setProperty("jovStyled", true);
    button->update();
}
} // namespace

void Button::setTitle(QAbstractButton* button, const std::optional<std::string>& title, ControlState state) {
    // A nullopt title stores an invalid QVariant, which titleForState treats as no title for that
    // state, so that state falls back to Normal's.
    button->setProperty(key("jovTitle", state), title ? QVariant(QString::fromStdString(*title)) : QVariant());
    if (state == ControlState::Normal) {
        // Keeps text() (what accessibility and plain Qt code read) the normal title.
        button->setText(QString::fromStdString(title.value_or("")));
    }
    styled(button);
}

std::string Button::titleForState(const QAbstractButton* button, ControlState state) {
    QVariant value = button->property(key("jovTitle", state));
    if (!value.isValid() && state != ControlState::Normal) {
        value = button->property(key("jovTitle", ControlState::Normal));
    }
    // A button never given a title through here shows what its form gave it.
    return value.isValid() ? value.toString().toStdString() : button->text().toStdString();
}

// The checks run in priority order: a disabled button reports Disabled even while pressed, and a
// pressed one reports Highlighted even when checked.
ControlState Button::state(const QAbstractButton* button) {
    if (!button->isEnabled()) {
        return ControlState::Disabled;
    }
    if (button->isDown()) {
        return ControlState::Highlighted;
    }
    if (button->isCheckable() && button->isChecked()) {
        return ControlState::Selected;
    }
    return ControlState::Normal;
}

std::string Button::currentTitle(const QAbstractButton* button) {
    return titleForState(button, state(button));
}

void Button::setTitleColor(QAbstractButton* button, Color color, ControlState state) {
    button->setProperty(key("jovTitleColor", state), toQColor(color));
    styled(button);
}

std::optional<Color> Button::titleColorForState(const QAbstractButton* button, ControlState state) {
    const QVariant value = button->property(key("jovTitleColor", state));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return colorFromQColor(value.value<QColor>());
}

Color Button::currentTitleColor(const QAbstractButton* button) {
    const ControlState now = state(button);
    // Tries the current state's own colour first, then Normal's.
    if (auto colour = titleColorForState(button, now)) {
        return *colour;
    }
    if (auto normal = titleColorForState(button, ControlState::Normal)) {
        return *normal; // screens colour their disabled buttons through the normal state
    }
    // With no colour set for any state used, the palette's ButtonText of the Active or Disabled
    // group is used.
    return colorFromQColor(
        button->palette().color(button->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
}

void Button::setTitleFont(QAbstractButton* button, const QFont& font) {
    button->setFont(font);
    styled(button);
}

void Button::setTitleNumberOfLines(QAbstractButton* button, int lines) {
    button->setProperty("jovTitleLines", lines);
    styled(button);
}

void Button::setTitleAdjustsFontSizeToFitWidth(QAbstractButton* button, bool adjusts) {
    button->setProperty("jovTitleAdjusts", adjusts);
    styled(button);
}

void Button::setTitleLineBreakMode(QAbstractButton* button, LineBreakMode mode) {
    button->setProperty("jovTitleLineBreak", static_cast<int>(mode));
    styled(button);
}

// The enabled flag feeds state(), so the Disabled title and colour apply from the next paint.
void Button::setEnabled(QAbstractButton* button, bool enabled) {
    button->setEnabled(enabled);
}
