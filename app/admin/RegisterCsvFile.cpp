#include "RegisterCsvFile.h"

#include <QByteArray>
#include <QString>

#include <csv.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace {

std::string trimmed(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return begin < end ? std::string(begin, end) : std::string();
}

// Qt's decoder puts a replacement character for every malformed, overlong or truncated sequence, so only
// valid UTF-8 comes back byte for byte.
bool validUtf8(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// What libcsv hands back while it parses: the fields of the record in progress, and each finished record
// with the line it started on.
struct ParseState {
    std::vector<std::string> fields;
    std::vector<std::pair<std::size_t, std::vector<std::string>>> records;
    std::size_t line = 1;       // the line of the byte being fed
    std::size_t recordLine = 0; // the line the record in progress started on; 0 between records
};

void onField(void* data, std::size_t length, void* state) {
    auto* s = static_cast<ParseState*>(state);
    s->fields.emplace_back(data ? static_cast<const char*>(data) : "", data ? length : 0);
}

void onRecordEnd(int, void* state) {
    auto* s = static_cast<ParseState*>(state);
    s->records.emplace_back(s->recordLine ? s->recordLine : s->line, std::move(s->fields));
    s->fields.clear();
    s->recordLine = 0;
}

} // namespace

bool RegisterCsvFile::read(const std::string& path, bool fileNumberRequired, std::string& error,
                           const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = fmt::format("The file {} cannot be read: {}.", path, std::strerror(errno));
        return false;
    }
    std::ostringstream contents;
    errno = 0;
    contents << file.rdbuf();
    // A directory opens as a stream but reads as nothing, setting only errno.
    if (file.bad() || errno == EISDIR) {
        error = fmt::format("The file {} cannot be read: {}.", path, std::strerror(errno ? errno : EIO));
        return false;
    }
    parse(contents.str(), fileNumberRequired, progress);
    return true;
}

void RegisterCsvFile::parse(const std::string& contents, bool fileNumberRequired,
                            const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    m_rows.clear();
    m_problems.clear();
    m_headerSeen = false;

    std::string_view text(contents);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3); // a byte order mark some spreadsheets write
    }
    csv_parser parser{};
    // Strict: a stray quote is reported rather than guessed at.
    csv_init(&parser, CSV_APPEND_NULL | CSV_STRICT | CSV_STRICT_FINI);
    ParseState state;
    // Fed a byte at a time so that each record knows the line it starts on, a quoted field may span lines;
    // libcsv skips blank lines, which still count.
    const std::uint64_t total = text.size();
    std::uint64_t reported = 0;
    bool parseFailed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (state.recordLine == 0 && c != '\n' && c != '\r') {
            state.recordLine = state.line;
        }
        if (csv_parse(&parser, &c, 1, onField, onRecordEnd, &state) != 1) {
            // The record boundaries after a broken quote cannot be trusted, so reading stops here.
            m_problems.push_back({state.line, "misplaced quote (the rest of the file was not read)"});
            parseFailed = true;
            break;
        }
        if (c == '\n') {
            ++state.line;
        }
        if (progress && (i + 1 - reported >= (1u << 16) || i + 1 == text.size())) {
            reported = i + 1;
            progress(reported, total);
        }
        // Checked as records finish, so memory holds rows, not every record twice.
        for (auto& [line, fields] : state.records) {
            checkRecord(line, fields, fileNumberRequired);
        }
        state.records.clear();
    }
    if (!parseFailed && csv_fini(&parser, onField, onRecordEnd, &state) != 0) {
        m_problems.push_back({state.recordLine ? state.recordLine : state.line, "a quoted field is not closed"});
    }
    csv_free(&parser);
    for (auto& [line, fields] : state.records) {
        checkRecord(line, fields, fileNumberRequired);
    }
    if (!m_headerSeen) {
        m_problems.push_back({1, fmt::format("missing header row (expected {})", header)});
    }

    // Repeats within the file, each reported on its later line: a file number is one person's alone; a name may
    // be another person's, which the official must confirm.
    std::map<std::int32_t, std::size_t> firstLine;
    std::map<std::string, std::size_t> firstNamed;
    for (const Row& row : m_rows) {
        if (row.fileNumber) {
            auto [at, inserted] = firstLine.emplace(*row.fileNumber, row.line);
            if (!inserted) {
                m_problems.push_back(
                    {row.line, fmt::format("duplicate file number {} (also on line {})", *row.fileNumber, at->second)});
            }
        }
        const std::string name = displayName(row);
        if (!name.empty()) {
            auto [at, inserted] = firstNamed.emplace(comparableName(name), row.line);
            if (!inserted) {
                m_problems.push_back({row.line, fmt::format("name \"{}\" also on line {}", name, at->second), true});
            }
        }
    }
    sortProblems();
}

void RegisterCsvFile::checkAgainstRegister(const std::vector<RegisterEntry>& entries) {
    std::map<std::int32_t, const RegisterEntry*> byNumber;
    std::map<std::string, const RegisterEntry*> byName;
    for (const RegisterEntry& entry : entries) {
        if (entry.fileNumber) {
            byNumber.emplace(*entry.fileNumber, &entry);
        }
        if (!entry.name.empty()) {
            byName.emplace(comparableName(entry.name), &entry); // the listing is by name, then id: the first id
        }
    }
    for (const Row& row : m_rows) {
        if (row.fileNumber && byNumber.count(*row.fileNumber) > 0) {
            m_problems.push_back(
                {row.line, fmt::format("duplicate file number {} (in the register already)", *row.fileNumber)});
        }
        const std::string name = displayName(row);
        if (const auto it = byName.find(comparableName(name)); !name.empty() && it != byName.end()) {
            m_problems.push_back(
                {row.line, fmt::format("name \"{}\" is in the register already (id {})", name, it->second->id), true});
        }
    }
    sortProblems();
}

void RegisterCsvFile::sortProblems() {
    std::stable_sort(m_problems.begin(), m_problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
}

std::vector<RegisterCsvFile::Problem> RegisterCsvFile::faults(bool allowSameName) const {
    std::vector<Problem> faults;
    std::copy_if(m_problems.begin(), m_problems.end(), std::back_inserter(faults),
                 [allowSameName](const Problem& p) { return !(allowSameName && p.sameName); });
    return faults;
}

std::size_t RegisterCsvFile::rowsWith(const std::vector<Problem>& problems) {
    std::set<std::size_t> lines;
    for (const Problem& problem : problems) {
        lines.insert(problem.line);
    }
    return lines.size();
}

std::string RegisterCsvFile::displayName(const Row& row) {
    if (row.firstname.empty() || row.lastname.empty()) {
        return row.firstname + row.lastname;
    }
    return row.firstname + " " + row.lastname;
}

std::string RegisterCsvFile::comparableName(const std::string& name) {
    const QString folded =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).simplified().toCaseFolded();
    return folded.toStdString();
}

void RegisterCsvFile::checkRecord(std::size_t line, const std::vector<std::string>& fields, bool fileNumberRequired) {
    for (const std::string& field : fields) {
        if (!validUtf8(field)) {
            m_problems.push_back({line, "invalid UTF-8"});
            if (!m_headerSeen) {
                m_headerSeen = true;
            }
            return;
        }
    }
    if (!m_headerSeen) {
        m_headerSeen = true;
        std::string names;
        for (const std::string& field : fields) {
            std::string name = trimmed(field);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            names += (names.empty() ? "" : ",") + name;
        }
        if (names != header) {
            m_problems.push_back({line, fmt::format("the header row must be {}", header)});
        }
        return;
    }
    if (fields.size() != 3) {
        m_problems.push_back({line, fmt::format("wrong column count: {} (expected 3)", fields.size())});
        return;
    }
    Row row{line, trimmed(fields[0]), trimmed(fields[1]), std::nullopt};
    if (row.firstname.empty() && row.lastname.empty()) {
        m_problems.push_back({line, "missing name"});
    }
    const std::string number = trimmed(fields[2]);
    // A sign is part of a number: "-4" is a number, out of range.
    const std::size_t sign = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
    const std::string digits = number.substr(sign);
    if (number.empty()) {
        if (fileNumberRequired) {
            m_problems.push_back({line, "missing file number"});
        }
    } else if (digits.empty() ||
               !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
        m_problems.push_back({line, fmt::format("file number \"{}\" is not a number", number)});
    } else {
        const auto first = digits.find_first_not_of('0');
        const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
        if (number[0] == '-' || significant == "0" || significant.size() > 10 || std::stoll(significant) > 2147483647) {
            m_problems.push_back({line, fmt::format("file number {} is out of range (1 to 2147483647)", number)});
        } else {
            row.fileNumber = static_cast<std::int32_t>(std::stol(significant));
        }
    }
    // Kept even when faulty, so that its file number and name are still compared with the other rows'.
    m_rows.push_back(std::move(row));
}
