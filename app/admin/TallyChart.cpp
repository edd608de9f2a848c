#include "TallyChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QPainter>
#include <QValueAxis>

#include <fmt/format.h>

#include <algorithm>

bool TallyChart::write(const std::string& title, const std::vector<Bar>& bars, const std::string& path,
                       std::string& error) {
    const QColor barColour(QRgb(0xff000000u | barRgb));
    auto* set = new QBarSet(QStringLiteral("votes"));
    set->setColor(barColour);
    set->setBorderColor(barColour);
    set->setLabelColor(Qt::black);
    QStringList names;
    int most = 0;
    // Categories run from the bottom up: the last candidate first, so the winner is on top.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        *set << it->votes;
        names << QString::fromStdString(it->name.empty() ? std::string("(no name)") : it->name);
        most = std::max(most, it->votes);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    // Beside the bar, not on it: the bar stays one block of its colour.
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);

    QChart chart;
    chart.setAnimationOptions(QChart::NoAnimation);
    chart.setTheme(QChart::ChartThemeLight);
    chart.setBackgroundBrush(Qt::white);
    chart.setTitle(QString::fromStdString(title));
    chart.addSeries(series);
    chart.legend()->hide();
    auto* categories = new QBarCategoryAxis;
    categories->append(names);
    chart.addAxis(categories, Qt::AlignLeft);
    series->attachAxis(categories);
    auto* votes = new QValueAxis;
    // Room to the right of the longest bar for its label, and whole numbers of votes on the axis.
    const int top = most + std::max(1, most / 10);
    votes->setRange(0, top);
    if (top <= 10) {
        votes->setTickCount(top + 1);
    } else {
        votes->applyNiceNumbers();
    }
    votes->setLabelFormat(QStringLiteral("%d"));
    votes->setTitleText(QStringLiteral("votes"));
    chart.addAxis(votes, Qt::AlignBottom);
    series->attachAxis(votes);

    const QSizeF size(800, 140 + 32 * std::max<std::size_t>(bars.size(), 1));
    QGraphicsScene scene;
    scene.addItem(&chart);
    chart.setGeometry(QRectF(QPointF(0, 0), size));
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    }
    scene.removeItem(&chart);
    if (!image.save(QString::fromStdString(path), "PNG")) {
        error = fmt::format("The chart cannot be written to {}.", path);
        return false;
    }
    return true;
}
