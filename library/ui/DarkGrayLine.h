#pragma once

#include <QWidget>

// A separator line: the whole view filled with grey 0.3, no gradient.
class DarkGrayLine : public QWidget {
    Q_OBJECT
public:
    explicit DarkGrayLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
