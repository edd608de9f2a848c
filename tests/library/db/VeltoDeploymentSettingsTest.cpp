/*
 * Tests loading a private INI-style deployment file into VeltoDeploymentSettings. Each test gets a
 * fresh directory from mkdtemp, and writeFile puts files there with exact permissions. The static
 * load returns an optional and fills an error string when it refuses a file. The good-file cases
 * cover sections, key and section names in any case, comments after a blank, and CRLF line ends.
 * The bad-file cases require a message that names the path and a remedy but never the password.
 * Later tests cover the [voting] idle timings, missing or unreadable paths, the process-wide value
 * kept by setCurrent, and splitting the address list.
 */
#include "VeltoDeploymentSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A private temporary directory for the settings files of one test.
class DeploymentSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so tmpl holds the created path
        // afterwards. The ASSERT stops the test if no directory could be made.
        char tmpl[] = "/tmp/jov-settings-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload is used so that a failed removal cannot throw out of TearDown.
        fs::remove_all(m_dir, ec);
        // The current settings are process-wide, so resetting them here keeps one test's
        // setCurrent from reaching the next test.
        VeltoDeploymentSettings::setCurrent(std::nullopt);
    }

    // Writes `contents` with exactly `mode` (whatever the umask) and returns the path.
    std::string writeFile(const std::string& name, const std::string& contents, mode_t mode) {
        const std::string path = m_dir + "/" + name;
        // The mode given to open passes through the umask and applies only when the file is
        // created, so the fchmod below is what sets the requested bits, such as 0644.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
        EXPECT_EQ(::fchmod(fd, mode), 0);
        ::close(fd);
        return path;
    }

    std::string m_dir;
};

// The text contains ';' and '#' so the cases can check that comment characters inside a value are
// kept. Its "made-up" prefix is also the marker the refusal test searches for to prove no message
// quotes the password.
constexpr const char* kPassword = "made-up pw;x#1"; // invented for these tests

// One expected outcome for a file. An absent OptString means the key is missing or was left empty.
struct GoodFile {
    const char* name;
    std::string contents;
    mode_t mode;
    std::string address;
    std::string password;
    OptString port;
    OptString sslmode;
    OptString sslrootcert;
    OptString user;
};

TEST_F(DeploymentSettingsTest, readsPrivateFilesWithCommentsAndBlanks) {
    const OptString none;
    // Lines that begin with ';' are whole-line comments, so port and user stay absent in
    // documentedExample. Mode 0400 is accepted because only group and other bits matter. A ';' or
    // '#' counts as a comment only after a blank, so the one inside kPassword is kept.
    const GoodFile cases[] = {
        {"minimal", "[server]\naddress = 10.20.30.40\npassword = pw1\n", 0600, "10.20.30.40", "pw1", none, none, none,
         none},
        {"documentedExample",
         "[server]\n"
         "address = 10.20.30.40      ; the voting server's IPv4 address (database host and reachability target)\n"
         "password = pw2             ; the database password\n"
         "sslmode = verify-full      ; encrypt, and check the server's certificate and its address\n"
         "sslrootcert = /etc/jov-voting/ca.crt   ; the organisation's CA certificate\n"
         "; port = 9567              ; optional overrides; when absent the built-in voting values hold\n"
         "; user = velto_admin\n",
         0600, "10.20.30.40", "pw2", none, "verify-full", "/etc/jov-voting/ca.crt", none},
        {"overridesOwnerReadOnly",
         "# site file\n[server]\naddress=192.168.7.1\npassword=pw3\nport = 6543\nsslmode = verify-full # strict\n"
         "sslrootcert = /srv/jov ca/root.crt ; a blank inside the path\nUSER = device_17\n",
         0400, "192.168.7.1", "pw3", "6543", "verify-full", "/srv/jov ca/root.crt", "device_17"},
        {"crlfTabsAndCase", "\t[ Server ]\r\n\tADDRESS\t=\t10.0.0.1\t\r\nPassword = pw4\r\n", 0600, "10.0.0.1", "pw4",
         none, none, none, none},
        {"commentCharactersInsideValueKept",
         std::string("[server]\naddress = 10.0.0.2\npassword = ") + kPassword + "   ; trailing comment\n", 0600,
         "10.0.0.2", kPassword, none, none, none, none},
        {"otherSectionsAndUnknownKeysIgnored",
         "[client]\npassword = not-this-one\n[server]\naddress = 10.0.0.3\npassword = pw5\nretries = 3\n[later]\n"
         "address = 10.9.9.9\nuser = not-this-one\n",
         0600, "10.0.0.3", "pw5", none, none, none, none},
        {"emptyOptionalKeysAreAbsent",
         "[server]\naddress = 10.0.0.4\npassword = pw6\nport =\nsslmode = \nsslrootcert =\nuser = ; none\n", 0600,
         "10.0.0.4", "pw6", none, none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto settings = VeltoDeploymentSettings::load(writeFile(c.name, c.contents, c.mode), error);
        // The ASSERT inside the loop ends the test at the first refused file and prints the load
        // error.
        ASSERT_TRUE(settings.has_value()) << error;
        EXPECT_EQ(settings->address, c.address);
        EXPECT_EQ(settings->password, c.password);
        EXPECT_EQ(settings->port, c.port);
        EXPECT_EQ(settings->sslmode, c.sslmode);
        EXPECT_EQ(settings->sslrootcert, c.sslrootcert);
        EXPECT_EQ(settings->user, c.user);
    }
}

struct BadFile {
    const char* name;
    std::string contents;
    mode_t mode;
    std::vector<std::string> errorParts; // besides the file's path, which every message names
};

const std::string kGood = std::string("[server]\naddress = 10.20.30.40\npassword = ") + kPassword + "\n";

TEST_F(DeploymentSettingsTest, refusesBadFilesWithAMessageNamingFileAndFixButNeverThePassword) {
    // 0604 and 0610 show that any group or other permission bit is refused, even execute only. The
    // port must be digits throughout: "95a7" is refused rather than cut at the letter, and 0 and
    // 70000 are refused too. For emptyPasswordWorldReadable, the message must name the empty
    // password even though the mode is also bad.
    const BadFile cases[] = {
        {"worldReadable", kGood, 0644, {"group or others", "0644", "chmod 600"}},
        {"groupReadable", kGood, 0640, {"group or others", "0640", "chmod 600"}},
        {"othersReadOnly", kGood, 0604, {"group or others", "chmod 600"}},
        {"groupExecuteOnly", kGood, 0610, {"group or others", "chmod 600"}},
        {"noAddress", std::string("[server]\npassword = ") + kPassword + "\n", 0600, {"\"address\"", "[server]"}},
        {"emptyAddress",
         std::string("[server]\naddress =   ; none yet\npassword = ") + kPassword + "\n",
         0600,
         {"\"address\""}},
        {"noPassword", "[server]\naddress = 10.20.30.40\n", 0600, {"\"password\"", "[server]"}},
        {"emptyPasswordWorldReadable", "[server]\naddress = 10.20.30.40\npassword =\n", 0644, {"\"password\""}},
        {"noServerSection",
         std::string("address = 10.20.30.40\npassword = ") + kPassword + "\n",
         0600,
         {"no [server] section"}},
        {"keysInAnotherSection",
         std::string("[serverx]\naddress = 10.20.30.40\npassword = ") + kPassword + "\n",
         0600,
         {"no [server] section"}},
        {"emptyFile", "", 0600, {"no [server] section"}},
        {"portNotANumber", kGood + "port = 95a7\n", 0600, {"invalid port", "line 4"}},
        {"portTooLarge", kGood + "port = 70000\n", 0600, {"invalid port"}},
        {"portZero", kGood + "port = 0\n", 0600, {"invalid port"}},
        {"sslmodeWrongCase", kGood + "sslmode = Require\n", 0600, {"invalid sslmode", "verify-full"}},
        {"sslrootcertRelative", kGood + "sslrootcert = ca.crt\n", 0600, {"relative sslrootcert", "absolute", "line 4"}},
        {"userTooLong", kGood + "user = " + std::string(64, 'd') + "\n", 0600, {"invalid user", "63 bytes", "line 4"}},
        {"userWithControlCharacter", kGood + "user = dev\x01ice\n", 0600, {"invalid user", "control characters"}},
        {"lineWithoutEquals",
         std::string("[server]\naddress = 10.20.30.40\n") + kPassword + "\n",
         0600,
         {"line 3", "key = value"}},
        // Found by the settings fuzz target: the password was accepted and libpq would have read it cut short.
        {"nulInPassword", kGood + "password = pw" + std::string(1, '\0') + "x\n", 0600, {"NUL byte", "line 4"}},
        {"nulInComment", std::string(1, '\0') + "\n" + kGood, 0600, {"NUL byte", "line 1"}},
        {"unclosedSection",
         std::string("[server\naddress = 10.20.30.40\npassword = ") + kPassword + "\n",
         0600,
         {"section header", "line 1"}},
        {"idleWarningNotANumber",
         kGood + "[voting]\nidle_warning_seconds = 2m\n",
         0600,
         {"invalid idle_warning_seconds \"2m\"", "[voting]", "line 5", "from 5 to 3600"}},
        {"idleWarningTooShort", kGood + "[voting]\nidle_warning_seconds = 4\n", 0600, {"idle_warning_seconds"}},
        {"idleResetTooLong", kGood + "[voting]\nidle_reset_seconds = 3601\n", 0600, {"invalid idle_reset_seconds"}},
        {"idleResetNegative", kGood + "[voting]\nidle_reset_seconds = -30\n", 0600, {"invalid idle_reset_seconds"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFile(c.name, c.contents, c.mode);
        std::string error;
        EXPECT_FALSE(VeltoDeploymentSettings::load(path, error).has_value());
        // Every refusal names the file, whatever the cause.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        for (const auto& part : c.errorParts) {
            EXPECT_NE(error.find(part), std::string::npos) << "missing [" << part << "] in: " << error;
        }
        // Only kPassword contains "made-up", so finding it anywhere would mean the message quoted
        // the password.
        EXPECT_EQ(error.find("made-up"), std::string::npos) << error;
    }
}

// The idle timings of an open ballot: defaults when the file is silent or leaves a key empty, the file's
// values otherwise (the range's ends included); keys of [voting] in [server], or unknown keys, change nothing.
TEST_F(DeploymentSettingsTest, idleTimingsComeFromTheVotingSectionOrDefault) {
    struct IdleCase {
        const char* name;
        std::string extra;
        int warning;
        int reset;
    };
    // The defaults are 120 seconds for the warning and 30 for the reset.
    const IdleCase cases[] = {
        {"silent", "", 120, 30},
        {"both", "[voting]\nidle_warning_seconds = 90\nidle_reset_seconds = 20 ; short\n", 90, 20},
        {"rangeEnds", "[Voting]\nIDLE_WARNING_SECONDS = 3600\nidle_reset_seconds=5\n", 3600, 5},
        {"emptyKeepsDefault", "[voting]\nidle_warning_seconds =\nidle_reset_seconds = 45\n", 120, 45},
        {"inServerIgnored", "idle_warning_seconds = 10\n[voting]\nretries = 3\n", 120, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // kGood ends inside [server], so extra text without a header of its own is read as part of
        // [server].
        const auto settings = VeltoDeploymentSettings::load(writeFile(c.name, kGood + c.extra, 0600), error);
        ASSERT_TRUE(settings.has_value()) << error;
        EXPECT_EQ(settings->idleWarningSeconds, c.warning);
        EXPECT_EQ(settings->idleResetSeconds, c.reset);
    }
}

TEST_F(DeploymentSettingsTest, missingOrUnusablePathIsNamed) {
    std::string error;
    const std::string missing = m_dir + "/absent.conf";
    EXPECT_FALSE(VeltoDeploymentSettings::load(missing, error).has_value());
    // The message for a missing file also points the user to the --config PATH option.
    EXPECT_NE(error.find(missing + " does not exist"), std::string::npos) << error;
    EXPECT_NE(error.find("--config PATH"), std::string::npos) << error;

    error.clear();
    // Passing the directory itself must give the not-a-regular-file message.
    EXPECT_FALSE(VeltoDeploymentSettings::load(m_dir, error).has_value());
    EXPECT_NE(error.find(m_dir + " is not a regular file"), std::string::npos) << error;
}

TEST_F(DeploymentSettingsTest, unreadableFileIsNamedWithTheReason) {
    // Root passes permission checks, so a mode 0000 file would open and the test would prove
    // nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads any file whatever its mode";
    }
    // Mode 0000 makes open fail with EACCES, and the message must carry its strerror text
    // "Permission denied".
    const std::string path = writeFile("locked.conf", kGood, 0000);
    std::string error;
    EXPECT_FALSE(VeltoDeploymentSettings::load(path, error).has_value());
    EXPECT_NE(error.find(path + " cannot be opened: Permission denied"), std::string::npos) << error;
}

TEST_F(DeploymentSettingsTest, currentSettingsAreWhatWasSetLast) {
    // This check relies on TearDown having cleared the current settings after every earlier test.
    EXPECT_FALSE(VeltoDeploymentSettings::current().has_value());
    std::string error;
    auto loaded = VeltoDeploymentSettings::load(writeFile("c.conf", kGood, 0600), error);
    ASSERT_TRUE(loaded) << error;
    VeltoDeploymentSettings::setCurrent(loaded);
    ASSERT_TRUE(VeltoDeploymentSettings::current().has_value());
    EXPECT_EQ(VeltoDeploymentSettings::current()->password, kPassword);
    // Setting nullopt clears the process-wide value again.
    VeltoDeploymentSettings::setCurrent(std::nullopt);
    EXPECT_FALSE(VeltoDeploymentSettings::current().has_value());
}

} // namespace

namespace {

// A primary and its standby are written as one comma-separated address; blanks and empty places do not count.
TEST(DeploymentSettingsAddresses, splitAtCommasWithoutBlanksOrEmptyPlaces) {
    // Each pair is an address text and the list addresses() should return for it. Blanks and tabs
    // around each piece are trimmed and empty pieces are dropped, so ",," and "" both give an
    // empty list.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"10.20.30.40", {"10.20.30.40"}},
        {"10.20.30.40,10.20.30.41", {"10.20.30.40", "10.20.30.41"}},
        {" 10.20.30.40 ,\t10.20.30.41 , ", {"10.20.30.40", "10.20.30.41"}},
        {",,", {}},
        {"", {}},
    };
    for (const auto& [address, expected] : cases) {
        // Only address is set on a default-constructed object, so addresses() depends on nothing
        // else.
        VeltoDeploymentSettings settings;
        settings.address = address;
        EXPECT_EQ(settings.addresses(), expected) << "[" << address << "]";
    }
}

} // namespace
