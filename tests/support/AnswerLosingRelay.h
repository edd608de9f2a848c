#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// A TCP relay on 127.0.0.1 in front of the test server (reached over its private socket) that can lose an
// answer: once told a marker, the first statement that carries it is passed to the server, and the
// server's whole answer (through ReadyForQuery, so the statement has committed) is swallowed before the
// client's connection is closed. The client sees a lost connection after the server did the work, the
// fault that makes it reset and resend. Every other connection is relayed unchanged.
class AnswerLosingRelay {
public:
    explicit AnswerLosingRelay(const std::string& serverSocketPath);
    ~AnswerLosingRelay();
    AnswerLosingRelay(const AnswerLosingRelay&) = delete;
    AnswerLosingRelay& operator=(const AnswerLosingRelay&) = delete;

    int port() const { return m_port; }
    // Loses the answer to the next statement whose text contains `marker` (once).
    void loseAnswerTo(const std::string& marker);
    // How many answers have been lost so far.
    int answersLost() const { return m_lost; }

private:
    void run();
    void relay(int client);
    bool claimMarker(const std::string& bytes);

    std::string m_serverSocketPath;
    int m_listener = -1;
    int m_port = 0;
    int m_wakeup[2] = {-1, -1}; // written to end the relay
    std::mutex m_mutex;
    std::string m_marker;
    std::atomic<int> m_lost{0};
    std::thread m_thread;
};
