#pragma once

#include <QWidget>

// The gradient views in a column: each style, a plain box, a left and a right title, a long title shortened in
// the middle, a footer with its end colour from halfway down, and separator lines.
class GradientsDemoView : public QWidget {
public:
    explicit GradientsDemoView(QWidget* parent = nullptr);
};
