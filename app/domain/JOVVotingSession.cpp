/*
 * Creates the session's minister on first use and reads the current voting session by sending
 * currentSessionStatement and turning the answer's last row into a record.
 */
#include "JOVVotingSession.h"

#include "Minister.h"

JOVVotingSession::JOVVotingSession(std::shared_ptr<VeltoPGConnectionSettings> settings)
    : VeltoPGSession(std::move(settings)) {}

JOVVotingSession::~JOVVotingSession() = default;

std::shared_ptr<Minister> JOVVotingSession::minister() {
    if (!m_minister) {
        m_minister = VeltoSessionBasedObject::create<Minister>(this);
    }
    return m_minister;
}

VotingSessionData JOVVotingSession::votingSessionData() {
    return VotingSessionData::fromResultRow(lastRow(execute(currentSessionStatement)));
}
