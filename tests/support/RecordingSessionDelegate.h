#pragma once

#include "VeltoPGSessionDelegate.h"

#include <string>
#include <vector>

// A test's own observer of a session: what the session told its delegate, in order.
class RecordingSessionDelegate : public VeltoPGSessionDelegate {
public:
    void sessionFatallyDisconnected() override { ++fatalDisconnects; }
    void sqlErrorReceived(const std::string& error) override { sqlErrors.push_back(error); }

    int fatalDisconnects = 0;
    std::vector<std::string> sqlErrors;
};
