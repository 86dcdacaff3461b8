/*
 * Tests the music-library adapter, which reads the MusicPath value under the user's key, loads
 * ds_Veltrane.dll from that folder, and passes start, data, format, volume and stop calls to it.
 * The library in the folders StandInFolder names has extra exports, reached through Control, that
 * script its answers and report what it received. SndGetMusicLibraryState reads 0 with no value, 1
 * when the value names a library that cannot be used, 2 once loaded and 3 while a stream is
 * started. The fixture holds a machine lock, saves the user value in SetUp and restores it in
 * TearDown.
 */
#include "SndArtistry.h"
#include "SndApi.h"
#include "TestMachineLock.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

// The adapter over the stand-in library (tests/Engine/Sound/Artistry),
// built three ways into folders beside this executable. "MusicPath" lives
// in the prefix's registry, shared by every test process: the lock is held
// for the whole test and the value is put back afterwards.

namespace {

using SetChunksProc = void (*)(const uint32_t* sizes, uint32_t count);
using SetVolumeProc = void (*)(int32_t mb);
using ReadProc = void (*)(uint32_t startBlock[6], uint32_t liveBlock[6], int32_t calls[5]);

const wchar_t kKey[] = L"Software\\DirectSong";

// Joins the executable's folder, VT_ARTISTRY_RELATIVE_PATH with '/' turned into '\\', and the
// variant name. Keeping everything up to the last backslash drops the executable's own file name.
std::wstring StandInFolder(const wchar_t* variant) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    path.resize(path.find_last_of(L'\\') + 1);
    for (const char* p = VT_ARTISTRY_RELATIVE_PATH; *p; ++p)
        path += *p == '/' ? L'\\' : wchar_t(*p);
    return path + L"\\" + variant;
}

struct SndArtistry : testing::Test {
    TestMachineLock lock{L"VtTestDirectSong"};
    bool hadValue = false;
    std::wstring oldValue;

    void SetUp() override {
        // A machine-wide key would hide the user's value even without one.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
        HKEY key;
        ASSERT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key));
        // Keeps up to 1024 characters of a saved value; size is given in bytes, as RegGetValueW
        // expects.
        wchar_t value[1024];
        DWORD size = sizeof(value), type = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"MusicPath", RRF_RT_REG_SZ, &type, value, &size) ==
            ERROR_SUCCESS) {
            hadValue = true;
            oldValue = value;
        }
        // Each test starts with no value, so a load finds nothing unless the test sets a path.
        SetPath(nullptr);
    }
    void TearDown() override {
        SndArtistryUnload();
        // A failed load leaves "present but unusable" standing: a load
        // without a value starts the next test from nothing.
        SetPath(nullptr);
        SndArtistryLoad();
        // The saved value goes back only after the reset load, so that load still sees none.
        if (hadValue)
            SetPath(oldValue.c_str());
    }
    // A null folder deletes the value; otherwise the written size is in bytes and includes the
    // terminating null.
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
    template <class Proc>
    Proc Control(const char* name) {
        // Only already loaded modules are searched, so this returns null unless SndArtistryLoad
        // has loaded the library.
        HMODULE module = GetModuleHandleW(L"ds_Veltrane.dll");
        EXPECT_NE(nullptr, module);
        // Through void*: the system declares every export as one function type.
        return module ? reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    }
};

}  // namespace

TEST_F(SndArtistry, UserValueAloneFindsTheLibrary) {
    SetPath(StandInFolder(L"Whole").c_str());
    // Load returns 1 on success and the state becomes 2, loaded with no stream. Unloading returns
    // the state to 0 and takes the DLL out of the process.
    EXPECT_EQ(1u, SndArtistryLoad());
    EXPECT_EQ(2u, SndArtistryGetState());
    EXPECT_EQ(2u, SndGetMusicLibraryState());
    SndArtistryUnload();
    EXPECT_EQ(0u, SndGetMusicLibraryState());
    EXPECT_EQ(nullptr, GetModuleHandleW(L"ds_Veltrane.dll"));
}

TEST_F(SndArtistry, NoValueMeansNoLibrary) {
    EXPECT_EQ(0u, SndArtistryLoad());
    EXPECT_EQ(0u, SndGetMusicLibraryState());
    uint32_t block[6] = {1};
    EXPECT_EQ(0u, SndArtistryStart(reinterpret_cast<SndMusicRequest*>(block)));
}

TEST_F(SndArtistry, UnusableLibrariesStayNamed) {
    static const struct {
        const wchar_t* variant;
    } kCases[] = {{L"NoLogging"}, {L"InitFails"}, {L"Absent"}};
    // Each variant fails to load in its own way, yet the state stays 1 even after unload, unlike
    // the 0 a successful unload leaves.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.variant)));
        SetPath(StandInFolder(c.variant).c_str());
        EXPECT_EQ(0u, SndArtistryLoad());
        EXPECT_EQ(1u, SndGetMusicLibraryState());
        EXPECT_EQ(nullptr, GetModuleHandleW(L"ds_Veltrane.dll"));
        SndArtistryUnload();
        EXPECT_EQ(1u, SndGetMusicLibraryState());
    }
}

TEST_F(SndArtistry, StartHandsOverTheStateBlock) {
    SetPath((StandInFolder(L"Whole") + L"\\").c_str());  // a trailing separator is fine too
    ASSERT_EQ(1u, SndArtistryLoad());
    // The library is checked to have kept words 1 and 2 as they were at start.
    SndMusicRequest request{{1, 7, 9, 0, 0, 0}};
    uint32_t stream = SndArtistryStart(&request);
    EXPECT_NE(0u, stream);
    EXPECT_EQ(3u, SndGetMusicLibraryState());
    request.words[1] = 8;  // the library reads the block in place
    uint32_t atStart[6], live[6];
    int32_t calls[5];
    // Fills the words seen at start, the words as they are now, and five call counters.
    Control<ReadProc>("ArtistryTestRead")(atStart, live, calls);
    EXPECT_EQ(7u, atStart[1]);
    EXPECT_EQ(9u, atStart[2]);
    EXPECT_EQ(8u, live[1]);

    Control<SetVolumeProc>("ArtistryTestSetVolume")(-1500);
    EXPECT_EQ(-1500, SndArtistryGetVolume(stream));
    SndWaveFormat format{};
    ASSERT_EQ(1u, SndArtistryGetFormat(stream, &format));
    // 22050 Hz stereo with 4-byte blocks: two channels of 2 bytes each.
    EXPECT_EQ(22050u, format.samplesPerSec);
    EXPECT_EQ(2u, format.channels);
    EXPECT_EQ(4u, format.blockAlign);
    SndArtistryStop(stream);
    EXPECT_EQ(2u, SndGetMusicLibraryState());
}

TEST_F(SndArtistry, DataStopsAtTheFirstEmptyAnswer) {
    SetPath(StandInFolder(L"Whole").c_str());
    ASSERT_EQ(1u, SndArtistryLoad());
    SndMusicRequest request{{1, 0, 0, 0, 0, 0}};
    uint32_t stream = SndArtistryStart(&request);
    // The first read answers 1000 bytes and the next answers 0, so the call returns 1000 of the
    // 4000 asked.
    const uint32_t chunks[] = {1000, 0};
    Control<SetChunksProc>("ArtistryTestSetChunks")(chunks, 2);
    std::string buffer(4000, '\x55');
    EXPECT_EQ(1000u, SndArtistryGetData(stream, buffer.data(), 4000));
    // Short answers are gathered until the count is reached.
    const uint32_t more[] = {400, 800, 100000};
    // 400 + 800 = 1200 bytes, then the 100000-byte answer is cut to the remaining 2800, making
    // 4000.
    Control<SetChunksProc>("ArtistryTestSetChunks")(more, 3);
    EXPECT_EQ(4000u, SndArtistryGetData(stream, buffer.data(), 4000));
}

TEST_F(SndArtistry, ANewStartOrphansTheOldHandle) {
    SetPath(StandInFolder(L"Whole").c_str());
    ASSERT_EQ(1u, SndArtistryLoad());
    SndMusicRequest request{{1, 0, 0, 0, 0, 0}};
    uint32_t first = SndArtistryStart(&request);
    // The second start retires the first handle: calls with it return 0 without reaching the
    // library, while the second keeps working.
    uint32_t second = SndArtistryStart(&request);
    ASSERT_NE(0u, first);
    ASSERT_NE(first, second);
    uint32_t atStart[6], live[6];
    int32_t before[5], after[5];
    Control<ReadProc>("ArtistryTestRead")(atStart, live, before);
    SndArtistryStop(first);
    std::string buffer(400, '\0');
    SndWaveFormat format{};
    EXPECT_EQ(0u, SndArtistryGetData(first, buffer.data(), 400));
    EXPECT_EQ(0u, SndArtistryGetFormat(first, &format));
    Control<SetVolumeProc>("ArtistryTestSetVolume")(-300);
    EXPECT_EQ(0, SndArtistryGetVolume(first));
    Control<ReadProc>("ArtistryTestRead")(atStart, live, after);
    EXPECT_EQ(before[3], after[3]);  // no stop reached the library
    EXPECT_EQ(before[4], after[4]);  // nor a read
    // The second stream is still started, so the state stays 3 until it stops.
    EXPECT_EQ(3u, SndGetMusicLibraryState());
    EXPECT_EQ(-300, SndArtistryGetVolume(second));
    SndArtistryStop(second);
    EXPECT_EQ(2u, SndGetMusicLibraryState());
}
