#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// The platform's file manager, Qt-free so that the data layer can use it: the user's caches directory, whole-file
// reads and writes, item attributes with the dates a cache needs, removal and a recursive listing. Failures are
// reported by false or an absent result, never by an exception.
//
// Dates: a file's modification date is whatever the writer set; its creation date is the moment the file manager
// wrote it, taken from its clock (a seam: tests install a clock they move by hand, so that files stored one after
// another are told apart by age without waiting).
class FileManager {
public:
    using Clock = std::chrono::system_clock;
    using Bytes = std::vector<std::uint8_t>;

    struct Attributes {
        bool isRegularFile = false; // a symbolic link is not, whatever it points to
        std::uintmax_t size = 0;
        Clock::time_point modificationDate;
        Clock::time_point creationDate;
    };

    FileManager();

    // The process's shared file manager (defaultManager), on the system clock.
    static FileManager& defaultManager();

    // The user's caches directory: $XDG_CACHE_HOME when set to an absolute path, else $HOME/.cache.
    std::filesystem::path userCachesDirectory() const;

    // Writes `contents` to `path`, replacing a file already there only once the new one is complete, with the
    // given modification date and the clock's now as creation date. False (and the previous file, if any, left
    // as it was) when anything fails.
    bool createFileAtPath(const std::filesystem::path& path, const Bytes& contents, Clock::time_point modificationDate);
    // The whole file, or absent when it cannot be read.
    std::optional<Bytes> contentsAtPath(const std::filesystem::path& path) const;
    // Attributes of the item itself (links are not followed), or absent when there is none.
    std::optional<Attributes> attributesOfItemAtPath(const std::filesystem::path& path) const;
    bool fileExistsAtPath(const std::filesystem::path& path) const;
    // Creates the directory and its missing parents; true when it exists afterwards.
    bool createDirectoryAtPath(const std::filesystem::path& path);
    // Removes a file (or an empty directory); true when it was removed.
    bool removeItemAtPath(const std::filesystem::path& path);
    // Every path below the directory, at any depth, in the order the directory walk meets them; links are
    // listed but not followed. Empty when the directory cannot be read.
    std::vector<std::filesystem::path> subpathsOfDirectoryAtPath(const std::filesystem::path& path) const;

    // The clock that dates new files (the system clock unless replaced; null restores it).
    void setClock(std::function<Clock::time_point()> clock);
    Clock::time_point now() const;

private:
    std::function<Clock::time_point()> m_clock;
};
