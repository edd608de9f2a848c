#pragma once

#include "GradientView.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <string>

// A gradient view with a title over it: white, bold 18 points, one line shortened in the middle when too long,
// aligned left, centred (default) or right within the box less 5 points each side, and placed
// (height − 20) / 2 points from the top, truncated to whole points. Setting the title repaints; setting the
// alignment shows at the next repaint; every layout pass (a change of size included) repaints.
class GradientBox : public GradientView {
    Q_OBJECT
    Q_PROPERTY(QString title READ qTitle WRITE setTitle)
    Q_PROPERTY(int alignment READ alignment WRITE setAlignment)
public:
    // Text alignments: 0 left, 1 centre, 2 right.
    enum TextAlignment { AlignmentLeft = 0, AlignmentCenter = 1, AlignmentRight = 2 };
    static constexpr double titleFontSize = 18.0;

    explicit GradientBox(QWidget* parent = nullptr);

    // The base's set-up, then alignment := centre.
    void setupView() override;

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(const std::optional<std::string>& title);
    void setTitle(const QString& title);
    int alignment() const { return m_alignment; }
    void setAlignment(int alignment) { m_alignment = alignment; }

    // Where the title goes when the box paints the rectangle `rect`.
    static QRectF titleRectForRect(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString qTitle() const;

    std::optional<std::string> m_title;
    int m_alignment = AlignmentCenter;
};
