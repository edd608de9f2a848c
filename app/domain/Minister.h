#pragma once

#include "VeltoSessionBasedObject.h"
#include "VeltoTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // (absent without an answer), and checkInCodeRequested() whether the refusal asks for a check-in code.
    // Without a looked-up `id` it sends nothing and answers as without an answer.
    bool canVote(OptString& error);
    // Whether the last eligibility check refused because the election requires the minister's check-in code
    // (the server's `entercheckincode` column; its words are for the voter and may say anything): the login
    // then asks for the code and calls canVoteWithCheckInCode.
    bool checkInCodeRequested() const { return m_checkInCodeRequested; }
    // What the system log shows in place of a typed check-in code.
    static constexpr const char* withheldCheckInCode = "<check-in code withheld>";
    // The eligibility check of an election with check-in codes: true when the server redeemed the code and
    // opened the minister's ballot (`ballot_ID` set as canVote sets it). On false, `error` holds the server's
    // words and `tryCodeAgain` whether the minister may type a code (again: a wrong code) or the visit ends
    // (no code, expired, void, already voted...); checkInTriesLeft() then says how many codes they may still
    // type, when the server said. An empty `code` only asks whether the minister may type one, and opens
    // nothing. The code must be empty or four ASCII digits and `id` looked up; otherwise nothing is sent and
    // all stay as without an answer (`error` absent, `tryCodeAgain` false, no tries).
    bool canVoteWithCheckInCode(const std::string& code, OptString& error, bool& tryCodeAgain);
    std::optional<int> checkInTriesLeft() const { return m_checkInTriesLeft; }
    // True when the server recorded the ballot with the IDs of the list's rows (its `IDs`; no list or no
    // index: the empty array). `error` always receives the server's message (absent without an answer).
    // Without an open `ballot_ID` it sends nothing, answers false and leaves `error` absent.
    //
    // The statement has one length per round whatever was chosen (see submissionStatement), and it is sent
    // again, a bounded number of times, while the server answers that every shard of its counters is taken.
    // A list holding an id that is not a positive integer is not sent (false, `error` absent).
    bool submitVoteForCandidates(const std::shared_ptr<CandidateList>& list, OptString& error);
    // The same, and `tryAgain` true when the server still found every shard taken after the last send: nothing
    // was recorded, the ballot stays open, and the voter may cast it again.
    bool submitVoteForCandidates(const std::shared_ptr<CandidateList>& list, OptString& error, bool& tryAgain);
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
    // The seal of the last submission sent (empty before any): like the key, held only here and never logged.
    const std::string& seal() const { return m_seal; }

    // The statements as the operations above send them (the benchmarks and the load generator send the same):
    // the lookup of a file number, the eligibility check of a minister's id, the deletion of an uncast ballot.
    // The arguments enter unquoted and unchanged; the operations check them first.
    static std::string lookupStatement(const std::string& fileNumber);
    static std::string eligibilityStatement(const std::string& id);
    static std::string deletionStatement(const std::string& ballotID);
    // The submission of `candidateIDs` (positive) on a ballot of `allowance` candidates: the key written with
    // leading zeros to kBallotKeyWidth digits, then the seal (a negative number, see newSeal; none when empty),
    // every id at kChoiceWidth digits, and the element 0 (which the server ignores) up to the allowance. So no
    // length on the wire tells how many candidates were chosen.
    static std::string submissionStatement(const std::string& ballotID, const std::vector<std::int32_t>& candidateIDs,
                                           std::int32_t allowance, const std::string& seal);
    // A candidate id as the submission writes it.
    static std::string choiceElement(std::int32_t candidateID);
    // A fresh seal for a submission: "-" and kSealDigits random digits, the first not 0, from the kernel's
    // random source (empty when it gives none). The server keys the replay receipt with it, and it is logged
    // nowhere, so a resend with guessed choices and a key read off a journal is told nothing.
    static std::string newSeal();
    static constexpr std::size_t kBallotKeyWidth = 19; // a positive 63-bit key has at most 19 digits
    static constexpr int kChoiceWidth = 10;            // a positive 32-bit id has at most 10 digits
    static constexpr std::size_t kSealDigits = 36;
    // How often a submission is sent while the server answers that every shard of its counters is taken
    // (submitvote neither true nor false): casts take milliseconds, so a shard is free again by the next send
    // unless sessions hold them on purpose.
    static constexpr int kSendsWhileBusy = 20;

    // Whether a typed file number may enter SQL: one or more ASCII digits 0-9 and nothing else.
    static bool isDecimalDigits(const std::string& text);

private:
    OptString m_id;
    OptString m_name;
    OptString m_ballot_ID;
    bool m_checkInCodeRequested = false;
    std::optional<int> m_checkInTriesLeft;
    std::string m_seal;
};
