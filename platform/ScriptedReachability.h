#pragma once

#include "Reachability.h"

#include <deque>
#include <string>
#include <vector>

// Test reachability: every monitor created while this is installed answers the next scripted status;
// when the script is used up it answers the fallback. Records every host a monitor was asked for.
class ScriptedReachability {
public:
    // Installs itself as the reachability factory; the destructor restores production.
    ScriptedReachability();
    ~ScriptedReachability();
    ScriptedReachability(const ScriptedReachability&) = delete;
    ScriptedReachability& operator=(const ScriptedReachability&) = delete;

    // Answers for the next checks, in order (true = reachable via Wi-Fi).
    void script(std::initializer_list<bool> reachable);
    void setFallback(bool reachable) { m_fallback = reachable; }
    // When set, reachabilityWithHostName answers null (a monitor that could not be created).
    void setCreationFails(bool fails) { m_creationFails = fails; }

    // The host names monitors were created for, in order (one per reachabilityWithHostName call).
    const std::vector<std::string>& hostsAsked() const { return m_hostsAsked; }
    // How many statuses were read.
    int checks() const { return m_checks; }

private:
    Reachability::NetworkStatus next();
    std::deque<bool> m_script;
    bool m_fallback = false;
    bool m_creationFails = false;
    std::vector<std::string> m_hostsAsked;
    int m_checks = 0;
};
