#include "Minister.h"

#include "CandidateList.h"
#include "VeltoIntValue.h"
#include "VeltoPGSession.h"
#include "VeltoPGUtils.h"

#include <algorithm>

namespace {
// A value the server gave (a minister's id, a ballot key) is written into a statement unquoted, so it is
// held to the same rule as a typed file number: only a run of ASCII digits, which cannot end the literal
// or the statement, whatever the server (or whoever answers in its place) sent.
bool isStatementNumber(const OptString& text) {
    return text && Minister::isDecimalDigits(*text);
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
    return valueInRow(row, "ministercanvote") == OptString("t");
}

bool Minister::canVoteWithCheckInCode(const std::string& code, OptString& error, bool& tryCodeAgain) {
    std::optional<ResultRow> row;
    if (isStatementNumber(m_id) && code.size() == 4 && isDecimalDigits(code) && session() != nullptr) {
        // The code is a secret of the minister's: the logged copy of the statement withholds it. A procedure,
        // as the server counts the code before it compares it (see server/README.md).
        const std::string statement = "CALL vote.log_in_with_check_in_code(" + *m_id + ", '";
        row = lastRow(session()->execute(statement + code + "')", statement + withheldCheckInCode + "')"));
    }
    setBallot_ID(valueInRow(row, "ballotid"));
    error = valueInRow(row, "errormessage");
    tryCodeAgain = valueInRow(row, "trycodeagain") == OptString("t");
    return valueInRow(row, "ministercanvote") == OptString("t");
}

bool Minister::submitVoteForCandidates(const std::shared_ptr<CandidateList>& list, OptString& error) {
    std::optional<ResultRow> row;
    if (isStatementNumber(m_ballot_ID) && session() != nullptr) {
        const std::string candidates = VeltoPGUtils::integerArrayForSQLFromNSArray(list ? list->IDs() : std::nullopt);
        // The system log must not hold a ballot's choices: it also holds who looked up which file number
        // just before, so the logged copy of the statement withholds them, and the key that would cast the
        // ballot too (a failed submission leaves it open).
        const std::string statement = "SELECT * FROM vote.submit_vote(";
        row = lastRow(session()->execute(statement + *m_ballot_ID + ", " + candidates + ")",
                                         statement + withheldBallotKey + ", " + withheldChoices + ")"));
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
