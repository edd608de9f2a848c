/*
 * Moves the constructing thread into a new network namespace, keeps one socket made there, and
 * flips the IFF_UP flag of that namespace's loopback through ioctl on that socket. The constructor
 * brings the loopback up, and any failed step leaves available() false with the reason in why().
 */
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

PrivateNetwork::PrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) {
        m_why = std::string("cannot make a network namespace: ") + std::strerror(errno);
        return;
    }
    // Made after unshare, so it lives in the new namespace.
    m_control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_available = m_control >= 0 && restore(); // a new namespace's loopback starts down
    if (!m_available) {
        m_why = "cannot bring up the private network's loopback";
    }
}

PrivateNetwork::~PrivateNetwork() {
    if (m_control >= 0) {
        ::close(m_control);
    }
}

bool PrivateNetwork::setLoopbackUp(bool up) const {
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first so that only IFF_UP changes when they are written back.
    bool done = m_control >= 0 && ::ioctl(m_control, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        request.ifr_flags = static_cast<short>(up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP));
        done = ::ioctl(m_control, SIOCSIFFLAGS, &request) == 0;
    }
    if (!done) {
        ADD_FAILURE() << "cannot take the private loopback " << (up ? "up" : "down") << ": " << std::strerror(errno);
    }
    return done;
}
