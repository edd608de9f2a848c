#pragma once

#include "LogCapture.h"
#include "PgTestCluster.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Reads every log line a run produced, the client's (its logger, from the audit's start) and the test server's
// (its log file, from the audit's start), and fails the test for each line that holds a secret it was told:
// a password, or a ballot's choices as the client writes them into its statement.
//
//   SecretsAudit audit;
//   audit.addSecret(password);                 // before or during the run
//   ... the run ...
//   audit.check();                             // fails the test for every line with a secret
class SecretsAudit {
public:
    SecretsAudit() : m_serverLogStart(PgTestCluster::shared().serverLog().size()) {}

    // Callable from any thread; empty texts are ignored.
    void addSecret(const std::string& secret) {
        if (!secret.empty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_secrets.insert(secret);
        }
    }
    // The server's log since the audit began.
    std::string serverLog() const {
        const std::string all = PgTestCluster::shared().serverLog();
        return all.size() >= m_serverLogStart ? all.substr(m_serverLogStart) : all;
    }
    // How many lines were read by the last check(), client's and server's.
    std::size_t linesRead() const { return m_linesRead; }

    void check() {
        std::set<std::string> secrets;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            secrets = m_secrets;
        }
        std::vector<std::pair<std::string, std::string>> lines; // (whose, line)
        for (const std::string& line : m_client.lines()) {
            lines.emplace_back("client", line);
        }
        std::istringstream serverLines(serverLog());
        for (std::string line; std::getline(serverLines, line);) {
            lines.emplace_back("server", line);
        }
        m_linesRead = lines.size();
        for (const auto& [whose, line] : lines) {
            for (const std::string& secret : secrets) {
                if (const auto at = line.find(secret); at != std::string::npos) {
                    std::string shown = line;
                    shown.replace(at, secret.size(), "<the secret>");
                    ADD_FAILURE() << "a secret in the " << whose << "'s log: " << shown;
                }
            }
        }
    }

private:
    LogCapture m_client;
    std::size_t m_serverLogStart;
    std::mutex m_mutex;
    std::set<std::string> m_secrets;
    std::size_t m_linesRead = 0;
};
