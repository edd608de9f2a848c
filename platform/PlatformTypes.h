#pragma once

// Small value types shared by the platform's views and controllers. Numbers match the phone platform's
// own constants so that code written against it reads the same.

// Button states; a title or title colour is set per state. Normal (0) is the fallback for the others.
enum class ControlState { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

// How a label (or a button's title label) fits text that is too long for its lines.
enum class LineBreakMode {
    WordWrap = 0,
    CharWrap = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

// Default: light bar with a dark title. Black: black bar with a white title (the voting client's).
enum class BarStyle { Default = 0, Black = 1 };

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

// The row height a table delegate returns to let the table size the row from its content.
inline constexpr double TableViewAutomaticDimension = -1.0;
