/*
 * Writes an election record as versioned record.json text and reads it back. Writing builds an
 * nlohmann::json value field by field, with points, scalars and byte arrays as hex. A round gets a
 * "close" object only once closed, and aggregate, decryptions and totals only once tallied.
 * Reading parses without exceptions, then a Reader walks the value with a dotted path such as
 * rounds[0].ballots[2].sum_proof, and its first failure becomes the error. The caller's record is
 * replaced only when every field has been read.
 */
#include "ElectionRecordFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace jov::record {

using nlohmann::json;

namespace {

// Both are compared exactly on reading; a record of another format or version is refused, not
// guessed at.
constexpr const char* kFormat = "jov-election-record";
constexpr int kVersion = 1;

// Any fixed byte array (digest, ballot id, box key) goes to toHex as one span of all its bytes.
template <typename T> std::string hex(const T& bytes) {
    return toHex(std::span<const std::uint8_t>(bytes));
}
// Points and scalars are written as their bytes(); the reader expects 32 bytes and passes them
// back through fromBytes.
std::string hex(const Point& p) {
    return hex(p.bytes());
}
std::string hex(const Scalar& s) {
    return hex(s.bytes());
}

json proofJson(const EqualityProof& p) {
    return {{"challenge", hex(p.challenge)}, {"response", hex(p.response)}};
}
// Both proof kinds share the challenge/response shape, which Reader::proof reads back for either.
json proofJson(const SchnorrProof& p) {
    return {{"challenge", hex(p.challenge)}, {"response", hex(p.response)}};
}
json ciphertextJson(const Ciphertext& c) {
    return {{"alpha", hex(c.alpha)}, {"beta", hex(c.beta)}};
}

json roundJson(const RoundRecord& r) {
    json candidates = json::array();
    for (const RoundCandidate& c : r.manifest.candidates) {
        candidates.push_back({{"id", c.id}, {"name", c.name}});
    }
    json ballots = json::array();
    for (const RecordedBallot& b : r.ballots) {
        json selections = json::array();
        for (const EncryptedSelection& s : b.ballot.selections) {
            // Each selection keeps its ciphertext and its four proof scalars inline, beside the
            // ballot's id and sum proof.
            selections.push_back({{"alpha", hex(s.ciphertext.alpha)},
                                  {"beta", hex(s.ciphertext.beta)},
                                  {"proof",
                                   {{"c0", hex(s.proof.c0)},
                                    {"c1", hex(s.proof.c1)},
                                    {"z0", hex(s.proof.z0)},
                                    {"z1", hex(s.proof.z1)}}}});
        }
        ballots.push_back({{"tracking_code", b.trackingCode},
                           {"ballot_id", hex(b.ballot.id)},
                           {"selections", selections},
                           {"sum_proof", proofJson(b.ballot.sumProof)}});
    }
    json out = {{"round", r.manifest.round},
                {"allowance", r.manifest.allowance},
                {"candidates", candidates},
                {"ballots", ballots}};
    if (r.closed) {
        // On reading, the mere presence of "close" marks the round closed.
        out["close"] = {{"ballot_count", r.ballotCount}, {"last_chain_value", hex(r.lastChainValue)}};
    }
    // On reading, the presence of "totals" marks the round tallied and requires the other two
    // lists, so all three are written together.
    if (r.tallied) {
        json aggregate = json::array();
        for (const Ciphertext& c : r.aggregate) {
            aggregate.push_back(ciphertextJson(c));
        }
        json decryptions = json::array();
        for (const PartialDecryption& d : r.decryptions) {
            json shares = json::array();
            // Shares and proofs are paired by index; a surplus in either list is not written.
            for (std::size_t c = 0; c < d.shares.size() && c < d.proofs.size(); ++c) {
                shares.push_back({{"share", hex(d.shares[c])}, {"proof", proofJson(d.proofs[c])}});
            }
            decryptions.push_back({{"trustee", d.trustee}, {"shares", shares}});
        }
        json totals = json::array();
        for (const CandidateTotal& t : r.totals) {
            totals.push_back({{"candidate", t.candidate}, {"votes", t.votes}});
        }
        out["aggregate"] = aggregate;
        out["decryptions"] = decryptions;
        out["totals"] = totals;
    }
    return out;
}

// Reading: each step knows the path of the field it reads, so that a failure names it.
class Reader {
public:
    // Only the first failure is kept: later failing checks leave it as it is, so the message names
    // the field that broke first.
    std::string error;

    // Always returns false, so a check can end as `ok || fail(...)`.
    bool fail(const std::string& path, const std::string& why) {
        if (error.empty()) {
            error = path + ": " + why;
        }
        return false;
    }
    // Null when j is not an object or lacks the field; the error then names the joined path, e.g.
    // "election.title: missing".
    const json* field(const json& j, const std::string& path, const char* name) {
        if (!j.is_object() || !j.contains(name)) {
            fail(path.empty() ? name : path + "." + name, "missing");
            return nullptr;
        }
        return &j.at(name);
    }
    // Accepts only integers that fit T. Unsigned JSON values are checked against T's maximum,
    // signed ones against both bounds. Example: a ballot_count of -1 read into std::uint64_t is
    // signed, below the minimum 0, and fails as out of range.
    template <typename T> bool number(const json& j, const std::string& path, const char* name, T& out) {
        const json* f = field(j, path, name);
        if (f == nullptr) {
            return false;
        }
        if (!f->is_number_integer()) {
            return fail(sub(path, name), "not a whole number");
        }
        if (f->is_number_unsigned()
                ? f->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                : (f->get<std::int64_t>() < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                   f->get<std::int64_t>() > static_cast<std::int64_t>(std::numeric_limits<T>::max()))) {
            return fail(sub(path, name), "out of range");
        }
        out = f->get<T>();
        return true;
    }
    bool text(const json& j, const std::string& path, const char* name, std::string& out) {
        const json* f = field(j, path, name);
        if (f == nullptr) {
            return false;
        }
        if (!f->is_string()) {
            return fail(sub(path, name), "not a text");
        }
        out = f->get<std::string>();
        return true;
    }
    // Succeeds only when fromHex accepts the text into exactly the N bytes of `out`; the failure
    // message states N, e.g. "not 32 bytes of hex".
    template <std::size_t N>
    bool bytes(const json& j, const std::string& path, const char* name, std::array<std::uint8_t, N>& out) {
        std::string s;
        return text(j, path, name, s) &&
               (fromHex(s, std::span(out)) || fail(sub(path, name), "not " + std::to_string(N) + " bytes of hex"));
    }
    // Well-formed hex of the right length can still fail here when Point::fromBytes rejects the
    // bytes as a group element.
    bool point(const json& j, const std::string& path, const char* name, Point& out) {
        std::array<std::uint8_t, 32> b{};
        return bytes(j, path, name, b) && (Point::fromBytes(b, out) || fail(sub(path, name), "not a group element"));
    }
    bool scalar(const json& j, const std::string& path, const char* name, Scalar& out) {
        std::array<std::uint8_t, 32> b{};
        return bytes(j, path, name, b) && (Scalar::fromBytes(b, out) || fail(sub(path, name), "not a scalar"));
    }
    // Null both when the field is missing and when it is present but not an array; the two cases
    // give different messages.
    const json* array(const json& j, const std::string& path, const char* name) {
        const json* f = field(j, path, name);
        if (f != nullptr && !f->is_array()) {
            fail(sub(path, name), "not a list");
            return nullptr;
        }
        return f;
    }
    // Serves SchnorrProof and EqualityProof alike, since both have challenge and response scalars;
    // the scalars' paths hang under the proof's own path.
    template <typename Proof> bool proof(const json& j, const std::string& path, const char* name, Proof& out) {
        const json* f = field(j, path, name);
        const std::string p = sub(path, name);
        return f != nullptr && scalar(*f, p, "challenge", out.challenge) && scalar(*f, p, "response", out.response);
    }
    static std::string sub(const std::string& path, const char* name) {
        return path.empty() ? name : path + "." + name;
    }
    // Index paths such as rounds[0], extended by sub into e.g. rounds[0].ballots[3].tracking_code.
    static std::string at(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }
};

// Reads fields in the writer's layout and returns at the first bad one, leaving r partly filled;
// parseElectionRecord then does not pass the record on.
bool readRound(Reader& in, const json& j, const std::string& path, RoundRecord& r) {
    if (!in.number(j, path, "round", r.manifest.round) || !in.number(j, path, "allowance", r.manifest.allowance)) {
        return false;
    }
    const json* candidates = in.array(j, path, "candidates");
    if (candidates == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < candidates->size(); ++i) {
        RoundCandidate c;
        const std::string p = Reader::at(path + ".candidates", i);
        if (!in.number((*candidates)[i], p, "id", c.id) || !in.text((*candidates)[i], p, "name", c.name)) {
            return false;
        }
        r.manifest.candidates.push_back(c);
    }
    const json* ballots = in.array(j, path, "ballots");
    if (ballots == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < ballots->size(); ++i) {
        const json& b = (*ballots)[i];
        const std::string p = Reader::at(path + ".ballots", i);
        RecordedBallot rb;
        if (!in.text(b, p, "tracking_code", rb.trackingCode) || !in.bytes(b, p, "ballot_id", rb.ballot.id) ||
            !in.proof(b, p, "sum_proof", rb.ballot.sumProof)) {
            return false;
        }
        const json* selections = in.array(b, p, "selections");
        if (selections == nullptr) {
            return false;
        }
        for (std::size_t s = 0; s < selections->size(); ++s) {
            const json& sj = (*selections)[s];
            const std::string sp = Reader::at(p + ".selections", s);
            EncryptedSelection sel;
            // Looked up before alpha and beta, so a missing proof's message is the one kept even
            // when alpha is also bad.
            const json* proof = in.field(sj, sp, "proof");
            if (!in.point(sj, sp, "alpha", sel.ciphertext.alpha) || !in.point(sj, sp, "beta", sel.ciphertext.beta) ||
                proof == nullptr || !in.scalar(*proof, sp + ".proof", "c0", sel.proof.c0) ||
                !in.scalar(*proof, sp + ".proof", "c1", sel.proof.c1) ||
                !in.scalar(*proof, sp + ".proof", "z0", sel.proof.z0) ||
                !in.scalar(*proof, sp + ".proof", "z1", sel.proof.z1)) {
                return false;
            }
            rb.ballot.selections.push_back(sel);
        }
        r.ballots.push_back(std::move(rb));
    }
    if (j.contains("close")) {
        const json& c = j.at("close");
        r.closed = true;
        // Once "close" is present, both of its fields are required.
        if (!in.number(c, path + ".close", "ballot_count", r.ballotCount) ||
            !in.bytes(c, path + ".close", "last_chain_value", r.lastChainValue)) {
            return false;
        }
    }
    if (j.contains("totals")) {
        // Totals, not aggregate, decide that the round is tallied; aggregate and decryptions are
        // then required too.
        r.tallied = true;
        const json* aggregate = in.array(j, path, "aggregate");
        const json* decryptions = in.array(j, path, "decryptions");
        const json* totals = in.array(j, path, "totals");
        if (aggregate == nullptr || decryptions == nullptr || totals == nullptr) {
            return false;
        }
        for (std::size_t i = 0; i < aggregate->size(); ++i) {
            Ciphertext c;
            const std::string p = Reader::at(path + ".aggregate", i);
            if (!in.point((*aggregate)[i], p, "alpha", c.alpha) || !in.point((*aggregate)[i], p, "beta", c.beta)) {
                return false;
            }
            r.aggregate.push_back(c);
        }
        for (std::size_t i = 0; i < decryptions->size(); ++i) {
            const json& d = (*decryptions)[i];
            const std::string p = Reader::at(path + ".decryptions", i);
            PartialDecryption pd;
            const json* shares = in.array(d, p, "shares");
            // shares was looked up first, so its failure message wins when trustee is also wrong.
            if (!in.number(d, p, "trustee", pd.trustee) || shares == nullptr) {
                return false;
            }
            for (std::size_t s = 0; s < shares->size(); ++s) {
                const std::string sp = Reader::at(p + ".shares", s);
                Point share;
                EqualityProof proof;
                if (!in.point((*shares)[s], sp, "share", share) || !in.proof((*shares)[s], sp, "proof", proof)) {
                    return false;
                }
                // Pushed in pairs so the share and proof lists keep equal lengths, as the writer
                // pairs them.
                pd.shares.push_back(share);
                pd.proofs.push_back(proof);
            }
            r.decryptions.push_back(std::move(pd));
        }
        for (std::size_t i = 0; i < totals->size(); ++i) {
            CandidateTotal t;
            const std::string p = Reader::at(path + ".totals", i);
            if (!in.number((*totals)[i], p, "candidate", t.candidate) ||
                !in.number((*totals)[i], p, "votes", t.votes)) {
                return false;
            }
            r.totals.push_back(t);
        }
    }
    return true;
}

} // namespace

std::string electionRecordJson(const ElectionRecord& record) {
    json trustees = json::array();
    for (const TrusteeRecord& t : record.trustees) {
        json commitments = json::array();
        // Coefficients and proofs are paired by index; any surplus on either side is not written.
        for (std::size_t l = 0; l < t.commitments.coefficients.size() && l < t.commitments.proofs.size(); ++l) {
            commitments.push_back(
                {{"commitment", hex(t.commitments.coefficients[l])}, {"proof", proofJson(t.commitments.proofs[l])}});
        }
        trustees.push_back({{"trustee", t.trustee},
                            {"name", t.name},
                            {"box_public_key", hex(t.boxPublicKey)},
                            {"commitments", commitments},
                            {"verification_key", hex(t.verificationKey)},
                            {"key_share_proof", proofJson(t.keyShareProof)}});
    }
    json rounds = json::array();
    for (const RoundRecord& r : record.rounds) {
        rounds.push_back(roundJson(r));
    }
    const json out = {{"format", kFormat},
                      {"version", kVersion},
                      {"election",
                       {{"election_id", record.manifest.electionId},
                        {"title", record.manifest.title},
                        {"trustees", record.manifest.trustees},
                        {"threshold", record.manifest.threshold},
                        {"base_hash", hex(record.baseHash)}}},
                      {"trustees", trustees},
                      {"public_key", hex(record.publicKey)},
                      {"rounds", rounds}};
    // A name that is not UTF-8 (the database holds UTF-8, so only a mistake) is written with U+FFFD, not refused.
    return out.dump(1, ' ', false, json::error_handler_t::replace);
}

bool parseElectionRecord(const std::string& text, ElectionRecord& record, std::string& error) {
    // With exceptions off, bad syntax yields a discarded value instead of throwing.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "the record is not a JSON object";
        return false;
    }
    Reader in;
    std::string format;
    int version = 0;
    // Format and version are checked before anything else, so a file of another kind gets this
    // message and not the first missing field.
    if (!in.text(j, "", "format", format) || !in.number(j, "", "version", version)) {
        error = in.error;
        return false;
    }
    if (format != kFormat || version != kVersion) {
        // Example: a version 2 file gives "not an election record of version 1 (format
        // "jov-election-record", version 2)".
        error = "not an election record of version " + std::to_string(kVersion) + " (format \"" + format +
                "\", version " + std::to_string(version) + ")";
        return false;
    }
    // Filled in a local record so the caller's record changes only on success.
    ElectionRecord r;
    const json* election = in.field(j, "", "election");
    // public_key is read from the top level, not from the election object, within the same chain
    // of checks.
    bool ok = election != nullptr && in.text(*election, "election", "election_id", r.manifest.electionId) &&
              in.text(*election, "election", "title", r.manifest.title) &&
              in.number(*election, "election", "trustees", r.manifest.trustees) &&
              in.number(*election, "election", "threshold", r.manifest.threshold) &&
              in.bytes(*election, "election", "base_hash", r.baseHash) && in.point(j, "", "public_key", r.publicKey);
    const json* trustees = ok ? in.array(j, "", "trustees") : nullptr;
    // Each step runs only while ok holds, so the first failure stops all further reading and keeps
    // its message.
    for (std::size_t i = 0; trustees != nullptr && ok && i < trustees->size(); ++i) {
        const json& t = (*trustees)[i];
        const std::string p = Reader::at("trustees", i);
        TrusteeRecord tr;
        const json* commitments = nullptr;
        ok = in.number(t, p, "trustee", tr.trustee) && in.text(t, p, "name", tr.name) &&
             in.bytes(t, p, "box_public_key", tr.boxPublicKey) &&
             in.point(t, p, "verification_key", tr.verificationKey) &&
             in.proof(t, p, "key_share_proof", tr.keyShareProof) &&
             (commitments = in.array(t, p, "commitments")) != nullptr;
        // The commitments carry the trustee number too, copied from the trustee field.
        tr.commitments.trustee = tr.trustee;
        // ok is true here only when commitments was found, so the loop condition guards the
        // dereference.
        for (std::size_t l = 0; ok && l < commitments->size(); ++l) {
            const std::string cp = Reader::at(p + ".commitments", l);
            Point c;
            SchnorrProof proof;
            ok = in.point((*commitments)[l], cp, "commitment", c) && in.proof((*commitments)[l], cp, "proof", proof);
            tr.commitments.coefficients.push_back(c);
            tr.commitments.proofs.push_back(proof);
        }
        r.trustees.push_back(std::move(tr));
    }
    const json* rounds = ok && trustees != nullptr ? in.array(j, "", "rounds") : nullptr;
    // A missing trustees or rounds list also fails, with the error already set by array().
    ok = ok && trustees != nullptr && rounds != nullptr;
    for (std::size_t i = 0; ok && i < rounds->size(); ++i) {
        RoundRecord round;
        ok = readRound(in, (*rounds)[i], Reader::at("rounds", i), round);
        r.rounds.push_back(std::move(round));
    }
    if (!ok) {
        // The error is the first failure's path and reason, e.g. "rounds[1].close.ballot_count:
        // not a whole number".
        error = in.error;
        return false;
    }
    record = std::move(r);
    return true;
}

bool writeElectionRecord(const std::string& dir, const ElectionRecord& record, std::string& error) {
    std::error_code ec;
    // Errors creating the directory are not checked on their own; a directory that cannot be made
    // shows up as the file failing to write.
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path file = std::filesystem::path(dir) / kRecordFileName;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Written with one-space indentation and a trailing newline; any earlier file is truncated.
    out << electionRecordJson(record) << '\n';
    out.close();
    // Checked after close, so a failure while flushing is reported too.
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool readElectionRecord(const std::string& dir, ElectionRecord& record, std::string& error) {
    const std::filesystem::path file = std::filesystem::path(dir) / kRecordFileName;
    std::ifstream in(file, std::ios::binary);
    // A missing or unreadable file is reported before any parsing.
    if (!in) {
        error = "cannot read " + file.string();
        return false;
    }
    std::ostringstream text;
    // The whole file is read into memory, then parsed as one text.
    text << in.rdbuf();
    return parseElectionRecord(text.str(), record, error);
}

} // namespace jov::record
