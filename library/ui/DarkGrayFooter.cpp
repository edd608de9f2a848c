/*
 * A grey gradient box: its setupView keeps the base set-up and then sets the top and bottom greys.
 */
#include "DarkGrayFooter.h"

DarkGrayFooter::DarkGrayFooter(QWidget* parent) : GradientBox(parent) {
    DarkGrayFooter::setupView();
}

void DarkGrayFooter::setupView() {
    GradientBox::setupView();
    setStartColor(Color::fromRgbF(0.643137, 0.643137, 0.643137));
    setEndColor(Color::fromRgbF(0.266667, 0.266667, 0.266667));
}
