/*
 * Tests the sound cache end to end with real files. SetUp makes a per-process temporary folder,
 * installs RawDecoder, and starts the recorder under the DirectSound choice with every category at
 * full volume. Tests write files with Make, play them, and call Settle to pump frames until the
 * cache entry has finished loading, then read entry fields, counts and bytes through the SndTest
 * hooks. Keep collects handles for TearDown to close before the fixture shuts down, after which
 * the files and folder are deleted.
 */
#include "SndFixture.h"
#include "SndRecorder.h"
#include "File.h"
#include "LogWatch.h"
#include <windows.h>
#include <atomic>
#include <cstdio>
#include <string>

// Sound files here are raw PCM behind a small header ("PCM!", u16
// channels, u32 rate), turned into voices by a stand-in decoder, so that
// the cache's paths run without MP3 data.

namespace {

// While set, RawDecoder returns false before counting. It is cleared in SetUp and TearDown so a
// failed test cannot leave decodes held.
std::atomic<bool> s_hold{false};
// Counts decoder calls that got past s_hold, including those for files that are not raw PCM.
std::atomic<int> s_decodes{0};

// Files shorter than the 10-byte header, or without the magic, are accepted with nothing filled
// in. Otherwise the header gives channels and rate, little-endian, and the rest is 16-bit PCM:
// mono at 22050 gives 44100 bytes a second and 2-byte blocks.
bool RawDecoder(const void* data, uint32_t size, SndWaveFormat* format, Array<uint8_t>* pcm) {
    if (s_hold)
        return false;
    auto* p = static_cast<const uint8_t*>(data);
    ++s_decodes;
    if (size < 10 || memcmp(p, "PCM!", 4))
        return true;
    uint32_t channels = p[4] | p[5] << 8;
    uint32_t rate = p[6] | p[7] << 8 | p[8] << 16 | uint32_t(p[9]) << 24;
    *format = SndWaveFormat{1, uint16_t(channels), rate, rate * channels * 2, uint16_t(channels * 2), 16, 0};
    pcm->AddRange(p + 10, size - 10);
    return true;
}

// Writes the header little-endian, then bytes/2 copies of value as 16-bit samples. Channels go in
// the low byte only, so the count must be under 256.
std::string Raw(uint32_t channels, uint32_t rate, uint32_t bytes, int16_t value = 1000) {
    std::string s = "PCM!";
    s += char(channels), s += char(0);
    for (int i = 0; i < 4; ++i)
        s += char(rate >> (8 * i));
    for (uint32_t i = 0; i < bytes / 2; ++i)
        s += char(value & 0xff), s += char(uint16_t(value) >> 8);
    return s;
}

struct SndCache : SndFixture {
    SndRecorder recorder;
    std::vector<HSound> handles;
    std::wstring dir;
    // Mono at 22050 Hz: 220500 bytes = 110250 samples = 5 s. The cache counts these 220500 PCM
    // bytes, not the 10-byte header.
    const std::string kFiveSeconds = Raw(1, 22050, 220500);

    void SetUp() override {
        SndFixture::SetUp();
        SndTestSetStandInData(false);
        SndTestSetDecoder(RawDecoder);
        s_hold = false;
        s_decodes = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps apart the folders of test processes running at the same time.
        dir = std::wstring(temp) + L"SndCache" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(dir.c_str(), nullptr);
        SndTestSetDevice(kSndDeviceDs, &recorder);
        SndSetDeviceChoice(kSndDeviceDs);
        SndInit(1);
        SndUpdate();
        // Full volume everywhere, because very quiet one-shots are not loaded at all.
        for (uint32_t c = 0; c < kSndCategoryCount; ++c)
            SndSetCategoryVolume(c, 1.0f);
    }
    void TearDown() override {
        for (HSound h : handles)
            HandleClose(h);
        SndFixture::TearDown();
        s_hold = false;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((dir + data.cFileName).c_str());
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
        // RemoveDirectoryW needs an empty folder, which is why the files are deleted first.
        RemoveDirectoryW(dir.c_str());
    }
    std::wstring Make(const wchar_t* name, const std::string& bytes) {
        std::wstring path = dir + name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, h);
        DWORD done = 0;
        // With no bytes the file is created empty, which EmptyFileIsRefusedLikeAMissingOne relies
        // on.
        if (!bytes.empty())
            WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
        CloseHandle(h);
        return path;
    }
    HSound Keep(HSound h) {
        handles.push_back(h);
        return h;
    }
    // Pumps frames of 1 ms until the entry has left the loading stage.
    SndTestCacheEntry Settle(const std::wstring& name, uint32_t flags = 0) {
        SndTestCacheEntry e{};
        DWORD start = GetTickCount();
        while (!SndTestCacheFind(name.c_str(), flags, &e) || e.loading) {
            // The 30 s cap turns a hang into a test failure; Sleep(1) between frames gives the
            // loader time to progress.
            if (GetTickCount() - start > 30000) {
                ADD_FAILURE() << "the entry did not settle";
                break;
            }
            Frame(1);
            Sleep(1);
        }
        return e;
    }
};

}  // namespace

TEST_F(SndCache, ThreeDimensionalBufferIsAnotherEntry) {
    std::wstring path = Make(L"Two.pcm", kFiveSeconds);
    HSound flat = Keep(SndPlay(path.c_str(), kSndCatEffect));
    Settle(path);
    const float here[3] = {0, 0, 0};
    HSound placed = Keep(SndPlay3D(path.c_str(), kSndCatEffect, here, 0));
    // A 3-D play of the same file is a separate entry under kSndFlag3d, with its own decode and
    // its own 220500 bytes.
    Settle(path, kSndFlag3d);
    EXPECT_EQ(2u, SndTestCacheCount());
    EXPECT_TRUE(SndIsActive(flat));
    EXPECT_TRUE(SndIsActive(placed));
    EXPECT_EQ(2, s_decodes.load());
    EXPECT_EQ(2u * 220500, SndTestCacheBytes());
}

TEST_F(SndCache, LetterCaseFindsTheSameEntry) {
    std::wstring path = Make(L"Case.pcm", kFiveSeconds);
    HSound a = Keep(SndPlay(path.c_str(), kSndCatEffect));
    Settle(path);
    std::wstring upper = dir + L"CASE.PCM";
    // A name that differs only in letter case reaches the same entry.
    HSound b = Keep(SndPlay(upper.c_str(), kSndCatEffect));
    EXPECT_TRUE(SndIsActive(a));
    EXPECT_TRUE(SndIsActive(b));
    SndTestCacheEntry e{};
    ASSERT_TRUE(SndTestCacheFind(path.c_str(), 0, &e));
    EXPECT_EQ(1u, SndTestCacheCount());
    EXPECT_EQ(2u, e.instances);
    EXPECT_EQ(1, s_decodes.load());  // one read, one decode, two voices
}

TEST_F(SndCache, UniqueSoundMakesNoSecondInstance) {
    std::wstring path = Make(L"Once.pcm", kFiveSeconds);
    // With kSndFlagUnique, while an instance of the name is active, another play returns an
    // inactive handle and adds no instance.
    HSound first = Keep(SndPlay(path.c_str(), kSndCatEffect | kSndFlagUnique));
    Settle(path);
    ASSERT_TRUE(SndIsActive(first));
    HSound second = Keep(SndPlay(path.c_str(), kSndCatEffect | kSndFlagUnique));
    EXPECT_FALSE(SndIsActive(second));
    SndTestCacheEntry e{};
    ASSERT_TRUE(SndTestCacheFind(path.c_str(), 0, &e));
    EXPECT_EQ(1u, e.instances);
    // Once the first has ended the name plays again.
    SndTestEndSound(first);
    HSound third = Keep(SndPlay(path.c_str(), kSndCatEffect | kSndFlagUnique));
    EXPECT_TRUE(SndIsActive(third));
}

TEST_F(SndCache, MissingFileIsLoggedAndItsSoundsFail) {
    wchar_t idName[4];
    // Ids are turned into names by FileIdToName. Their log line shows the id with "%#08x", which
    // gives 0x001234 for 0x1234, widened one character at a time.
    FileIdToName(0x1234, idName);
    char idText[32];
    snprintf(idText, sizeof(idText), "%#08x", 0x1234u);
    const struct {
        std::wstring name, logged;
    } kCases[] = {
        {dir + L"Absent.pcm", dir + L"Absent.pcm"},
        {idName, std::wstring(idText, idText + strlen(idText))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.logged));
        LogWatch log;
        HSound h = Keep(SndPlay(c.name.c_str(), kSndCatEffect));
        EXPECT_FALSE(SndIsActive(h));  // at once: nothing waits for a file that is not there
        std::wstring line = L"Sound '" + c.logged + L"' not found";
        EXPECT_EQ(1, log.Count(line.c_str()));
        SndTestCacheEntry e{};
        ASSERT_TRUE(SndTestCacheFind(c.name.c_str(), 0, &e));
        EXPECT_EQ(0u, e.usable);
        // The entry stays: later requests fail the same way without a new line.
        EXPECT_FALSE(SndIsActive(Keep(SndPlay(c.name.c_str(), kSndCatEffect))));
        EXPECT_EQ(1, log.Count(line.c_str()));
    }
}

// An empty file has nothing to decode: the missing-file line, no decode.
TEST_F(SndCache, EmptyFileIsRefusedLikeAMissingOne) {
    std::wstring path = Make(L"Empty.pcm", "");
    LogWatch log;
    HSound h = Keep(SndPlay(path.c_str(), kSndCatEffect));
    // Settle still returns: an empty file ends loading as unusable rather than loading forever.
    SndTestCacheEntry e = Settle(path);
    EXPECT_EQ(0u, e.usable);
    EXPECT_FALSE(SndIsActive(h));
    EXPECT_EQ(0, s_decodes.load());
    EXPECT_EQ(1, log.Count((L"Sound '" + path + L"' not found").c_str()));
}

TEST_F(SndCache, BudgetFollowsPhysicalMemory) {
    // Below 272 MiB of memory the budget is 16 MiB, from 272 to 399 MiB it is 32 MiB, and from 400
    // MiB up it is 64 MiB.
    static const struct { uint32_t mib, bytes; } kCases[] = {
        {128, 16777216}, {256, 16777216}, {271, 16777216}, {272, 33554432},
        {399, 33554432}, {400, 67108864}, {512, 67108864}, {4096, 67108864},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mib);
        EXPECT_EQ(c.bytes, SndCacheBudgetFor(c.mib));
    }
}

TEST_F(SndCache, OverBudgetTheOldestIdleEntryGoesFirst) {
    std::wstring a = Make(L"A.pcm", kFiveSeconds), b = Make(L"B.pcm", kFiveSeconds),
                 c = Make(L"C.pcm", kFiveSeconds);
    HSound ha = Keep(SndPlay(a.c_str(), kSndCatEffect));
    Settle(a);
    HSound hb = Keep(SndPlay(b.c_str(), kSndCatEffect));
    Settle(b);
    HSound hc = Keep(SndPlay(c.c_str(), kSndCatEffect));
    Settle(c);
    ASSERT_EQ(3u * 220500, SndTestCacheBytes());
    // B went idle before A.
    SndTestEndSound(hb);
    SndTestEndSound(ha);
    SndTestCacheSetBudget(3 * 220500);  // at the budget: trimming starts
    // One frame drops only the oldest idle entry, B, which brings the total to 441000, under the
    // budget, so A stays.
    Frame(1);
    EXPECT_FALSE(SndTestCacheFind(b.c_str(), 0, nullptr));
    EXPECT_TRUE(SndTestCacheFind(a.c_str(), 0, nullptr));
    EXPECT_EQ(2u * 220500, SndTestCacheBytes());
    // A budget of 1 drops every idle entry, but C is still playing and keeps its 220500 bytes.
    SndTestCacheSetBudget(1);
    Frame(1);
    EXPECT_FALSE(SndTestCacheFind(a.c_str(), 0, nullptr));
    EXPECT_TRUE(SndTestCacheFind(c.c_str(), 0, nullptr));  // still playing
    EXPECT_TRUE(SndIsActive(hc));
    EXPECT_EQ(220500u, SndTestCacheBytes());
}

TEST_F(SndCache, QuietOneShotsAreNotLoaded) {
    static const struct {
        const char* what;
        uint32_t flags;
        bool loads;
    } kCases[] = {
        {"background", kSndCatBackground, false},
        {"effect", kSndCatEffect, false},
        {"interface", kSndCatInterface, false},
        {"looping effect", kSndCatEffect | kSndFlagLoop, true},
        {"music", kSndCatMusic, true},
        {"dialog", kSndCatDialog, true},
    };
    // At 0.005 (-10000 mb), one-shots of background, effect and interface are skipped without
    // reading the file, while loops, music and dialog load. Skipped entries stay usable, with no
    // file data and no instance.
    for (uint32_t c = 0; c < kSndCategoryCount; ++c)
        SndSetCategoryVolume(c, 0.005f);
    int i = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::wstring name = L"Quiet" + std::to_wstring(i++) + L".pcm";
        std::wstring path = Make(name.c_str(), kFiveSeconds);
        HSound h = Keep(SndPlay(path.c_str(), c.flags));
        SndTestCacheEntry e = Settle(path);
        EXPECT_EQ(c.loads, SndIsActive(h));
        EXPECT_EQ(c.loads, e.hasVoice);
        EXPECT_EQ(1u, e.usable);  // skipped, not broken
        EXPECT_FALSE(e.fileData);
        EXPECT_EQ(c.loads ? 1u : 0u, e.instances);  // a skipped sound's waiting instance is gone
    }
    // Audible again, the same file is read and plays.
    SndSetCategoryVolume(kSndCatEffect, 1.0f);
    // Quiet1.pcm is the plain effect case, the second entry in kCases.
    std::wstring again = dir + L"Quiet1.pcm";
    HSound h = Keep(SndPlay(again.c_str(), kSndCatEffect));
    Settle(again);
    EXPECT_TRUE(SndIsActive(h));
}

TEST_F(SndCache, OneShotsWaitNoLongerOnceTheDecodeLimitIsReached) {
    SndCategory* category = SndCategoryGet(SndCategoryGetDefaultId());
    // Held at every headroom: the per-frame recompute keeps it.
    category->voiceLimit = 1000;
    category->minSounds = category->maxSounds = 1000;
    // Held decodes stay pending, so the count SndGetStat(4) reports climbs to pendingDecodes, one
    // per dialog sound.
    s_hold = true;
    uint32_t limit = SndGetQualityRecord()->pendingDecodes;
    std::vector<std::wstring> speech;
    for (uint32_t i = 0; i < limit; ++i) {
        std::wstring name = L"Speech" + std::to_wstring(i) + L".pcm";
        speech.push_back(Make(name.c_str(), kFiveSeconds));
        Keep(SndPlay(speech.back().c_str(), kSndCatDialog));
    }
    DWORD start = GetTickCount();
    while (SndGetStat(4) < limit && GetTickCount() - start < 30000) {
        Frame(1);
        Sleep(1);
    }
    ASSERT_EQ(limit, SndGetStat(4));

    std::wstring effect = Make(L"Effect.pcm", kFiveSeconds);
    // At the limit, a one-shot effect is dropped without its file being read.
    HSound skipped = Keep(SndPlay(effect.c_str(), kSndCatEffect));
    SndTestCacheEntry e = Settle(effect);
    EXPECT_FALSE(SndIsActive(skipped));
    EXPECT_FALSE(e.fileData);
    std::wstring loop = Make(L"Loop.pcm", kFiveSeconds);
    HSound looping = Keep(SndPlay(loop.c_str(), kSndCatEffect | kSndFlagLoop));
    while (SndGetStat(4) < limit + 1 && GetTickCount() - start < 30000) {
        Frame(1);
        Sleep(1);
    }
    EXPECT_EQ(limit + 1, SndGetStat(4));  // a loop always loads
    // Releasing the hold lets the loop's load finish; Settle supplies the frames that notice it.
    s_hold = false;
    Settle(loop, 0);
    EXPECT_TRUE(SndIsActive(looping));
    // Finished decodes are reaped on a later update.
    while (SndGetStat(4) && GetTickCount() - start < 30000) {
        Frame(20);
        Sleep(1);
    }
    EXPECT_EQ(0u, SndGetStat(4));
}

TEST_F(SndCache, FailedDuplicateDropsTheCachedVoice) {
    std::wstring path = Make(L"Dup.pcm", kFiveSeconds);
    HSound first = Keep(SndPlay(path.c_str(), kSndCatEffect));
    Settle(path);
    ASSERT_TRUE(SndIsActive(first));
    // A further play duplicates the entry's cached voice. A failed duplicate releases that voice
    // and clears the entry's bytes, while the first instance keeps its own voice.
    recorder.duplicateFails = true;
    uint32_t releases = recorder.releases;
    HSound second = Keep(SndPlay(path.c_str(), kSndCatEffect));
    EXPECT_FALSE(SndIsActive(second));
    EXPECT_EQ(releases + 1, recorder.releases);
    SndTestCacheEntry e{};
    ASSERT_TRUE(SndTestCacheFind(path.c_str(), 0, &e));
    EXPECT_FALSE(e.hasVoice);
    EXPECT_EQ(0u, e.bytes);
    EXPECT_EQ(0u, SndTestCacheBytes());
    EXPECT_TRUE(SndIsActive(first));  // its own voice plays on
    // The next request decodes the file again.
    recorder.duplicateFails = false;
    HSound third = Keep(SndPlay(path.c_str(), kSndCatEffect));
    // With no cached voice left, the file is decoded a second time.
    e = Settle(path);
    EXPECT_TRUE(SndIsActive(third));
    EXPECT_EQ(2, s_decodes.load());
    EXPECT_EQ(220500u, e.bytes);
}

TEST_F(SndCache, ScriptContainerBecomesAScriptEntry) {
    // "ffvb", file type 8, one chunk {id, size 4, bytes}.
    std::string script("ffvb\x08" "\x01\x00\x00\x00" "\x04\x00\x00\x00" "abcd", 17);
    std::wstring path = Make(L"Script.pcm", script);
    HSound h = Keep(SndPlay(path.c_str(), kSndCatEffect));
    SndTestCacheEntry e = Settle(path);
    EXPECT_TRUE(e.isScript);
    EXPECT_FALSE(e.hasVoice);
    EXPECT_FALSE(e.fileData);
    // A script entry keeps all 17 file bytes and is never decoded.
    EXPECT_EQ(17u, e.bytes);
    EXPECT_EQ(0, s_decodes.load());
    // Its program is empty: the first run, at the next update, ends it.
    Frame(1);
    EXPECT_FALSE(SndIsActive(h));
}

TEST_F(SndCache, MeteredSoundReportsItsLevel) {
    // Full scale from the first sample: the level reaches its ceiling
    // (0.4) long before the 200 windows the reader starts ahead.
    std::wstring path = Make(L"Loud.pcm", Raw(1, 22050, 22050 * 2, 32767));
    HSound h = Keep(SndPlay(path.c_str(), kSndCatDialog | kSndFlagMetering));
    Settle(path);
    ASSERT_TRUE(SndIsActive(h));
    Frame(10);
    EXPECT_FLOAT_EQ(0.4f, SndGetLevel(h));
    std::wstring quiet = Make(L"Silent.pcm", Raw(1, 22050, 22050 * 2, 0));
    HSound q = Keep(SndPlay(quiet.c_str(), kSndCatDialog | kSndFlagMetering));
    Settle(quiet);
    Frame(10);
    // All-zero samples must read exactly 0.
    EXPECT_EQ(0.0f, SndGetLevel(q));
}

TEST_F(SndCache, DeviceRestartDropsVoicesAndKeepsScripts) {
    std::wstring path = Make(L"Voice.pcm", kFiveSeconds);
    std::string script("ffvb\x08" "\x01\x00\x00\x00" "\x04\x00\x00\x00" "abcd", 17);
    std::wstring scriptPath = Make(L"Script.pcm", script);
    Keep(SndPlay(path.c_str(), kSndCatEffect));
    Settle(path);
    Keep(SndPlay(scriptPath.c_str(), kSndCatEffect));
    Settle(scriptPath);
    SndSetOptimizeStereo(true);  // restarts the device
    // A restart drops decoded voice entries but keeps scripts, leaving only the script's 17 bytes
    // counted.
    EXPECT_FALSE(SndTestCacheFind(path.c_str(), 0, nullptr));
    EXPECT_TRUE(SndTestCacheFind(scriptPath.c_str(), 0, nullptr));
    EXPECT_EQ(17u, SndTestCacheBytes());
}
