#include "Minister.h"

#include "CandidateList.h"
#include "VeltoIntValue.h"
#include "VeltoPGSession.h"
#include "VeltoPGUtils.h"

#include <fmt/format.h>

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace {
// A value the server gave (a minister's id, a ballot key) is written into a statement unquoted, so it is
// held to the same rule as a typed file number: only a run of ASCII digits, which cannot end the literal
// or the statement, whatever the server (or whoever answers in its place) sent.
bool isStatementNumber(const OptString& text) {
    return text && Minister::isDecimalDigits(*text);
}

// Bytes from the kernel's random source; false when it gives none.
bool randomBytes(unsigned char* bytes, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace

bool Minister::isDecimalDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Minister::lookupStatement(const std::string& fileNumber) {
    return "SELECT ID, firstname || ' ' || lastname AS Name FROM fmIndividual WHERE ministerfilenumber = " + fileNumber;
}

std::string Minister::eligibilityStatement(const std::string& id) {
    return "SELECT * FROM vote.can_minister_login_to_vote(" + id + ")";
}

std::string Minister::deletionStatement(const std::string& ballotID) {
    return "DELETE FROM vote.ballot WHERE id = " + ballotID + " AND ballot_cast=false";
}

bool Minister::lookupMinisterwithPin(const std::string& fileNumber) {
    if (veltoIntValue(std::string_view(fileNumber)) == 0) {
        return false;
    }
    // The one value typed at the device: it may enter the statement only as a bare run of ASCII digits, which
    // cannot end the literal or the statement.
    if (!isDecimalDigits(fileNumber) || session() == nullptr) {
        return false;
    }
    auto row = lastRow(session()->execute(lookupStatement(fileNumber)));
    if (!row) {
        return false;
    }
    setId(valueInRow(row, "id"));
    setName(valueInRow(row, "name"));
    return true;
}

bool Minister::canVote(OptString& error) {
    std::optional<ResultRow> row;
    if (isStatementNumber(m_id) && session() != nullptr) {
        row = lastRow(session()->execute(eligibilityStatement(*m_id)));
    }
    // Stored before the answer is judged: a refusal keeps whatever key the server gave (usually empty text).
    setBallot_ID(valueInRow(row, "ballotid"));
    error = valueInRow(row, "errormessage");
    m_checkInCodeRequested = valueInRow(row, "entercheckincode") == OptString("t");
    return valueInRow(row, "ministercanvote") == OptString("t");
}

bool Minister::canVoteWithCheckInCode(const std::string& code, OptString& error, bool& tryCodeAgain) {
    std::optional<ResultRow> row;
    const bool sendable = code.empty() || (code.size() == 4 && isDecimalDigits(code));
    if (isStatementNumber(m_id) && sendable && session() != nullptr) {
        // The code is a secret of the minister's: the logged copy of the statement withholds it (the question,
        // an empty code, is logged the same way, so the log does not tell the two apart). A procedure, as the
        // server counts the code before it compares it (see server/README.md).
        const std::string statement = "CALL vote.log_in_with_check_in_code(" + *m_id + ", '";
        row = lastRow(session()->execute(statement + code + "')", statement + withheldCheckInCode + "')"));
    }
    setBallot_ID(valueInRow(row, "ballotid"));
    error = valueInRow(row, "errormessage");
    tryCodeAgain = valueInRow(row, "trycodeagain") == OptString("t");
    m_checkInTriesLeft.reset();
    if (const OptString tries = valueInRow(row, "triesleft");
        tryCodeAgain && tries && isDecimalDigits(*tries) && tries->size() < 4) {
        m_checkInTriesLeft = std::stoi(*tries);
    }
    return valueInRow(row, "ministercanvote") == OptString("t");
}

std::string Minister::choiceElement(std::int32_t candidateID) {
    return fmt::format("{:0{}d}", candidateID, kChoiceWidth);
}

std::string Minister::newSeal() {
    // The first digit is not 0, so every seal has the same width.
    std::string seal = "-";
    unsigned char byte = 0;
    while (seal.size() < 2) {
        if (!randomBytes(&byte, 1)) {
            return "";
        }
        if (byte < 252) { // 252 = 9 * 28: every digit 1-9 as likely
            seal += static_cast<char>('1' + byte % 9);
        }
    }
    unsigned char bytes[64];
    while (seal.size() < kSealDigits + 1) {
        if (!randomBytes(bytes, sizeof bytes)) {
            return "";
        }
        for (unsigned char b : bytes) {
            if (b < 250 && seal.size() < kSealDigits + 1) { // 250 = 10 * 25
                seal += static_cast<char>('0' + b % 10);
            }
        }
    }
    return seal;
}

std::string Minister::submissionStatement(const std::string& ballotID, const std::vector<std::int32_t>& candidateIDs,
                                          std::int32_t allowance, const std::string& seal) {
    // Written at one width, so that the key's own length is not what tells ballots apart either.
    std::string key = ballotID;
    if (key.size() < kBallotKeyWidth) {
        key.insert(0, kBallotKeyWidth - key.size(), '0');
    }
    std::vector<std::string> elements;
    if (!seal.empty()) {
        elements.push_back(seal);
    }
    for (std::int32_t id : candidateIDs) {
        elements.push_back(choiceElement(id));
    }
    for (std::size_t n = candidateIDs.size(); n < static_cast<std::size_t>(std::max(allowance, 0)); ++n) {
        elements.push_back(choiceElement(0));
    }
    return "SELECT * FROM vote.submit_vote(" + key + ", " + VeltoPGUtils::integerArrayForSQLFromNSArray(elements) + ")";
}

bool Minister::submitVoteForCandidates(const std::shared_ptr<CandidateList>& list, OptString& error) {
    bool tryAgain = false;
    return submitVoteForCandidates(list, error, tryAgain);
}

bool Minister::submitVoteForCandidates(const std::shared_ptr<CandidateList>& list, OptString& error, bool& tryAgain) {
    tryAgain = false;
    std::vector<std::int32_t> ids;
    bool writable = true;
    if (const auto texts = list ? list->IDs() : std::nullopt) {
        for (const std::string& text : *texts) {
            std::int32_t id = 0;
            const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), id);
            // 0 pads a ballot and a negative number seals it: neither can stand for a candidate.
            writable = writable && failure == std::errc() && end == text.data() + text.size() && id > 0;
            ids.push_back(id);
        }
    }
    std::optional<ResultRow> row;
    if (isStatementNumber(m_ballot_ID) && writable && session() != nullptr) {
        m_seal = newSeal();
        const std::string statement =
            submissionStatement(*m_ballot_ID, ids, list ? list->maxCandidatesAllowed() : 0, m_seal);
        // The system log must not hold a ballot's choices: it also holds who looked up which file number
        // just before, so the logged copy of the statement withholds them (the seal with them), and the key
        // that would cast the ballot too (a failed submission leaves it open).
        const std::string logged =
            std::string("SELECT * FROM vote.submit_vote(") + withheldBallotKey + ", " + withheldChoices + ")";
        for (int send = 0; send < kSendsWhileBusy; ++send) {
            row = lastRow(session()->execute(statement, logged));
            // Neither yes nor no: every shard of the counters was taken and nothing was written.
            tryAgain = row && valueInRow(row, "submitvote") == OptString("");
            if (!tryAgain) {
                break;
            }
        }
    }
    error = valueInRow(row, "errormessage");
    return valueInRow(row, "submitvote") == OptString("t");
}

void Minister::deleteBallot() {
    if (!isStatementNumber(m_ballot_ID) || session() == nullptr) {
        return;
    }
    session()->execute(deletionStatement(*m_ballot_ID), deletionStatement(withheldBallotKey));
}
