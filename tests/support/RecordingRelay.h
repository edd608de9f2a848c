#pragma once

#include <condition_variable>
#include <functional>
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
//
// And it can fail the way a network does: reset every connection at once (the client gets a TCP reset), or
// go silent, copying nothing either way while every connection stays open (new ones too). Silence at the
// relay is only half a dead link, since the relay's kernel still acknowledges what the client sends; run the
// relay inside a PrivateNetwork and cut that network for the other half.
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

    // What becomes of the connection once an answer is lost.
    enum class AfterLoss {
        Close,    // both ends closed: the client learns at once that the connection is gone
        GoSilent, // left open and silent from then on, and `onLoss` is called (on the relay's thread)
    };
    // Loses the answer to the next statement whose text contains `marker` (once).
    void loseAnswerTo(const std::string& marker, AfterLoss after = AfterLoss::Close, std::function<void()> onLoss = {});
    // How many answers have been lost so far.
    int answersLost() const;

    // Resets every connection open now (each client gets a TCP reset; the server sees its client go).
    // Returns once done.
    void resetConnections();
    // Silent: bytes from either end are read and dropped, and nothing is closed. Not silent: copied again.
    void setSilent(bool silent);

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
    AfterLoss m_afterLoss = AfterLoss::Close;
    std::function<void()> m_onLoss;
    int m_answersLost = 0;
    bool m_silent = false;
    int m_resetsAsked = 0; // resets asked for, and done, by the relay's thread
    int m_resetsDone = 0;
    std::condition_variable m_resetDone;
    std::thread m_thread;
};
