#pragma once

#include "Color.h"
#include "PlatformTypes.h"

#include <optional>
#include <string>

class QAbstractButton;
class QFont;

// The button properties the screens set, on plain QPushButton widgets (the .ui files hold them): titles and
// title colours per state (Normal is used for any state without its own), the title label's font, lines,
// shrink-to-fit and line-break mode, and enabled. Once styled through these operations the button draws its
// title itself over the bevel its style (or style sheet) draws, or over its background colour when it has one
// (View::setBackgroundColor), inside its corner radius (View::setCornerRadius).
class Button {
public:
    static void setTitle(QAbstractButton* button, const std::optional<std::string>& title, ControlState state);
    // The title for a state (Normal's when the state has none of its own).
    static std::string titleForState(const QAbstractButton* button, ControlState state);
    // The title shown now, for the button's current state.
    static std::string currentTitle(const QAbstractButton* button);
    static void setTitleColor(QAbstractButton* button, Color color, ControlState state);
    static std::optional<Color> titleColorForState(const QAbstractButton* button, ControlState state);
    // The colour the title is drawn in now.
    static Color currentTitleColor(const QAbstractButton* button);
    static void setTitleFont(QAbstractButton* button, const QFont& font);
    static void setTitleNumberOfLines(QAbstractButton* button, int lines);
    static void setTitleAdjustsFontSizeToFitWidth(QAbstractButton* button, bool adjusts);
    static void setTitleLineBreakMode(QAbstractButton* button, LineBreakMode mode);
    static void setEnabled(QAbstractButton* button, bool enabled);
    // The state the button is drawn in now: Disabled, Highlighted (pressed) or Normal.
    static ControlState state(const QAbstractButton* button);
};
