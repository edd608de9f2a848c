// The session cache on real files in a private caches directory: freshness, the layout on disk, the trim across
// session directories, separate keys, and the refusals that keep it inside its own directory. Sizes beyond a
// few bytes are made by growing stored files sparsely (grow), so the 200,000,000-byte limit costs no real disk.
#include "VeltoCache.h"
#include "FileManager.h"
#include "VeltoPGConnectionSettings.h"
#include "VeltoPGSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = VeltoCache::Bytes;
using TimeStamp = VeltoCache::TimeStamp;

// A data version's time stamp with a fraction of a second, as a database would give it.
const TimeStamp versionT = TimeStamp(1700000000s) + 250ms;

// Makes a stored file `size` bytes long without writing them (a sparse file), keeping the data's time stamp as
// its modification date (which growing would otherwise move to now) and its store moment.
void grow(const fs::path& file, std::uintmax_t size) {
    fs::resize_file(file, size);
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(versionT.time_since_epoch()).count();
    const timespec dates[2] = {{0, UTIME_OMIT}, {since / 1000000000, since % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), dates, 0), 0);
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::shared_ptr<VeltoPGSession> sessionFor(std::optional<std::string> database, std::optional<std::string> host) {
    auto settings = std::make_shared<VeltoPGConnectionSettings>();
    settings->setDatabase(database);
    settings->setHostname(host);
    return std::make_shared<VeltoPGSession>(settings);
}

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "jov-cache-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_previousCacheHome =
            std::getenv("XDG_CACHE_HOME") ? std::optional<std::string>(std::getenv("XDG_CACHE_HOME")) : std::nullopt;
        ::setenv("XDG_CACHE_HOME", (m_root / "caches").c_str(), 1);
        // Files stored one after another are told apart by their store moment, on a clock moved by hand.
        m_files.setClock([this] { return m_now; });
    }
    void TearDown() override {
        if (m_previousCacheHome) {
            ::setenv("XDG_CACHE_HOME", m_previousCacheHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    std::shared_ptr<VeltoCache> cacheFor(VeltoPGSession* session) {
        auto cache = VeltoSessionBasedObject::create<VeltoCache>(session);
        cache->setFileManager(&m_files);
        return cache;
    }
    // Stores a few bytes, then moves the store clock on a second so that the next store is younger.
    void store(VeltoCache& cache, const std::string& id) {
        cache.cacheFileData(bytesOf(id), id, versionT);
        m_now += 1s;
    }
    fs::path appCache() const { return m_root / "caches" / "AppCache"; }
    // The session directories: the cache root and the session's cache key.
    fs::path votesDir() const { return appCache() / *m_votes->uniqueSessionCacheKey(); }
    fs::path membersDir() const { return appCache() / *m_members->uniqueSessionCacheKey(); }
    // Every path below the private root with its size (directories as -1): what a test compares before/after.
    std::map<std::string, std::intmax_t> tree() const {
        std::map<std::string, std::intmax_t> items;
        for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
            items[entry.path().string()] =
                entry.is_regular_file() ? static_cast<std::intmax_t>(entry.file_size()) : std::intmax_t{-1};
        }
        return items;
    }

    fs::path m_root;
    std::optional<std::string> m_previousCacheHome;
    FileManager m_files;
    // Earlier than the data's time stamps, as store moments usually are not: a read that let the system set the
    // access date (where the store moment is kept) would then make the file look freshly stored.
    TimeStamp m_now = TimeStamp(1600000000s);
    std::shared_ptr<VeltoPGSession> m_votes = sessionFor("votes", "10.0.0.5");
    std::shared_ptr<VeltoPGSession> m_members = sessionFor("members", "10.0.0.5");
};

// --- Freshness: within 3 seconds either way, measured with the fraction of a second

struct FreshnessCase {
    const char* label;
    std::chrono::milliseconds offset;
    bool fresh;
};

const FreshnessCase freshnessCases[] = {
    {"same", 0ms, true},          {"2.9 s later", 2900ms, true},   {"2.9 s earlier", -2900ms, true},
    {"3 s later", 3000ms, false}, {"3 s earlier", -3000ms, false},
};

class CacheFreshness : public CacheTest, public ::testing::WithParamInterface<FreshnessCase> {};

TEST_P(CacheFreshness, copyIsAnsweredWithinThreeSecondsAndRemovedOnceStale) {
    auto cache = cacheFor(m_votes.get());
    cache->cacheFileData(bytesOf("ballot list v7"), std::string("ballots"), versionT);
    ASSERT_TRUE(fs::exists(votesDir() / "ballots"));

    const auto answer = cache->getCachedFileDataForCacheID(std::string("ballots"), versionT + GetParam().offset);

    if (GetParam().fresh) {
        EXPECT_EQ(answer, bytesOf("ballot list v7"));
        EXPECT_TRUE(cache->doesFileExistForCacheID(std::string("ballots")));
    } else {
        EXPECT_FALSE(answer.has_value());
        EXPECT_FALSE(fs::exists(votesDir() / "ballots")) << "a stale copy leaves the cache";
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, CacheFreshness, ::testing::ValuesIn(freshnessCases), [](const auto& info) {
    std::string name = info.param.label;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

// --- Where and how a copy is stored

TEST_F(CacheTest, copyIsOneFileInTheSessionDirectoryDatedWithItsTimeStamp) {
    auto cache = cacheFor(m_votes.get());
    EXPECT_EQ(cache->baseCacheDirectory(), appCache());

    cache->cacheFileData(bytesOf("v1"), std::string("ballots"), versionT - 60s);
    cache->cacheFileData(bytesOf("v2"), std::string("ballots"), versionT); // replaces the earlier copy
    cache->cacheFileData(std::nullopt, std::string("empty"), versionT);

    const fs::path file = votesDir() / "ballots";
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "v2");
    EXPECT_EQ(cache->timeStampForFileWithCacheID(std::string("ballots")), versionT);
    EXPECT_EQ(fs::file_size(votesDir() / "empty"), 0u) << "absent bytes give an empty file";
    EXPECT_EQ(tree().size(), 5u) << "caches, AppCache, the session directory and the two files; nothing else";
    EXPECT_FALSE(cache->timeStampForFileWithCacheID(std::string("missing")).has_value());
}

TEST_F(CacheTest, storeWithoutIdOrTimeStampWritesNothing) {
    auto cache = cacheFor(m_votes.get());
    cache->cacheFileData(bytesOf("x"), std::nullopt, versionT);
    cache->cacheFileData(bytesOf("x"), std::string("ballots"), std::nullopt);
    EXPECT_TRUE(tree().empty());
}

TEST_F(CacheTest, twoCacheKeysKeepSeparateCopiesUnderOneId) {
    auto votes = cacheFor(m_votes.get());
    auto members = cacheFor(m_members.get());
    votes->cacheFileData(bytesOf("votes data"), std::string("list"), versionT);
    members->cacheFileData(bytesOf("members data"), std::string("list"), versionT + 60s);

    EXPECT_EQ(votes->getCachedFileDataForCacheID(std::string("list"), versionT), bytesOf("votes data"));
    EXPECT_EQ(members->getCachedFileDataForCacheID(std::string("list"), versionT + 60s), bytesOf("members data"));
    EXPECT_TRUE(fs::exists(membersDir() / "list"));
}

// --- The trim: all session directories together, oldest store first, stopping once within the limit

TEST_F(CacheTest, storePastTheLimitRemovesOldestFilesAcrossSessionDirectoriesUntilWithin) {
    auto votes = cacheFor(m_votes.get());
    auto members = cacheFor(m_members.get());
    store(*members, "m-oldest");
    store(*votes, "v-older");
    store(*members, "m-young");
    store(*votes, "v-young");
    grow(votesDir() / "v-older", 60000000);
    grow(membersDir() / "m-young", 100000000);
    grow(votesDir() / "v-young", 70000000); // 230,000,000 and a few bytes, not yet trimmed
    ASSERT_TRUE(members->getCachedFileDataForCacheID(std::string("m-oldest"), versionT)) << "reading keeps its age";

    store(*votes, "newest"); // 6 bytes more: the trim removes the two oldest, then 170,000,006 remain

    EXPECT_FALSE(fs::exists(membersDir() / "m-oldest"));
    EXPECT_FALSE(fs::exists(votesDir() / "v-older"));
    EXPECT_TRUE(fs::exists(membersDir() / "m-young"));
    EXPECT_TRUE(fs::exists(votesDir() / "v-young"));
    EXPECT_TRUE(fs::exists(votesDir() / "newest"));
    EXPECT_EQ(votes->sizeContentsOfDirectory(appCache()), 170000006u);
}

TEST_F(CacheTest, exactlyTheLimitIsNotOverAndOneByteMoreIs) {
    auto cache = cacheFor(m_votes.get());
    store(*cache, "big");
    const fs::path big = votesDir() / "big";
    grow(big, VeltoCache::maximumCacheSize - 5);

    store(*cache, "small"); // 5 bytes: exactly the limit after the store
    EXPECT_FALSE(cache->isCacheOverSize());
    EXPECT_TRUE(fs::exists(big)) << "a cache of exactly 200,000,000 bytes keeps everything";

    grow(big, VeltoCache::maximumCacheSize - 4);
    EXPECT_TRUE(cache->isCacheOverSize());
    cache->cleanCache();
    EXPECT_FALSE(fs::exists(big));
    EXPECT_TRUE(fs::exists(votesDir() / "small"));
}

TEST_F(CacheTest, fileLargerThanTheLimitIsRemovedByTheTrimEvenWhenNewest) {
    auto cache = cacheFor(m_votes.get());
    store(*cache, "old");
    store(*cache, "huge");
    grow(votesDir() / "huge", VeltoCache::maximumCacheSize + 1);

    cache->cleanCache(); // what every store ends with

    EXPECT_EQ(cache->sizeContentsOfDirectory(appCache()), 0u);
    EXPECT_FALSE(cache->oldestItemInCache().has_value());
    EXPECT_TRUE(fs::is_directory(votesDir())) << "session directories stay";
}

TEST_F(CacheTest, sizeCountsRegularFilesOnlyAndNotWhatLinksPointTo) {
    auto cache = cacheFor(m_votes.get());
    store(*cache, "data"); // 4 bytes
    const fs::path outside = m_root / "outside";
    std::ofstream(outside) << "0123456789";
    fs::create_symlink(outside, votesDir() / "link");

    EXPECT_EQ(cache->sizeContentsOfDirectory(appCache()), 4u);
    EXPECT_EQ(cache->oldestItemInCache(), votesDir() / "data");
}

// --- Refusals: nothing read or written outside the cache's own directory

struct EscapeCase {
    const char* label;
    std::string id;
};

class CacheEscapes : public CacheTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(CacheEscapes, idThatIsNotOneFileNameIsRefusedWithNothingReadOrWritten) {
    // A decoy next to the cache and one inside the caches directory: a stale read that reached either would
    // remove it, a store would overwrite it.
    const fs::path decoy = m_root / "decoy";
    std::ofstream(decoy) << "keep me, please";
    fs::create_directories(appCache());
    std::ofstream(appCache() / "decoy") << "keep me, please";
    std::string id = GetParam().id;
    if (id == "<absolute>") {
        id = decoy.string();
    }
    auto cache = cacheFor(m_votes.get());
    const auto before = tree();

    cache->cacheFileData(bytesOf("escaped"), id, versionT);
    EXPECT_FALSE(cache->getCachedFileDataForCacheID(id, versionT + 3600s).has_value());
    EXPECT_FALSE(cache->doesFileExistForCacheID(id));
    EXPECT_FALSE(cache->timeStampForFileWithCacheID(id).has_value());
    EXPECT_FALSE(cache->pathToFileForCachedID(id).has_value());

    EXPECT_EQ(tree(), before) << "no file or directory appeared, changed size or went away";
}

const EscapeCase escapeCases[] = {
    {"parent_of_session_directory", "../decoy"},
    {"two_levels_up", "../../decoy"},
    {"dot_dot", ".."},
    {"dot", "."},
    {"empty", ""},
    {"separator", "sub/decoy"},
    {"absolute_path", "<absolute>"},
    {"nul_cuts_the_name_short", std::string("decoy\0.bin", 10)},
};

INSTANTIATE_TEST_SUITE_P(Ids, CacheEscapes, ::testing::ValuesIn(escapeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CacheTest, sessionWithoutCacheKeyNeitherStoresNorReads) {
    auto noKey = sessionFor("votes", std::nullopt);
    ASSERT_FALSE(noKey->uniqueSessionCacheKey().has_value());
    auto cache = cacheFor(noKey.get());

    cache->cacheFileData(bytesOf("x"), std::string("ballots"), versionT);

    EXPECT_FALSE(cache->getCachedFileDataForCacheID(std::string("ballots"), versionT).has_value());
    EXPECT_FALSE(cache->doesFileExistForCacheID(std::string("ballots")));
    EXPECT_TRUE(tree().empty()) << "not even the cache root is created";
}

TEST_F(CacheTest, socketDirectoryHostNestsTheSessionDirectoryInsideTheRoot) {
    auto socketSession = sessionFor("votes", "/run/postgresql");
    auto cache = cacheFor(socketSession.get());
    cache->cacheFileData(bytesOf("x"), std::string("ballots"), versionT);
    EXPECT_EQ(cache->getCachedFileDataForCacheID(std::string("ballots"), versionT), bytesOf("x"));
    EXPECT_TRUE(fs::exists(appCache() / "votes@" / "run" / "postgresql" / "ballots"));
}

} // namespace
