#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A listener on the wire between a client and the test server: it accepts TCP connections on a free port of a
// loopback address, opens one to the server for each, copies the bytes both ways and keeps every byte it
// copied, so a test can ask what someone listening on the network would have read. It stops (closing every
// connection) when destroyed.
//
// It can also lose an answer: once told a marker, the first statement whose plain bytes carry it is passed to
// the server, and the server's whole answer (through ReadyForQuery, so the statement has committed) is
// swallowed before both ends of that connection are closed. The client then sees a lost connection after the
// server did the work: the fault that makes it reset and resend. Only on a path in clear, where the relay can
// read the statements.
class RecordingRelay {
public:
    // Where the relay connects for each client: the server's TCP address, or its private unix socket (the path
    // of the socket file) for a path that the server lets through without TLS.
    struct Target {
        std::string host;
        int port = 0;
        std::string unixSocket;
    };

    // Listens on `listenAddress` (an address in 127.0.0.0/8). Fails the test (GTest) when it cannot.
    RecordingRelay(const std::string& listenAddress, Target target);
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    int port() const { return m_port; }

    // The bytes of one relayed connection, each direction as it went.
    struct Capture {
        std::string fromClient;
        std::string fromServer;
    };
    // Every connection relayed so far, in the order they were accepted.
    std::vector<Capture> captures() const;
    // Whether `text` went over any relayed connection, in either direction, as plain bytes.
    bool sawInClear(const std::string& text) const;
    // Whether the connection went over to TLS before anything else: the client asked for it first, the server
    // agreed, and what followed from the server was a TLS handshake record.
    static bool startsTls(const Capture& capture);

    // Loses the answer to the next statement whose text contains `marker` (once).
    void loseAnswerTo(const std::string& marker);
    // How many answers have been lost so far.
    int answersLost() const;

private:
    void run();
    int connectToTarget() const;

    Target m_target;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1}; // written to stop the relay's thread
    mutable std::mutex m_mutex;
    std::vector<Capture> m_captures;
    std::string m_loseMarker;
    int m_answersLost = 0;
    std::thread m_thread;
};
