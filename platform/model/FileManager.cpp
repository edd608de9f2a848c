/*
 * Wraps POSIX calls and std::filesystem in a single shared manager: whole-file writes through a
 * temporary and rename, whole-file reads, stat attributes, existence checks, directory creation,
 * removal and recursive listing. A write stamps the store time into the file's access date, and
 * reads open with O_NOATIME, so attributesOfItemAtPath can report that stamp as creationDate. The
 * stamp comes from now(), which uses a clock set through setClock or else the system clock.
 * Failures come back as false, nullopt or a shorter list instead of exceptions.
 */
#include "FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

timespec toTimespec(FileManager::Clock::time_point point) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(point.time_since_epoch());
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto rest = since - seconds;
    // Duration casts truncate toward zero: -1.5 s gives -1 s and -0.5e9 ns, which this turns into
    // -2 s and 0.5e9 ns.
    if (rest.count() < 0) { // timespec wants 0 <= tv_nsec < 1e9
        seconds -= std::chrono::seconds(1);
        rest += std::chrono::seconds(1);
    }
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(rest.count())};
}

FileManager::Clock::time_point fromTimespec(const timespec& t) {
    return FileManager::Clock::time_point(std::chrono::duration_cast<FileManager::Clock::duration>(
        std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

bool writeAll(int fd, const FileManager::Bytes& contents) {
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        // A write interrupted by a signal is retried; a zero-byte write counts as failure so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

FileManager::FileManager() = default;

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

fs::path FileManager::userCachesDirectory() const {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
        // A relative XDG_CACHE_HOME is ignored.
        return fs::path(xdg);
    }
    const char* home = std::getenv("HOME");
    // Without HOME the result is the relative path .cache.
    return fs::path(home != nullptr ? home : "") / ".cache";
}

bool FileManager::createFileAtPath(const fs::path& path, const Bytes& contents, Clock::time_point modificationDate) {
    // Written beside the target and renamed over it, so a failed write never leaves a half file under the name.
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the XXXXXX in place; the temporary is a hidden file in the target's own
    // directory, so the rename stays within one file system.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, contents);
    ::fchmod(fd, 0600);
    // Linux offers no settable creation (birth) date, and birth dates tick too coarsely to order files written
    // in one burst. The store moment is kept in the access date instead: set here explicitly (which even a
    // noatime mount honours) and never disturbed by our own reads, which open with O_NOATIME.
    const timespec dates[2] = {toTimespec(now()), toTimespec(modificationDate)};
    // dates[0] is the access date, dates[1] the modification date; each step runs even after an
    // earlier one failed, and ok keeps the first failure.
    ok = ::futimens(fd, dates) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // A failed write or rename removes the temporary, and the target keeps its previous contents.
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<FileManager::Bytes> FileManager::contentsAtPath(const fs::path& path) const {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    // Opening with O_NOATIME fails with EPERM for a file the caller does not own; it is then
    // opened without the flag.
    if (fd < 0 && errno == EPERM) { // O_NOATIME is for the file's owner only
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        return std::nullopt;
    }
    Bytes contents;
    // Read in 64 KiB chunks until end of file; any read error discards everything read so far.
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        contents.insert(contents.end(), buffer, buffer + n);
    }
    ::close(fd);
    return contents;
}

std::optional<FileManager::Attributes> FileManager::attributesOfItemAtPath(const fs::path& path) const {
    struct stat info {};
    // lstat describes a symbolic link itself, not its target.
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    Attributes attributes;
    attributes.isRegularFile = S_ISREG(info.st_mode);
    attributes.size = static_cast<std::uintmax_t>(info.st_size);
    attributes.modificationDate = fromTimespec(info.st_mtim);
    // creationDate is the access date, which createFileAtPath set to the store moment.
    attributes.creationDate = fromTimespec(info.st_atim);
    return attributes;
}

bool FileManager::fileExistsAtPath(const fs::path& path) const {
    std::error_code error;
    // symlink_status makes a dangling link count as existing.
    return fs::exists(fs::symlink_status(path, error));
}

bool FileManager::createDirectoryAtPath(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    // True whenever the directory exists afterwards, including when it existed before.
    return fs::is_directory(path, error);
}

bool FileManager::removeItemAtPath(const fs::path& path) {
    std::error_code error;
    // fs::remove deletes a file or an empty directory; it is false when nothing was there.
    return fs::remove(path, error);
}

std::vector<fs::path> FileManager::subpathsOfDirectoryAtPath(const fs::path& path) const {
    std::vector<fs::path> paths;
    std::error_code error;
    fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
    // The first error ends the walk, and the paths gathered so far are returned; unreadable
    // directories are skipped instead.
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        paths.push_back(walk->path());
    }
    return paths;
}

void FileManager::setClock(std::function<Clock::time_point()> clock) {
    m_clock = std::move(clock);
}

FileManager::Clock::time_point FileManager::now() const {
    // With no clock set, the system clock is used.
    return m_clock ? m_clock() : Clock::now();
}
