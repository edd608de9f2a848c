#pragma once

#include "VeltoTypes.h"

#include <cstdint>

// The current voting session as the server reported it. A plain value: not bound to a session, never
// refreshed; the defaults are what a missing answer gives (voting closed, no votes, round 0, no committee).
class VotingSessionData {
public:
    bool votingOpen() const { return m_votingOpen; }
    void setVotingOpen(bool votingOpen) { m_votingOpen = votingOpen; }
    // How many candidates a ballot may name.
    std::int32_t totalAllowed() const { return m_totalAllowed; }
    void setTotalAllowed(std::int32_t totalAllowed) { m_totalAllowed = totalAllowed; }
    std::int32_t roundNumber() const { return m_roundNumber; }
    void setRoundNumber(std::int32_t roundNumber) { m_roundNumber = roundNumber; }
    const OptString& committeeName() const { return m_committeeName; }
    void setCommitteeName(const OptString& committeeName) { m_committeeName = committeeName; }

    // Reads one row of vote.get_current_session() (absent row: the defaults).
    static VotingSessionData fromResultRow(const std::optional<ResultRow>& row);

private:
    bool m_votingOpen = false;
    std::int32_t m_totalAllowed = 0;
    std::int32_t m_roundNumber = 0;
    OptString m_committeeName;
};
