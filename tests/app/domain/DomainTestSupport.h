#pragma once

#include "JOVVotingSession.h"
#include "LogCapture.h"
#include "PgTestCluster.h"
#include "RecordingSessionDelegate.h"
#include "VeltoPGSessionDelegate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

// A test name made from a case's label (letters and digits kept, everything else '_').
inline std::string caseName(const char* label) {
    std::string name;
    for (const char* p = label; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}


// The statements the session sent and got an answer to, in order, read from its timing lines.
inline std::vector<std::string> executedStatements(const LogCapture& log) {
    static const std::string marker = "ms to execute ";
    std::vector<std::string> statements;
    for (const std::string& line : log.lines()) {
        auto at = line.find(marker);
        if (line.rfind("Debug: ", 0) == 0 && at != std::string::npos) {
            statements.push_back(line.substr(at + marker.size()));
        }
    }
    return statements;
}

// Lines that show a statement reached the session at all: executed, refused or failed.
inline std::vector<std::string> statementLines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log.lines()) {
        if (line.find("ms to execute ") != std::string::npos || line.find("Refusing to execute") != std::string::npos ||
            line.find("SQL Error") != std::string::npos || line.find("Disconnect detected") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A voting session connected to this test's own clone of the demo election, with a recording delegate.
class DemoElection {
public:
    DemoElection() : session(db.clientSettings()) {
        session.setDelegate(&delegate);
        EXPECT_TRUE(session.connect()) << session.connectionError().value_or("");
    }

    // The server's first column of the first row of a superuser query.
    std::string superValue(const std::string& sql) const {
        auto rows = db.superQuery(sql);
        if (rows.empty() || rows.front().empty()) {
            ADD_FAILURE() << "no value from: " << sql;
            return {};
        }
        return rows.front().begin()->second;
    }

    TestDatabase db{/*withDemo=*/true};
    RecordingSessionDelegate delegate;
    JOVVotingSession session;
};

