// The tally chart against the table it draws: one bar per candidate with the table's votes, in the table's
// order, each labelled as its row is, names that repeat told apart, read back from the chart's series and from
// the pixels of the picture written.
#include "TallyChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The round of the report: two register entries "Late Entry" with a vote each, equal votes, and no votes.
const std::vector<TallyChart::Bar> round = {
    {"1", "Ada Obi", 17, 10},    {"2", "Ben Cole", 18, 8},    {"3", "Cara Diaz", 19, 6},
    {"4", "Dan Eze", 20, 4},     {"5", "Eva Fors", 21, 2},    {"6=", "Gil Hart", 22, 1},
    {"6=", "Late Entry", 23, 1}, {"6=", "Late Entry", 24, 1}, {"9", "Ivo Jones", 25, 0},
};

TEST(TallyChart, hasOneCategoryPerCandidateWithTheTablesVotesAndLabels) {
    const auto labels = TallyChart::labels(round);
    EXPECT_EQ(labels, (std::vector<std::string>{"1  Ada Obi", "2  Ben Cole", "3  Cara Diaz", "4  Dan Eze",
                                                "5  Eva Fors", "6=  Gil Hart", "6=  Late Entry (id 23)",
                                                "6=  Late Entry (id 24)", "9  Ivo Jones"}));

    const auto chart = TallyChart::chart("round 1", round);
    ASSERT_EQ(chart->series().size(), 1);
    auto* series = qobject_cast<QHorizontalBarSeries*>(chart->series().front());
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->barSets().size(), 1);
    const QBarSet* set = series->barSets().front();
    auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
    ASSERT_NE(axis, nullptr);
    // Bottom up: the category of each value is the candidate whose votes it holds.
    ASSERT_EQ(axis->count(), static_cast<int>(round.size()));
    ASSERT_EQ(set->count(), static_cast<int>(round.size()));
    for (std::size_t i = 0; i < round.size(); ++i) {
        const int bottomUp = static_cast<int>(round.size() - 1 - i);
        EXPECT_EQ(axis->at(bottomUp).toStdString(), labels[i]);
        EXPECT_EQ(set->at(bottomUp), round[i].votes) << labels[i];
    }
}

// The bars' lengths in the picture, top to bottom: each run of the bar colour across the row at its middle.
std::vector<int> barLengths(const QImage& image) {
    std::vector<int> lengths;
    bool inBar = false;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run += (image.pixel(x, y) & 0xffffffu) == TallyChart::barRgb;
        }
        if (run > 0 && !inBar) {
            // Measured a few rows in, clear of the bar's antialiased edge.
            const int middle = std::min(y + 4, image.height() - 1);
            int length = 0;
            for (int x = 0; x < image.width(); ++x) {
                length += (image.pixel(x, middle) & 0xffffffu) == TallyChart::barRgb;
            }
            lengths.push_back(length);
        }
        inBar = run > 0;
    }
    return lengths;
}

TEST(TallyChart, drawsEveryBarAsLongAsItsVotesInTheTablesOrder) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("chart.png").toStdString();
    std::string error;
    ASSERT_TRUE(TallyChart::write("round 1", round, path, error)) << error;
    const QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    const std::vector<int> lengths = barLengths(image);
    ASSERT_EQ(lengths.size(), round.size() - 1) << "a bar for each candidate with votes";
    // Proportional to the votes, within a pixel or two of rounding: ten votes are ten times one vote's bar.
    const double perVote = lengths.front() / 10.0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_NEAR(lengths[i], perVote * round[i].votes, 2.0) << round[i].name << " " << round[i].id;
    }
}

} // namespace
