#include "TerminalProgress.h"

namespace {
constexpr int kWidth = 30;
}

void TerminalProgress::operator()(std::uint64_t done, std::uint64_t total) {
    if (!m_shown || total == 0) {
        return;
    }
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == m_lastPercent) {
        return; // a terminal redrawn for every chunk would slow a large import for nothing
    }
    m_lastPercent = percent;
    const int filled = percent * kWidth / 100;
    m_err << '\r' << m_label << " [" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << percent
          << '%' << (done == total ? "\n" : "") << std::flush;
}
