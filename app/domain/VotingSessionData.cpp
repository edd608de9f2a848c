#include "VotingSessionData.h"

#include "VeltoIntValue.h"

VotingSessionData VotingSessionData::fromResultRow(const std::optional<ResultRow>& row) {
    VotingSessionData data;
    data.setTotalAllowed(veltoIntValue(valueInRow(row, "pitotalallowed")));
    data.setRoundNumber(veltoIntValue(valueInRow(row, "piroundnumber")));
    data.setCommitteeName(valueInRow(row, "pccommitteename"));
    // The server writes a true boolean as "t"; nothing else counts as open.
    data.setVotingOpen(valueInRow(row, "votingopen") == OptString("t"));
    return data;
}
