#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

// The device's screen: the one top-level OS window of the process, portrait, 320 x 480 points (a point is a
// Qt device-independent pixel, so Qt's scaling draws it at any size). Windows show their content in it;
// alerts are drawn over that content.
class Screen {
public:
    static Screen& mainScreen();

    // {0, 0, 320, 480}.
    QRect bounds() const;
    // The OS window, created on first use (hidden until a Window is made key and visible).
    QWidget* hostWidget();
    // The layer windows put their root view in (fills the host).
    QWidget* contentArea();
    // The layer alerts are drawn in (fills the host, above the content; hidden while no alert is up).
    QWidget* alertLayer();

    static constexpr int width = 320;
    static constexpr int height = 480;

private:
    void ensureHost();
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_alertLayer;
};
