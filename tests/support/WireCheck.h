#pragma once

// What a test of the wire between device and server needs on both sides of the client (domain layer and
// screens): the two paths a device's connection can take to the test server past a recording relay, and the
// check of what a listener read.

#include "Minister.h"
#include "PgTestCluster.h"
#include "RecordingRelay.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wire {

// How the device reaches the server past the relay: over its verified TLS, as shipped, or in clear over a path
// only tests have (the relay into the server's private socket, past the rule that turns clear TCP away), which
// shows that the check sees what it looks for.
struct Path {
    const char* name;
    bool tls;
};

inline RecordingRelay::Target serverTarget(bool tls) {
    auto& cluster = PgTestCluster::shared();
    return tls ? RecordingRelay::Target{"127.0.0.1", cluster.port(), ""}
               : RecordingRelay::Target{"", 0, cluster.serverSocket()};
}

// What a listener must not read of a vote, each as it crosses the wire: the typed file number in its statement,
// the minister's name in the answer, the ballot's key (in the eligibility answer and the submission), and each
// choice as the submission writes it.
inline std::vector<std::string> ballotSecrets(const std::string& fileNumber, const std::string& name,
                                              const std::string& ballotKey,
                                              const std::optional<std::vector<std::string>>& choices) {
    std::vector<std::string> secrets{"ministerfilenumber = " + fileNumber, name, ballotKey};
    for (const std::string& id : choices.value_or(std::vector<std::string>{})) {
        secrets.push_back(Minister::choiceElement(std::stoi(id)));
    }
    return secrets;
}

// Each secret crossed the relay in clear exactly when the path was in clear; over TLS every relayed connection
// went over to TLS before anything else.
inline void expectReadableOnlyInClear(const RecordingRelay& relay, bool tls, const std::vector<std::string>& secrets) {
    ASSERT_FALSE(relay.captures().empty()) << "nothing went past the relay";
    for (const std::string& secret : secrets) {
        ASSERT_GE(secret.size(), 5u) << "too short to look for in ciphertext: " << secret;
        EXPECT_EQ(relay.sawInClear(secret), !tls) << secret;
    }
    if (tls) {
        for (const auto& capture : relay.captures()) {
            EXPECT_TRUE(RecordingRelay::startsTls(capture)) << "every connection opens with the TLS handshake";
        }
    }
}

inline const auto paths = ::testing::Values(Path{"verifiedTls", true}, Path{"inClear", false});
inline std::string pathName(const ::testing::TestParamInfo<Path>& info) {
    return info.param.name;
}

} // namespace wire
