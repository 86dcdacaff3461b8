/*
 * Tests a cache of icon textures, keyed by number, against a double of its texture and handle
 * services. The double records every call as text and tracks open handles by name. The fixture
 * installs the double before creating the cache and restores the real services only after
 * destroying it, so every close the cache makes passes through the double. TearDown then fails the
 * test if any handle is still open. The tests cover single loading, handing out duplicates,
 * trimming by age, format conversion, and misuse that must end the process.
 */
#include "GmCtlTextureCache.h"
#include "GmCtlTextureCacheLocal.h"
#include "File.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// The texture calls of the cache as a double: every handle is named after
// what made it, stays open until closed, and a close of a handle that is
// not open fails the test.
std::vector<std::string> s_calls;
// Maps each open handle to its name; a handle is erased on close, so anything left here at
// TearDown was leaked.
std::map<HHandle, std::string> s_open;
// Each open adds 0x10, so handles are distinct and nonzero even though this is never reset between
// tests.
uintptr_t s_next;

HHandle Open(const std::string& name) {
    HHandle h = reinterpret_cast<HHandle>(s_next += 0x10);
    s_open[h] = name;
    return h;
}
std::string NameOf(HHandle h) {
    auto at = s_open.find(h);
    // A handle that was never opened or is already closed reads as "closed", which makes a blt
    // from such a texture visible in the call text.
    return at == s_open.end() ? "closed" : at->second;
}

GmCtlTextureCacheServices Double() {
    // Starting from the real services keeps every member this double does not replace.
    GmCtlTextureCacheServices d = GmCtlTextureCacheRealServices();
    d.grTextureLoad = [](const wchar_t* name, uint32_t flags) {
        // The tests expect this id to equal the cache key, so a load of kA is recorded as "load
        // <kA>" and its handle is named "icon<kA>".
        std::string id = std::to_string(FileNameToId(name));
        s_calls.push_back("load " + id + " flags " + std::to_string(flags));
        return Open("icon" + id);
    };
    d.grTextureCreateEmpty = [](uint32_t format, ImgSize size, uint32_t levels, uint32_t flags) {
        std::string what = "empty " + std::to_string(format) + " " + std::to_string(size.width) + "x" +
                           std::to_string(size.height) + " levels " + std::to_string(levels) + " flags " +
                           std::to_string(flags);
        s_calls.push_back(what);
        return Open(what);
    };
    d.grTextureBltFull = [](HGrTexture to, ImgPoint at, HGrTexture from, uint32_t) {
        s_calls.push_back("blt " + NameOf(from) + " into " + NameOf(to) + " at " + std::to_string(at.x) + "," +
                          std::to_string(at.y));
    };
    // A duplicate gets its source's name with a prime added, which is how tests tell a handed-out
    // copy ("icon<kA>'") from the cached original.
    d.handleDuplicate = [](HHandle h) { return Open(NameOf(h) + "'"); };
    d.handleClose = [](HHandle h) {
        EXPECT_TRUE(s_open.count(h)) << "a handle closed twice or never given";
        s_open.erase(h);
    };
    return d;
}

class GmCtlTextureCacheFixture : public testing::Test {
protected:
    GmCtlTextureCache* cache = nullptr;
    void SetUp() override {
        s_calls.clear();
        s_open.clear();
        *GmCtlTextureCacheGetServices() = Double();
        cache = GmCtlTextureCacheCreate();
    }
    void TearDown() override {
        if (cache)
            GmCtlTextureCacheDestroy(cache);
        // The message is streamed only on failure, so begin() is dereferenced only when the map is
        // not empty.
        EXPECT_TRUE(s_open.empty()) << "handles left open, the first: " << s_open.begin()->second;
        *GmCtlTextureCacheGetServices() = GmCtlTextureCacheRealServices();
    }
    size_t Loads(uint32_t key) const {
        size_t n = 0;
        for (const std::string& c : s_calls)
            n += c.rfind("load " + std::to_string(key) + " ", 0) == 0;
        return n;
    }
    std::string Held(std::initializer_list<uint32_t> keys) const {
        std::string text;
        for (uint32_t k : keys)
            text += GmCtlTextureCacheHolds(cache, k) ? "1" : "0";
        return text;
    }
};

constexpr uint32_t kA = 0x40D57, kB = 0x40D58, kC = 0x40D59, kD = 0x40D5A;

TEST_F(GmCtlTextureCacheFixture, AnIconLoadsOnceAndOutlivesItsUsers) {
    HGrTexture first = nullptr;
    GmCtlTextureCacheAcquire(cache, kA, &first);
    EXPECT_EQ("icon" + std::to_string(kA) + "'", NameOf(first));
    // Any handle the cache hands out is the caller's to close; otherwise TearDown reports it.
    GmCtlTextureCacheGetServices()->handleClose(first);  // the caller owns the handle it was given
    GmCtlTextureCacheRelease(cache, kA);
    // Releasing to zero uses keeps the entry cached, so the later acquire loads nothing.
    EXPECT_TRUE(GmCtlTextureCacheHolds(cache, kA));
    EXPECT_EQ(0u, GmCtlTextureCacheUses(cache, kA));
    GmCtlTextureCacheAcquire(cache, kA, nullptr);
    EXPECT_EQ(1u, Loads(kA));
    EXPECT_EQ("load " + std::to_string(kA) + " flags 48", s_calls.at(0));
    EXPECT_EQ(1u, GmCtlTextureCacheUses(cache, kA));
    HGrTexture second = GmCtlTextureCacheGet(cache, kA);
    EXPECT_EQ("icon" + std::to_string(kA) + "'", NameOf(second));
    GmCtlTextureCacheGetServices()->handleClose(second);
    GmCtlTextureCacheRelease(cache, kA);
}

TEST_F(GmCtlTextureCacheFixture, TrimKeepsEntriesInUseAndDoesNothingAtOrAboveTheCount) {
    for (uint32_t k : {kA, kB, kC})
        GmCtlTextureCacheAcquire(cache, k, nullptr);
    GmCtlTextureCacheRelease(cache, kA);
    GmCtlTextureCacheRelease(cache, kC);
    for (uint32_t n : {3u, 4u, 100u}) {
        SCOPED_TRACE(n);
        // With three entries, any count of three or more frees nothing, even entries with no uses.
        GmCtlTextureCacheTrim(cache, n);
        EXPECT_EQ("111", Held({kA, kB, kC}));
    }
    // Trim to 0 frees only A and C, which have no uses; B is still acquired and stays.
    GmCtlTextureCacheTrim(cache, 0);
    EXPECT_EQ("010", Held({kA, kB, kC}));
    EXPECT_EQ(1u, GmCtlTextureCacheCount(cache));
    EXPECT_EQ(1u, s_open.size()) << "only B's texture stays open";
    GmCtlTextureCacheRelease(cache, kB);
}

// Entries handed out last go last; a preloaded entry keeps the place of its
// loading, however often it is preloaded again.
TEST_F(GmCtlTextureCacheFixture, TrimFreesTheLeastRecentlyHandedOutFirst) {
    HGrTexture t = nullptr;
    GmCtlTextureCacheAcquire(cache, kA, &t);  // age: A
    GmCtlTextureCacheGetServices()->handleClose(t);
    GmCtlTextureCachePreload(cache, kB);      // age: A B
    GmCtlTextureCacheAcquire(cache, kC, nullptr);  // age: A B C
    GmCtlTextureCacheAcquire(cache, kD, &t);  // age: A B C D
    GmCtlTextureCacheGetServices()->handleClose(t);
    // Get moves A to the newest place, and its returned duplicate is closed at once.
    GmCtlTextureCacheGetServices()->handleClose(GmCtlTextureCacheGet(cache, kA));  // age: B C D A
    GmCtlTextureCachePreload(cache, kB);      // no move
    GmCtlTextureCacheAcquire(cache, kC, nullptr);  // no move
    // C was acquired twice, so it needs two releases to reach zero uses.
    GmCtlTextureCacheRelease(cache, kC);
    GmCtlTextureCacheRelease(cache, kC);
    GmCtlTextureCacheRelease(cache, kA);
    GmCtlTextureCacheRelease(cache, kD);
    EXPECT_EQ(0u, GmCtlTextureCacheUses(cache, kB));
    EXPECT_EQ(1u, Loads(kB));

    // Four entries trimmed to three drops the oldest, B; trimming to two then drops C, and
    // trimming to one drops D.
    GmCtlTextureCacheTrim(cache, 3);
    EXPECT_EQ("1011", Held({kA, kB, kC, kD})) << "the preloaded B was the oldest";
    GmCtlTextureCacheTrim(cache, 2);
    EXPECT_EQ("1001", Held({kA, kB, kC, kD}));
    GmCtlTextureCacheTrim(cache, 1);
    EXPECT_EQ("1000", Held({kA, kB, kC, kD})) << "A was handed out last";
}

TEST_F(GmCtlTextureCacheFixture, AConversionAppliesToIconsLoadedAfterIt) {
    GmCtlTextureCacheAcquire(cache, kA, nullptr);
    const GmCtlTextureCacheConversion dxt1 = {15, 64, 64};
    GmCtlTextureCacheSetConversion(cache, &dxt1);
    HGrTexture a = GmCtlTextureCacheGet(cache, kA);
    EXPECT_EQ("icon" + std::to_string(kA) + "'", NameOf(a)) << "loaded before: kept as it was";
    HGrTexture b = nullptr;
    GmCtlTextureCacheAcquire(cache, kB, &b);
    // With a conversion set, the icon is loaded, then blitted at 0,0 into an empty texture made
    // with the conversion's numbers. The caller gets a duplicate of that texture.
    EXPECT_EQ("empty 15 64x64 levels 0 flags 48'", NameOf(b));
    EXPECT_EQ("blt icon" + std::to_string(kB) + " into empty 15 64x64 levels 0 flags 48 at 0,0", s_calls.back());
    GmCtlTextureCacheSetConversion(cache, nullptr);
    GmCtlTextureCacheAcquire(cache, kC, nullptr);
    EXPECT_EQ("load " + std::to_string(kC) + " flags 48", s_calls.back()) << "no conversion any more";
    for (HGrTexture h : {a, b})
        GmCtlTextureCacheGetServices()->handleClose(h);
    for (uint32_t k : {kA, kB, kC})
        GmCtlTextureCacheRelease(cache, k);
}

// What only a caller's bug can cause; the statement needs no fixture.
TEST(GmCtlTextureCacheDeathTest, MisuseIsFatal) {
    // Each case builds its own cache, because the statement runs in a child process that ends.
    static const struct {
        const char* what;
        void (*misuse)();
    } kCases[] = {
        {"get without an entry", [] { GmCtlTextureCacheGet(GmCtlTextureCacheCreate(), kA); }},
        {"get of an unused entry",
         [] {
             GmCtlTextureCache* c = GmCtlTextureCacheCreate();
             GmCtlTextureCachePreload(c, kA);
             GmCtlTextureCacheGet(c, kA);
         }},
        {"release past 0",
         [] {
             GmCtlTextureCache* c = GmCtlTextureCacheCreate();
             GmCtlTextureCachePreload(c, kA);
             GmCtlTextureCacheRelease(c, kA);
         }},
        {"destroy with an entry in use",
         [] {
             GmCtlTextureCache* c = GmCtlTextureCacheCreate();
             GmCtlTextureCacheAcquire(c, kA, nullptr);
             GmCtlTextureCacheDestroy(c);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // No fixture runs here, so the double is installed inside the child before each misuse.
        // The process must exit with code 1 and print the cache's source file name.
        EXPECT_EXIT(
            {
                *GmCtlTextureCacheGetServices() = Double();
                c.misuse();
            },
            testing::ExitedWithCode(1), "GmCtlTextureCache\\.cpp");
    }
}

}  // namespace
