#include "RouteReachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

std::shared_ptr<RouteReachability> RouteReachability::create(const std::string& hostName) {
    // inet_pton accepts exactly the dotted quad (four decimal parts, each 0-255, no leading zeros), which is
    // the only form the server address is given in; anything else (names, IPv6, "1.2.3") has no monitor.
    in_addr address{};
    if (inet_pton(AF_INET, hostName.c_str(), &address) != 1) {
        return nullptr;
    }
    return std::shared_ptr<RouteReachability>(new RouteReachability(address.s_addr));
}

Reachability::NetworkStatus RouteReachability::currentReachabilityStatus() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return NetworkStatus::NotReachable;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9); // any port: connect() on a datagram socket only looks the route up
    target.sin_addr.s_addr = m_address;
    // ENETUNREACH / EHOSTUNREACH when the kernel has no route; success sends nothing on the wire.
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    ::close(fd);
    return rc == 0 ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable;
}
