#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// A bar on the terminal while a large file is read ("Reading FILE [#####     ] 45%"), redrawn in place at
// each whole percent; nothing at all when not shown (the output is not a terminal, or the file is small).
class TerminalProgress {
public:
    TerminalProgress(std::ostream& err, std::string label, bool shown)
        : m_err(err), m_label(std::move(label)), m_shown(shown) {}

    // `done` of `total` bytes read; the bar ends its line when they are equal.
    void operator()(std::uint64_t done, std::uint64_t total);

private:
    std::ostream& m_err;
    std::string m_label;
    bool m_shown;
    int m_lastPercent = -1;
};
