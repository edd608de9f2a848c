#pragma once

#include "VeltoPGSession.h"
#include "VotingSessionData.h"

#include <cstdint>
#include <memory>

class Minister;

// The voting client's database session: a VeltoPGSession that also knows the minister using the device and
// reads the current voting session from the server.
class JOVVotingSession : public VeltoPGSession {
public:
    explicit JOVVotingSession(std::shared_ptr<VeltoPGConnectionSettings> settings);

    // How long a voting device's connection may stay without a sign of life from the server before it counts
    // as lost (VeltoPGConnectionSettings::setLinkTimeout): long enough to ride out a short radio gap, short
    // enough that a voter facing a dead link sees the connection error instead of a frozen screen.
    static constexpr std::int32_t linkTimeoutSeconds = 20;
    ~JOVVotingSession() override;

    // The session's one minister, created (bound to this session) on first use and kept for the session's
    // life; every call returns the same object. Sends nothing.
    std::shared_ptr<Minister> minister();
    // The current session's statement, as votingSessionData sends it.
    static constexpr const char* currentSessionStatement = "SELECT * FROM vote.get_current_session()";
    // A new record read from "SELECT * FROM vote.get_current_session()" on every call (last row of the answer).
    // Never absent: a failed statement or no row gives voting closed, 0, 0 and no committee name.
    VotingSessionData votingSessionData();

private:
    // Owned here; the minister points back at this session without owning it.
    std::shared_ptr<Minister> m_minister;
};
