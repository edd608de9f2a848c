/*
 * Maps cache IDs to files under a per-session directory of the user cache root. It stores bytes
 * dated by the file's modification time and serves them back only when that date is close to the
 * one asked for. cachedFilePath is the single place that turns an ID into a path, and every public
 * operation that names an ID reaches it through pathToFileForCachedID. Each store ends with
 * cleanCache, which deletes files by creation date until the whole root fits the size limit.
 */
#include "VeltoCache.h"

#include "VeltoPGSession.h"

#include <cmath>

namespace fs = std::filesystem;

void VeltoCache::setupObject() {
    VeltoSessionBasedObject::setupObject();
    // The platform's shared manager is the default; setFileManager can replace it after setup.
    m_fileManager = &FileManager::defaultManager();
}

fs::path VeltoCache::baseCacheDirectory() const {
    return m_fileManager->userCachesDirectory() / "AppCache";
}

bool VeltoCache::isSafeCacheID(const std::string& cacheID) {
    // One path component and nothing else: a separator, a NUL (which would cut the name short in the system
    // call) or a dot name would put the file somewhere other than the session directory.
    return !cacheID.empty() && cacheID != "." && cacheID != ".." && cacheID.find('/') == std::string::npos &&
           cacheID.find('\0') == std::string::npos;
}

std::optional<fs::path> VeltoCache::cachedFilePath(const OptString& cacheID) const {
    if (!cacheID || !isSafeCacheID(*cacheID) || session() == nullptr) {
        return std::nullopt;
    }
    // The key names the session directory. A host given as a socket directory puts "/" into it, which nests the
    // directory deeper in the cache root; joined as text it stays relative even when it starts with "/", and
    // a ".." component or a NUL, which could lead out of the root, is refused.
    const OptString key = session()->uniqueSessionCacheKey();
    if (!key || key->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // relative_path drops a leading root, so a key of "/run/db" becomes "run/db" and the join
    // below cannot turn into an absolute path.
    const fs::path sessionDirectory = fs::path(*key).relative_path();
    for (const fs::path& component : sessionDirectory) {
        if (component == "..") {
            return std::nullopt;
        }
    }
    // A key such as "/" leaves nothing after the root and would otherwise put files directly in
    // the cache root.
    if (sessionDirectory.empty()) {
        return std::nullopt;
    }
    return baseCacheDirectory() / sessionDirectory / *cacheID;
}

std::optional<fs::path> VeltoCache::pathToFileForCachedID(const OptString& cacheID) {
    std::optional<fs::path> path = cachedFilePath(cacheID);
    // Creates only the session directory, so even a lookup of an ID that has no file can leave
    // that directory behind.
    if (path && !m_fileManager->fileExistsAtPath(path->parent_path())) {
        m_fileManager->createDirectoryAtPath(path->parent_path());
    }
    return path;
}

bool VeltoCache::doesFileExistForCacheID(const OptString& cacheID) {
    const std::optional<fs::path> path = pathToFileForCachedID(cacheID);
    return path && m_fileManager->fileExistsAtPath(*path);
}

std::optional<VeltoCache::TimeStamp> VeltoCache::timeStampForFileWithCacheID(const OptString& cacheID) {
    const std::optional<fs::path> path = pathToFileForCachedID(cacheID);
    if (!path) {
        return std::nullopt;
    }
    const auto attributes = m_fileManager->attributesOfItemAtPath(*path);
    if (!attributes) {
        return std::nullopt;
    }
    return attributes->modificationDate;
}

std::optional<VeltoCache::Bytes> VeltoCache::getCachedFileDataForCacheID(const OptString& cacheID,
                                                                         std::optional<TimeStamp> timeStamp) {
    if (!doesFileExistForCacheID(cacheID)) {
        return std::nullopt;
    }
    const std::optional<fs::path> path = pathToFileForCachedID(cacheID);
    const std::optional<TimeStamp> stored = timeStampForFileWithCacheID(cacheID);
    // Without a stored or a requested time stamp no freshness can be judged, so nothing is
    // answered and the file is kept.
    if (!stored || !timeStamp) {
        return std::nullopt;
    }
    // The gap counts in either direction: a stored 12:00:02 against a requested 12:00:00 gives 2 s
    // and the bytes are answered, while a gap of 3 s or more removes the file.
    const double difference = std::chrono::duration<double>(*stored - *timeStamp).count();
    if (std::fabs(difference) >= freshnessSeconds) {
        m_fileManager->removeItemAtPath(*path);
        return std::nullopt;
    }
    return m_fileManager->contentsAtPath(*path);
}

void VeltoCache::cacheFileData(const std::optional<Bytes>& data, const OptString& cacheID,
                               std::optional<TimeStamp> timeStamp) {
    if (!cacheID || !timeStamp) {
        return;
    }
    const std::optional<fs::path> path = pathToFileForCachedID(cacheID);
    if (!path) {
        return;
    }
    // Absent data writes an empty file, which later reads answer as empty bytes rather than as
    // absent.
    m_fileManager->createFileAtPath(*path, data.value_or(Bytes{}), *timeStamp);
    cleanCache();
}

void VeltoCache::cleanCache() {
    // The loop stops when the root fits or a removal fails, so a file that cannot be deleted ends
    // the loop instead of retrying it forever.
    while (isCacheOverSize()) {
        if (!removeOldestItem()) {
            return;
        }
    }
}

bool VeltoCache::isCacheOverSize() {
    return sizeContentsOfDirectory(baseCacheDirectory()) > maximumCacheSize;
}

std::uintmax_t VeltoCache::sizeContentsOfDirectory(const fs::path& path) {
    std::uintmax_t total = 0;
    // Walks every depth; directories and items without attributes add nothing.
    for (const fs::path& item : m_fileManager->subpathsOfDirectoryAtPath(path)) {
        const auto attributes = m_fileManager->attributesOfItemAtPath(item);
        if (attributes && attributes->isRegularFile) {
            total += attributes->size;
        }
    }
    return total;
}

std::optional<fs::path> VeltoCache::oldestItemInCache() {
    std::optional<fs::path> oldest;
    // This is only read once oldest is set, so its default value never decides anything.
    TimeStamp oldestDate;
    for (const fs::path& item : m_fileManager->subpathsOfDirectoryAtPath(baseCacheDirectory())) {
        const auto attributes = m_fileManager->attributesOfItemAtPath(item);
        if (!attributes || !attributes->isRegularFile) {
            continue;
        }
        // Strict < keeps the first item met among equal creation dates, in the order the manager
        // lists them.
        if (!oldest || attributes->creationDate < oldestDate) {
            oldest = item;
            oldestDate = attributes->creationDate;
        }
    }
    return oldest;
}

void VeltoCache::deleteOldestItemFromCache() {
    removeOldestItem();
}

bool VeltoCache::removeOldestItem() {
    const std::optional<fs::path> oldest = oldestItemInCache();
    return oldest && m_fileManager->removeItemAtPath(*oldest);
}
