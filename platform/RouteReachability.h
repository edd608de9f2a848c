#pragma once

#include "Reachability.h"

#include <cstdint>

// Production reachability: asks the kernel whether a route to the IPv4 address exists by connecting a UDP
// socket to it (connect on a datagram socket only picks a route; no packet is sent). A route means
// ReachableViaWiFi; no route (or any socket error) means NotReachable.
class RouteReachability : public Reachability {
public:
    // Null unless the text is a valid IPv4 dotted quad (four decimal parts 0-255, no leading zeros).
    static std::shared_ptr<RouteReachability> create(const std::string& hostName);
    NetworkStatus currentReachabilityStatus() override;

private:
    explicit RouteReachability(std::uint32_t addressNetworkOrder) : m_address(addressNetworkOrder) {}
    std::uint32_t m_address;
};
