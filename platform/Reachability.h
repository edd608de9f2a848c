#pragma once

#include <functional>
#include <memory>
#include <string>

// A network reachability monitor for one host, asked synchronously for its current status.
// Seam: production monitors come from RouteReachability; tests install a factory with scripted answers
// (ScriptedReachability).
class Reachability {
public:
    enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };
    using Factory = std::function<std::shared_ptr<Reachability>(const std::string& hostName)>;

    virtual ~Reachability() = default;

    // reachabilityWithHostName: a monitor for the host, or null when none could be created (which
    // callers treat as not reachable).
    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    // The status now; blocks until the system has answered.
    virtual NetworkStatus currentReachabilityStatus() = 0;

    // Installs the factory reachabilityWithHostName uses (tests); an empty one restores production.
    static void setFactory(Factory factory);
};
