// The voting client on the network, on the real screens and against the real voting database, with a listener
// (a recording relay) between the device and the server:
// - a whole vote over the device's verified TLS shows a listener nothing of the ballot, while the same vote in
//   clear (a path only tests have: the relay into the server's private socket) shows all of it;
// - a device whose settings ask for no TLS, or whose TLS finds a server certificate from another CA or not for
//   the address it dialled, cannot vote: the voter sees the connection alert, and over a refused certificate
//   not even the login is sent.
#include "CandidateConfirmationViewController.h"
#include "CandidateList.h"
#include "CandidateListViewController.h"
#include "CandidateSubmissionViewController.h"
#include "Minister.h"
#include "RunningClient.h"
#include "TableViewWidget.h"
#include "VeltoPGUtils.h"
#include "VoterTaps.h"
#include "WireCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

class VisitOnTheWire : public ::testing::TestWithParam<wire::Path> {};

TEST_P(VisitOnTheWire, showsTheFileNumberNameBallotKeyAndChoicesOnlyWithoutTls) {
    const bool tls = GetParam().tls;
    TestDatabase db(/*withDemo=*/true);
    RecordingRelay relay("127.0.0.1", wire::serverTarget(tls));
    VeltoDeploymentSettings settings = RunningClient::deviceSettings();
    settings.port = std::to_string(relay.port());
    if (!tls) {
        settings.sslmode.reset();
        settings.sslrootcert.reset();
    }
    std::string name;
    std::string choices;
    std::string ballotKey;
    {
        RunningClient client(db, settings);
        client.launch();
        EXPECT_EQ(client.alert(), nullptr);
        client.logIn("1001");
        auto candidates = client.topAs<CandidateListViewController>();
        ASSERT_NE(candidates, nullptr) << "the candidate screen follows an accepted number";
        name = client.session().minister()->name().value_or("");

        // Three named candidates, then "Next", "Yes" to the partial ballot, and the cast.
        TableViewWidget* table = candidates->tableView();
        int ticked = 0;
        for (int section = 0; section < table->numberOfSections() && ticked < 3; ++section) {
            if (!table->cellForRowAtIndexPath({section, 0})->text().value_or("").empty()) {
                voter::tapRow(table, {section, 0});
                ++ticked;
            }
        }
        ASSERT_EQ(candidates->candidateList()->selectedRows().size(), 3u);
        client.navigation().navigationBar().rightButton()->click();
        voter::answerAlert(client.alert(), "Yes");
        auto confirmation = client.topAs<CandidateConfirmationViewController>();
        ASSERT_NE(confirmation, nullptr);
        choices = VeltoPGUtils::integerArrayForSQLFromNSArray(confirmation->selectedCandidates()->IDs());
        confirmation->castButton()->click();
        ASSERT_NE(client.topAs<CandidateSubmissionViewController>(), nullptr) << "the ballot was accepted";
        EXPECT_EQ(client.alert(), nullptr);
        // Once cast, the server keeps only a digest of the key; the device still holds the key itself.
        ballotKey = client.session().minister()->ballot_ID().value_or("");
    }
    ASSERT_FALSE(ballotKey.empty());

    const auto secrets = wire::ballotSecrets("1001", name, ballotKey, choices);
    wire::expectReadableOnlyInClear(relay, tls, secrets);
}

INSTANTIATE_TEST_SUITE_P(Shell, VisitOnTheWire, wire::paths, wire::pathName);

// The CA certificate a device's settings name.
enum class DeviceCa {
    none,    // a settings file silent about TLS (the built-in sslmode, disable)
    harness, // verify-full with the CA that signed the server's certificate
    foreign, // verify-full with a CA that did not
    missing, // verify-full with a file that is not there
};

// A device that cannot vote over this network, and why.
struct Refusal {
    const char* name;
    const char* address; // where the device dials the server (the relay listens there)
    DeviceCa ca;
    const char* reason; // in libpq's error, shown in the alert
    bool loginInClear;  // the device's login (its role and database) crossed the wire before the refusal
};

class RefusedDevice : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedDevice, showsTheConnectionAlertAndCastsNothing) {
    const Refusal& c = GetParam();
    auto& cluster = PgTestCluster::shared();
    TestDatabase db(/*withDemo=*/true);
    RecordingRelay relay(c.address, RecordingRelay::Target{"127.0.0.1", cluster.port(), ""});
    VeltoDeploymentSettings settings = RunningClient::deviceSettings();
    settings.address = c.address;
    settings.port = std::to_string(relay.port());
    switch (c.ca) {
    case DeviceCa::none:
        settings.sslmode.reset();
        settings.sslrootcert.reset();
        break;
    case DeviceCa::harness:
        break;
    case DeviceCa::foreign:
        settings.sslrootcert = cluster.foreignCaCert();
        break;
    case DeviceCa::missing:
        settings.sslrootcert = cluster.caCert() + ".gone";
        break;
    }
    RunningClient client(db, settings);

    client.launch();
    ASSERT_NE(client.topAs<VotingLoginController>(), nullptr) << "the login screen comes up under the alert";
    ASSERT_NE(client.alert(), nullptr);
    EXPECT_EQ(client.alert()->title(), "Database Connection Error");
    EXPECT_THAT(client.alert()->message().value_or(""), HasSubstr(c.reason));
    AlertPresenter::shared().dismissAll();

    // Each submitted number tries again, and is refused the same way.
    client.logIn("1001");
    ASSERT_NE(client.alert(), nullptr);
    EXPECT_EQ(client.alert()->title(), "Database Connection Error");
    EXPECT_NE(client.topAs<VotingLoginController>(), nullptr);
    EXPECT_FALSE(client.session().isConnected());
    EXPECT_EQ(client.ballots(1001, false) + client.ballots(1001, true), 0);

    ASSERT_FALSE(relay.captures().empty()) << "the device did dial, past the relay";
    EXPECT_FALSE(relay.sawInClear("ministerfilenumber")) << "no lookup was sent";
    EXPECT_EQ(relay.sawInClear(db.name()), c.loginInClear);
    EXPECT_EQ(relay.sawInClear(cluster.clientUser()), c.loginInClear);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, RefusedDevice,
    ::testing::Values(Refusal{"settingsSilentAboutTls", "127.0.0.1", DeviceCa::none, "no encryption", true},
                      Refusal{"serverCertificateFromAnotherCa", "127.0.0.1", DeviceCa::foreign,
                              "certificate verify failed", false},
                      Refusal{"serverCertificateNotForTheAddressDialled", "127.0.0.2", DeviceCa::harness,
                              "does not match host name \"127.0.0.2\"", false},
                      Refusal{"caCertificateMissing", "127.0.0.1", DeviceCa::missing, "root certificate file", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
