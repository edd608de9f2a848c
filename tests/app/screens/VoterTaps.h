#pragma once

// What a voter does with a screen in the tests: tap a table row (scrolled into view first, as a voter
// would) and answer the alert on screen by one of its buttons. Real events on the real widgets.

#include "AlertPresenter.h"
#include "AlertView.h"
#include "InputShield.h"
#include "TableViewWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace voter {

inline void tapRow(TableViewWidget* table, IndexPath path) {
    QRect rect = table->rectForRowAtIndexPath(path);
    ASSERT_FALSE(rect.isNull()) << "no row " << path.section << "/" << path.row;
    table->scrollRectToVisible(QRect(0, rect.y() + table->contentOffsetY(), 1, rect.height()), false);
    rect = table->rectForRowAtIndexPath(path);
    const QPointF point = QRectF(rect).center();
    QWidget* viewport = table->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, point, viewport->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, viewport->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

// Taps the button with that title on `alert` (the one on screen). The voter's next touch is a deliberate one,
// made once they have seen what came after the alert, so it is not taken for a second tap on the alert.
inline void answerAlert(const std::shared_ptr<AlertView>& alert, const std::string& buttonTitle) {
    ASSERT_NE(alert, nullptr) << "no alert to answer with " << buttonTitle;
    for (int i = 0; i < alert->numberOfButtons(); ++i) {
        if (alert->buttonTitleAtIndex(i) == buttonTitle) {
            AlertPresenter::shared().button(i)->click();
            InputShield::stopDroppingStrayInput();
            return;
        }
    }
    FAIL() << "the alert has no button " << buttonTitle;
}

} // namespace voter
