#pragma once

#include "GradientBox.h"

// A dark red gradient box (153/255 red at the top to 68/255) with a left-aligned title.
class RedHeader : public GradientBox {
    Q_OBJECT
public:
    explicit RedHeader(QWidget* parent = nullptr);
    void setupView() override;
};
