#pragma once

#include <string>
#include <vector>

// A round's tally as a horizontal bar chart written to a PNG file, drawn with Qt Charts off screen. Each
// candidate is a category (most votes at the top); a candidate without votes has no bar.
class TallyChart {
public:
    struct Bar {
        std::string name;
        int votes = 0;
    };

    // The colour of every bar, and nothing else in the picture, so that the bars can be found in its pixels.
    static constexpr unsigned int barRgb = 0x1f5fbf;

    // Needs a QApplication (created by the caller). False with `error` set when the file cannot be written.
    static bool write(const std::string& title, const std::vector<Bar>& bars, const std::string& path,
                      std::string& error);
};
