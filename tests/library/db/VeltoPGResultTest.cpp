/*
 * Checks how VeltoPGResult turns a server reply into rows and single values, using live results
 * from a session that SetUp connects to the fixture's own database. resultsArray builds one map
 * per row, from column name to the server's text. valueForColumn, nameForColumn and addColumn
 * return absent or do nothing for positions outside the result. The free helpers lastRow and
 * valueInRow read the final row and one of its values, and they pass absence through. Further
 * tests cover a null handle, moving the wrapper and swapping its handle, and decoding bytea text
 * in both server output forms.
 */
#include "PgTestCluster.h"
#include "VeltoPGSession.h"
#include "VeltoPGUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

// Results straight from the test server, through a connected session.
class ResultTest : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test before its body runs, and the session's connection error is
    // printed with the failure.
    void SetUp() override { ASSERT_TRUE(m_session->connect()) << m_session->connectionError().value_or(""); }

    // Uses EXPECT rather than ASSERT so the helper can still return a value; a test that
    // dereferences the result asserts it is non-null first when that matters.
    std::shared_ptr<VeltoPGResult> run(const std::string& sql) {
        auto result = m_session->execute(sql);
        EXPECT_NE(result, nullptr) << sql;
        return result;
    }

    // Declared before m_session so it is built first; the initializer of m_session reads its
    // settings.
    TestDatabase m_db;
    std::shared_ptr<VeltoPGSession> m_session = std::make_shared<VeltoPGSession>(m_db.plainSettings());
};

TEST_F(ResultTest, valuesArriveAsTheServersTextsUnderLowerCasedNames) {
    // PostgreSQL folds unquoted aliases to lower case, while the quoted "MixedCase" keeps its
    // case; SQL NULL and the empty string both come out as "", booleans as "t"/"f", and numeric
    // keeps its scale, so 1.50 stays "1.50".
    auto result = run(R"(SELECT NULL::text AS Nothing, ''::text AS empty, 42 AS ID, 1.50::numeric AS amount,
                                true AS yes, false AS no, 'Ñandú – ünï' AS "MixedCase")");
    EXPECT_EQ(result->resultCount(), 1);
    EXPECT_THAT(result->resultsArray(), ElementsAre(ResultRow{{"nothing", ""},
                                                              {"empty", ""},
                                                              {"id", "42"},
                                                              {"amount", "1.50"},
                                                              {"yes", "t"},
                                                              {"no", "f"},
                                                              {"MixedCase", "Ñandú – ünï"}}));
}

// Both columns named v go to one map key, and the second column's "2" replaces the first column's
// "1".
TEST_F(ResultTest, duplicateColumnNamesKeepTheLaterValue) {
    auto result = run("SELECT 1 AS v, 2 AS v, 3 AS w");
    EXPECT_THAT(result->resultsArray(), ElementsAre(ResultRow{{"v", "2"}, {"w", "3"}}));
}

TEST_F(ResultTest, rowsKeepTheServersOrderAndAreBuiltAnewOnEveryCall) {
    auto result = run("SELECT n, n * n AS square FROM generate_series(1, 3) AS n ORDER BY n DESC");
    ASSERT_EQ(result->resultCount(), 3);
    auto first = result->resultsArray();
    EXPECT_THAT(first, ElementsAre(ResultRow{{"n", "3"}, {"square", "9"}}, ResultRow{{"n", "2"}, {"square", "4"}},
                                   ResultRow{{"n", "1"}, {"square", "1"}}));
    // Editing the returned copy must not reach the result: the next call rebuilds the rows from
    // the handle.
    first[0]["n"] = "changed";
    EXPECT_EQ(result->resultsArray()[0].at("n"), "3");
    // lastRow takes the row at index count - 1, which is n = 1 because of ORDER BY n DESC.
    EXPECT_EQ(lastRow(result), (ResultRow{{"n", "1"}, {"square", "1"}}));
}

TEST_F(ResultTest, positionsOutOfRangeGiveAbsent) {
    auto result = run("SELECT 'a' AS x, 'b' AS y UNION ALL SELECT 'c', 'd'");
    ASSERT_EQ(result->resultCount(), 2);
    // Arguments are (column, row): column 1 of row 1 is y of the second UNION branch, "d".
    EXPECT_EQ(result->valueForColumn(1, 1), "d");
    EXPECT_EQ(result->valueForColumn(0, 2), std::nullopt); // row == resultCount
    EXPECT_EQ(result->valueForColumn(2, 0), std::nullopt);
    EXPECT_EQ(result->valueForColumn(-1, 0), std::nullopt);
    EXPECT_EQ(result->valueForColumn(0, -1), std::nullopt);
    EXPECT_EQ(result->nameForColumn(1), "y");
    EXPECT_EQ(result->nameForColumn(2), std::nullopt);
    EXPECT_EQ(result->nameForColumn(-1), std::nullopt);

    ResultRow row{{"kept", "1"}};
    // Row 5 is out of range, so the map is left untouched.
    result->addColumn(0, row, 5);
    EXPECT_EQ(row, (ResultRow{{"kept", "1"}}));
    // The column's value is added under its name, and the keys already in the map stay.
    result->addColumn(0, row, 1);
    EXPECT_EQ(row, (ResultRow{{"kept", "1"}, {"x", "c"}}));
}

TEST_F(ResultTest, statementsWithoutRowsGiveEmptyResults) {
    // The login may create nothing, so the table is the superuser's, lent to it for the test.
    m_db.superQuery("CREATE SCHEMA scratch; CREATE TABLE scratch.t (x int); INSERT INTO scratch.t VALUES (1), (2); "
                    "GRANT USAGE ON SCHEMA scratch TO " +
                    PgTestCluster::shared().plainUser() + "; GRANT SELECT, DELETE ON scratch.t TO " +
                    PgTestCluster::shared().plainUser());
    // DELETE returns no tuples, so the count is 0 and every reader gives empty or absent.
    auto deleted = run("DELETE FROM scratch.t");
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(deleted->resultCount(), 0);
    EXPECT_TRUE(deleted->resultsArray().empty());
    EXPECT_EQ(lastRow(deleted), std::nullopt);
    EXPECT_EQ(valueInRow(lastRow(deleted), "x"), std::nullopt);

    // The table is now empty: a SELECT that matches nothing reads the same as a statement without
    // rows.
    auto none = run("SELECT x FROM scratch.t");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->resultCount(), 0);
    EXPECT_EQ(lastRow(none), std::nullopt);
}

TEST_F(ResultTest, absentResultReadsLikeOneWithoutRows) {
    EXPECT_EQ(lastRow(nullptr), std::nullopt);
    // A wrapper around a null handle answers every call as a result with zero rows.
    VeltoPGResult empty(nullptr);
    EXPECT_EQ(empty.resultCount(), 0);
    EXPECT_TRUE(empty.resultsArray().empty());
    EXPECT_EQ(empty.valueForColumn(0, 0), std::nullopt);
    EXPECT_EQ(empty.nameForColumn(0), std::nullopt);
}

TEST_F(ResultTest, wrapperMovesItsHandleAndTakesANewOne) {
    auto result = run("SELECT 7 AS seven");
    // The move leaves the source with a null handle and a count of 0, and only the target reads
    // the row.
    VeltoPGResult moved(std::move(*result));
    EXPECT_EQ(result->result(), nullptr);
    EXPECT_EQ(result->resultCount(), 0);
    EXPECT_THAT(moved.resultsArray(), ElementsAre(ResultRow{{"seven", "7"}}));

    // setResult takes a handle (clearing the one it held) and leaves the count to the caller.
    pg_result* raw = nullptr;
    // attemptToExecuteQuery writes the raw handle through the pointer and returns whether it ran.
    ASSERT_TRUE(m_session->attemptToExecuteQuery("SELECT 8 AS eight UNION ALL SELECT 9", &raw));
    moved.setResult(raw);
    // The count is still 1, carried over from the moved "seven" result, because setResult does not
    // recount.
    EXPECT_EQ(moved.resultCount(), 1);
    // valueForColumn still reaches row 1 while the count is 1, so its range comes from the handle
    // and not from resultCount.
    EXPECT_EQ(moved.valueForColumn(0, 1), "9");
    // Only after the count is set does resultsArray walk both rows.
    moved.setResultCount(2);
    EXPECT_THAT(moved.resultsArray(), ElementsAre(ResultRow{{"eight", "8"}}, ResultRow{{"eight", "9"}}));
}

TEST_F(ResultTest, byteaFromTheServerDecodesInBothOutputForms) {
    for (const char* form : {"hex", "escape"}) {
        // SET applies to this session, so it governs how the next SELECT writes bytea.
        run(std::string("SET bytea_output = ") + form);
        // A raw string, so the backslash reaches the server unchanged and the literal is read as
        // hex input whatever the output form is.
        auto result = run(R"(SELECT '\x00ff415c27'::bytea AS b)");
        const auto text = valueInRow(lastRow(result), "b");
        ASSERT_TRUE(text.has_value()) << form;
        EXPECT_EQ(VeltoPGUtils::dataForByteaValue(text), (std::vector<std::uint8_t>{0x00, 0xff, 'A', '\\', '\''}))
            << form << ": " << *text;
    }
}

} // namespace
