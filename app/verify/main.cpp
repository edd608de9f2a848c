// jov-verify DIR: checks the election record published in DIR (DIR/record.json) from its contents alone: every
// proof, the chain of tracking codes, the aggregate, every partial decryption and the totals. Exits 0 when all
// hold, 1 naming the first item that fails and why, 2 when the record cannot be read.

#include "ElectionRecordFile.h"
#include "ElectionRecordVerifier.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]).starts_with("-")) {
        std::fprintf(stderr, "usage: jov-verify DIR\n  checks the election record DIR/record.json\n");
        return 2;
    }
    if (!jov::crypto::initialiseCrypto()) {
        std::fprintf(stderr, "jov-verify: the cryptographic library cannot start\n");
        return 2;
    }
    jov::record::ElectionRecord record;
    std::string error;
    if (!jov::record::readElectionRecord(argv[1], record, error)) {
        std::fprintf(stderr, "jov-verify: %s\n", error.c_str());
        return 2;
    }
    jov::record::VerificationSummary summary;
    if (!jov::record::verifyElectionRecord(record, error, summary)) {
        std::printf("FAILED: %s\n", error.c_str());
        return 1;
    }
    std::printf("OK: \"%s\": %zu trustees, %zu rounds (%zu counted), %zu ballots; every proof, the tracking-code "
                "chain, the aggregate, the partial decryptions and the totals hold.\n",
                record.manifest.title.c_str(), summary.trustees, summary.rounds, summary.talliedRounds,
                summary.ballots);
    return 0;
}
