#pragma once

#include "FileManager.h"
#include "VeltoSessionBasedObject.h"
#include "VeltoTypes.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// A file cache for data of one database: blocks of bytes, each stored under a cache ID with the time stamp of the
// version it holds. A read answers the copy only when its time stamp is within 3 seconds of the one asked for,
// and removes a stale copy. Copies live in <user caches>/AppCache/<session cache key>/<cache ID>; the file's
// modification date is the time stamp, its creation date the moment of the store. After every store the whole
// cache (all session directories) is trimmed to 200,000,000 bytes by removing the oldest files first.
//
// Refusals, so that the cache never reaches outside its own directory: a session without a cache key has no
// session directory, and an ID that is not one plain file name (empty, ".", "..", or holding "/" or a NUL) has
// no file. For either, every operation that names an ID reads nothing, writes nothing and answers absent/false.
class VeltoCache : public VeltoSessionBasedObject {
public:
    using VeltoSessionBasedObject::VeltoSessionBasedObject;
    using TimeStamp = std::chrono::system_clock::time_point;
    using Bytes = std::vector<std::uint8_t>;

    // The most the cache root may hold after a store, in bytes (decimal: two hundred million).
    static constexpr std::uintmax_t maximumCacheSize = 200000000;
    // A copy is fresh while its time stamp differs from the requested one by less than this.
    static constexpr double freshnessSeconds = 3.0;

    // <user caches directory>/AppCache.
    std::filesystem::path baseCacheDirectory() const;
    // The cached file's path for the ID, creating the session directory (and its parents) when missing; the
    // file itself is not created. Absent for a refused ID or a session without a cache key.
    std::optional<std::filesystem::path> pathToFileForCachedID(const OptString& cacheID);
    bool doesFileExistForCacheID(const OptString& cacheID);
    // The cached file's modification date, or absent when there is no file.
    std::optional<TimeStamp> timeStampForFileWithCacheID(const OptString& cacheID);
    // The cached bytes when the copy is fresh for the time stamp; a stale copy is removed and absent answered.
    std::optional<Bytes> getCachedFileDataForCacheID(const OptString& cacheID, std::optional<TimeStamp> timeStamp);
    // Stores the bytes (absent: an empty file) under the ID, dated with the time stamp, then trims the cache.
    // Without an ID or a time stamp nothing happens.
    void cacheFileData(const std::optional<Bytes>& data, const OptString& cacheID, std::optional<TimeStamp> timeStamp);
    // Removes the oldest files until the cache root is within its limit (or nothing more can be removed).
    void cleanCache();
    bool isCacheOverSize();
    // Total size of the regular files at any depth below the path.
    std::uintmax_t sizeContentsOfDirectory(const std::filesystem::path& path);
    // The regular file below the cache root with the earliest creation date (the first met among equals).
    std::optional<std::filesystem::path> oldestItemInCache();
    void deleteOldestItemFromCache();

    // Non-owning: the platform's shared file manager unless replaced; it outlives the cache.
    FileManager* fileManager() const { return m_fileManager; }
    void setFileManager(FileManager* fileManager) { m_fileManager = fileManager; }

    // Whether the ID names exactly one file inside its session directory.
    static bool isSafeCacheID(const std::string& cacheID);

protected:
    void setupObject() override;

private:
    // The file's path for an acceptable ID and session, without creating anything.
    std::optional<std::filesystem::path> cachedFilePath(const OptString& cacheID) const;
    // Removes the oldest file; false when there was none or it could not be removed.
    bool removeOldestItem();

    FileManager* m_fileManager = nullptr;
};
