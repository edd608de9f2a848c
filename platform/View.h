#pragma once

#include "Color.h"

#include <QPointF>
#include <QTransform>

#include <optional>
#include <string>

class QWidget;

// What any view can be asked, on plain Qt widgets: background colour, pattern (tiled) and cover (stretched)
// backgrounds, corner radius with clipping, transforms, the centre point, the shake animation, and the
// process-wide animation switch.
class View {
public:
    // Animations on (the app) or off (tests): off, every animation jumps to its end at once and the
    // navigation controller's pushes and pops complete before they return.
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // Fills the widget with the colour behind its content (clear: nothing). Labels and buttons styled with
    // Label/Button paint it within their corner radius.
    static void setBackgroundColor(QWidget* view, Color color);
    static std::optional<Color> backgroundColor(const QWidget* view);
    // colorWithPatternImage: the image tiled at its own size from the top-left corner. False when no image
    // has that name (the background is then left as it was).
    static bool setBackgroundPatternImage(QWidget* view, const std::string& imageName);
    // The layer's contents: the image stretched to fill the view. False when no image has that name. An empty
    // name takes the contents away (true).
    static bool setLayerContentsImage(QWidget* view, const std::string& imageName);

    // Rounded corners (points); with clipping the content is cut to them too.
    static void setCornerRadius(QWidget* view, double radius);
    static double cornerRadius(const QWidget* view);
    static void setClipsToBounds(QWidget* view, bool clips);
    static bool clipsToBounds(const QWidget* view);

    // The transform: translations move the view from where its layout put it; scales apply to views that can
    // draw scaled (ActivityIndicatorView), around their centre. Identity puts the view back.
    static void setTransform(QWidget* view, const QTransform& transform);
    static QTransform transform(const QWidget* view);
    // addSubview: puts the view in the parent, shown (a Qt child added to a visible parent starts hidden).
    static void addSubview(QWidget* parent, QWidget* view);
    // Moves the view so that its centre is at the point (its parent's coordinates).
    static void setCenter(QWidget* view, QPointF center);
    static QPointF center(const QWidget* view);

    // The refused-entry shake: translation x -7 at once, then 0.07 s to +7 with autoreverse, twice, then 0.05 s
    // from the current state back to identity. Without animations it ends at identity at once. Every call is
    // counted (shakeCount) so that a test sees that a shake happened.
    static void shake(QWidget* view);
    static int shakeCount(const QWidget* view);
};
