#pragma once

#include "OfficialConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// jov-admin: the election officials' command. Reads the settings file, connects as the officials' role and
// runs one command through the officials' functions of the voting database. Everything it prints is what the
// officials' role may read: counts, tallies of closed rounds, devices; nothing that ties a minister to a choice.
class AdminApplication {
public:
    // The exit statuses, as `jov-admin --help` and docs/administration.md list them.
    enum ExitStatus : int {
        Done = 0,
        Refused = 1,       // the voting server refused the step (its reason is printed)
        Usage = 2,         // unknown command or option, missing or malformed argument
        SettingsError = 3, // settings file missing, unreadable, readable by others, or incomplete
        Unreachable = 4,   // no connection to the voting server, or it was lost during the step
        BadFile = 5,       // an import file has rows that cannot be imported: nothing was imported
        AuditMismatch = 6, // the audit found books that do not agree
        CannotWrite = 7,   // an input file cannot be read or an output file (CSV, chart) cannot be written
    };

    static constexpr const char* defaultConfigPath = "/etc/jov-voting/admin.conf";
    static constexpr const char* defaultDatabase = "kivdata_jov_voting";
    static constexpr const char* defaultPort = "9567";
    static constexpr const char* defaultUser = "jov_official";

    AdminApplication(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    // Parses the command line and runs the command; the process's exit status.
    int run(int argc, char** argv);

private:
    // A column of a listing: its heading, whether it holds numbers (right-aligned), and its cell of a row.
    struct Column {
        std::string header;
        bool rightAligned;
        std::function<std::string(const AdminRow&)> cell;
    };

    int connect();
    // Refuses a database whose schema is older or newer than the one these commands are written for.
    int checkSchemaVersion();
    int refused() const;
    // The session a command acts on: the one given with --session, or the current one.
    std::optional<std::int32_t> targetSession(int& status);
    std::optional<AdminRow> sessionRow(std::int32_t session, int& status);

    // Prints the rows of `sql` as a table of these columns, or `whenEmpty` without rows.
    int listing(const std::string& sql, const std::vector<Column>& columns, const std::string& whenEmpty);
    int sessions();
    int registerList();
    int createSession();
    int importList();
    int voters();
    int candidates();
    int openVoting();
    int closeVoting();
    int switchVoting(bool open);
    int nextRound();
    int watch();
    int tally();
    int audit();
    int deviceAdd();
    int deviceList();
    int deviceRevoke();
    int deviceSessions();
    int deviceEnd();
    int checkInCodes();
    int checkIn();
    int checkedIn();

    std::ostream& m_out;
    std::ostream& m_err;
    std::unique_ptr<OfficialConnection> m_connection;
    std::string m_address;
    std::string m_port;

    // Options and arguments, filled by the command-line parser.
    std::string m_configPath = defaultConfigPath;
    std::string m_database = defaultDatabase;
    std::optional<std::int32_t> m_session;
    std::optional<std::int32_t> m_round;
    std::vector<std::string> m_committee; // its words: the name needs no quotes
    std::int32_t m_allowance = 0;
    std::string m_list;
    std::string m_file;
    bool m_dryRun = false;
    bool m_allowSameName = false;
    std::int32_t m_sessionArgument = 0;
    std::vector<std::int32_t> m_ids;
    std::vector<std::int32_t> m_keep;
    std::int32_t m_count = 0;
    std::string m_csvPath;
    std::string m_chartPath;
    std::string m_deviceName;
    std::int32_t m_pid = 0;
    bool m_checkIn = false;
    std::optional<std::int32_t> m_codeLifetime;
    std::string m_onOff;
    std::optional<std::int32_t> m_fileNumber;
    bool m_listCheckedIn = false;
};
