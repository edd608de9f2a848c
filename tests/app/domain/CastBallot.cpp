// jov-cast-ballot SETTINGS FILE_NUMBER COUNT: one ballot cast through the voting domain with a device's settings
// file, as the client casts it behind its screens: the minister looked up by file number, their ballot opened,
// the first COUNT candidates in list order ticked, the ballot submitted. Prints the chosen candidates' ids, one a
// line, and ends with status 0; a refusal is printed on standard error (status 1), unusable arguments or
// settings end with status 2. scripts/test-packages votes with it on a device installed from the packages.
#include "CandidateList.h"
#include "JOVVotingSession.h"
#include "Minister.h"
#include "VeltoDeploymentSettings.h"
#include "VeltoPGConnectionSettings.h"
#include "VeltoSessionBasedObject.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {
int refuse(const char* step, const OptString& reason) {
    std::fprintf(stderr, "jov-cast-ballot: %s: %s\n", step, reason.value_or("no answer").c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::atoi(argv[3]) < 1) {
        std::fprintf(stderr, "usage: jov-cast-ballot SETTINGS FILE_NUMBER COUNT\n");
        return 2;
    }
    std::string error;
    auto deployment = VeltoDeploymentSettings::load(argv[1], error);
    if (!deployment) {
        std::fprintf(stderr, "jov-cast-ballot: %s\n", error.c_str());
        return 2;
    }
    VeltoDeploymentSettings::setCurrent(deployment);

    // The voting client's connection: its database and port unless the settings file says otherwise.
    auto settings = std::make_shared<VeltoPGConnectionSettings>();
    settings->setHostname(deployment->address);
    settings->setDatabase(std::string("kivdata_jov_voting"));
    settings->setPort(deployment->port.value_or("9567"));
    settings->setSslmode(deployment->sslmode.value_or("disable"));
    settings->setSslrootcert(deployment->sslrootcert);
    if (deployment->user) {
        settings->setUser(deployment->user);
    }
    JOVVotingSession session(settings);
    if (!session.connect()) {
        return refuse("connect", session.connectionError());
    }
    auto minister = session.minister();
    if (!minister->lookupMinisterwithPin(argv[2])) {
        return refuse("look up the minister", std::string("no minister with file number ") + argv[2]);
    }
    OptString refusal;
    if (!minister->canVote(refusal)) {
        return refuse("open the ballot", refusal);
    }
    auto candidates = VeltoSessionBasedObject::create<CandidateList>(&session);
    candidates->loadCandidates();
    candidates->setMaxCandidatesAllowed(session.votingSessionData().totalAllowed());
    const int wanted = std::atoi(argv[3]);
    const int sections = static_cast<int>(candidates->keys().size());
    for (int section = 0; section < sections && candidates->selectionCount() < wanted; ++section) {
        const int rows = static_cast<int>(candidates->rowsForSection(section)->size());
        for (int row = 0; row < rows && candidates->selectionCount() < wanted; ++row) {
            candidates->selectRowAtIndexPath({section, row}, nullptr);
        }
    }
    if (candidates->selectionCount() != wanted) {
        return refuse("tick the candidates", "the election offers " + std::to_string(candidates->selectionCount()) +
                                                 " of the " + std::to_string(wanted) + " asked for");
    }
    if (!minister->submitVoteForCandidates(candidates->selectedCandidates(), refusal)) {
        return refuse("cast the ballot", refusal);
    }
    for (const auto& candidate : candidates->selectedRows()) {
        std::printf("%d\n", static_cast<int>(candidate->ID()));
    }
    return 0;
}
