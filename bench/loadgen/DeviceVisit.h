#pragma once

#include "Visit.h"

#include <memory>

class JOVVotingSession;
class VeltoPGConnectionSettings;

// A visit through the voting domain, with the calls the screens make and in their order: the login screen
// connects, looks the file number up, reads the current session and asks for a ballot; the candidate screen
// loads the list and sets the allowance; the minister ticks rows; the confirmation screen builds the
// confirmation list and submits it (deleting the ballot when it is refused); the vote complete screen
// disconnects. The device keeps one JOVVotingSession for all its visits, as the client keeps one per process.
class DeviceVisit : public Visit {
public:
    explicit DeviceVisit(std::shared_ptr<VeltoPGConnectionSettings> settings);
    ~DeviceVisit() override;
    VisitResult run(const std::string& fileNumber, std::mt19937_64& random) override;

private:
    std::unique_ptr<JOVVotingSession> m_session;
};
