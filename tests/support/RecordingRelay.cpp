/*
 * Copies bytes between accepted loopback connections and the target on one background thread,
 * which polls a wake pipe, the listener and both ends of each link, appending every byte to that
 * link's capture. Test threads change its behaviour through fields under m_mutex (the marker,
 * silence, counters) and reach the thread through the pipe: 's' stops it, 'r' resets all links. An
 * answer is lost by withholding a link's server bytes until a ReadyForQuery header shows up among
 * them.
 */
#include "RecordingRelay.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace {

// Writes all of `data` to `fd`; false when the peer has gone.
bool writeAll(int fd, const char* data, std::size_t size) {
    // Loops because send may write only part; MSG_NOSIGNAL makes a closed peer an EPIPE error
    // instead of a SIGPIPE that would end the test process, and a zero-byte send also counts as
    // the peer gone.
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

RecordingRelay::RecordingRelay(const std::string& listenAddress, Target target) : m_target(std::move(target)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    if (m_listener < 0 || ::inet_pton(AF_INET, listenAddress.c_str(), &addr.sin_addr) != 1 ||
        (ntohl(addr.sin_addr.s_addr) >> 24) != 127 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listener, 16) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "the relay cannot listen on loopback address " << listenAddress << ": "
                      << std::strerror(errno);
        return;
    }
    // Port 0 above lets the kernel pick a free port, read back here.
    socklen_t len = sizeof addr;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

RecordingRelay::~RecordingRelay() {
    if (m_thread.joinable()) {
        // 's' makes run() leave its loop and close its links; the thread is joined before the
        // descriptors are closed so it never polls a closed one.
        const char stop = 's';
        (void)!::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::vector<RecordingRelay::Capture> RecordingRelay::captures() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_captures;
}

bool RecordingRelay::sawInClear(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_captures.begin(), m_captures.end(), [&](const Capture& c) {
        return c.fromClient.find(text) != std::string::npos || c.fromServer.find(text) != std::string::npos;
    });
}

bool RecordingRelay::startsTls(const Capture& capture) {
    // PostgreSQL's SSLRequest: length 8, code 80877103; the server answers 'S', then speaks TLS (a handshake
    // record, content type 22, version 3.x).
    static const std::string sslRequest("\x00\x00\x00\x08\x04\xd2\x16\x2f", 8);
    return capture.fromClient.rfind(sslRequest, 0) == 0 && capture.fromServer.rfind("S\x16\x03", 0) == 0;
}

void RecordingRelay::loseAnswerTo(const std::string& marker, AfterLoss after, std::function<void()> onLoss) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // One marker at a time: a new call replaces one not yet met, and run() clears it when met, so
    // it fires once.
    m_loseMarker = marker;
    m_afterLoss = after;
    m_onLoss = std::move(onLoss);
}

void RecordingRelay::resetConnections() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) {
        return;
    }
    // Each call takes a number and waits until the thread's done count reaches it; the thread sets
    // done to every request written so far, so one pass can answer several callers, and wait
    // releases the lock while blocked.
    const int asked = ++m_resetsAsked;
    const char reset = 'r';
    (void)!::write(m_wake[1], &reset, 1);
    m_resetDone.wait(lock, [&] { return m_resetsDone >= asked; });
}

void RecordingRelay::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

int RecordingRelay::answersLost() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answersLost;
}

int RecordingRelay::connectToTarget() const {
    // A non-empty unixSocket takes precedence over host and port; either failure returns -1 with
    // no descriptor left open.
    if (!m_target.unixSocket.empty()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, m_target.unixSocket.c_str(), sizeof addr.sun_path - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            return fd;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(m_target.port));
    // inet_pton takes only a numeric IPv4 address, so host cannot be a name such as localhost.
    if (fd >= 0 && ::inet_pton(AF_INET, m_target.host.c_str(), &addr.sin_addr) == 1 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

void RecordingRelay::run() {
    struct Link {
        int client;
        int server;
        std::size_t capture;
        bool losing = false;   // the server's answer is being swallowed
        std::string swallowed; // what was swallowed so far
        bool silent = false;   // its answer was lost and it stays open, copying nothing
    };
    // The server's ReadyForQuery message header: the last message of every answer.
    static const std::string readyForQuery("Z\0\0\0\x05", 5);
    std::vector<Link> links;
    auto closeLink = [](const Link& link) {
        ::close(link.client);
        ::close(link.server);
    };
    // Closing with a zero linger time sends a reset instead of an orderly end.
    auto resetLink = [&](const Link& link) {
        const linger abort{1, 0};
        ::setsockopt(link.client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::setsockopt(link.server, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        closeLink(link);
    };
    char buffer[65536];
    for (;;) {
        // Rebuilt each pass in a fixed layout: 0 is the wake pipe, 1 the listener, then link i's
        // client at 2+2i and server at 3+2i, so link 1's server is at 5.
        std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Link& link : links) {
            fds.push_back({link.client, POLLIN, 0});
            fds.push_back({link.server, POLLIN, 0});
        }
        // No timeout: the loop turns only when some descriptor is ready.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[0].revents != 0) {
            char command = 's';
            if (::read(m_wake[0], &command, 1) != 1 || command == 's') {
                break;
            }
            // A reset: every open connection, at once. The links' readiness below belongs to them.
            for (const Link& link : links) {
                resetLink(link);
            }
            links.clear();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_resetsDone = m_resetsAsked;
            m_resetDone.notify_all();
            continue;
        }
        // Surviving links go here so links keeps its old order, matching the fd layout, until the
        // loop ends.
        std::vector<Link> open;
        for (std::size_t i = 0; i < links.size(); ++i) {
            Link& link = links[i];
            bool alive = true;
            for (int side = 0; side < 2 && alive; ++side) {
                if (fds[2 + 2 * i + side].revents == 0) {
                    continue;
                }
                const int from = side == 0 ? link.client : link.server;
                const int to = side == 0 ? link.server : link.client;
                const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
                // Zero is an orderly close and any other error ends the link; only EINTR keeps it.
                if (n <= 0) {
                    alive = n < 0 && errno == EINTR;
                    continue;
                }
                // Bytes are recorded before the silence check, so captures also hold what arrived
                // while silent.
                bool silent = link.silent;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    silent = silent || m_silent;
                    Capture& capture = m_captures[link.capture];
                    (side == 0 ? capture.fromClient : capture.fromServer).append(buffer, static_cast<std::size_t>(n));
                    // Only the client's bytes are searched, one recv at a time; once met, losing
                    // applies to every later server byte on this link.
                    if (side == 0 && !m_loseMarker.empty() &&
                        std::string_view(buffer, static_cast<std::size_t>(n)).find(m_loseMarker) !=
                            std::string_view::npos) {
                        m_loseMarker.clear();
                        link.losing = true;
                    }
                }
                if (silent) {
                    continue;
                }
                if (side == 1 && link.losing) {
                    link.swallowed.append(buffer, static_cast<std::size_t>(n));
                    // The search covers all bytes swallowed so far, so a header split across two
                    // reads is still found.
                    if (link.swallowed.find(readyForQuery) != std::string::npos) {
                        // The answer is complete, and the client never gets it.
                        std::function<void()> onLoss;
                        {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            ++m_answersLost;
                            if (m_afterLoss == AfterLoss::GoSilent) {
                                link.silent = true;
                                onLoss = std::move(m_onLoss);
                                m_onLoss = nullptr;
                            }
                        }
                        // Close leaves alive false, so the link is closed below; GoSilent keeps it
                        // open with every later byte captured and dropped.
                        alive = link.silent;
                        // Called outside m_mutex, so the callback may call the relay's own locking
                        // methods without deadlock.
                        if (onLoss) {
                            onLoss();
                        }
                    }
                    continue;
                }
                alive = writeAll(to, buffer, static_cast<std::size_t>(n));
            }
            if (alive) {
                open.push_back(link);
            } else {
                // Either end gone: the other learns it as it would from the network.
                closeLink(link);
            }
        }
        links = std::move(open);
        // Accepted only after the links are handled, so the new descriptors join the poll set on
        // the next pass; if connectToTarget fails the client is closed with no capture made.
        if (fds[1].revents != 0) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int server = connectToTarget();
                if (server < 0) {
                    ::close(client);
                } else {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_captures.emplace_back();
                    // Added under the lock so captures() sees it at once; its index is the last
                    // one.
                    links.push_back({client, server, m_captures.size() - 1, false, {}, false});
                }
            }
        }
    }
    // Reached on stop or a failed poll: links still open get an orderly close.
    for (const Link& link : links) {
        closeLink(link);
    }
}
