#pragma once

#include "GradientBox.h"

// A grey gradient box (164/255 at the top to 68/255) with a centred title.
class DarkGrayFooter : public GradientBox {
    Q_OBJECT
public:
    explicit DarkGrayFooter(QWidget* parent = nullptr);
    void setupView() override;
};
