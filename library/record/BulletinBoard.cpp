/*
 * Builds the bulletin board page and writes it beside the election record. bulletinBoardPage turns
 * the record into compact JSON (the title, and per round its number, ballot count, tracking codes,
 * tally flag and per-candidate votes), escapes it for a script element and splices it into the
 * page template in place of a marker. writeBulletinBoard saves that page as index.html.
 * publishElectionRecord writes record.json first and writes the page only when that succeeded.
 */
#include "BulletinBoard.h"

#include "ElectionRecordFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace jov::record {

extern const char* const kBulletinBoardTemplate;

namespace {

// JSON inside a <script> element: "<", ">" and "&" only ever occur inside strings, where their \u escapes mean
// the same, so no text of the record can close the element.
std::string scriptSafe(const std::string& json) {
    std::string out;
    for (char c : json) {
        out += c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : c == '&' ? "\\u0026" : std::string(1, c);
    }
    return out;
}

} // namespace

std::string bulletinBoardPage(const ElectionRecord& record) {
    nlohmann::json rounds = nlohmann::json::array();
    for (const RoundRecord& r : record.rounds) {
        nlohmann::json codes = nlohmann::json::array();
        for (const RecordedBallot& b : r.ballots) {
            codes.push_back(b.trackingCode);
        }
        nlohmann::json candidates = nlohmann::json::array();
        for (std::size_t c = 0; c < r.manifest.candidates.size(); ++c) {
            // Votes stay 0 until the round is tallied, and also for a candidate past the end of
            // the totals list. Candidates come from the manifest, so an untallied round still
            // lists every name.
            const std::uint64_t votes = r.tallied && c < r.totals.size() ? r.totals[c].votes : 0;
            candidates.push_back(
                {{"id", r.manifest.candidates[c].id}, {"name", r.manifest.candidates[c].name}, {"votes", votes}});
        }
        rounds.push_back({{"round", r.manifest.round},
                          {"ballots", r.ballots.size()},
                          {"tallied", r.tallied},
                          {"codes", codes},
                          {"candidates", candidates}});
    }
    const nlohmann::json data = {{"title", record.manifest.title}, {"rounds", rounds}};
    std::string page = kBulletinBoardTemplate;
    // The template holds this exact text where the data belongs; the whole marker object is
    // replaced by the escaped data.
    const std::string marker = R"({"JOV_BOARD_DATA":0})";
    page.replace(page.find(marker), marker.size(),
                 scriptSafe(data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    return page;
}

bool writeBulletinBoard(const std::string& dir, const ElectionRecord& record, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path file = std::filesystem::path(dir) / "index.html";
    // Truncates any earlier page; a failure to create the directory shows up here as the stream
    // failing.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bulletinBoardPage(record);
    out.close();
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool publishElectionRecord(const std::string& dir, const ElectionRecord& record, std::string& error) {
    return writeElectionRecord(dir, record, error) && writeBulletinBoard(dir, record, error);
}

} // namespace jov::record
