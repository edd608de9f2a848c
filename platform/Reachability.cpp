/*
 * Creation goes through a function-local static factory. An installed factory wins; otherwise a
 * RouteReachability is built, which is null for any text that is not IPv4.
 */
#include "Reachability.h"

#include "RouteReachability.h"

namespace {
Reachability::Factory& installedFactory() {
    static Reachability::Factory factory;
    return factory;
}
} // namespace

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    if (installedFactory()) {
        return installedFactory()(hostName);
    }
    return RouteReachability::create(hostName);
}

void Reachability::setFactory(Factory factory) {
    installedFactory() = std::move(factory);
}
