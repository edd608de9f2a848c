// The seams other than time: reachability (production asks the kernel for a route; tests script answers)
// and the immediate process exit.
#include "ProcessExit.h"
#include "Reachability.h"
#include "RouteReachability.h"
#include "ScriptedReachability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Status = Reachability::NetworkStatus;

// A null monitor reads as NotReachable, so a rejected host name and a failed creation give the
// same answer.
Status statusOf(const std::string& host) {
    auto monitor = Reachability::reachabilityWithHostName(host);
    return monitor ? monitor->currentReachabilityStatus() : Status::NotReachable;
}

class NotADottedQuad : public ::testing::TestWithParam<const char*> {};

TEST_P(NotADottedQuad, hasNoMonitorAndIsNotReachable) {
    EXPECT_EQ(Reachability::reachabilityWithHostName(GetParam()), nullptr);
    EXPECT_EQ(statusOf(GetParam()), Status::NotReachable);
}

// Only a strict dotted quad is accepted. Each value here is rejected: empty, a name, an octet over
// 255, three or five parts, leading zeros, surrounding spaces, IPv6, a port, hex, and a sign.
INSTANTIATE_TEST_SUITE_P(Addresses, NotADottedQuad,
                         ::testing::Values("", "localhost", "127.0.0.256", "127.0.0", "127.0.0.1.5", "127.000.0.1",
                                           " 127.0.0.1", "127.0.0.1 ", "::1", "10.20.30.40:9567", "0x7f.0.0.1",
                                           "-1.0.0.1"));

// Any host with a route is reported as ReachableViaWiFi.
TEST(RouteReachabilityTest, loopbackHasARoute) {
    EXPECT_EQ(statusOf("127.0.0.1"), Status::ReachableViaWiFi);
}

TEST(RouteReachabilityTest, addressTheKernelRefusesToConnectIsNotReachable) {
    // The limited broadcast address: a datagram socket without SO_BROADCAST may not connect to it.
    EXPECT_EQ(statusOf("255.255.255.255"), Status::NotReachable);
}

// The scripted answers are given in order and the fallback after that. Every host is recorded and
// counted, even one that is not an address, and setCreationFails makes the factory return null.
TEST(ScriptedReachabilityTest, answersTheScriptInOrderThenTheFallbackAndRecordsHosts) {
    ScriptedReachability scripted;
    scripted.script({false, true});
    scripted.setFallback(false);
    EXPECT_EQ(statusOf("10.20.30.40"), Status::NotReachable);
    EXPECT_EQ(statusOf("10.20.30.40"), Status::ReachableViaWiFi);
    EXPECT_EQ(statusOf("not even an address"), Status::NotReachable);
    EXPECT_EQ(scripted.hostsAsked(), (std::vector<std::string>{"10.20.30.40", "10.20.30.40", "not even an address"}));
    EXPECT_EQ(scripted.checks(), 3);

    scripted.setCreationFails(true);
    EXPECT_EQ(Reachability::reachabilityWithHostName("10.20.30.40"), nullptr);
}

// Leaving the scope ends the scripting, so the kernel's answer for loopback comes back.
TEST(ScriptedReachabilityTest, goingAwayRestoresTheKernelsAnswer) {
    {
        ScriptedReachability scripted;
        scripted.setFallback(false);
        EXPECT_EQ(statusOf("127.0.0.1"), Status::NotReachable);
    }
    EXPECT_EQ(statusOf("127.0.0.1"), Status::ReachableViaWiFi);
}

TEST(ProcessExitTest, handlerRecordsTheStatusInsteadOfEnding) {
    std::vector<int> statuses;
    ProcessExit::setHandler([&](int status) { statuses.push_back(status); });
    ProcessExit::exitImmediately(0);
    ProcessExit::exitImmediately(3);
    // The handler is cleared again before the checks, so later code ends the process for real.
    ProcessExit::setHandler(nullptr);
    EXPECT_EQ(statuses, (std::vector<int>{0, 3}));
}

// Prints a marker that the death test expects never to see.
void cleanupThatMustNotRun() {
    std::fputs("clean-up ran\n", stderr);
}

TEST(ProcessExitDeathTest, productionEndsAtOnceWithoutCleanUp) {
    // The threadsafe style runs the death test's body in a freshly started copy of the test
    // program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expects exit code 5 and the flushed "ending", with neither the atexit marker nor "still
    // running". So exitImmediately neither runs atexit handlers nor returns.
    EXPECT_EXIT(
        {
            std::atexit(cleanupThatMustNotRun);
            std::fputs("ending\n", stderr);
            std::fflush(stderr);
            ProcessExit::exitImmediately(5);
            std::fputs("still running\n", stderr);
        },
        ::testing::ExitedWithCode(5),
        ::testing::AllOf(::testing::HasSubstr("ending"), ::testing::Not(::testing::HasSubstr("clean-up ran")),
                         ::testing::Not(::testing::HasSubstr("still running"))));
}

} // namespace
