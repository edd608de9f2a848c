/*
 * Tests how VeltoPGConnectionSettings turns its fields into a libpq conninfo string, and checks
 * its defaults, the values its setters accept, the connection description and the cache key. A
 * parametrised table of setup functions drives pgConnectionString twice. The first run compares
 * the exact expected text and libpq's own parse of it. The second checks the logged line, which
 * must be the same string without its password clause. The fixture clears the process-wide
 * deployment settings around each test, because the default password comes from them.
 */
#include "VeltoPGConnectionSettings.h"
#include "LogCapture.h"
#include "VeltoDeploymentSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using Settings = VeltoPGConnectionSettings;

// Every test starts without deployment settings, so the default password is absent unless a test sets one.
class ConnectionSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { VeltoDeploymentSettings::setCurrent(std::nullopt); }
    void TearDown() override { VeltoDeploymentSettings::setCurrent(std::nullopt); }
};

// The keywords libpq reads back from `conninfo`, with their values; fails the test when it does not parse.
std::map<std::string, std::string> parseBack(const std::string& conninfo) {
    char* error = nullptr;
    // PQconninfoParse returns an array of every keyword libpq knows, ending at a null keyword,
    // with a null val for each keyword absent from the string. That is why only non-null values
    // are kept.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    std::map<std::string, std::string> fields;
    if (!options) {
        ADD_FAILURE() << "libpq cannot parse [" << conninfo << "]: " << (error ? error : "");
        PQfreemem(error);
        return fields;
    }
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (o->val) {
            fields[o->keyword] = o->val;
        }
    }
    PQconninfoFree(options);
    return fields;
}

// What the settings hold, by libpq keyword: only the filled fields.
std::map<std::string, std::string> filledFields(const Settings& s) {
    std::map<std::string, std::string> fields;
    const std::pair<const char*, const OptString&> all[] = {
        {"host", s.hostname()},     {"dbname", s.database()},
        {"user", s.user()},         {"port", s.port()},
        {"sslmode", s.sslmode()},   {"sslrootcert", s.sslrootcert()},
        {"password", s.password()}, {"connect_timeout", s.timeout()},
        {"options", s.options()},   {"target_session_attrs", s.targetSessionAttrs()}};
    for (const auto& [keyword, value] : all) {
        // An empty text counts as absent here, just as the string builder leaves empty fields out.
        if (value && !value->empty()) {
            fields[keyword] = *value;
        }
    }
    // For example, a link timeout of 20 gives keepalives_idle 10, keepalives_interval 3 (20/6
    // rounded down) and tcp_user_timeout 20000 ms. With 1, both divisions give 0 and std::max
    // raises them to 1.
    if (const auto seconds = s.linkTimeout()) {
        // Half the time idle, then three probes over the other half; unacknowledged data for the whole time.
        fields["keepalives"] = "1";
        fields["keepalives_idle"] = std::to_string(std::max(1, *seconds / 2));
        fields["keepalives_interval"] = std::to_string(std::max(1, *seconds / 6));
        fields["keepalives_count"] = "3";
        fields["tcp_user_timeout"] = std::to_string(*seconds * 1000);
    }
    return fields;
}

struct StringCase {
    const char* name;
    std::function<void(Settings&)> setup;
    std::string expected;
};

// Without this, gtest would print the case's raw bytes; the name is readable.
void PrintTo(const StringCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds a parameter to the fixture that resets the deployment settings.
class ConnectionStringTest : public ConnectionSettingsTest, public ::testing::WithParamInterface<StringCase> {};

// Each clause is written as " key=value " with its own blank on both sides, so neighbouring
// clauses are separated by two blanks. The clause order is fixed no matter which order the setters
// ran in, which everyFieldInClauseOrder shows by calling them in reverse.
const StringCase kStringCases[] = {
    {"defaultsHaveUserPortSslmodeTimeoutInOrder", [](Settings&) {},
     " user=velto_admin  port=9566  sslmode=require  connect_timeout=15 "},
    {"everyFieldInClauseOrder",
     [](Settings& s) {
         s.setOptions("-csearch_path=vote");
         s.setTimeout("3");
         s.setPassword("made-up-pw");
         s.setSslmode("verify-ca");
         s.setSslrootcert("/etc/jov-voting/ca.crt");
         s.setPort("5432");
         s.setUser("u1");
         s.setDatabase("db1");
         s.setHostname("db.example");
         // The provisioning code and database GUID are set here but produce no clause.
         s.setProvisioningCode("PROV-1");
         s.setDatabaseGUID("GUID-1");
     },
     " host=db.example  dbname=db1  user=u1  port=5432  sslmode=verify-ca  sslrootcert=/etc/jov-voting/ca.crt "
     " password=made-up-pw  connect_timeout=3  options=-csearch_path=vote "},
    {"emptyTextsLeftOutLikeAbsent",
     [](Settings& s) {
         s.setHostname("");
         s.setDatabase("");
         s.setUser("");
         s.setPort("");
         s.setSslrootcert("");
         s.setPassword("");
         s.setTimeout("");
         // Empty texts also replace the defaults for user, port and timeout, so of the defaults
         // only sslmode, which is not set here, stays in the string.
         s.setOptions("");
     },
     " sslmode=require "},
    {"votingSessionClauses",
     [](Settings& s) {
         s.setHostname("10.20.30.40");
         s.setDatabase("kivdata_jov_voting");
         s.setPort("9567");
         s.setSslmode("disable");
         s.setPassword("Tst10chars");
         // A link timeout adds five keepalive and TCP clauses after connect_timeout.
         s.setLinkTimeout(20);
     },
     " host=10.20.30.40  dbname=kivdata_jov_voting  user=velto_admin  port=9567  sslmode=disable  password=Tst10chars "
     " connect_timeout=15  keepalives=1  keepalives_idle=10  keepalives_interval=3  keepalives_count=3 "
     " tcp_user_timeout=20000 "},
    {"shortestLinkTimeoutStillProbesEverySecond",
     [](Settings& s) {
         s.setLinkTimeout(1);
         s.setOptions("-csearch_path=vote");
     },
     " user=velto_admin  port=9566  sslmode=require  connect_timeout=15  keepalives=1  keepalives_idle=1 "
     " keepalives_interval=1  keepalives_count=3  tcp_user_timeout=1000  options=-csearch_path=vote "},
    {"severalHostsKeepTheWritableOne",
     [](Settings& s) {
         s.setHostname("10.0.0.1,10.0.0.2");
         s.setTargetSessionAttrs("read-write");
     },
     " host=10.0.0.1,10.0.0.2  user=velto_admin  port=9566  sslmode=require  connect_timeout=15 "
     " target_session_attrs=read-write "},
    {"punctuationWithoutBlankQuoteOrBackslashStaysUnquoted", [](Settings& s) { s.setPassword("p@ss=w;rd\"#%"); },
     " user=velto_admin  port=9566  sslmode=require  password=p@ss=w;rd\"#%  connect_timeout=15 "},
    {"blankInPasswordIsQuotedAndInjectsNothing", [](Settings& s) { s.setPassword("x host=evil"); },
     " user=velto_admin  port=9566  sslmode=require  password='x host=evil'  connect_timeout=15 "},
    {"singleQuoteIsEscaped", [](Settings& s) { s.setPassword("it's"); },
     " user=velto_admin  port=9566  sslmode=require  password='it\\'s'  connect_timeout=15 "},
    {"backslashIsEscaped", [](Settings& s) { s.setPassword("a\\b"); },
     " user=velto_admin  port=9566  sslmode=require  password='a\\\\b'  connect_timeout=15 "},
    {"tabIsQuotedToo", [](Settings& s) { s.setPassword("a\tb"); },
     " user=velto_admin  port=9566  sslmode=require  password='a\tb'  connect_timeout=15 "},
    {"everyOddCharacterInEveryField",
     [](Settings& s) {
         s.setHostname("h 1");
         s.setDatabase("d'b");
         s.setUser("u\\ser");
         s.setSslrootcert("/srv/jov ca/it's.crt");
         s.setPassword(" ' \\ ");
         s.setOptions("-c search_path=vote -c statement_timeout=0");
     },
     " host='h 1'  dbname='d\\'b'  user='u\\\\ser'  port=9566  sslmode=require  sslrootcert='/srv/jov ca/it\\'s.crt' "
     " password=' \\' \\\\ ' "
     " connect_timeout=15  options='-c search_path=vote -c statement_timeout=0' "},
};

// The parse-back comparison makes sure quoting neither loses nor adds a keyword.
TEST_P(ConnectionStringTest, buildsExactStringThatParsesBackToTheSetFields) {
    Settings s;
    GetParam().setup(s);
    const std::string conninfo = s.pgConnectionString();
    EXPECT_EQ(conninfo, GetParam().expected);
    EXPECT_EQ(parseBack(conninfo), filledFields(s));
}

TEST_P(ConnectionStringTest, logsTheStringWithoutItsPasswordClause) {
    Settings s;
    GetParam().setup(s);
    // A copy with the password cleared gives exactly the line expected in the log.
    Settings withoutPassword = s;
    withoutPassword.setPassword(std::nullopt);
    const std::string expectedLine = withoutPassword.pgConnectionString();

    LogCapture log;
    // This call is made only for its log line; its return value is checked by the other test.
    s.pgConnectionString();
    EXPECT_THAT(log.lines(), ::testing::ElementsAre(expectedLine));
    // When there is a password, neither its value nor the keyword may appear anywhere in the
    // captured output.
    if (s.password() && !s.password()->empty()) {
        EXPECT_FALSE(log.contains(*s.password()));
        EXPECT_FALSE(log.contains("password"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionStringTest, ::testing::ValuesIn(kStringCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionSettingsTest, defaultsWithoutDeploymentSettings) {
    Settings s;
    EXPECT_EQ(s.user(), "velto_admin");
    EXPECT_EQ(s.port(), "9566");
    EXPECT_EQ(s.sslmode(), "require");
    EXPECT_EQ(s.timeout(), "15");
    // Without deployment settings there is no default password.
    EXPECT_EQ(s.password(), std::nullopt);
    for (const OptString& field :
         {s.hostname(), s.database(), s.sslrootcert(), s.options(), s.provisioningCode(), s.databaseGUID()}) {
        EXPECT_EQ(field, std::nullopt);
    }
}

TEST_F(ConnectionSettingsTest, defaultPasswordComesFromTheDeploymentSettings) {
    VeltoDeploymentSettings deployment;
    deployment.address = "10.1.2.3";
    deployment.password = "made up pw";
    VeltoDeploymentSettings::setCurrent(deployment);

    Settings s;
    EXPECT_EQ(s.password(), "made up pw");
    EXPECT_EQ(s.hostname(), std::nullopt); // the address is the application's to apply
    LogCapture log;
    // The password holds a blank, so it is quoted in the string and left out of the log line.
    EXPECT_EQ(s.pgConnectionString(),
              " user=velto_admin  port=9566  sslmode=require  password='made up pw'  connect_timeout=15 ");
    EXPECT_THAT(log.lines(),
                ::testing::ElementsAre(" user=velto_admin  port=9566  sslmode=require  connect_timeout=15 "));
}

TEST_F(ConnectionSettingsTest, linkTimeoutStoresOnlyOneSecondToOneHour) {
    Settings s;
    EXPECT_EQ(s.linkTimeout(), std::nullopt);
    // The cases run in order on one object. Each of 0, -5 and 3601 must leave the 20 stored before
    // it, while nullopt clears the value.
    for (const auto& [value, stored] : std::vector<std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>>{
             {20, 20}, {0, 20}, {-5, 20}, {3601, 20}, {3600, 3600}, {1, 1}, {std::nullopt, std::nullopt}}) {
        s.setLinkTimeout(value);
        EXPECT_EQ(s.linkTimeout(), stored) << value.value_or(-1);
    }
}

struct SslCase {
    OptString mode;
    std::string stored;
};

TEST_F(ConnectionSettingsTest, sslmodeStoresOnlyTheSixLibpqModesExactly) {
    const SslCase cases[] = {
        {"disable", "disable"},     {"allow", "allow"},
        {"prefer", "prefer"},       {"require", "require"},
        {"verify-ca", "verify-ca"}, {"verify-full", "verify-full"},
        {"Require", "prefer"},      {"DISABLE", "prefer"},
        {"bogus", "prefer"},        {"", "prefer"},
        {std::nullopt, "prefer"},   {" require", "prefer"},
        {"verify_full", "prefer"},
    };
    for (const auto& c : cases) {
        Settings s;
        // Each case starts from "prefer", so a refused value, nullopt included, must leave the
        // mode reading "prefer".
        s.setSslmode("prefer");
        s.setSslmode(c.mode);
        EXPECT_EQ(s.sslmode(), c.stored) << "after setting " << c.mode.value_or("<absent>");
    }
}

struct DescriptionCase {
    OptString database;
    OptString hostname;
    std::string expected;
};

TEST_F(ConnectionSettingsTest, descriptionNamesDatabaseAndHostOrTheirStandIns) {
    // Absent and empty texts both give the "Unknown database" and "unknown hostname" wording.
    const DescriptionCase cases[] = {
        {std::nullopt, std::nullopt, "Unknown database on unknown hostname"},
        {"", "", "Unknown database on unknown hostname"},
        {"kivdata_jov_voting", std::nullopt, "kivdata_jov_voting on unknown hostname"},
        {std::nullopt, "10.20.30.40", "Unknown database on 10.20.30.40"},
        {"kivdata_jov_voting", "10.20.30.40", "kivdata_jov_voting on 10.20.30.40"},
    };
    for (const auto& c : cases) {
        Settings s;
        s.setDatabase(c.database);
        s.setHostname(c.hostname);
        EXPECT_EQ(s.connectionDescription(), c.expected);
    }
}

struct KeyCase {
    OptString database;
    OptString hostname;
    OptString port;
    OptString expected;
};

TEST_F(ConnectionSettingsTest, cacheKeyLeavesOutOnlyTheExactDefaultPort) {
    // The key is database@host followed by ":port", unless the port is exactly "9566". So "09566"
    // is kept, and an absent or empty port still leaves a trailing ':'. Without both a database
    // and a host there is no key.
    const KeyCase cases[] = {
        {"kivdata_jov_voting", "10.0.0.9", "9566", "kivdata_jov_voting@10.0.0.9"},
        {"kivdata_jov_voting", "10.0.0.9", "9567", "kivdata_jov_voting@10.0.0.9:9567"},
        {"kivdata_jov_voting", "10.0.0.9", "09566", "kivdata_jov_voting@10.0.0.9:09566"},
        {"kivdata_jov_voting", "10.0.0.9", std::nullopt, "kivdata_jov_voting@10.0.0.9:"},
        {"kivdata_jov_voting", "10.0.0.9", "", "kivdata_jov_voting@10.0.0.9:"},
        {std::nullopt, "10.0.0.9", "9566", std::nullopt},
        {"", "10.0.0.9", "9566", std::nullopt},
        {"kivdata_jov_voting", std::nullopt, "9566", std::nullopt},
        {"kivdata_jov_voting", "", "9566", std::nullopt},
    };
    for (const auto& c : cases) {
        Settings s;
        s.setDatabase(c.database);
        s.setHostname(c.hostname);
        s.setPort(c.port);
        EXPECT_EQ(s.uniqueSessionCacheKey(), c.expected)
            << c.database.value_or("<absent>") << " " << c.hostname.value_or("<absent>") << " "
            << c.port.value_or("<absent>");
    }
}

} // namespace
