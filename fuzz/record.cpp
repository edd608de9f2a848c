// The published election record, as jov-verify reads it from anyone: any text is either refused with the name of
// what is wrong, or gives a record that writes back to a text reading as the same record; the verifier then
// answers yes or no (with a reason) without crashing, whatever the record claims.
#include "ElectionRecordFile.h"
#include "ElectionRecordVerifier.h"
#include "FuzzCheck.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzCheck(jov::crypto::initialiseCrypto(), "libsodium starts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    jov::record::ElectionRecord record;
    std::string error;
    if (!jov::record::parseElectionRecord(text, record, error)) {
        fuzzCheck(!error.empty(), "a refused record says why");
        return 0;
    }
    const std::string written = jov::record::electionRecordJson(record);
    jov::record::ElectionRecord again;
    fuzzCheck(jov::record::parseElectionRecord(written, again, error), "a written record reads back");
    fuzzCheck(jov::record::electionRecordJson(again) == written, "and writes the same text again");
    jov::record::VerificationSummary summary;
    const bool ok = jov::record::verifyElectionRecord(record, error, summary, 1);
    fuzzCheck(ok || !error.empty(), "a failed verification says why");
    return 0;
}
