#pragma once

#include <QObject>

class QWidget;

// The event filter behind View, Label and Button: paints what the platform's views draw and Qt's do not
// (background colour inside a corner radius, tiled and stretched background images, labels' fitted text,
// buttons' per-state titles) from the widget's "jov..." properties, and keeps a clipping mask on resize.
// One per widget, made on first need; it belongs to the widget.
class ViewPainter : public QObject {
public:
    static ViewPainter* ensure(QWidget* widget);
    // Cuts a clipping view to its corner radius (or uncuts it).
    static void updateMask(QWidget* widget);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ViewPainter(QWidget* widget);
};
