// jov-pgcluster start ENVFILE SERVERDIR | stop ENVFILE
// Starts or stops the private PostgreSQL cluster of a test run (the CTest "pgcluster" fixture).
#include "PgTestCluster.h"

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
    std::cerr << "usage: jov-pgcluster start ENVFILE SERVERDIR | stop ENVFILE\n";
    return 2;
}
