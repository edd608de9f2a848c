/*
 * A dark red gradient box with a left-aligned title, set up after the base's own set-up.
 */
#include "RedHeader.h"

RedHeader::RedHeader(QWidget* parent) : GradientBox(parent) {
    RedHeader::setupView();
}

void RedHeader::setupView() {
    GradientBox::setupView();
    setAlignment(AlignmentLeft);
    setStartColor(Color::fromRgbF(0.6, 0.0, 0.0));
    setEndColor(Color::fromRgbF(0.266667, 0.0, 0.0));
}
