/*
 * Drives the music front end through a ring device double on a hand-stepped clock, checking
 * queueing, fades, failed-open logging, levels and the adaptive-library stream. The fixture takes
 * a machine-wide lock, saves the registry music path and then clears it, makes a per-process temp
 * folder for track files, and routes the device choice to the double. TearDown closes every
 * recorded handle, shuts sound down, restores the path and empties the folder. Tests call Start,
 * then write tracks with Make and create them with Music. They step frames with Pump until a
 * condition holds or thirty seconds of real time pass.
 */
#include "SndFixture.h"
#include "SndRingDevice.h"
#include "SndMusic.h"
#include "File.h"
#include "LogWatch.h"
#include "TestMachineLock.h"
#include <windows.h>
#include <string>
#include <vector>

// Music over the ring device double. The adaptive-music library is found
// through "MusicPath" in the prefix's registry, shared by every test
// process: each test holds the lock for its whole run, clears the value (so
// that files play) or points it at the stand-in library, and puts the old
// value back afterwards.

namespace {

// One entry of the included fixture table: encoded bytes and the PCM expected from them, with its
// layout; this file reads only name, mp3 and mp3Size.
struct Mp3Fixture {
    const char* name;
    const char* mp3;
    uint32_t mp3Size;
    const char* pcm;
    uint32_t pcmBytes;
    uint32_t channels;
    uint32_t rate;
    uint32_t frameSamples;
    uint32_t frames;
    uint32_t cutFrame;
    uint32_t cutOffset;
};

#include "Mp3Fixtures.inc"

// Linear search by name; an unknown name records a non-fatal failure and returns an empty string,
// which Make then writes as an empty file.
std::string Mp3(const char* name) {
    for (const auto& f : kMp3Fixtures)
        if (!strcmp(f.name, name))
            return std::string(f.mp3, f.mp3Size);
    ADD_FAILURE() << name;
    return {};
}

const wchar_t kKey[] = L"Software\\DirectSong";

// Through void*: the system declares every export as one function type.
template <class Proc>
Proc Export(HMODULE library, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

std::wstring StandInFolder(const wchar_t* variant) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    // Keeps everything up to and including the last backslash, so the relative path is appended
    // after a separator; with no backslash, npos + 1 wraps to 0 and the path starts empty.
    path.resize(path.find_last_of(L'\\') + 1);
    for (const char* p = VT_ARTISTRY_RELATIVE_PATH; *p; ++p)
        path += *p == '/' ? L'\\' : wchar_t(*p);
    return path + L"\\" + variant;
}

struct SndMusic : SndFixture {
    // Constructed before SetUp and released only after TearDown, so saving, changing and restoring
    // the registry value all happen under the lock.
    TestMachineLock registryLock{L"VtTestDirectSong"};
    SndRingDevice device;
    // Every handle Music created, closed in TearDown.
    std::vector<HMusic> handles;
    std::wstring dir;
    // Whether MusicPath existed before the test, and its text; when false, TearDown deletes the
    // value instead of restoring one.
    bool hadValue = false;
    std::wstring oldValue;

    void SetUp() override {
        SndFixture::SetUp();
        SndTestSetStandInData(false);
        // Removes any machine-wide copy of the key; the result is ignored, so an absent key is
        // fine.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
        wchar_t value[1024];
        // size is a byte count, as RegGetValueW takes it, and the string read includes its
        // terminator.
        DWORD size = sizeof(value), type = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"MusicPath", RRF_RT_REG_SZ, &type, value, &size) ==
            ERROR_SUCCESS) {
            hadValue = true;
            oldValue = value;
        }
        // Runs only after the old value has been saved; the other order would lose it.
        SetPath(nullptr);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // A folder per process, so parallel test processes never share track files; process 4321
        // gets <temp>SndMusic4321\. GetTempPathW's result already ends in a backslash.
        dir = std::wstring(temp) + L"SndMusic" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(dir.c_str(), nullptr);
        // Registers the ring device double under kSndDeviceDs and selects that choice, so the
        // SndInit in Start plays through the double.
        SndTestSetDevice(kSndDeviceDs, &device);
        SndSetDeviceChoice(kSndDeviceDs);
    }
    void TearDown() override {
        for (HMusic h : handles)
            HandleClose(h);
        SndFixture::TearDown();
        // Restores the saved path, or deletes the value if there was none before the test.
        SetPath(hadValue ? oldValue.c_str() : nullptr);
        WIN32_FIND_DATAW data;
        // Deletes every file in the folder; the . and .. entries just fail DeleteFileW, and
        // RemoveDirectoryW succeeds only once the folder is empty.
        HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((dir + data.cFileName).c_str());
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(dir.c_str());
    }
    // Creates the key if needed; null deletes MusicPath, otherwise the byte size counts the
    // terminator, e.g. 5 characters give 12 bytes. A failed ASSERT returns from here at once.
    void SetPath(const wchar_t* folder) {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                                 nullptr));
        if (folder)
            RegSetValueExW(key, L"MusicPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                           DWORD((wcslen(folder) + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(key, L"MusicPath");
        RegCloseKey(key);
    }
    // Starts sound, takes the first update, which only sets the clock, and puts every category at
    // full volume.
    void Start() {
        SndInit(1);
        SndUpdate();
        for (uint32_t c = 0; c < kSndCategoryCount; ++c)
            SndSetCategoryVolume(c, 1.0f);
        // The start's category fades settle first, so that every level a
        // test sees sent comes from what it does.
        Frame(100);
        Frame(100);
    }
    // Creates or truncates a file in the test folder and returns its full path; empty bytes skip
    // WriteFile and leave an empty file.
    std::wstring Make(const wchar_t* name, const std::string& bytes) {
        std::wstring path = dir + name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, h);
        DWORD done = 0;
        if (!bytes.empty())
            WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
        CloseHandle(h);
        return path;
    }
    // Creates a track with the given play flags and records its handle for TearDown, even when the
    // track never plays.
    HMusic Music(const std::wstring& name, uint32_t flags = 0) {
        SndPlayParams params;
        params.flags = flags;
        HMusic h = SndMusicCreate(name.c_str(), &params);
        handles.push_back(h);
        return h;
    }
    template <class Done>
    bool Pump(Done done, uint32_t step = 20) {
        DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > 30000)
                return false;
            Frame(step);
            Sleep(1);
        }
        return true;
    }
    // The voice that played at this sample rate, or null.
    SndVoice* PlayedAt(uint32_t rate) {
        // The first matching play wins, so of two plays at one rate the earlier is returned.
        std::lock_guard<std::recursive_mutex> hold(device.lock);
        for (auto& p : device.plays)
            if (p.first->format.samplesPerSec == rate)
                return reinterpret_cast<SndVoice*>(p.first);
        return nullptr;
    }
    size_t PlayCount() {
        std::lock_guard<std::recursive_mutex> hold(device.lock);
        return device.plays.size();
    }
    int32_t LastVolume(SndVoice* voice) {
        std::vector<int32_t> v = device.VolumesOf(voice);
        // The voice's last set volume in millibels, or 1 when none was set, a value no test here
        // waits for.
        return v.empty() ? 1 : v.back();
    }
};


// The first lock fills the whole ring; every refill after it is whole
// granules, and leaves at least 32 bytes between its end and the cursor.
void CheckRefills(const std::vector<SndRingDevice::LockRecord>& locks, uint32_t ringBytes, uint32_t granule) {
    ASSERT_GE(locks.size(), 2u);
    EXPECT_EQ(0u, locks[0].offset);
    EXPECT_EQ(ringBytes, locks[0].bytes);
    for (size_t i = 1; i < locks.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& l = locks[i];
        EXPECT_EQ(0u, l.bytes % granule);
        EXPECT_GT(l.bytes, 0u);
        // Bytes from the write offset forward to the play cursor, wrapping: ring 352800, offset
        // 350000, position 3000 gives 5800.
        uint32_t free = (l.position + ringBytes - l.offset) % ringBytes;
        EXPECT_LE(l.bytes + 32, free);
        // Each lock starts where the previous one ended, modulo the ring, so refills leave no gap
        // and no overlap.
        EXPECT_EQ((locks[i - 1].offset + locks[i - 1].bytes) % ringBytes, l.offset);
    }
}

}  // namespace

TEST_F(SndMusic, SoundOffGivesAHandleWithoutATrack) {
    SndSetDeviceChoice(kSndDeviceNone);
    SndInit(1);
    HMusic m = Music(Make(L"Track.mp3", Mp3("JointTones")));
    EXPECT_NE(nullptr, m);
    EXPECT_FALSE(SndMusicIsActive(m));
    SndMusicSetVolume(m, 0.5f);  // nothing to reach, nothing goes wrong
    SndMusicUpdate();
    EXPECT_EQ(0u, PlayCount());
}

// m2 and m3 arrive while m1 plays: m1 starts fading, m2 is passed over, and only m3 follows, so
// two plays in all.
TEST_F(SndMusic, TheLastOfQuickRequestsFollowsTheFadingTrack) {
    Start();
    std::wstring first = Make(L"First.mp3", Mp3("JointTones"));        // 44,100 Hz
    std::wstring second = Make(L"Second.mp3", Mp3("Mpeg2Rate22Mono"));  // 22,050 Hz
    std::wstring third = Make(L"Third.mp3", Mp3("Mpeg2Rate16"));            // 16,000 Hz
    HMusic m1 = Music(first);
    SndVoice* v1 = nullptr;
    ASSERT_TRUE(Pump([&] { return (v1 = PlayedAt(44100)) != nullptr; }));
    HMusic m2 = Music(second);
    HMusic m3 = Music(third);
    // Step 0 holds the clock still, so the fade is seen starting without time passing.
    EXPECT_TRUE(Pump([&] { return !device.VolumesOf(v1).empty(); }, 0));  // its fade began
    ASSERT_TRUE(Pump([&] { return PlayedAt(16000) != nullptr; }));
    EXPECT_EQ(nullptr, PlayedAt(22050));
    EXPECT_EQ(2u, PlayCount());
    EXPECT_FALSE(SndMusicIsActive(m1));
    EXPECT_FALSE(SndMusicIsActive(m2));
    EXPECT_TRUE(SndMusicIsActive(m3));
}

// With kSndFlagMusicWait, queuing m2 neither fades nor stops m1: 25 frames of 20 ms bring no
// volume change, and m2 starts only after m1 plays out.
TEST_F(SndMusic, AWaitingTrackKeepsPlaying) {
    Start();
    std::wstring first = Make(L"First.mp3", Mp3("JointTones"));
    std::wstring second = Make(L"Second.mp3", Mp3("Mpeg2Rate16"));
    HMusic m1 = Music(first, kSndFlagMusicWait);
    SndVoice* v1 = nullptr;
    ASSERT_TRUE(Pump([&] { return (v1 = PlayedAt(44100)) != nullptr; }));
    HMusic m2 = Music(second);
    for (int i = 0; i < 25; ++i)
        Frame(20);
    EXPECT_TRUE(device.VolumesOf(v1).empty());  // no fade
    EXPECT_TRUE(device.IsPlaying(v1));
    EXPECT_EQ(nullptr, PlayedAt(16000));
    // Once the first has played out (its data, then silence to the end of
    // its ring region), the second follows.
    ASSERT_TRUE(Pump([&] { return PlayedAt(16000) != nullptr; }, 50));
    EXPECT_FALSE(SndMusicIsActive(m1));
    EXPECT_TRUE(SndMusicIsActive(m2));
}

// A 10000 ms request is held to 3500 ms: at 1750 ms the level is SndGainToMb(0.5), at 3500 ms it
// is -10000, then the track ends.
TEST_F(SndMusic, FadeOutAllTakesAtMost3500Ms) {
    Start();
    HMusic m = Music(Make(L"Track.mp3", Mp3("JointTones")));
    SndVoice* v = nullptr;
    ASSERT_TRUE(Pump([&] { return (v = PlayedAt(44100)) != nullptr; }));
    SndMusicFadeOutAll(10000);
    ms += 1750;  // halfway through 3500 ms
    ASSERT_TRUE(Pump([&] { return LastVolume(v) == SndGainToMb(0.5f); }, 0));
    ms += 1750;
    ASSERT_TRUE(Pump([&] { return LastVolume(v) == -10000; }, 0));
    ASSERT_TRUE(Pump([&] { return !SndMusicIsActive(m); }));
}

// The close fade adds its millibels to the category level: at 500 ms the voice gets
// SndGainToMb(0.5) twice over, at 1000 ms -10000 plus the category level.
TEST_F(SndMusic, ClosingTheHandleFadesOverASecond) {
    Start();
    HMusic m = Music(Make(L"Track.mp3", Mp3("JointTones")));
    SndVoice* v = nullptr;
    ASSERT_TRUE(Pump([&] { return (v = PlayedAt(44100)) != nullptr; }));
    SndSetCategoryVolume(kSndCatMusic, 0.5f);
    int32_t level = SndGainToMb(0.5f);
    ASSERT_EQ(level, LastVolume(v));
    HandleClose(m);
    // The handle is already closed, so TearDown must not close it again.
    handles.clear();
    ms += 500;
    ASSERT_TRUE(Pump([&] { return LastVolume(v) == SndGainToMb(0.5f) + level; }, 0));
    ms += 500;
    ASSERT_TRUE(Pump([&] { return LastVolume(v) == -10000 + level; }, 0));
}

// A missing file queued with the wait flag is logged once with its path and skipped, letting the
// next track play; an archive id with nothing to open it from logs the id and plays nothing.
TEST_F(SndMusic, MissingFileIsLoggedAndTheQueueMovesOn) {
    Start();
    wchar_t idName[4];
    FileIdToName(0x1234, idName);
    char idText[64];
    snprintf(idText, sizeof(idText), "Music '%#08x' failed to open (%u)", 0x1234u, kFileErrorNoPath);
    std::wstring idLine(idText, idText + strlen(idText));
    std::wstring missing = dir + L"Absent.mp3";
    std::wstring present = Make(L"Present.mp3", Mp3("Mpeg2Rate16"));
    LogWatch log;
    HMusic m1 = Music(missing, kSndFlagMusicWait);
    HMusic m2 = Music(present);
    ASSERT_TRUE(Pump([&] { return PlayedAt(16000) != nullptr; }));
    // The match stops before the error code, so it is not checked for the file case.
    EXPECT_EQ(1, log.Count((L"Music '" + missing + L"' failed to open (").c_str()));
    EXPECT_FALSE(SndMusicIsActive(m1));
    EXPECT_TRUE(SndMusicIsActive(m2));
    // An archive id with no archive to open it from.
    SndMusicStopQueued();  // the playing track steps aside
    HMusic m3 = Music(idName);
    ASSERT_TRUE(Pump([&] { return !SndMusicIsActive(m3); }));
    EXPECT_EQ(1, log.Count(idLine.c_str()));
    // Only the 16,000 Hz track ever reached the device.
    EXPECT_EQ(1u, PlayCount());
}

// Neither an empty file nor the short scripted byte string reaches the device or logs an open
// failure; each track just becomes inactive.
TEST_F(SndMusic, EmptyDataOrAScriptEndsTheTrackSilently) {
    Start();
    static const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"empty", ""},
        {"script", std::string("ffvb\x08" "\x01\x00\x00\x00" "\x04\x00\x00\x00" "abcd", 17)},
    };
    // Gives each case its own file, Odd0.mp3 then Odd1.mp3.
    int i = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        HMusic m = Music(Make((L"Odd" + std::to_wstring(i++) + L".mp3").c_str(), c.bytes));
        ASSERT_TRUE(Pump([&] { return !SndMusicIsActive(m); }));
        EXPECT_EQ(0u, PlayCount());
        EXPECT_EQ(0, log.Count(L"Music '"));
    }
}

// The level follows the music category only, drops to -10000 while the app is inactive and back
// after, and a category fade adds its millibels on top.
TEST_F(SndMusic, LevelFollowsTheMusicVolumeTheFaderAndTheWindow) {
    Start();
    Music(Make(L"Track.mp3", Mp3("JointTones")));
    SndVoice* v = nullptr;
    ASSERT_TRUE(Pump([&] { return (v = PlayedAt(44100)) != nullptr; }));
    SndSetCategoryVolume(kSndCatMusic, 0.5f);
    EXPECT_EQ(SndGainToMb(0.5f), LastVolume(v));
    SndSetCategoryVolume(kSndCatEffect, 0.2f);  // not music
    EXPECT_EQ(SndGainToMb(0.5f), LastVolume(v));
    SndSetAppActive(false);
    EXPECT_EQ(-10000, LastVolume(v));
    SndSetAppActive(true);
    EXPECT_EQ(SndGainToMb(0.5f), LastVolume(v));
    SndFadeCategory(kSndCatMusic, 100, 0.25f);
    ASSERT_TRUE(Pump([&] { return LastVolume(v) == SndGainToMb(0.5f) + SndGainToMb(0.25f); }));
}

// With the stand-in library running, music comes from its stream: four
// seconds of 22,050 Hz stereo, at the library's volume.
TEST_F(SndMusic, TheLibraryStreamPlaysInPlaceOfTheFile) {
    // Set before Start, after which the library state reads 2.
    SetPath(StandInFolder(L"Whole").c_str());
    Start();
    ASSERT_EQ(2u, SndGetMusicLibraryState());
    HMODULE library = GetModuleHandleW(L"ds_Veltrane.dll");
    ASSERT_NE(nullptr, library);
    using SetVolumeProc = void (*)(int32_t);
    using ReadProc = void (*)(uint32_t*, uint32_t*, int32_t*);
    Export<SetVolumeProc>(library, "ArtistryTestSetVolume")(-700);
    SndSetMusicState(5, 6);
    SndSetMusicVar(9);
    SndSetMusicRequestArgs(1, 2, 3);
    Music(Make(L"Track.mp3", Mp3("JointTones")));
    SndVoice* v = nullptr;
    ASSERT_TRUE(Pump([&] { return (v = PlayedAt(22050)) != nullptr; }));
    EXPECT_EQ(3u, SndGetMusicLibraryState());
    uint32_t block[6], live[6];
    int32_t calls[5];
    Export<ReadProc>(library, "ArtistryTestRead")(block, live, calls);
    EXPECT_EQ(6, SndGetMusicState2());
    // The block the library received: 1, then state 5, var 9 and the request args 1, 2, 3.
    const uint32_t expected[6] = {1, 5, 9, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], block[i]) << i;
    // 22050 samples × 4 s × 2 channels × 2 bytes = 352800 bytes.
    EXPECT_EQ(352800u, SndRingDevice::V(v)->bytes.size());
    {
        std::lock_guard<std::recursive_mutex> hold(device.lock);
        EXPECT_EQ(-700, device.plays.back().second.volumeMb);
    }
    // The square wave: 25 frames high, 25 low, both channels alike.
    for (int i = 0; i < 10; ++i)
        Frame(10);
    std::vector<uint8_t> heard = device.Heard(v);
    ASSERT_GE(heard.size(), 400u);
    // Each 4-byte frame is a left then a right 16-bit sample; frames 0 to 24 are 8000, 25 to 49
    // are -8000.
    for (uint32_t frame = 0; frame < 100; ++frame) {
        int16_t left, right;
        memcpy(&left, &heard[frame * 4], 2);
        memcpy(&right, &heard[frame * 4 + 2], 2);
        int16_t expect = frame % 50 < 25 ? 8000 : -8000;
        ASSERT_EQ(expect, left) << frame;
        ASSERT_EQ(expect, right) << frame;
    }
}

TEST_F(SndMusic, AnEmptyAnswerEndsTheLibraryStream) {
    SetPath(StandInFolder(L"Whole").c_str());
    Start();
    HMODULE library = GetModuleHandleW(L"ds_Veltrane.dll");
    ASSERT_NE(nullptr, library);
    using SetChunksProc = void (*)(const uint32_t*, uint32_t);
    // The whole ring at the start, then nothing.
    const uint32_t chunks[] = {352800, 0};
    Export<SetChunksProc>(library, "ArtistryTestSetChunks")(chunks, 2);
    HMusic m = Music(Make(L"Track.mp3", Mp3("JointTones")));
    SndVoice* v = nullptr;
    ASSERT_TRUE(Pump([&] { return (v = PlayedAt(22050)) != nullptr; }));
    // The cursor never overtakes what the decode thread has written: frames
    // advance only while half the ring is written ahead, or once the stream
    // has been told to play out.
    DWORD start = GetTickCount();
    // Bounded by 60 s of real time; between frames the decode thread gets 2 ms sleeps.
    while (device.IsPlaying(v) && GetTickCount() - start < 60000) {
        if (device.Free(v) < 352800 / 2 || device.Ended(v))
            Frame(50);
        else
            Sleep(2);
    }
    ASSERT_FALSE(device.IsPlaying(v));
    std::vector<uint8_t> heard = device.Heard(v);
    ASSERT_GT(heard.size(), 352800u);
    // Everything past the first ring's worth is zero: silence played after the stream's end.
    EXPECT_TRUE(std::all_of(heard.begin() + 352800, heard.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(device.Ended(v));
    // Four seconds of 22,050 Hz stereo, refilled in hundredths of it.
    CheckRefills(device.LocksOf(v), 352800, 3528);
    ASSERT_TRUE(Pump([&] { return !SndMusicIsActive(m); }));
    EXPECT_EQ(2u, SndGetMusicLibraryState());  // the stream was stopped
}

// With kSndFlagNoMusicLibrary the file itself plays at 44,100 Hz while the library stays loaded,
// its state still 2, and its stream never starts.
TEST_F(SndMusic, TracksMayRefuseTheLibrary) {
    SetPath(StandInFolder(L"Whole").c_str());
    Start();
    Music(Make(L"Track.mp3", Mp3("JointTones")), kSndFlagNoMusicLibrary);
    ASSERT_TRUE(Pump([&] { return PlayedAt(44100) != nullptr; }));
    EXPECT_EQ(nullptr, PlayedAt(22050));
    EXPECT_EQ(2u, SndGetMusicLibraryState());
}
