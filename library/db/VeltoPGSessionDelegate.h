#pragma once

#include <string>

// Told of SQL errors and of connections lost beyond repair.
class VeltoPGSessionDelegate {
public:
    virtual ~VeltoPGSessionDelegate() = default;
    virtual void sessionFatallyDisconnected() = 0;
    virtual void sqlErrorReceived(const std::string& error) = 0;
};
