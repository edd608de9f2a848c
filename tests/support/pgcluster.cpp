// jov-pgcluster start ENVFILE SERVERDIR | stop ENVFILE | pooler ENVFILE SERVER_CONNECTIONS PER_LOGIN [one-login]
// Starts or stops the private PostgreSQL cluster of a test run (the CTest "pgcluster" fixture); `pooler` starts
// PgBouncer in front of a running one and prints its port (the cluster's stop stops it too). With `one-login`
// the pooler logs in to the server as one role for all devices (one pool), else as each device.
#include "PgTestCluster.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "start" && argc == 4) {
        return PgTestCluster::startFixture(argv[2], argv[3]);
    }
    if (cmd == "stop" && argc == 3) {
        return PgTestCluster::stopFixture(argv[2]);
    }
    const bool oneLogin = argc == 6 && std::string(argv[5]) == "one-login";
    if (cmd == "pooler" && (argc == 5 || oneLogin)) {
        ::setenv("JOV_TEST_PGENV", argv[2], 1);
        PoolerLimits limits{std::stoi(argv[3]), std::stoi(argv[4])};
        limits.oneServerLogin = oneLogin;
        const int port = PgTestCluster::shared().startPooler(limits, false);
        if (port == 0) {
            return 1;
        }
        std::cout << port << "\n";
        return 0;
    }
    std::cerr << "usage: jov-pgcluster start ENVFILE SERVERDIR | stop ENVFILE | pooler ENVFILE SERVER_CONNECTIONS "
                 "PER_LOGIN [one-login]\n";
    return 2;
}
