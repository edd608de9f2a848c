/*
 * Runs one minister's visit through the voting domain objects instead of raw statements, so it is
 * timed with the same StepClock steps as the bare visit. Each domain call reports only true or
 * false. settle then uses whether the session is still connected to tell a server refusal from a
 * lost answer. The JOVVotingSession outlives visits and is connected only when it is not already.
 * leave disconnects it after every visit, including early exits, before the Disconnect mark.
 */
#include "DeviceVisit.h"

#include "CandidateList.h"
#include "JOVVotingSession.h"
#include "Minister.h"
#include "StepClock.h"

#include <charconv>

namespace {

// Without an answer the session has disconnected itself (a lost connection, or an SQL error it reported);
// with one, a false answer is the server's refusal.
void settle(VisitResult& result, const JOVVotingSession& session, const std::string& refusal) {
    if (session.isConnected()) {
        result.outcome = VisitOutcome::Refused;
        result.message = refusal;
    } else {
        result.outcome = VisitOutcome::Unknown;
        result.message = session.lastError();
    }
}

// A list without IDs yields an empty vector; any ID text that does not parse becomes 0.
std::vector<std::int32_t> idsOf(const CandidateList& list) {
    std::vector<std::int32_t> ids;
    for (const std::string& text : list.IDs().value_or(std::vector<std::string>{})) {
        std::int32_t id = 0;
        std::from_chars(text.data(), text.data() + text.size(), id);
        ids.push_back(id);
    }
    return ids;
}

} // namespace

DeviceVisit::DeviceVisit(std::shared_ptr<VeltoPGConnectionSettings> settings)
    : m_session(std::make_unique<JOVVotingSession>(std::move(settings))) {}

DeviceVisit::~DeviceVisit() = default;

VisitResult DeviceVisit::run(const std::string& fileNumber, std::mt19937_64& random) {
    VisitResult result;
    StepClock clock(result);
    JOVVotingSession& session = *m_session;
    const auto minister = session.minister();
    const auto leave = [&] {
        session.disconnect();
        clock.mark(VisitStep::Disconnect);
        clock.finish();
        return result;
    };

    // The session is kept across visits, but leave disconnects it each time, so this normally
    // connects afresh.
    const bool connected = session.isConnected() || session.connect();
    clock.mark(VisitStep::Connect);
    if (!connected) {
        // connectionError is preferred; lastError is the fallback when it holds nothing.
        result.message = session.connectionError().value_or(session.lastError());
        return leave();
    }
    const bool found = minister->lookupMinisterwithPin(fileNumber);
    clock.mark(VisitStep::Lookup);
    if (!found) {
        settle(result, session, "The file number was not accepted.");
        return leave();
    }
    const VotingSessionData votingSession = session.votingSessionData();
    clock.mark(VisitStep::CurrentSession);
    if (!votingSession.votingOpen()) {
        settle(result, session, "Voting is currently closed.");
        return leave();
    }
    // Starts as an empty string rather than nullopt, so canVote has a value to overwrite with its
    // reason.
    OptString error = std::string();
    const bool mayVote = minister->canVote(error);
    clock.mark(VisitStep::Eligibility);
    if (!mayVote) {
        settle(result, session, error.value_or(""));
        return leave();
    }

    const auto list = VeltoSessionBasedObject::create<CandidateList>(&session);
    list->loadCandidates();
    // The session's total allowance becomes the list's limit, which is then used as the number of
    // rows picked below.
    list->setMaxCandidatesAllowed(votingSession.totalAllowed());
    clock.mark(VisitStep::Candidates);
    std::vector<IndexPath> paths;
    // Flattens every section's rows into one list of paths. Sections of 3 and 2 rows give (0,0),
    // (0,1), (0,2), (1,0), (1,1), so a random index of 4 selects row 1 of section 1.
    for (int section = 0; section < static_cast<int>(list->list().size()); ++section) {
        const auto* rows = list->rowsForSection(section);
        for (int row = 0; rows != nullptr && row < static_cast<int>(rows->size()); ++row) {
            paths.push_back(IndexPath{section, row});
        }
    }
    for (std::size_t index : randomSelection(paths.size(), list->maxCandidatesAllowed(), random)) {
        list->selectRowAtIndexPath(paths[index], nullptr);
    }
    const auto ballot = list->selectedCandidates();
    if (ballot->rowCount() == 0) {
        // Nothing to choose from (the list could not be loaded): the minister goes back, and the ballot with it.
        settle(result, session, "No candidates to choose from.");
        minister->deleteBallot();
        return leave();
    }

    result.choices = idsOf(*ballot);
    result.ballotKey = minister->ballot_ID().value_or("");
    result.submissionSent = true;
    const bool accepted = minister->submitVoteForCandidates(ballot, error);
    // Read after the submission, so it is the seal the submission used.
    result.seal = minister->seal(); // the one that was sent
    clock.mark(VisitStep::Submit);
    if (accepted) {
        result.outcome = VisitOutcome::Accepted;
    } else {
        settle(result, session, error.value_or(""));
        // On refusal or a lost answer the ballot is deleted, as it is when there was nothing to
        // choose from.
        minister->deleteBallot();
    }
    return leave();
}
