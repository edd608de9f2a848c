#pragma once

#include <string>

// A network of the calling thread's own: a fresh network namespace holding only a loopback device, which the
// test can take down and bring back. Taking it down makes a dead link at the packet level: every segment on
// 127.0.0.0/8 inside it vanishes without an answer, as on a cable cut or a server switched off, while the
// sockets on both ends stay open. (A relay that merely stops copying bytes cannot do this: its kernel still
// acknowledges every segment and answers every keepalive probe, so the device would never learn.)
//
// Only the calling thread moves (and the threads it starts afterwards, the sockets they open); the rest of
// the test process stays on the machine's network. A private unix socket (the test server's) is reached from
// inside as from outside. Needs the right to make a network namespace (root, CAP_SYS_ADMIN); without it
// available() is false and why() says so, for the test to skip.
class PrivateNetwork {
public:
    PrivateNetwork();
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    bool available() const { return m_available; }
    const std::string& why() const { return m_why; }

    // Takes the loopback device down (cut) or up (restore); false, with the test failed, when it cannot.
    // Callable from any thread started inside the network.
    bool cut() const { return setLoopbackUp(false); }
    bool restore() const { return setLoopbackUp(true); }

private:
    bool setLoopbackUp(bool up) const;

    int m_control = -1; // a socket opened inside: it acts on the network's devices from any thread
    bool m_available = false;
    std::string m_why;
};
