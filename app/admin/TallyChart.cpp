#include "TallyChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QPainter>
#include <QValueAxis>

#include <fmt/format.h>

#include <algorithm>
#include <map>

std::vector<std::string> TallyChart::labels(const std::vector<Bar>& bars) {
    std::map<std::string, int> bearers;
    for (const Bar& bar : bars) {
        ++bearers[bar.name];
    }
    // The category axis keeps one category per distinct label (a repeated one is dropped, and every bar after
    // it would stand beside the next candidate's name), so each label must be the candidate's alone: the
    // register id tells apart the candidates who share a name.
    std::vector<std::string> labels;
    for (const Bar& bar : bars) {
        const std::string name = bar.name.empty() ? std::string("(no name)") : bar.name;
        labels.push_back(fmt::format("{}  {}{}", bar.rank, name,
                                     bearers[bar.name] > 1 ? fmt::format(" (id {})", bar.id) : std::string()));
    }
    return labels;
}

std::unique_ptr<QChart> TallyChart::chart(const std::string& title, const std::vector<Bar>& bars) {
    const QColor barColour(QRgb(0xff000000u | barRgb));
    auto* set = new QBarSet(QStringLiteral("votes"));
    set->setColor(barColour);
    set->setBorderColor(barColour);
    set->setLabelColor(Qt::black);
    QStringList names;
    int most = 0;
    const std::vector<std::string> rowLabels = labels(bars);
    // Categories run from the bottom up: the last candidate first, so the winner is on top.
    for (std::size_t i = bars.size(); i-- > 0;) {
        *set << bars[i].votes;
        names << QString::fromStdString(rowLabels[i]);
        most = std::max(most, bars[i].votes);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    // Beside the bar, not on it: the bar stays one block of its colour.
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);

    auto chart = std::make_unique<QChart>();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTheme(QChart::ChartThemeLight);
    chart->setBackgroundBrush(Qt::white);
    chart->setTitle(QString::fromStdString(title));
    chart->addSeries(series);
    chart->legend()->hide();
    auto* categories = new QBarCategoryAxis;
    categories->append(names);
    chart->addAxis(categories, Qt::AlignLeft);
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
    chart->addAxis(votes, Qt::AlignBottom);
    series->attachAxis(votes);
    return chart;
}

bool TallyChart::write(const std::string& title, const std::vector<Bar>& bars, const std::string& path,
                       std::string& error) {
    std::unique_ptr<QChart> drawn = chart(title, bars);
    const QSizeF size(800, 140 + 32 * std::max<std::size_t>(bars.size(), 1));
    QGraphicsScene scene;
    scene.addItem(drawn.get());
    drawn->setGeometry(QRectF(QPointF(0, 0), size));
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    }
    scene.removeItem(drawn.get());
    if (!image.save(QString::fromStdString(path), "PNG")) {
        error = fmt::format("The chart cannot be written to {}.", path);
        return false;
    }
    return true;
}
