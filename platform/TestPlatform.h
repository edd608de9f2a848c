#pragma once

#include "ManualRunLoop.h"
#include "ScriptedReachability.h"

#include <vector>

// Every platform seam replaced for one test, restored on destruction: a manual run loop, scripted
// reachability, a recorded process exit, animations off; alerts left up are taken away and the regular look
// (Appearance) restored at both ends.
class TestPlatform {
public:
    TestPlatform();
    ~TestPlatform();
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

    ManualRunLoop& runLoop() { return m_runLoop; }
    ScriptedReachability& reachability() { return m_reachability; }
    // The statuses ProcessExit::exitImmediately was called with, in order.
    const std::vector<int>& exitStatuses() const { return m_exitStatuses; }

private:
    ManualRunLoop m_runLoop;
    ScriptedReachability m_reachability;
    std::vector<int> m_exitStatuses;
};
