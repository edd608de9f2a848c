#pragma once

#include "LogCapture.h"
#include "PgTestCluster.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

// Reads every log line a run produced, the client's (its logger, from the audit's start) and the test server's
// (its log file, from the audit's start), and fails the test for each line that holds a secret it was told:
// a password (or any other text it was told), or a ballot's choices.
//
// Choices are many (one set per ballot of a run), so they are not searched for one by one: every "{...}" in a
// line is looked up among the choices given, written as the client writes its integer array ("{4,17,9}", the
// ids in the order sent).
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
    // A ballot's choices as an array literal, with or without the quotes around it ("'{4,17}'", "{4,17}").
    void addChoices(std::string literal) {
        if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') {
            literal = literal.substr(1, literal.size() - 2);
        }
        if (literal.size() > 2) { // not the empty array
            std::lock_guard<std::mutex> lock(m_mutex);
            m_choices.insert(std::move(literal));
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
        std::unordered_set<std::string> choices;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            secrets = m_secrets;
            choices = m_choices;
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
            for (auto open = line.find('{'); open != std::string::npos; open = line.find('{', open + 1)) {
                const auto close = line.find('}', open);
                if (close != std::string::npos && choices.count(line.substr(open, close - open + 1)) > 0) {
                    ADD_FAILURE() << "a ballot's choices in the " << whose << "'s log: " << line;
                }
            }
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
    std::unordered_set<std::string> m_choices;
    std::size_t m_linesRead = 0;
};
