/*
 * Checks the text VeltoLogger writes, read back through LogCapture, which adds a sink to the
 * shared logger for as long as it lives. Debug lines get a "Debug: " prefix, while plain lines
 * keep their blanks. Rectangle numbers follow printf %g, and destroying a capture removes exactly
 * one sink.
 */
#include "VeltoLogger.h"
#include "LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

TEST(VeltoLogger, debugLinesArePrefixedAndPlainLinesAreNot) {
    LogCapture log;
    VeltoLogger::debug("Reset successful.");
    VeltoLogger::log(" host=10.0.0.1  port=9567 ");
    VeltoLogger::debug("");
    EXPECT_THAT(log.lines(), ElementsAre("Debug: Reset successful.", " host=10.0.0.1  port=9567 ", "Debug: "));
}

TEST(VeltoLogger, rectLineWritesNumbersLikePrintfG) {
    LogCapture log;
    // %g keeps six significant digits, so 1234567 prints as 1.23457e+06, while 100000 still fits
    // and prints plainly.
    VeltoLogger::logCGRect(0, 20.5, 320, 1234567, "frame");
    VeltoLogger::logCGRect(-0.000012345, 1e21, 0.1, 100000, "tiny");
    EXPECT_THAT(log.lines(), ElementsAre("Rect frame has origin x: 0 y: 20.5 and size w: 320 h: 1.23457e+06",
                                         "Rect tiny has origin x: -1.2345e-05 y: 1e+21 and size w: 0.1 h: 100000"));
}

TEST(LogCaptureSupport, capturesOnlyWhileAliveAndClears) {
    auto outer = std::make_unique<LogCapture>();
    {
        LogCapture inner;
        VeltoLogger::debug("both");
        EXPECT_TRUE(inner.contains("both"));
        inner.clear();
        EXPECT_TRUE(inner.lines().empty());
    }
    // The inner capture is gone by now, so only outer records this line.
    VeltoLogger::debug("outer only");
    EXPECT_THAT(outer->lines(), ElementsAre("Debug: both", "Debug: outer only"));
    const auto sinksWithOuter = VeltoLogger::logger()->sinks().size();
    outer.reset();
    // Destroying a capture removes its own sink and no other.
    EXPECT_EQ(VeltoLogger::logger()->sinks().size(), sinksWithOuter - 1);
}

} // namespace
