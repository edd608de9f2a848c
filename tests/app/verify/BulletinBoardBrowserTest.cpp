// The bulletin board in a real browser: Debian's Chromium, headless, opens the page as a file (no server, no
// network) with a tracking code typed into its form, and the test reads the page it rendered. There is no way
// around the browser: when Chromium is missing or cannot run, the test fails.

#include "BulletinBoard.h"
#include "RunProgram.h"
#include "SmallElection.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace jov::record;

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

class BulletinBoardBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_election = new SmallElection(eightBallots());
        s_dir = std::filesystem::temp_directory_path() / ("jov-board-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_dir);
        std::string error;
        ASSERT_TRUE(publishElectionRecord(s_dir.string(), s_election->record, error)) << error;
        ASSERT_TRUE(std::filesystem::exists(s_dir / "record.json"));
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(s_dir);
        delete s_election;
    }

    // The page's DOM after its scripts ran, opened at index.html?code=… as the form's own submission opens it.
    static std::string renderWithCode(const std::string& typed) {
        EXPECT_TRUE(std::filesystem::exists(kChromium)) << "Chromium is needed for this test (scripts/install-deps)";
        std::string query;
        for (char c : typed) {
            query += c == ' ' ? "+" : std::string(1, c);
        }
        const std::string profile = (s_dir / "profile").string();
        const std::string command = std::string("timeout 120 ") + kChromium +
                                    " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir='" +
                                    profile + "' --dump-dom 'file://" + (s_dir / "index.html").string() +
                                    "?code=" + query + "'";
        std::string output;
        const int status = runProgram(command, output);
        EXPECT_EQ(status, 0) << command << "\n" << output;
        return output;
    }

    static SmallElection* s_election;
    static std::filesystem::path s_dir;
};

SmallElection* BulletinBoardBrowserTest::s_election = nullptr;
std::filesystem::path BulletinBoardBrowserTest::s_dir;

} // namespace

TEST_F(BulletinBoardBrowserTest, aPresentCodeIsFoundAndTheTotalsShow) {
    const std::string code = s_election->record.rounds[0].ballots[4].trackingCode;
    std::string typed = code;
    for (char& c : typed) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string dom = renderWithCode(typed);
    EXPECT_NE(dom.find("<p id=\"answer\" role=\"status\" aria-live=\"polite\" class=\"found\">Found: " + code +
                       " is ballot 5 of round 1 in this record.</p>"),
              std::string::npos)
        << dom;
    EXPECT_NE(dom.find("<h1 id=\"title\">Board of Ministers 2026</h1>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<h3>Round 1 (8 ballots)</h3>"), std::string::npos) << dom;
    // Totals 4, 3, 3, 2; a name holding markup is shown as text.
    for (const auto& [name, votes] : std::vector<std::pair<std::string, int>>{
             {"Ada Mensah", 4}, {"Brook &lt;b&gt;Lee&lt;/b&gt;", 3}, {"Cyrus Noor", 3}, {"Dana Ito", 2}}) {
        EXPECT_NE(dom.find("<tr><td>" + name + "</td><td class=\"votes\">" + std::to_string(votes) + "</td></tr>"),
                  std::string::npos)
            << name << "\n"
            << dom;
    }
}

TEST_F(BulletinBoardBrowserTest, anAbsentCodeIsNotFound) {
    // A well-formed code that no ballot of the record has.
    std::string absent = "0000-0000-0000-0000";
    for (const RecordedBallot& b : s_election->record.rounds[0].ballots) {
        ASSERT_NE(b.trackingCode, absent);
    }
    const std::string dom = renderWithCode(absent);
    EXPECT_NE(dom.find("class=\"absent\">Not found: 0000-0000-0000-0000 is not in this record.</p>"), std::string::npos)
        << dom;
    const std::string malformed = renderWithCode("ABCD EFGH");
    EXPECT_NE(malformed.find("is not a tracking code: it has 16 letters and digits.</p>"), std::string::npos)
        << malformed;
}
