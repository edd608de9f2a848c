#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A list of the register read from a CSV file (UTF-8, header row "firstname,lastname,filenumber"): its rows
// with the line each starts on, and every row that cannot be imported with the line and the reason. A file
// with any problem is imported not at all.
class RegisterCsvFile {
public:
    struct Row {
        std::size_t line = 0;
        std::string firstname;
        std::string lastname;
        std::optional<std::int32_t> fileNumber;
    };
    struct Problem {
        std::size_t line = 0;
        std::string reason;
    };

    static constexpr const char* header = "firstname,lastname,filenumber";

    // Reads `path`; `fileNumberRequired` for ministers. `progress` (may be empty) is told the bytes read so far
    // and the file's size. False when the file cannot be read at all (`error` says why); bad rows are not such
    // a failure: they are in problems().
    bool read(const std::string& path, bool fileNumberRequired, std::string& error,
              const std::function<void(std::uint64_t, std::uint64_t)>& progress = {});
    // The same for text in memory (the file's contents).
    void parse(const std::string& contents, bool fileNumberRequired,
               const std::function<void(std::uint64_t, std::uint64_t)>& progress = {});

    const std::vector<Row>& rows() const { return m_rows; }
    const std::vector<Problem>& problems() const { return m_problems; }

private:
    void checkRecord(std::size_t line, const std::vector<std::string>& fields, bool fileNumberRequired);

    std::vector<Row> m_rows;
    std::vector<Problem> m_problems;
    bool m_headerSeen = false;
};
