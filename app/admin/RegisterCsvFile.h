#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A list of the register read from a CSV file (UTF-8, header row "firstname,lastname,filenumber"): its rows
// with the line each starts on, and every fault of every row with the line and the reason, found in one pass
// (the file's own faults and its clashes with the register alike). A file with any fault is imported not at all.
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
        // The row repeats a name of the register or of an earlier line: a fault unless the official says the
        // repetition is meant (another person of the same name).
        bool sameName = false;
    };
    // A person already in the register, as the officials' listing gives them.
    struct RegisterEntry {
        std::int32_t id = 0;
        std::string name;
        std::optional<std::int32_t> fileNumber;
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

    // Adds the rows' clashes with the register: a file number it holds, a name it holds. Call after reading.
    void checkAgainstRegister(const std::vector<RegisterEntry>& entries);

    // Every well-formed row (three fields of valid UTF-8), faulty or not: a file is imported only without faults.
    const std::vector<Row>& rows() const { return m_rows; }
    // Every fault of every row, by line.
    const std::vector<Problem>& problems() const { return m_problems; }
    // The faults, without the repeated names when those are allowed.
    std::vector<Problem> faults(bool allowSameName) const;
    // The number of rows with at least one of `problems` (a row with two faults is one row).
    static std::size_t rowsWith(const std::vector<Problem>& problems);

    // A row's name as the register shows it: the first and last names, either left out when empty.
    static std::string displayName(const Row& row);
    // The form in which two names count as the same: case folded, runs of blanks made one blank.
    static std::string comparableName(const std::string& name);

private:
    void checkRecord(std::size_t line, const std::vector<std::string>& fields, bool fileNumberRequired);
    void sortProblems();

    std::vector<Row> m_rows;
    std::vector<Problem> m_problems;
    bool m_headerSeen = false;
};
