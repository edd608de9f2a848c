#pragma once

#include "VeltoSessionBasedObject.h"
#include "VeltoTypes.h"

#include <memory>
#include <string>

class CandidateList;

// The minister using the device and every exchange with the server about them and their ballot: the lookup
// by file number, the eligibility check (which opens a ballot), the submission and the deletion of an uncast
// ballot. One object serves every visit; nothing clears its fields, each visit overwrites them.
//
// Every statement goes through the session; a failed statement (reported by the session to its delegate) or
// a missing session gives the refusal each operation states.
class Minister : public VeltoSessionBasedObject {
public:
    using VeltoSessionBasedObject::VeltoSessionBasedObject;

    // What the system log shows in place of a submitted ballot's candidate array.
    static constexpr const char* withheldChoices = "<ballot choices withheld>";
    // What the system log shows in place of a ballot's key: whoever holds the key of an open ballot can cast it.
    static constexpr const char* withheldBallotKey = "<ballot key withheld>";

    // True when an individual with this file number exists; `id` and `name` are then theirs (the last row).
    // The file number must be ASCII decimal digits only with a non-zero value; anything else (a blank, a
    // sign, letters, other scripts' digits, "0000") returns false before any statement is sent. The digits
    // enter the query as an unquoted integer literal, unchanged (leading zeros included).
    // On false, `id` and `name` keep their values.
    bool lookupMinisterwithPin(const std::string& fileNumber);
    // True when the server lets this minister vote now, which opens a ballot for them. `ballot_ID` is set
    // from the answer in every case (absent without an answer); `error` always receives the server's message
    // (absent without an answer). Without a looked-up `id` it sends nothing and answers as without an answer.
    bool canVote(OptString& error);
    // The eligibility check's refusal while the election requires check-in codes: the login then asks for the
    // minister's code and calls canVoteWithCheckInCode.
    static constexpr const char* checkInCodeRequested = "Please enter your check-in code.";
    // What the system log shows in place of a typed check-in code.
    static constexpr const char* withheldCheckInCode = "<check-in code withheld>";
    // The eligibility check of an election with check-in codes: true when the server redeemed the code and
    // opened the minister's ballot (`ballot_ID` set as canVote sets it). On false, `error` holds the server's
    // words and `tryCodeAgain` whether the minister may type the code again (a wrong code) or the visit ends
    // (no code, expired, void, too many wrong codes from this device, already voted...). The code must be
    // four ASCII digits and `id` looked up; otherwise nothing is sent and both stay as without an answer
    // (`error` absent, `tryCodeAgain` false).
    bool canVoteWithCheckInCode(const std::string& code, OptString& error, bool& tryCodeAgain);
    // True when the server recorded the ballot with the IDs of the list's rows (its `IDs`; no list or no
    // index: the empty array). `error` always receives the server's message (absent without an answer).
    // Without an open `ballot_ID` it sends nothing, answers false and leaves `error` absent.
    bool submitVoteForCandidates(const std::shared_ptr<CandidateList>& list, OptString& error);
    // Deletes the ballot `ballot_ID` names while it is uncast. Sends nothing when `ballot_ID` is absent or
    // empty; the outcome is not examined and `ballot_ID` keeps its value.
    void deleteBallot();

    // The minister's key on the server, as the server wrote it.
    const OptString& id() const { return m_id; }
    void setId(const OptString& id) { m_id = id; }
    // First name, one blank, last name (empty text when either part is NULL on the server).
    const OptString& name() const { return m_name; }
    void setName(const OptString& name) { m_name = name; }
    // The key of the ballot the server opened for them.
    const OptString& ballot_ID() const { return m_ballot_ID; }
    void setBallot_ID(const OptString& ballotID) { m_ballot_ID = ballotID; }

    // The statements as the operations above send them (the benchmarks and the load generator send the same):
    // the lookup of a file number, the eligibility check of a minister's id, the deletion of an uncast ballot.
    // The arguments enter unquoted and unchanged; the operations check them first.
    static std::string lookupStatement(const std::string& fileNumber);
    static std::string eligibilityStatement(const std::string& id);
    static std::string deletionStatement(const std::string& ballotID);

    // Whether a typed file number may enter SQL: one or more ASCII digits 0-9 and nothing else.
    static bool isDecimalDigits(const std::string& text);

private:
    OptString m_id;
    OptString m_name;
    OptString m_ballot_ID;
};
