#pragma once

#include "VeltoLogger.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// While alive, records every line written to the "jov" logger (the text of the line, without the
// line break), next to the logger's other sinks.
//
//   LogCapture log;
//   session->execute("SELECT 1");
//   EXPECT_TRUE(log.contains("ms to execute SELECT 1"));
class LogCapture {
public:
    LogCapture() : m_logger(VeltoLogger::logger()), m_sink(std::make_shared<Sink>()) {
        m_logger->sinks().push_back(m_sink);
    }
    ~LogCapture() {
        auto& sinks = m_logger->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const { return m_sink->lines(); }
    // True when any line holds `text`.
    bool contains(std::string_view text) const {
        const auto all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    void clear() { m_sink->clear(); }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::vector<std::string> lines() {
            std::lock_guard<std::mutex> lock(this->mutex_);
            return m_lines;
        }
        void clear() {
            std::lock_guard<std::mutex> lock(this->mutex_);
            m_lines.clear();
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            m_lines.emplace_back(msg.payload.begin(), msg.payload.end());
        }
        void flush_() override {}

    private:
        std::vector<std::string> m_lines;
    };

    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<Sink> m_sink;
};
