/*
 * Lays out the gradient demo as one column. The helper adds each view to a vertical layout with an
 * object name and a fixed height, and gives a title only to views derived from GradientBox. The
 * constructor then sets colours, alignment and midpoint on some of the views, and a final stretch
 * keeps them all packed at the top.
 */
#include "GradientsDemoView.h"

#include "DarkGrayFooter.h"
#include "DarkGrayLine.h"
#include "GradientBox.h"
#include "RedHeader.h"

#include <QVBoxLayout>

namespace {
template <class T> T* added(QVBoxLayout* layout, const char* name, int height, const char* title = nullptr) {
    // Made without a parent: addWidget reparents the view to the layout's widget, which then owns
    // and deletes it.
    auto* view = new T;
    view->setObjectName(QString::fromLatin1(name));
    view->setFixedHeight(height);
    // For a T not derived from GradientBox the setTitle call is never compiled, so such types need
    // no setTitle member and any title given for them is dropped.
    if constexpr (std::is_base_of_v<GradientBox, T>) {
        if (title != nullptr) {
            view->setTitle(std::string(title));
        }
    }
    layout->addWidget(view);
    return view;
}
} // namespace

GradientsDemoView::GradientsDemoView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("gradientsDemo"));
    // Needed for a plain QWidget subclass to paint the style sheet's white background.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#gradientsDemo { background-color: #FFFFFF; }"));
    resize(320, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    added<RedHeader>(layout, "redHeader", 44, "Red header, left");
    added<RedHeader>(layout, "longHeader", 44, "Executive Committee, round 2: the candidates still standing");
    auto* box = added<GradientBox>(layout, "gradientBox", 44, "Gradient box, centred");
    box->setStartColor(Color{40, 110, 170, 255});
    box->setEndColor(Color{10, 50, 90, 255});
    auto* right = added<GradientBox>(layout, "rightBox", 44, "Right-aligned");
    right->setStartColor(Color{60, 140, 80, 255});
    right->setEndColor(Color{20, 70, 30, 255});
    right->setAlignment(GradientBox::AlignmentRight);
    added<DarkGrayLine>(layout, "line", 2);
    auto* plain = added<GradientView>(layout, "gradientView", 60);
    plain->setStartColor(Color{250, 200, 60, 255});
    plain->setEndColor(Color{200, 60, 30, 255});
    added<DarkGrayLine>(layout, "line2", 2);
    added<DarkGrayFooter>(layout, "footer", 44, "Dark grey footer");
    auto* halfway = added<DarkGrayFooter>(layout, "halfwayFooter", 40, "Midpoint 0.5");
    halfway->setMidPoint(0.5);
    layout->addStretch(1);
}
