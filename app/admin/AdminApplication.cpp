/*
 * Parses the jov-admin command line with CLI11 into the members and connects to the voting server
 * using the settings file. It checks the database's schema version, then runs the handler of the
 * one subcommand given. Each handler calls functions of the vote_admin schema, prints results to
 * m_out and explanations to m_err, and returns a status such as Done, Refused or Unreachable,
 * which run passes back. Any query that fails goes through refused(), which tells a lost
 * connection from a refusal by the server. Steps that must land together (creating a session,
 * importing a list, moving to the next round) run between BEGIN and COMMIT and are rolled back on
 * any failure. Helpers at the top read cells of result rows, build array literals for query
 * parameters, and lay out text tables.
 */
#include "AdminApplication.h"

#include "RegisterCsvFile.h"
#include "TallyChart.h"
#include "TerminalProgress.h"
#include "VeltoDeploymentSettings.h"

#include <CLI/CLI.hpp>
#include <QApplication>
#include <csv.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Footer of every help text. It lists the exit statuses and the [server] keys that connect()
// reads; sslmode's fallback "prefer" is the one connect() uses when the key is absent.
const char* const exitStatusHelp = R"(Exit status:
  0  done
  1  the voting server refused the step; its reason is printed
  2  wrong usage: unknown command or option, missing or malformed argument
  3  the settings file is missing, unreadable, readable by group or others, or incomplete
  4  the voting server cannot be reached, refused the login, or the connection was lost
  5  the import file has rows that cannot be imported; nothing was imported
  6  the audit found books that do not agree
  7  a file cannot be read or written (import file, --csv, --chart)

Settings: [server] address, password, and optional port (9567), user (jov_official),
sslmode (prefer), in the file given with --config (mode 600).)";

// A column missing from the row and an SQL NULL (an empty optional) both give an empty string, so
// callers cannot tell either apart from an empty value.
std::string text(const AdminRow& row, const std::string& column) {
    auto it = row.find(column);
    return it != row.end() && it->second ? *it->second : std::string();
}

// An empty or NULL cell counts as 0; otherwise std::stoll parses the text, e.g. "42" gives 42.
std::int64_t number(const AdminRow& row, const std::string& column) {
    const std::string value = text(row, column);
    return value.empty() ? 0 : std::stoll(value);
}

// Columns padded to their widest cell; numbers (the columns flagged) to the right.
void printTable(std::ostream& out, const std::vector<std::string>& headers,
                const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& rightAligned) {
    // Each column is as wide as the longest of its header and its cells. Every row must have as
    // many cells as there are headers, since row[c] is indexed by header position.
    std::vector<std::size_t> widths(headers.size());
    for (std::size_t c = 0; c < headers.size(); ++c) {
        widths[c] = headers[c].size();
        for (const auto& row : rows) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    // Columns are separated by two spaces. A left-aligned last column is not padded, so lines
    // carry no trailing blanks. Example: widths {3,5}, right-aligned {true,false}, cells
    // {"7","ab"} give "  7  ab".
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const bool last = c + 1 == cells.size();
            text += rightAligned[c] ? fmt::format("{:>{}}", cells[c], widths[c])
                                    : (last ? cells[c] : fmt::format("{:<{}}", cells[c], widths[c]));
            text += last ? "" : "  ";
        }
        out << text << '\n';
    };
    // The header row uses the same alignment as the cells and has no separator line under it.
    line(headers);
    for (const auto& row : rows) {
        line(row);
    }
}

// A PostgreSQL array literal of the values, each quoted, NULL for an absent one. It goes to the server as a
// parameter, so nothing in it can change the statement.
std::string arrayLiteral(const std::vector<std::optional<std::string>>& values) {
    std::string literal = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A comma goes before every element except the first.
        literal += i ? "," : "";
        if (!values[i]) {
            literal += "NULL";
            continue;
        }
        literal += '"';
        for (char c : *values[i]) {
            if (c == '"' || c == '\\') {
                literal += '\\';
            }
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}

// Ids become decimal strings in an array literal, e.g. {3, 17} gives {"3","17"}, which the
// statements cast with ::integer[].
std::string idArray(const std::vector<std::int32_t>& ids) {
    std::vector<std::optional<std::string>> values;
    for (std::int32_t id : ids) {
        values.emplace_back(std::to_string(id));
    }
    return arrayLiteral(values);
}

// An unset value becomes an absent parameter rather than a string. For example, an unset m_round
// passes no round to tally_round or audit_round.
OptString optionalNumber(const std::optional<std::int32_t>& value) {
    return value ? OptString(std::to_string(*value)) : std::nullopt;
}

// Whether `path` can be written, found without changing it: an existing file is opened for writing but not
// truncated; a file that had to be created for the test is removed again. `why` is the system's reason.
bool canWriteFile(const std::string& path, std::string& why) {
    // stat runs before open, because open with O_CREAT makes the file exist, and the unlink below
    // must remove only a file that this test created.
    struct stat info {};
    const bool existed = ::stat(path.c_str(), &info) == 0;
    // There is no O_TRUNC, so an existing output file keeps its content if the tally is refused
    // later. The 0666 mode is still reduced by the process umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    if (!existed) {
        ::unlink(path.c_str());
    }
    return true;
}

// "1 ballot", "2 ballots": a count with its noun.
std::string counted(std::int64_t count, const std::string& noun) {
    // Zero takes the plural too: counted(0, "ballot") gives "0 ballots".
    return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

// Joins words with single spaces, e.g. {"Finance","Committee"} gives "Finance Committee"; an empty
// vector gives an empty string. This rebuilds a committee name typed as several arguments.
std::string joinedWords(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

// Where an official reads how to write jov-admin's settings file (the package installs the document).
const char* const settingsDocument =
    "the Settings section of docs/administration.md (installed as /usr/share/doc/jov-admin/administration.md.gz)";

// Builds a cell function for listing(). The name is captured by value, so the lambda stays valid
// after the argument is gone.
std::function<std::string(const AdminRow&)> column(const std::string& name) {
    return [name](const AdminRow& row) { return text(row, name); };
}

// PostgreSQL's text form of a boolean is "t" or "f". Anything but "t", including an absent cell,
// reads as no.
std::function<std::string(const AdminRow&)> yesNo(const std::string& name) {
    return [name](const AdminRow& row) { return text(row, name) == "t" ? std::string("yes") : std::string("no"); };
}

} // namespace

// Declares the whole command line, parses it into the members, checks what the declarations cannot
// express, connects, and returns the chosen handler's status. Help requests and parse errors
// return before any connection is made.
int AdminApplication::run(int argc, char** argv) {
    CLI::App app{"jov-admin: run an election of the voting database as an official, without SQL."};
    app.footer(exitStatusHelp);
    // Exactly one top-level subcommand: none or two is a parse error, which becomes Usage below.
    app.require_subcommand(1);
    // capture_default_str shows each member's initial value as the default in the help.
    app.add_option("--config", m_configPath, "settings file (mode 600)")->capture_default_str();
    app.add_option("--database", m_database, "database on the voting server")->capture_default_str();

    app.add_subcommand("sessions", "list the voting sessions");
    app.add_subcommand("register", "list the register: ids, names, file numbers");
    auto* create = app.add_subcommand("create-session", "create a session and make it current (voting closed)");
    // A multi-word positional that takes every word up to the first option; joinedWords() rejoins
    // them into one name.
    create->add_option("COMMITTEE", m_committee, "the committee (every word up to the options)")->required();
    create->add_option("--allowance", m_allowance, "candidates a ballot may choose")
        ->required()
        ->check(CLI::Range(1, 1000));
    create->add_flag("--check-in", m_checkIn, "ministers need a check-in code from the desk to vote");
    create->add_option("--code-lifetime", m_codeLifetime, "minutes a check-in code lives (default 15)")
        ->check(CLI::Range(1, 1440));

    auto* import = app.add_subcommand("import", "import ministers or candidates into the register: all or nothing");
    import->add_option("LIST", m_list, "ministers or candidates")
        ->required()
        ->check(CLI::IsMember({"ministers", "candidates"}));
    import->add_option("FILE", m_file, "CSV file, UTF-8, header row firstname,lastname,filenumber")->required();
    import->add_flag("--dry-run", m_dryRun, "check the whole file against the register; import nothing");
    import->add_flag("--allow-same-name", m_allowSameName,
                     "import rows whose name is in the register or on another row already (other people)");

    auto* voters = app.add_subcommand("voters", "make every minister of the register a voter of the session");
    voters->add_option("SESSION", m_sessionArgument, "session id")->required();
    auto* candidates =
        app.add_subcommand("candidates", "set the session's candidates: the imported candidates, or the ids given");
    candidates->add_option("SESSION", m_sessionArgument, "session id")->required();
    candidates->add_option("ID", m_ids, "register ids (default: every imported candidate)");

    // These commands act on a single session. Each gets --session in the loop below, and the value
    // lands in m_session, which targetSession() reads.
    std::vector<CLI::App*> onSession;
    onSession.push_back(app.add_subcommand("open", "open voting in the current round"));
    onSession.push_back(app.add_subcommand("close", "close voting (waits for a vote being recorded)"));
    auto* next = app.add_subcommand("next-round", "start the next round of a closed session");
    next->add_option("--keep", m_keep, "ids of the candidates of the next round (default: the same)");
    onSession.push_back(next);
    auto* watch = app.add_subcommand("watch", "show the turnout of the current round every second");
    watch->add_option("--count", m_count, "stop after this many reports (default: until interrupted)")
        ->check(CLI::NonNegativeNumber);
    onSession.push_back(watch);
    auto* tally = app.add_subcommand("tally", "the result of a closed round; tallying the current round ends it");
    tally->add_option("--round", m_round, "round (default: the current one)");
    tally->add_option("--csv", m_csvPath, "also write the result as CSV");
    tally->add_option("--chart", m_chartPath, "also draw the result as a bar chart (PNG)");
    onSession.push_back(tally);
    auto* audit = app.add_subcommand("audit", "check the books of a closed round");
    audit->add_option("--round", m_round, "round (default: the current one)");
    onSession.push_back(audit);
    auto* codes = app.add_subcommand("check-in-codes", "require check-in codes in a session, or not (voting closed)");
    codes->add_option("SETTING", m_onOff, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    codes->add_option("--code-lifetime", m_codeLifetime, "minutes a check-in code lives (default: unchanged)")
        ->check(CLI::Range(1, 1440));
    onSession.push_back(codes);
    // All of these commands share the one m_session member; only one subcommand is parsed, so they
    // cannot clash.
    for (auto* command : onSession) {
        command->add_option("--session", m_session, "session id (default: the current session)");
    }

    auto* checkIn =
        app.add_subcommand("check-in", "check a minister in at the desk: prints their one-time code for this round");
    // Kept as a pointer so that --list can exclude it: giving both is a parse error.
    auto* fileNumber = checkIn->add_option("FILE_NUMBER", m_fileNumber, "the minister's file number");
    checkIn->add_flag("--list", m_listCheckedIn, "who holds an unused code (never the codes)")->excludes(fileNumber);

    auto* device = app.add_subcommand("device", "voting devices with login roles of their own");
    device->require_subcommand(1);
    auto* deviceAdd = device->add_subcommand("add", "add a device; prints its settings file lines");
    deviceAdd->add_option("NAME", m_deviceName, "3 to 40 lower-case letters, digits, _")->required();
    device->add_subcommand("list", "list the devices");
    auto* deviceRevoke = device->add_subcommand("revoke", "revoke a device: no more logins, its sessions ended");
    deviceRevoke->add_option("NAME", m_deviceName, "the device")->required();
    device->add_subcommand("sessions", "the connected sessions of the devices");
    auto* deviceEnd = device->add_subcommand("end", "end one device session");
    deviceEnd->add_option("PID", m_pid, "process id from device sessions")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, m_out, m_err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, m_out, m_err);
    } catch (const CLI::ParseError& e) {
        app.exit(e, m_out, m_err);
        return Usage;
    }

    // Requiring one of the two cannot be declared, only their exclusion can. So the case of
    // neither is checked here, before any connection is made.
    if (checkIn->parsed() && !m_fileNumber && !m_listCheckedIn) {
        m_err << "check-in: give a FILE_NUMBER or --list\n" << checkIn->help();
        return Usage;
    }

    // Every command needs the server, so the connection and its schema check come before dispatch.
    // A failure stops here with its own status.
    if (const int status = connect(); status != Done) {
        return status;
    }
    using Command = int (AdminApplication::*)();
    // Maps each leaf subcommand to its handler. The check-in entry chooses checkedIn or checkIn
    // right here, since m_listCheckedIn is already parsed. device itself is not listed; its
    // require_subcommand(1) makes one of its own subcommands the parsed one.
    const std::pair<CLI::App*, Command> commands[] = {
        {app.get_subcommand("sessions"), &AdminApplication::sessions},
        {app.get_subcommand("register"), &AdminApplication::registerList},
        {create, &AdminApplication::createSession},
        {import, &AdminApplication::importList},
        {voters, &AdminApplication::voters},
        {candidates, &AdminApplication::candidates},
        {onSession[0], &AdminApplication::openVoting},
        {onSession[1], &AdminApplication::closeVoting},
        {next, &AdminApplication::nextRound},
        {watch, &AdminApplication::watch},
        {tally, &AdminApplication::tally},
        {audit, &AdminApplication::audit},
        {deviceAdd, &AdminApplication::deviceAdd},
        {device->get_subcommand("list"), &AdminApplication::deviceList},
        {deviceRevoke, &AdminApplication::deviceRevoke},
        {device->get_subcommand("sessions"), &AdminApplication::deviceSessions},
        {deviceEnd, &AdminApplication::deviceEnd},
        {codes, &AdminApplication::checkInCodes},
        {checkIn, m_listCheckedIn ? &AdminApplication::checkedIn : &AdminApplication::checkIn},
    };
    // The first parsed entry wins; parsing allows only one top-level subcommand, and one under
    // device.
    for (const auto& [command, handler] : commands) {
        if (command->parsed()) {
            return (this->*handler)();
        }
    }
    // Reached only when no listed subcommand was parsed.
    return Usage;
}

int AdminApplication::connect() {
    std::string error;
    // On failure, load leaves its reason in error, which is printed as it is.
    const auto settings = VeltoDeploymentSettings::load(m_configPath, error, settingsDocument);
    if (!settings) {
        m_err << error << '\n';
        return SettingsError;
    }
    // Keys absent from the file fall back to defaultPort, defaultUser, "prefer" and an empty root
    // certificate path. The database comes from --database, not from the file.
    OfficialConnection::Target target{settings->address,
                                      settings->port.value_or(defaultPort),
                                      m_database,
                                      settings->user.value_or(defaultUser),
                                      settings->password,
                                      settings->sslmode.value_or("prefer"),
                                      settings->sslrootcert.value_or("")};
    // Taken from the target rather than the file, so deviceAdd prints the default port when the
    // file names none.
    m_address = target.address;
    m_port = target.port;
    m_connection = OfficialConnection::open(target, error);
    if (!m_connection) {
        m_err << fmt::format("Cannot connect to the voting server at {} port {} (database {}, user {}): {}\n",
                             target.address, target.port, target.database, target.user, error);
        return Unreachable;
    }
    // A live connection is not enough: the schema must match too, or the command does not run.
    return checkSchemaVersion();
}

// Compares the database's schema version with JOV_SCHEMA_VERSION before any command runs; any
// difference refuses, with advice on which side to upgrade.
int AdminApplication::checkSchemaVersion() {
    // The first release's schema keeps no version: it is the one without the function that reports it.
    auto has =
        m_connection->query("SELECT EXISTS (SELECT FROM pg_catalog.pg_proc AS p JOIN pg_catalog.pg_namespace AS n "
                            "ON n.oid = p.pronamespace WHERE n.nspname = 'vote_admin' "
                            "AND p.proname = 'schema_version') AS has");
    // A failed lookup goes through refused(), which also covers a connection lost right after it
    // was opened.
    if (!has || has->empty()) {
        return refused();
    }
    std::int64_t version = 1;
    // The function is called only when pg_proc lists it; EXISTS yields a boolean read as "t" or
    // "f".
    if (text(has->front(), "has") == "t") {
        auto rows = m_connection->query("SELECT vote_admin.schema_version() AS version");
        if (!rows || rows->empty()) {
            return refused();
        }
        version = number(rows->front(), "version");
    }
    // Only an exact match passes. For example, with a database at 2 and the tool at 3, the message
    // says "older" and asks to upgrade the server.
    if (version == JOV_SCHEMA_VERSION) {
        return Done;
    }
    m_err << fmt::format("The voting database {} is at schema version {}, {} than the version {} this jov-admin works "
                         "with: {}.\n",
                         m_database, version, version < JOV_SCHEMA_VERSION ? "older" : "newer", JOV_SCHEMA_VERSION,
                         version < JOV_SCHEMA_VERSION
                             ? "upgrade the server first (server/install; see docs/operations.md)"
                             : "use the jov-admin of the server's release");
    return Refused;
}

// Meant to be called right after a query has failed, so lastError and lastSqlState describe that
// query. It returns Unreachable or Refused, and the callers return that as their own status.
int AdminApplication::refused() const {
    // A step that may or may not have been done before the server went away: the official must look again.
    if (!m_connection->isConnected()) {
        m_err << "The connection to the voting server was lost: " << m_connection->lastError()
              << ". Check with jov-admin sessions whether the step was done.\n";
        return Unreachable;
    }
    // Insufficient privilege, or (JV001) the server's guard on device logins: a device's login was named.
    if (m_connection->lastSqlState() == "42501" || m_connection->lastSqlState() == "JV001") {
        m_err << "Refused: " << m_connection->lastError()
              << ". jov-admin needs the officials' role (user = jov_official in the settings file).\n";
    } else {
        m_err << "Refused: " << m_connection->lastError() << '\n';
    }
    return Refused;
}

// Returns --session when given, unchecked; otherwise the session the server marks current. When
// there is none, it returns nothing and sets status, which callers return as it is.
std::optional<std::int32_t> AdminApplication::targetSession(int& status) {
    if (m_session) {
        return m_session;
    }
    auto rows = m_connection->query("SELECT session_id FROM vote_admin.list_sessions() WHERE is_current");
    if (!rows) {
        status = refused();
        return std::nullopt;
    }
    // Having no current session is a refusal with advice, not a query failure, so refused() is not
    // used.
    if (rows->empty()) {
        m_err << "Refused: there is no current session. Create one with: jov-admin create-session COMMITTEE "
                 "--allowance N\n";
        status = Refused;
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number(rows->front(), "session_id"));
}

// Returns the list_sessions row of one session, which supplies the committee and round for
// messages. An id the server does not list refuses with its own message.
std::optional<AdminRow> AdminApplication::sessionRow(std::int32_t session, int& status) {
    auto rows = m_connection->query("SELECT * FROM vote_admin.list_sessions() WHERE session_id = $1",
                                    {std::to_string(session)});
    if (!rows) {
        status = refused();
        return std::nullopt;
    }
    if (rows->empty()) {
        m_err << fmt::format("Refused: There is no voting session {}.\n", session);
        status = Refused;
        return std::nullopt;
    }
    return rows->front();
}

// Shared by the list commands: one query, then whenEmpty as given when there are no rows,
// otherwise a table with one cell per Column, each made by its cell function.
int AdminApplication::listing(const std::string& sql, const std::vector<Column>& columns,
                              const std::string& whenEmpty) {
    auto rows = m_connection->query(sql);
    if (!rows) {
        return refused();
    }
    if (rows->empty()) {
        // whenEmpty carries its own newline; nothing is added.
        m_out << whenEmpty;
        return Done;
    }
    std::vector<std::string> headers;
    std::vector<bool> rightAligned;
    for (const auto& c : columns) {
        headers.push_back(c.header);
        rightAligned.push_back(c.rightAligned);
    }
    std::vector<std::vector<std::string>> table;
    for (const auto& row : *rows) {
        table.emplace_back();
        for (const auto& c : columns) {
            table.back().push_back(c.cell(row));
        }
    }
    printTable(m_out, headers, table, rightAligned);
    return Done;
}

int AdminApplication::sessions() {
    // voting_open is a boolean cell, shown as open for "t" and closed otherwise.
    return listing(
        "SELECT * FROM vote_admin.list_sessions()",
        {{"Session", true, column("session_id")},
         {"Committee", false, column("committee")},
         {"Round", true, column("round_number")},
         {"Allowance", true, column("total_allowed")},
         {"Voting", false, [](const AdminRow& r) { return text(r, "voting_open") == "t" ? "open" : "closed"; }},
         {"Current", false, yesNo("is_current")}},
        "No voting sessions yet. Create one with: jov-admin create-session COMMITTEE --allowance N\n");
}

int AdminApplication::registerList() {
    // A row without a file number shows an empty cell.
    return listing("SELECT * FROM vote_admin.list_individuals()",
                   {{"Id", true, column("id")},
                    {"File number", true, column("ministerfilenumber")},
                    {"Name", false, column("name")}},
                   "The register is empty. Add to it with: jov-admin import ministers|candidates FILE.csv\n");
}

// create_session and set_check_in run in one transaction. set_check_in is called only when
// --check-in or --code-lifetime was given, so a plain create leaves check-in as the server sets
// it.
int AdminApplication::createSession() {
    // The session and its check-in setting together, or neither.
    if (!m_connection->query("BEGIN")) {
        return refused();
    }
    const std::string committee = joinedWords(m_committee);
    auto rows =
        m_connection->query("SELECT vote_admin.create_session($1, $2) AS id", {committee, std::to_string(m_allowance)});
    // A failed set_check_in clears rows, so that the single failure path below reports it and
    // rolls back.
    if (rows && (m_checkIn || m_codeLifetime) &&
        !m_connection->query(
            "SELECT vote_admin.set_check_in($1, $2, $3)",
            {text(rows->front(), "id"), m_checkIn ? "true" : "false", optionalNumber(m_codeLifetime)})) {
        rows.reset();
    }
    // refused() runs before ROLLBACK, so it reports the failing statement's error and not the
    // rollback's.
    if (!rows || !m_connection->query("COMMIT")) {
        const int status = refused();
        m_connection->query("ROLLBACK");
        return status;
    }
    m_out << fmt::format("Created session {} of {} ({} a ballot). It is the current session now: round 1, voting "
                         "closed.\n",
                         text(rows->front(), "id"), committee, counted(m_allowance, "candidate"));
    // Without --code-lifetime, the message shows 15, the default named in the option's help.
    if (m_checkIn) {
        m_out << fmt::format("Ministers need a check-in code to vote (a code lives {} minutes): jov-admin check-in "
                             "FILE_NUMBER at the desk.\n",
                             m_codeLifetime.value_or(15));
    }
    return Done;
}

// Reads the CSV, checks it against the register inside one transaction, and only then sends all
// rows at once to import_individuals. Any problem, whether found here or by the server, is
// reported for all rows and undoes everything.
int AdminApplication::importList() {
    const bool ministers = m_list == "ministers";
    const std::string noun = ministers ? "minister" : "candidate";
    struct stat info {};
    // Progress is shown only for files of at least 1 << 20 bytes (1 MiB), and only when stderr is
    // a terminal. A file that cannot be stat'ed counts as small.
    const bool large = ::stat(m_file.c_str(), &info) == 0 && info.st_size >= (1 << 20);
    TerminalProgress progress(m_err, "Reading " + m_file, large && ::isatty(STDERR_FILENO));
    RegisterCsvFile file;
    std::string error;
    // An unreadable file is CannotWrite, the status for file access; BadFile is kept for rows that
    // cannot be imported.
    if (!file.read(m_file, ministers, error, std::ref(progress))) {
        m_err << error << '\n';
        return CannotWrite;
    }
    // Prints every problem with its line, then one hint if any problem is a same-name clash, then
    // the count from RegisterCsvFile::rowsWith, which is singular for 1.
    const auto reject = [&](const std::vector<RegisterCsvFile::Problem>& problems) {
        bool sameName = false;
        for (const auto& problem : problems) {
            m_err << fmt::format("{} line {}: {}\n", m_file, problem.line, problem.reason);
            sameName = sameName || problem.sameName;
        }
        if (sameName) {
            m_err << "A name already in the register or on another line is imported only with --allow-same-name "
                     "(another person of the same name).\n";
        }
        const std::size_t rows = RegisterCsvFile::rowsWith(problems);
        m_err << fmt::format("Nothing was imported: {} of {} cannot be imported.\n",
                             rows == 1 ? std::string("1 row") : fmt::format("{} rows", rows), m_file);
        return BadFile;
    };

    // One transaction: the register as it stands, every fault of the file and its clashes with the register in
    // one report, then the server checks the rows again and adds all of them or none; a dry run is the same
    // check, rolled back.
    if (!m_connection->query("BEGIN")) {
        return refused();
    }
    // Rolls back and passes the status through. It is used on every exit between BEGIN and the
    // final COMMIT or ROLLBACK.
    const auto abandon = [&](int result) {
        m_connection->query("ROLLBACK");
        return result;
    };
    auto registered = m_connection->query("SELECT * FROM vote_admin.list_individuals()");
    if (!registered) {
        return abandon(refused());
    }
    std::vector<RegisterCsvFile::RegisterEntry> entries;
    // Rebuilds the register as the server lists it. File numbers are parsed with stoi, and an
    // empty cell means no file number.
    for (const auto& row : *registered) {
        const std::string fileNumber = text(row, "ministerfilenumber");
        entries.push_back({static_cast<std::int32_t>(number(row, "id")), text(row, "name"),
                           fileNumber.empty() ? std::nullopt : std::optional<std::int32_t>(std::stoi(fileNumber))});
    }
    file.checkAgainstRegister(entries);
    // faults() applies the --allow-same-name choice. Any fault it returns stops the import before
    // the server sees a row.
    if (const auto faults = file.faults(m_allowSameName); !faults.empty()) {
        return abandon(reject(faults));
    }
    // A file with only a header is BadFile too, not a successful import of nothing.
    if (file.rows().empty()) {
        m_err << fmt::format("Nothing was imported: {} holds no rows after its header.\n", m_file);
        return abandon(BadFile);
    }

    // Three parallel arrays, one element per row in file order; the server refers to rows by their
    // 1-based position in them.
    std::vector<std::optional<std::string>> firstnames, lastnames, fileNumbers;
    for (const auto& row : file.rows()) {
        firstnames.emplace_back(row.firstname);
        lastnames.emplace_back(row.lastname);
        fileNumbers.push_back(row.fileNumber ? std::optional<std::string>(std::to_string(*row.fileNumber))
                                             : std::nullopt);
    }
    // The casts turn the text literals into arrays of the right types. A row without a file number
    // is NULL in the integer array.
    auto problems =
        m_connection->query("SELECT * FROM vote_admin.import_individuals($1, $2::text[], $3::text[], $4::integer[])",
                            {m_list, arrayLiteral(firstnames), arrayLiteral(lastnames), arrayLiteral(fileNumbers)});
    if (!problems) {
        return abandon(refused());
    }
    // Returned rows are problems; an empty result means every row passed the server's check.
    if (!problems->empty()) {
        std::vector<RegisterCsvFile::Problem> lines;
        for (const auto& problem : *problems) {
            const auto index = static_cast<std::size_t>(number(problem, "list_row"));
            lines.push_back({index >= 1 && index <= file.rows().size() ? file.rows()[index - 1].line : 0,
                             text(problem, "problem")});
        }
        return abandon(reject(lines));
    }
    // A dry run ends in ROLLBACK, so it goes through the same server check but leaves nothing
    // behind. After this line the transaction is over, so abandon is no longer used.
    if (!m_connection->query(m_dryRun ? "ROLLBACK" : "COMMIT")) {
        return refused();
    }
    // Names repeated on purpose are still named, so that the official sees what was confirmed.
    for (const auto& problem : file.problems()) {
        m_out << fmt::format("{} line {}: {} (--allow-same-name)\n", m_file, problem.line, problem.reason);
    }
    const std::size_t count = file.rows().size();
    // One row reads "the 1 minister"; more read, e.g., "all 12 ministers".
    if (m_dryRun) {
        m_out << fmt::format("Dry run: {} of {} can be imported. Nothing was imported.\n",
                             count == 1 ? "the 1 " + noun : fmt::format("all {} {}s", count, noun), m_file);
    } else {
        m_out << fmt::format("Imported {} from {}.\n", counted(static_cast<std::int64_t>(count), noun), m_file);
    }
    return Done;
}

// The session comes from the positional argument, not --session. The server function's result n is
// the number of voters set.
int AdminApplication::voters() {
    auto rows =
        m_connection->query("SELECT vote_admin.set_voters_from_register($1) AS n", {std::to_string(m_sessionArgument)});
    if (!rows) {
        return refused();
    }
    m_out << fmt::format("Session {}: {}, every minister of the register.\n", m_sessionArgument,
                         counted(number(rows->front(), "n"), "voter"));
    return Done;
}

// With no ids, every imported candidate is set; with ids, exactly those, sent as an integer array
// literal.
int AdminApplication::candidates() {
    auto rows = m_ids.empty() ? m_connection->query("SELECT vote_admin.set_candidates_from_register($1) AS n",
                                                    {std::to_string(m_sessionArgument)})
                              : m_connection->query("SELECT vote_admin.set_candidates($1, $2::integer[]) AS n",
                                                    {std::to_string(m_sessionArgument), idArray(m_ids)});
    if (!rows) {
        return refused();
    }
    m_out << fmt::format("Session {}: {} for its coming round{}.\n", m_sessionArgument,
                         counted(number(rows->front(), "n"), "candidate"),
                         m_ids.empty() ? ", every imported candidate" : "");
    return Done;
}

int AdminApplication::openVoting() {
    return switchVoting(true);
}

int AdminApplication::closeVoting() {
    return switchVoting(false);
}

// Runs open_voting or close_voting on the target session, then reads the session row back, so the
// committee and round in the message come from the server after the change.
int AdminApplication::switchVoting(bool open) {
    int status = Done;
    const auto session = targetSession(status);
    if (!session) {
        return status;
    }
    if (!m_connection->query(open ? "SELECT vote_admin.open_voting($1)" : "SELECT vote_admin.close_voting($1)",
                             {std::to_string(*session)})) {
        return refused();
    }
    const auto row = sessionRow(*session, status);
    if (!row) {
        return status;
    }
    m_out << fmt::format("Voting is {}: session {} ({}), round {}.\n", open ? "open" : "closed", *session,
                         text(*row, "committee"), text(*row, "round_number"));
    return Done;
}

int AdminApplication::nextRound() {
    int status = Done;
    const auto session = targetSession(status);
    if (!session) {
        return status;
    }
    // The round moves on and its tally is read in one transaction, so that ids which were no candidates of the
    // finished round (a minister's, say) are refused with nothing changed. The tally marks the finished round
    // tallied, which it is by then: it can never be opened again.
    if (!m_connection->query("BEGIN")) {
        return refused();
    }
    const auto abandon = [&](int result) {
        m_connection->query("ROLLBACK");
        return result;
    };
    // Without --keep, an absent parameter is sent, which the final message reports as "the same
    // candidates".
    auto rows = m_connection->query("SELECT vote_admin.next_round($1, $2::integer[]) AS round",
                                    {std::to_string(*session), m_keep.empty() ? OptString{} : idArray(m_keep)});
    if (!rows) {
        return abandon(refused());
    }
    // The new round's number; the finished round is round - 1. For example, if next_round returns
    // 3, the tally of round 2 is checked.
    const std::int64_t round = number(rows->front(), "round");
    // A set, so a repeated --keep id counts once, both in the check and in "N candidates kept".
    std::set<std::int32_t> kept(m_keep.begin(), m_keep.end());
    if (!kept.empty()) {
        auto tally = m_connection->query("SELECT candidate_id FROM vote_admin.tally_round($1, $2)",
                                         {std::to_string(*session), std::to_string(round - 1)});
        if (!tally) {
            return abandon(refused());
        }
        // strangers is kept minus the tally's candidate ids. For example, keeping {4,9} against a
        // tally of {4,5} leaves {9}, which is refused.
        std::set<std::int32_t> strangers = kept;
        for (const auto& row : *tally) {
            strangers.erase(static_cast<std::int32_t>(number(row, "candidate_id")));
        }
        if (!strangers.empty()) {
            std::string ids;
            for (std::int32_t id : strangers) {
                ids += (ids.empty() ? "" : ", ") + std::to_string(id);
            }
            const bool one = strangers.size() == 1;
            m_err << fmt::format("Refused: {} {} {} of round {} of session {}: keep only ids of its tally (jov-admin "
                                 "tally --round {}). Nothing was changed.\n",
                                 one ? "id" : "ids", ids, one ? "was not a candidate" : "were not candidates",
                                 round - 1, *session, round - 1);
            return abandon(Refused);
        }
    }
    // Only after this commit has the round moved on; before it, every exit rolls back.
    if (!m_connection->query("COMMIT")) {
        return refused();
    }
    m_out << fmt::format("Session {} is in round {} now, voting closed, with {}.\n", *session, round,
                         kept.empty() ? std::string("the same candidates")
                                      : counted(static_cast<std::int64_t>(kept.size()), "candidate") + " kept");
    return Done;
}

int AdminApplication::watch() {
    int status = Done;
    const auto session = targetSession(status);
    if (!session) {
        return status;
    }
    // Counts of ballots and connections only: nothing of the choices while voting is open.
    for (std::int32_t report = 0; m_count == 0 || report < m_count; ++report) {
        if (report > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        // Each report queries again, so the figures are current. A failed query ends the watch
        // through refused().
        auto books = m_connection->query("SELECT * FROM vote_admin.round_books($1)", {std::to_string(*session)});
        if (!books) {
            return refused();
        }
        auto devices = m_connection->query("SELECT count(*) AS n FROM vote_admin.device_sessions()");
        if (!devices) {
            return refused();
        }
        // The first row of round_books is read as the round's summary.
        const AdminRow& b = books->front();
        // Flushed after each report, so a pipe or file sees every line as it is written.
        m_out << fmt::format("Session {} round {} {}: voters {}, ballots opened {}, cast {}, abandoned {}, still "
                             "open {}; devices connected {}\n",
                             *session, text(b, "round_number"), text(b, "voting_open") == "t" ? "open" : "closed",
                             text(b, "voters"), text(b, "opened"), text(b, "ballots_cast"), text(b, "abandoned"),
                             text(b, "still_open"), text(devices->front(), "n"))
              << std::flush;
    }
    return Done;
}

// Tallies a round of the target session: the table goes to m_out, with optional CSV and PNG
// copies. A CSV failure still lets the chart be drawn, and the CSV failure's status is returned at
// the end.
int AdminApplication::tally() {
    int status = Done;
    const auto session = targetSession(status);
    if (!session) {
        return status;
    }
    // Tallying the current round ends it: an output that cannot be written is found before that.
    for (const auto& [path, what] : {std::pair{m_csvPath, "The result"}, std::pair{m_chartPath, "The chart"}}) {
        std::string why;
        if (!path.empty() && !canWriteFile(path, why)) {
            m_err << fmt::format("{} cannot be written to {}: {}. Nothing was tallied.\n", what, path, why);
            return CannotWrite;
        }
    }
    // An absent --round passes an absent round to both tally_round and round_turnout.
    const OptString round = optionalNumber(m_round);
    auto rows = m_connection->query("SELECT * FROM vote_admin.tally_round($1, $2)", {std::to_string(*session), round});
    if (!rows) {
        return refused();
    }
    auto turnout =
        m_connection->query("SELECT * FROM vote_admin.round_turnout($1, $2)", {std::to_string(*session), round});
    auto info = sessionRow(*session, status);
    // If turnout failed, refused() reports it. If only the session row is missing, sessionRow has
    // already printed its message and set status.
    if (!turnout || !info) {
        return turnout ? status : refused();
    }
    // The title names the round given with --round, or else the session's current round.
    const std::string roundNumber = m_round ? std::to_string(*m_round) : text(*info, "round_number");
    const std::string title = fmt::format("{}, session {}, round {}", text(*info, "committee"), *session, roundNumber);
    m_out << fmt::format("{}: {} cast of {}.\n", title, counted(number(turnout->front(), "ballots_cast"), "ballot"),
                         counted(number(turnout->front(), "voters"), "voter"));

    // The server sorts by votes, then name. Equal votes share a rank, marked "=".
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> ranks;
    bool anyTie = false;
    // This relies on the server's order, which puts equal votes next to each other. first walks
    // back over equal rows, so a tie group shares the 1-based rank of its first row. Example:
    // votes 10, 7, 7, 3 give ranks 1, 2=, 2=, 4.
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const auto votes = number((*rows)[i], "votes");
        std::size_t first = i;
        while (first > 0 && number((*rows)[first - 1], "votes") == votes) {
            --first;
        }
        const bool tied = (i > 0 && number((*rows)[i - 1], "votes") == votes) ||
                          (i + 1 < rows->size() && number((*rows)[i + 1], "votes") == votes);
        anyTie = anyTie || tied;
        ranks.push_back(std::to_string(first + 1) + (tied ? "=" : ""));
        table.push_back({ranks.back(), text((*rows)[i], "votes"), text((*rows)[i], "candidate_name"),
                         text((*rows)[i], "candidate_id")});
    }
    printTable(m_out, {"Rank", "Votes", "Candidate", "Id"}, table, {true, true, false, true});
    if (anyTie) {
        m_out << "= tied: the same number of votes as another candidate.\n";
    }
    // The note appears when the tallied round is the session's current one, whether it was given
    // with --round or taken by default.
    if (!m_round || *m_round == std::stoi(text(*info, "round_number"))) {
        m_out << "The round is tallied: it cannot be opened again. Start the next one with: jov-admin next-round\n";
    }

    if (!m_csvPath.empty()) {
        // unique_ptr with fclose closes the file on every return. A failed fopen leaves written
        // false, and errno is set for the message.
        std::unique_ptr<FILE, int (*)(FILE*)> csv(std::fopen(m_csvPath.c_str(), "w"), &std::fclose);
        bool written = static_cast<bool>(csv);
        // Once a write fails, written stays false and later fields are skipped by short-circuit.
        // Each value is written with libcsv's quoting, so commas and quotes in names survive.
        const auto field = [&](const std::string& value, bool last) {
            written = written && csv_fwrite(csv.get(), value.data(), value.size()) == 0 &&
                      std::fputc(last ? '\n' : ',', csv.get()) != EOF;
        };
        // Only candidate_id, the last header, ends the line.
        for (const auto& header : {"rank", "votes", "candidate", "candidate_id"}) {
            field(header, std::string(header) == "candidate_id");
        }
        for (const auto& row : table) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                field(row[c], c + 1 == row.size());
            }
        }
        // fflush runs before success is reported, so buffered write errors show up here rather
        // than at close.
        if (!written || std::fflush(csv.get()) != 0) {
            m_err << fmt::format("The result cannot be written to {}: {}.\n", m_csvPath, std::strerror(errno));
            status = CannotWrite; // the chart is still drawn
        } else {
            m_out << "Written: " << m_csvPath << '\n';
        }
    }
    if (!m_chartPath.empty()) {
        // Qt Charts draws with widgets; off screen, so that no display is needed.
        std::unique_ptr<QApplication> qt;
        // A QApplication is made only when none exists; it is destroyed at the end of this block,
        // after the chart is written.
        if (!QCoreApplication::instance()) {
            // A QT_QPA_PLATFORM already set by the official is left as it is.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            // static because QApplication keeps references to argc and argv, which must outlive
            // it.
            static int qtArgc = 1;
            static char qtName[] = "jov-admin";
            static char* qtArgv[] = {qtName, nullptr};
            // Qt's start-up notes (a missing runtime directory, fonts) are no news to an official.
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
                if (type == QtCriticalMsg || type == QtFatalMsg) {
                    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
                }
            });
            qt = std::make_unique<QApplication>(qtArgc, qtArgv);
        }
        // The bars reuse the ranks computed for the table, so the chart shows the same ties.
        std::vector<TallyChart::Bar> bars;
        for (std::size_t i = 0; i < rows->size(); ++i) {
            const AdminRow& row = (*rows)[i];
            bars.push_back({ranks[i], text(row, "candidate_name"),
                            static_cast<std::int32_t>(number(row, "candidate_id")),
                            static_cast<int>(number(row, "votes"))});
        }
        std::string error;
        if (!TallyChart::write(title, bars, m_chartPath, error)) {
            m_err << error << '\n';
            // A chart failure returns CannotWrite at once, even when the CSV was written.
            return CannotWrite;
        }
        m_out << "Written: " << m_chartPath << '\n';
    }
    return status;
}

// Prints one line per check of audit_round, then the check-in code books when they apply, and
// returns AuditMismatch if any line failed.
int AdminApplication::audit() {
    int status = Done;
    const auto session = targetSession(status);
    if (!session) {
        return status;
    }
    auto rows = m_connection->query("SELECT * FROM vote_admin.audit_round($1, $2)",
                                    {std::to_string(*session), optionalNumber(m_round)});
    if (!rows) {
        return refused();
    }
    bool allPassed = true;
    for (const auto& row : *rows) {
        const bool passed = text(row, "passed") == "t";
        allPassed = allPassed && passed;
        // expected must be a column of the result, or at() throws. A NULL there is shown as "sums
        // shown once tallied", not as numbers.
        const auto expected = row.at("expected");
        const std::string figures =
            expected ? fmt::format("{} and {}", *expected, text(row, "found")) : std::string("sums shown once tallied");
        // "ok" is padded to the width of MISMATCH so the check names line up.
        m_out << fmt::format("{}  {} ({})\n", passed ? "ok      " : "MISMATCH", text(row, "check_name"), figures);
    }
    auto codes = m_connection->query("SELECT * FROM vote_admin.check_in_books($1, $2)",
                                     {std::to_string(*session), optionalNumber(m_round)});
    if (!codes) {
        return refused();
    }
    const AdminRow& c = codes->front();
    // Codes are checked only when the session requires check-in or some code was handed out.
    // Example: 10 checked in against 2 replaced, 6 redeemed, 1 expired, 0 voided and 1 outstanding
    // gives 10 and 10, which is ok.
    if (text(c, "check_in_required") == "t" || number(c, "checked_in") > 0) {
        const auto settled = number(c, "replaced") + number(c, "redeemed") + number(c, "expired") +
                             number(c, "voided") + number(c, "outstanding");
        const bool passed = settled == number(c, "checked_in");
        allPassed = allPassed && passed;
        m_out << fmt::format(
                     "{}  codes checked in = replaced + redeemed + expired + voided + outstanding ({} and {})\n",
                     passed ? "ok      " : "MISMATCH", text(c, "checked_in"), settled)
              << fmt::format("Check-in codes: checked in {}, replaced {}, redeemed {}, expired {}, voided {}, "
                             "outstanding {}.\n",
                             text(c, "checked_in"), text(c, "replaced"), text(c, "redeemed"), text(c, "expired"),
                             text(c, "voided"), text(c, "outstanding"));
    }
    // The verdict covers the audit rows and, when printed, the code books.
    m_out << (allPassed ? "The books agree.\n" : "The books do NOT agree: see MISMATCH above.\n");
    return allPassed ? Done : AuditMismatch;
}

// Prints settings lines for the new device. Address and port are the ones connect() used, so the
// device reaches the same server; sslmode and sslrootcert are fixed text, not copied from the
// official's settings.
int AdminApplication::deviceAdd() {
    auto rows = m_connection->query("SELECT vote_admin.add_device($1) AS password", {m_deviceName});
    if (!rows) {
        return refused();
    }
    // The one place a password is shown: the server made it and keeps only its hash.
    m_out << fmt::format("Device {} added. Put these lines into its settings file (/etc/jov-voting/client.conf, "
                         "chmod 600); the password is shown this once:\n\n",
                         m_deviceName)
          << "[server]\n"
          << "address = " << m_address << '\n'
          << "port = " << m_port << '\n'
          << "user = " << m_deviceName << '\n'
          << "password = " << text(rows->front(), "password") << '\n'
          << "sslmode = verify-full\n"
          << "sslrootcert = /etc/jov-voting/ca.crt\n";
    return Done;
}

int AdminApplication::deviceList() {
    // Revoked is an empty cell for a device that has not been revoked.
    return listing("SELECT * FROM vote_admin.list_devices()",
                   {{"Device", false, column("device")},
                    {"Added", false, column("added")},
                    {"Revoked", false, column("revoked")},
                    {"Can log in", false, yesNo("can_log_in")},
                    {"Sessions", true, column("sessions")},
                    {"Refused", true, column("refusals")}},
                   "No devices have roles of their own. Add one with: jov-admin device add NAME\n");
}

// ended is the number of device sessions the server ended, printed as it comes.
int AdminApplication::deviceRevoke() {
    auto rows = m_connection->query("SELECT vote_admin.revoke_device($1) AS ended", {m_deviceName});
    if (!rows) {
        return refused();
    }
    m_out << fmt::format("Device {} revoked: it can no longer log in; {} of its sessions ended, its open ballots "
                         "removed.\n",
                         m_deviceName, text(rows->front(), "ended"));
    return Done;
}

int AdminApplication::deviceSessions() {
    return listing("SELECT * FROM vote_admin.device_sessions()",
                   {{"Pid", true, column("pid")},
                    {"Device", false, column("device")},
                    {"Address", false, column("client_addr")},
                    {"Connected since", false, column("backend_start")},
                    {"Holds up others", false, yesNo("blocking_others")}},
                   "No device is connected.\n");
}

// Any value of ended other than "t" gives the second message.
int AdminApplication::deviceEnd() {
    auto rows = m_connection->query("SELECT vote_admin.end_device_session($1) AS ended", {std::to_string(m_pid)});
    if (!rows) {
        return refused();
    }
    m_out << (text(rows->front(), "ended") == "t" ? fmt::format("Session {} ended.\n", m_pid)
                                                  : fmt::format("Session {} did not end within 5 seconds.\n", m_pid));
    return Done;
}

// The lifetime is read back from check_in_books, so without --code-lifetime it shows the session's
// unchanged value.
int AdminApplication::checkInCodes() {
    int status = Done;
    const auto session = targetSession(status);
    if (!session) {
        return status;
    }
    if (!m_connection->query(
            "SELECT vote_admin.set_check_in($1, $2, $3)",
            {std::to_string(*session), m_onOff == "on" ? "true" : "false", optionalNumber(m_codeLifetime)})) {
        return refused();
    }
    auto books = m_connection->query("SELECT * FROM vote_admin.check_in_books($1)", {std::to_string(*session)});
    if (!books) {
        return refused();
    }
    if (m_onOff == "on") {
        m_out << fmt::format("Session {}: ministers need a check-in code to vote; a code lives {} minutes. Check them "
                             "in with: jov-admin check-in FILE_NUMBER\n",
                             *session, text(books->front(), "lifetime_minutes"));
    } else {
        m_out << fmt::format("Session {}: no check-in codes; the file number alone lets a minister vote.\n", *session);
    }
    return Done;
}

// Reached only with a FILE_NUMBER, since run checks that, so *m_fileNumber is set. The server
// formats expires as HH24:MI.
int AdminApplication::checkIn() {
    auto rows = m_connection->query("SELECT code, minister, to_char(expires, 'HH24:MI') AS until, lifetime_minutes, "
                                    "replaced FROM vote_admin.check_in($1)",
                                    {std::to_string(*m_fileNumber)});
    if (!rows) {
        return refused();
    }
    const AdminRow& row = rows->front();
    // The one place a code is shown: the server keeps only its keyed digest.
    m_out << fmt::format("Check-in code for {} (file number {}): {}\n", text(row, "minister"), *m_fileNumber,
                         text(row, "code"))
          << fmt::format("It opens their ballot once, until {} ({} minutes).{}\n", text(row, "until"),
                         text(row, "lifetime_minutes"),
                         text(row, "replaced") == "t" ? " Their earlier code no longer works." : "");
    return Done;
}

int AdminApplication::checkedIn() {
    // Lists file numbers, names and expiry times only; the query selects no code column.
    return listing("SELECT ministerfilenumber, minister, to_char(expires, 'HH24:MI') AS until "
                   "FROM vote_admin.checked_in()",
                   {{"File number", true, column("ministerfilenumber")},
                    {"Minister", false, column("minister")},
                    {"Code valid until", false, column("until")}},
                   "Nobody holds an unused check-in code in the current round.\n");
}
