#pragma once

#include "BarButtonItem.h"
#include "PlatformTypes.h"
#ifndef Q_MOC_RUN // moc cannot parse the C++20 library headers Color.h brings in
#include "Color.h"
#endif

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;
class NavigationItem;

// The bar at the top of a navigation controller's view, 44 points tall: left button (the top screen's left
// item, else the back button), title, right button. Shared by every screen of the stack, so a setting made
// by one screen stays in force for the screens after it.
//
// Looks: BarStyle::Black is a black bar with a white title and white buttons; Default a light grey bar with a
// dark title. barTintColor, when set, replaces the bar's colour; tintColor, when set, colours the buttons.
// Translucent (the default) lets the screens' views run under the bar, which is then drawn 85% opaque;
// opaque places the views below it.
//
// Tests read what a voter sees with titleLabel(), leftButton() and rightButton() (objectNames
// "navigationTitle", "leftBarButton", "rightBarButton") and tap those buttons.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);

    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    const std::optional<Color>& barTintColor() const { return m_barTintColor; }
    void setBarTintColor(const std::optional<Color>& color);
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(const std::optional<Color>& color);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

    QLabel* titleLabel() const { return m_title; }
    QPushButton* leftButton() const { return m_left; }
    QPushButton* rightButton() const { return m_right; }
    // Whether the left button currently shows a back button (tapping it pops).
    bool showsBackButton() const { return m_showsBack; }

    static constexpr int barHeight = 44;

    // Called by the navigation controller whenever the top screen or its item changes. `backTitle` is the
    // back button's title (absent: no back button); `back` the item it comes from, or null.
    void showItem(NavigationItem* item, const std::optional<std::string>& backTitle, BarButtonItem* back);

signals:
    void backTapped();
    // The stack's translucency changed: the controller lays its screens out again.
    void translucencyChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColours();
    void layoutContents();
    void fitFonts(); // the largest text size up to the visit's at which every title shows whole
    void showButton(QPushButton* button, BarButtonItem* item, const std::optional<std::string>& title);
    void applyButtonStyleSheet(QPushButton* button); // the buttons' sheet for the current colours
    BarStyle m_barStyle = BarStyle::Default;
    QString m_buttonStyleSheet; // the buttons' colours; a hidden button gets it when shown
    std::optional<Color> m_barTintColor;
    std::optional<Color> m_tintColor;
    bool m_translucent = true;
    bool m_showsBack = false;
    QLabel* m_title;
    QString m_fullTitle; // the top item's title; the label may show it elided
    QPushButton* m_left;
    QPushButton* m_right;
    QPointer<BarButtonItem> m_leftItem; // the top screen's navigation item holds it
    QPointer<BarButtonItem> m_rightItem;
};
