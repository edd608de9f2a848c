/*
 * Splits the host list at commas and accepts a host only if it is "localhost", starts with '/',
 * parses as IPv4 with first byte 127, or parses as the IPv6 loopback; the first other host, an
 * empty one included, gives false.
 */
#include "LoopbackAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <sstream>

bool isLoopbackAddress(const std::string& hosts) {
    std::istringstream list(hosts);
    std::string host;
    bool any = false;
    while (std::getline(list, host, ',')) {
        any = true;
        in_addr v4{};
        in6_addr v6{};
        const bool loopback = host == "localhost" || (!host.empty() && host.front() == '/') ||
                              (inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) ||
                              (inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6));
        if (!loopback) {
            return false;
        }
    }
    // An empty string yields no host at all, hence false.
    return any;
}
