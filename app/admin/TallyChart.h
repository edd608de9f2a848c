#pragma once

#include <QtCharts/QChart>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A round's tally as a horizontal bar chart written to a PNG file, drawn with Qt Charts off screen. One category
// per candidate, in the table's order (most votes at the top), labelled as the table's row: its rank (equal votes
// marked "=") and name, and the register id of a name that more than one candidate bears. A candidate without
// votes keeps its label but has no bar.
class TallyChart {
public:
    struct Bar {
        std::string rank; // as the table prints it: "2=" for equal votes
        std::string name;
        std::int32_t id = 0;
        int votes = 0;
    };

    // The colour of every bar, and nothing else in the picture, so that the bars can be found in its pixels.
    static constexpr unsigned int barRgb = 0x1f5fbf;

    // The category labels, top to bottom: one per bar, all different.
    static std::vector<std::string> labels(const std::vector<Bar>& bars);
    // The chart as drawn (needs a QApplication). Its one bar set holds the votes and its category axis the
    // labels, both from the bottom up.
    static std::unique_ptr<QChart> chart(const std::string& title, const std::vector<Bar>& bars);
    // Needs a QApplication (created by the caller). False with `error` set when the file cannot be written.
    static bool write(const std::string& title, const std::vector<Bar>& bars, const std::string& path,
                      std::string& error);
};
