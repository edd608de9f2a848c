/*
 * Relays one client connection at a time, on a thread of its own, from a loopback TCP port to the
 * server's Unix socket, and can swallow one answer. loseAnswerTo() arms a marker under the mutex.
 * relay() checks each chunk the client sends with claimMarker(), which disarms the marker on its
 * first match. From then on, relay() keeps the server's bytes from the client until a
 * ReadyForQuery header has arrived, then closes both sockets and counts the loss. A byte on the
 * wakeup pipe ends both the accept loop and any relay in progress.
 */
#include "AnswerLosingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// The server's ReadyForQuery message header: the last message of every answer.
const std::string kReadyForQuery("Z\0\0\0\x05", 5);

// Loops because send may take only part of the data; MSG_NOSIGNAL turns a vanished peer into an
// error return instead of SIGPIPE.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Binding port 0 lets the system choose a free port, read back with getsockname; any failed step
// throws with errno's text.
AnswerLosingRelay::AnswerLosingRelay(const std::string& serverSocketPath) : m_serverSocketPath(serverSocketPath) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(m_wakeup) != 0) {
        throw std::runtime_error(std::string("relay: ") + std::strerror(errno));
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

// One byte on the pipe wakes the poll of run() or relay(), and both then return, so join() does
// not wait on a blocked thread.
AnswerLosingRelay::~AnswerLosingRelay() {
    const char stop = 's';
    (void)::write(m_wakeup[1], &stop, 1);
    m_thread.join();
    ::close(m_listener);
    ::close(m_wakeup[0]);
    ::close(m_wakeup[1]);
}

void AnswerLosingRelay::loseAnswerTo(const std::string& marker) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_marker = marker;
}

bool AnswerLosingRelay::claimMarker(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The marker is looked for within one chunk read from the client; clearing it makes the loss
    // happen only once.
    if (m_marker.empty() || bytes.find(m_marker) == std::string::npos) {
        return false;
    }
    m_marker.clear();
    return true;
}

// One connection at a time is all the tests need: a device's session, and after a lost answer its
// reconnection, which arrives once the first has been closed.
void AnswerLosingRelay::run() {
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wakeup[0], POLLIN, 0}};
        // A poll error or any byte on the wakeup pipe ends the thread; otherwise the listener is
        // ready to accept.
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client >= 0) {
            relay(client);
        }
    }
}

void AnswerLosingRelay::relay(int client) {
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_serverSocketPath.c_str(), sizeof address.sun_path - 1);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0) {
            ::close(server);
        }
        return;
    }
    bool losing = false;
    std::string swallowed;
    std::vector<char> buffer(65536);
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_wakeup[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || (fds[2].revents & POLLIN) != 0) {
            break;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                break;
            }
            const std::string bytes(buffer.data(), static_cast<std::size_t>(n));
            // Once set, losing stays set for the rest of this connection; the marked chunk itself
            // still reaches the server.
            losing = losing || claimMarker(bytes);
            if (!sendAll(server, bytes.data(), bytes.size())) {
                break;
            }
        }
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                break;
            }
            if (losing) {
                // Collected across reads, so a ReadyForQuery header split between two chunks is
                // still found.
                swallowed.append(buffer.data(), static_cast<std::size_t>(n));
                if (swallowed.find(kReadyForQuery) != std::string::npos) {
                    ++m_lost;
                    break; // the answer is complete, and the client never gets it
                }
            } else if (!sendAll(client, buffer.data(), static_cast<std::size_t>(n))) {
                break;
            }
        }
    }
    ::close(server);
    ::close(client);
}
