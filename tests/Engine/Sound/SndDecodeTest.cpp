#include "SndFixture.h"
#include "SndRingDevice.h"
#include "SndDecode.h"
#include "Mp3Api.h"
#include "SndMp3Decode.h"
#include "Mp3FileFixtures.h"
#include "LogWatch.h"
#include <windows.h>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Mp3Fixture {
    const char* name;
    const char* mp3;
    uint32_t mp3Size;
    const char* pcm;  // mpg123's samples, 16-bit little-endian, interleaved
    uint32_t pcmBytes;
    uint32_t channels;
    uint32_t rate;
    uint32_t frameSamples;
    uint32_t frames;
    uint32_t cutFrame;
    uint32_t cutOffset;
};

#include "Mp3Fixtures.inc"

const Mp3Fixture& Fixture(const char* name) {
    for (const auto& f : kMp3Fixtures)
        if (!strcmp(f.name, name))
            return f;
    ADD_FAILURE() << name;
    return kMp3Fixtures[0];
}

std::string Mp3(const char* name) {
    const Mp3Fixture& f = Fixture(name);
    return std::string(f.mp3, f.mp3Size);
}

std::string Amp(uint32_t start, uint32_t end) {
    std::string h = "AMP";
    for (uint32_t v : {start, end})
        for (int i = 0; i < 4; ++i)
            h += char(v >> (8 * i));
    return h;
}

// The largest difference between our samples and mpg123's, leaving out
// samples the reference clipped.
int Largest(const uint8_t* ours, const char* reference, uint32_t bytes) {
    int largest = 0;
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        int16_t a, b;
        memcpy(&a, ours + i, 2);
        memcpy(&b, reference + i, 2);
        if (b == 32767 || b == -32768)
            continue;
        largest = std::max(largest, std::abs(a - b));
    }
    return largest;
}


struct SndDecode : SndFixture {
    SndRingDevice device;
    std::vector<HSound> handles;
    std::wstring dir;

    void SetUp() override {
        SndFixture::SetUp();
        SndTestSetStandInData(false);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir = std::wstring(temp) + L"SndDecode" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(dir.c_str(), nullptr);
        SndTestSetDevice(kSndDeviceDs, &device);
        SndSetDeviceChoice(kSndDeviceDs);
        SndInit(1);
        SndUpdate();
        for (uint32_t c = 0; c < kSndCategoryCount; ++c)
            SndSetCategoryVolume(c, 1.0f);
    }
    void TearDown() override {
        for (HSound h : handles)
            HandleClose(h);
        SndFixture::TearDown();
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((dir + data.cFileName).c_str());
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(dir.c_str());
    }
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
    HSound Keep(HSound h) {
        handles.push_back(h);
        return h;
    }
    // Frames of step ms, until done() or 30 s of wall time.
    template <class Done>
    bool Pump(Done done, uint32_t step = 1) {
        DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > 30000)
                return false;
            Frame(step);
            Sleep(1);
        }
        return true;
    }
    SndTestCacheEntry Settle(const std::wstring& name, uint32_t flags = 0) {
        SndTestCacheEntry e{};
        EXPECT_TRUE(Pump([&] { return SndTestCacheFind(name.c_str(), flags, &e) && !e.loading; }));
        return e;
    }
    size_t VoicesMade() {
        std::lock_guard<std::recursive_mutex> hold(device.lock);
        return device.voices.size();
    }
    // The first voice made with data, as the whole-sound decode gave it,
    // from the from-th voice on.
    SndRingDevice::Voice* WholeVoice(size_t from = 0) {
        std::lock_guard<std::recursive_mutex> hold(device.lock);
        for (size_t i = from; i < device.voices.size(); ++i)
            if (!(device.voices[i]->flags & kSndFlagStreamed))
                return device.voices[i];
        return nullptr;
    }
    // The first stream voice made from the from-th voice on.
    SndRingDevice::Voice* StreamVoice(size_t from = 0) {
        std::lock_guard<std::recursive_mutex> hold(device.lock);
        for (size_t i = from; i < device.voices.size(); ++i)
            if (device.voices[i]->flags & kSndFlagStreamed)
                return device.voices[i];
        return nullptr;
    }
    // Plays a stream voice through, never letting the cursor overtake what
    // the decode thread has written: frames advance only while at least half
    // the ring is written ahead.
    bool PlayStream(SndVoice* voice, uint32_t heardBytes) {
        uint32_t half = uint32_t(SndRingDevice::V(voice)->bytes.size() / 2);
        // The bound is on a stall: a loaded machine may take minutes over a
        // long stream, but never 60 s without a byte more heard.
        DWORD start = GetTickCount();
        size_t heard = 0, lastHeard = 0;
        while ((heard = device.HeardBytes(voice)) < heardBytes && device.IsPlaying(voice)) {
            if (heard > lastHeard) {
                lastHeard = heard;
                start = GetTickCount();
            }
            if (GetTickCount() - start > 60000)
                return false;
            // Once told to play out, nothing more is written.
            if (device.Free(voice) < half || device.Ended(voice))
                Frame(50);
            else
                Sleep(2);
        }
        return true;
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
        uint32_t free = (l.position + ringBytes - l.offset) % ringBytes;
        EXPECT_LE(l.bytes + 32, free);
        EXPECT_EQ((locks[i - 1].offset + locks[i - 1].bytes) % ringBytes, l.offset);
    }
}

}  // namespace

TEST(SndDecodeSize, StreamingIsForLargeFilesThatNeedNoTrim) {
    static const struct {
        const char* what;
        uint32_t size;
        uint32_t flags;
        std::string header;
        bool streams;
    } kCases[] = {
        {"200 KB", 200 * 1024, 0, "", false},
        {"exactly 256 KB", 262144, 0, "", false},
        {"one byte more", 262145, 0, "", true},
        {"300 KB", 300 * 1024, 0, "", true},
        {"300 KB looping", 300 * 1024, kSndFlagLoop, "", true},
        {"300 KB looping, header without skips", 300 * 1024, kSndFlagLoop, Amp(0, 0), true},
        {"300 KB looping, header with skips", 300 * 1024, kSndFlagLoop, Amp(1105, 700), false},
        {"300 KB timed loop, header with an end skip", 300 * 1024, kSndFlagTimedLoop, Amp(0, 1), false},
        {"300 KB once, header with skips", 300 * 1024, 0, Amp(1105, 700), true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string data(c.size, '\0');
        data.replace(0, c.header.size(), c.header);
        EXPECT_EQ(c.streams, SndCanStream(data.data(), c.size, c.flags));
    }
}

TEST_F(SndDecode, WholeSoundMatchesTheReferenceDecoder) {
    const Mp3Fixture& f = Fixture("JointTones");
    std::wstring path = Make(L"Whole.mp3", Mp3("JointTones"));
    HSound h = Keep(SndPlay(path.c_str(), kSndCatEffect));
    SndTestCacheEntry e = Settle(path);
    ASSERT_TRUE(e.hasVoice);
    EXPECT_TRUE(SndIsActive(h));
    SndRingDevice::Voice* v = WholeVoice();
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(f.rate, v->format.samplesPerSec);
    EXPECT_EQ(f.channels, v->format.channels);
    ASSERT_EQ(f.pcmBytes, v->bytes.size());
    EXPECT_LE(Largest(v->bytes.data(), f.pcm, f.pcmBytes), 1);
    EXPECT_EQ(f.pcmBytes, e.bytes);
}

// The header's skip values count sample values: 1105 + 700 of them at 16
// bits are 3610 bytes, 2210 from the front. On a stereo file that is half
// the frames a reader would expect.
TEST_F(SndDecode, HeaderSkipsTrimTheDecodedSound) {
    static const char* const kFiles[] = {"MonoSweep", "JointTones"};
    int i = 0;
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        const Mp3Fixture& f = Fixture(name);
        std::wstring path = Make((L"Trim" + std::to_wstring(i++) + L".mp3").c_str(), Amp(1105, 700) + Mp3(name));
        Keep(SndPlay(path.c_str(), kSndCatEffect));
        SndTestCacheEntry e = Settle(path);
        ASSERT_TRUE(e.hasVoice);
        EXPECT_EQ(f.pcmBytes - 3610, e.bytes);
        SndRingDevice::Voice* v = device.voices.back();
        ASSERT_EQ(f.pcmBytes - 3610, v->bytes.size());
        EXPECT_LE(Largest(v->bytes.data(), f.pcm + 2210, f.pcmBytes - 3610), 1);
    }
}

TEST_F(SndDecode, SkipsBeyondTheSoundLeaveNoVoice) {
    static const struct {
        const char* what;
        uint32_t start, end;
    } kCases[] = {
        {"more than decoded", 100000, 100000},
        {"wrapping", 0xFFFFFFFF, 2},
    };
    int i = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        std::wstring path =
            Make((L"Over" + std::to_wstring(i++) + L".mp3").c_str(), Amp(c.start, c.end) + Mp3("MonoSweep"));
        HSound h = Keep(SndPlay(path.c_str(), kSndCatEffect));
        SndTestCacheEntry e = Settle(path);
        EXPECT_EQ(0u, e.usable);
        EXPECT_FALSE(SndIsActive(h));
        EXPECT_EQ(1, log.Count(L"SndDecodeTaskCreate(): skip values"));
    }
}

// A large file streams through a ring of 152 frames; what is heard is the
// decoder's whole output, then silence to the end of the ring region.
TEST_F(SndDecode, StreamPlaysTheWholeDecodeThenEnds) {
    std::string one = Mp3("JointTones");
    std::string big;
    while (big.size() <= 300 * 1024)
        big += one;
    std::vector<uint8_t> whole = SndTestDecodeAll(big);
    ASSERT_FALSE(whole.empty());
    std::wstring path = Make(L"Stream.mp3", big);
    HSound h = Keep(SndPlay(path.c_str(), kSndCatEffect));
    SndRingDevice::Voice* v = nullptr;
    ASSERT_TRUE(Pump([&] { return (v = StreamVoice()) != nullptr && device.IsPlaying(reinterpret_cast<SndVoice*>(v)); }));
    uint32_t granule = Mp3FrameBytes(44100, 2, 2);
    EXPECT_EQ(152 * granule, v->bytes.size());
    EXPECT_EQ(1u, SndGetStat(1));
    SndVoice* voice = reinterpret_cast<SndVoice*>(v);
    ASSERT_TRUE(PlayStream(voice, uint32_t(whole.size()) + 1));
    ASSERT_TRUE(Pump([&] { return !device.IsPlaying(voice); }, 50));
    std::vector<uint8_t> heard = device.Heard(voice);
    ASSERT_GE(heard.size(), whole.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), heard.begin()));
    EXPECT_TRUE(std::all_of(heard.begin() + whole.size(), heard.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(device.Ended(voice));
    CheckRefills(device.LocksOf(voice), 152 * granule, granule);
    ASSERT_TRUE(Pump([&] { return !SndIsActive(h); }, 50));
}

// What follows the last whole frame (a tag, padding, a cut frame) ends the
// sound, and a file led by the encoder's information frame starts with its
// first frame of audio: a sound decoded whole holds what mpg123 decodes of
// the same file.
TEST_F(SndDecode, WholeSoundEndsAfterItsLastWholeFrame) {
    static const char* const kFiles[] = {
        "ShortTag", "ShortTagWithSync", "ShortZeros", "ShortFarZeros", "ShortCutInCrc",
        "ShortCutInSideInfo", "ShortCutInMainData", "InfoCbr", "InfoCrc", "XingVbr",
    };
    int i = 0;
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        const Mp3FileFixture& f = Mp3FileFixtureNamed(name);
        std::string file = Mp3FileFixtureRead(name, ".mp3");
        ASSERT_FALSE(SndCanStream(file.data(), uint32_t(file.size()), 0));
        std::string pcm = Mp3FileFixtureRead(name, ".pcm");
        ASSERT_EQ(f.pcmBytes, pcm.size());
        size_t voices = VoicesMade();
        std::wstring path = Make((L"End" + std::to_wstring(i++) + L".mp3").c_str(), file);
        HSound h = Keep(SndPlay(path.c_str(), kSndCatEffect));
        SndTestCacheEntry e = Settle(path);
        ASSERT_TRUE(e.hasVoice);
        EXPECT_TRUE(SndIsActive(h));
        SndRingDevice::Voice* v = WholeVoice(voices);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(f.rate, v->format.samplesPerSec);
        EXPECT_EQ(f.channels, v->format.channels);
        ASSERT_EQ(pcm.size(), v->bytes.size());
        EXPECT_LE(Largest(v->bytes.data(), pcm.data(), uint32_t(pcm.size())), 1);
        EXPECT_EQ(pcm.size(), e.bytes);
    }
}

// The same endings on a sound large enough to stream: the stream plays
// mpg123's decode, then silence to the end of the ring, and stops.
TEST_F(SndDecode, StreamEndsAfterItsLastWholeFrame) {
    static const char* const kFiles[] = {"LongTag", "LongZeros", "LongCutInMainData"};
    int i = 0;
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        const Mp3FileFixture& f = Mp3FileFixtureNamed(name);
        std::string file = Mp3FileFixtureRead(name, ".mp3");
        ASSERT_TRUE(SndCanStream(file.data(), uint32_t(file.size()), 0));
        std::string pcm = Mp3FileFixtureRead(name, ".pcm");
        ASSERT_EQ(f.pcmBytes, pcm.size());
        size_t voices = VoicesMade();
        std::wstring path = Make((L"EndStream" + std::to_wstring(i++) + L".mp3").c_str(), file);
        HSound h = Keep(SndPlay(path.c_str(), kSndCatEffect));
        SndRingDevice::Voice* v = nullptr;
        ASSERT_TRUE(Pump([&] {
            return (v = StreamVoice(voices)) != nullptr && device.IsPlaying(reinterpret_cast<SndVoice*>(v));
        }));
        SndVoice* voice = reinterpret_cast<SndVoice*>(v);
        ASSERT_TRUE(PlayStream(voice, uint32_t(pcm.size()) + 1));
        ASSERT_TRUE(Pump([&] { return !device.IsPlaying(voice); }, 50));
        std::vector<uint8_t> heard = device.Heard(voice);
        ASSERT_GT(heard.size(), pcm.size());
        EXPECT_LE(Largest(heard.data(), pcm.data(), uint32_t(pcm.size())), 1);
        EXPECT_TRUE(std::all_of(heard.begin() + pcm.size(), heard.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(device.Ended(voice));
        ASSERT_TRUE(Pump([&] { return !SndIsActive(h); }, 50));
    }
}

TEST_F(SndDecode, LoopingStreamStartsOverAtTheEnd) {
    std::string one = Mp3("MonoSweep");
    std::string big;
    while (big.size() <= 300 * 1024)
        big += one;
    std::vector<uint8_t> whole = SndTestDecodeAll(big);
    std::wstring path = Make(L"Loop.mp3", big);
    HSound h = Keep(SndPlay(path.c_str(), kSndCatBackground | kSndFlagLoop));
    SndRingDevice::Voice* v = nullptr;
    ASSERT_TRUE(Pump([&] { return (v = StreamVoice()) != nullptr && device.IsPlaying(reinterpret_cast<SndVoice*>(v)); }));
    SndVoice* voice = reinterpret_cast<SndVoice*>(v);
    ASSERT_TRUE(PlayStream(voice, uint32_t(whole.size() * 2)));
    std::vector<uint8_t> heard = device.Heard(voice);
    ASSERT_GE(heard.size(), whole.size() * 2);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), heard.begin()));
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), heard.begin() + whole.size()));
    EXPECT_FALSE(device.Ended(voice));
    SndStop(h, 0);
}

TEST_F(SndDecode, FadeReachesSilenceAndEnds) {
    SndWaveFormat format{1, 1, 22050, 44100, 2, 16, 0};
    SndVoice* voice = device.CreateSound(0, &format, 44100, nullptr);
    SndDecodeFade(voice, 500, -1000);
    EXPECT_EQ(2u, device.Refs(voice));  // the task holds its own
    ASSERT_TRUE(Pump([&] { return !device.VolumesOf(voice).empty(); }, 0));
    EXPECT_EQ(-1000, device.VolumesOf(voice).front());
    ms += 250;
    ASSERT_TRUE(Pump([&] { return device.VolumesOf(voice).back() == SndGainToMb(0.5f) - 1000; }, 0));
    ms += 250;
    ASSERT_TRUE(Pump([&] { return device.VolumesOf(voice).back() == -11000; }, 0));
    ASSERT_TRUE(Pump([&] { return device.Refs(voice) == 1; }, 20));
    EXPECT_EQ(0u, SndTestDecodeTaskCount());
    device.ReleaseSound(voice);
}

TEST_F(SndDecode, StoppingWithoutFadeQueuesNoFade) {
    std::wstring path = Make(L"Quick.mp3", Mp3("MonoSweep"));
    HSound h = Keep(SndPlay(path.c_str(), kSndCatEffect));
    Settle(path);
    ASSERT_TRUE(SndIsActive(h));
    uint32_t tasks = SndTestDecodeTaskCount();
    SndStop(h, 0);
    EXPECT_EQ(tasks, SndTestDecodeTaskCount());
    EXPECT_EQ(0u, SndTestFadeCount());
}

TEST_F(SndDecode, VanishedTaskPollsDoneWithoutAVoice) {
    std::string data = Mp3("MonoSweep");
    HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), uint32_t(data.size()), 0, nullptr);
    static std::atomic<int> calls{0};
    calls = 0;
    SndDecodeSetCallback(task, [](void*) { ++calls; }, nullptr);
    ASSERT_TRUE(Pump([&] { return calls == 1; }, 20));  // reaped, though its handle is open
    SndVoice* voice = reinterpret_cast<SndVoice*>(1);
    uint32_t bytes = 7;
    SndWaveFormat format{};
    EXPECT_TRUE(SndDecodePoll(&task, &voice, &bytes, &format));
    EXPECT_EQ(nullptr, voice);
    EXPECT_EQ(nullptr, task);
    // A callback for a task that is gone runs at once.
    HDecodeTask again = SndDecodeTaskCreate(nullptr, data.data(), uint32_t(data.size()), 0, nullptr);
    SndDecodeSetCallback(again, [](void*) { ++calls; }, nullptr);
    ASSERT_TRUE(Pump([&] { return calls == 2; }, 20));
    SndDecodeSetCallback(again, [](void*) { ++calls; }, nullptr);
    EXPECT_EQ(3, calls.load());
    HandleClose(again);
}

// A done task that someone still polls holds up the reaping of those
// behind it until a later pass.
TEST_F(SndDecode, ReapingStopsAtATaskStillWaitedFor) {
    std::string data = Mp3("MonoSweep");
    HDecodeTask held = SndDecodeTaskCreate(nullptr, data.data(), uint32_t(data.size()), 0, nullptr);
    HDecodeTask behind = SndDecodeTaskCreate(nullptr, data.data(), uint32_t(data.size()), 0, nullptr);
    static std::atomic<int> calls{0};
    calls = 0;
    SndDecodeSetCallback(behind, [](void*) { ++calls; }, nullptr);
    uint32_t done = 0;
    DWORD start = GetTickCount();
    while (SndTestDecodeDoneCount() < 2 && GetTickCount() - start < 30000)
        Sleep(1);
    ASSERT_EQ(2u, SndTestDecodeDoneCount());
    Frame(200);  // a reap: the held task goes last, the walk stops
    EXPECT_EQ(0, calls.load());
    EXPECT_EQ(2u, SndTestDecodeTaskCount());
    Frame(100);  // too soon for another
    EXPECT_EQ(0, calls.load());
    Frame(100);
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(1u, SndTestDecodeTaskCount());
    SndVoice* voice = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    ASSERT_TRUE(SndDecodePoll(&held, &voice, &bytes, &format));
    ASSERT_NE(nullptr, voice);
    device.ReleaseSound(voice);
    (void)done;
    HandleClose(behind);
}

namespace {

// A stand-in decoder that never finishes while held and writes down, per
// call, the first byte of the data it was given. The first call for "A"
// queues a task "C" from within the pass.
std::mutex s_orderLock;
std::string s_order;
std::atomic<bool> s_holdOrder{true};
HDecodeTask s_late = nullptr;

bool OrderDecoder(const void* data, uint32_t, SndWaveFormat*, Array<uint8_t>*) {
    char tag = *static_cast<const char*>(data);
    std::lock_guard<std::mutex> hold(s_orderLock);
    if (tag == 'A' && s_order.find('A') == std::string::npos)
        s_late = SndDecodeTaskCreate(nullptr, "C", 1, 0, nullptr);
    s_order += tag;
    return !s_holdOrder;
}

}  // namespace

// Each pending task runs once per pass, in order (a whole-sound task runs
// its slice of decode steps), and a task queued during a pass waits for the
// next one.
TEST_F(SndDecode, EachPendingTaskRunsOncePerPass) {
    SndTestSetDecoder(OrderDecoder);
    s_holdOrder = true;
    s_order.clear();
    HDecodeTask a = SndDecodeTaskCreate(nullptr, "A", 1, 0, nullptr);
    HDecodeTask b = SndDecodeTaskCreate(nullptr, "B", 1, 0, nullptr);
    uint32_t steps = SndGetQualityRecord()->decodeSteps;
    DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(s_orderLock);
            if (s_order.size() >= 6 * steps || GetTickCount() - start > 30000)
                break;
        }
        Sleep(1);
    }
    s_holdOrder = false;
    std::string order;
    {
        std::lock_guard<std::mutex> hold(s_orderLock);
        order = s_order.substr(0, 7 * steps);
    }
    std::string expected = std::string(steps, 'A') + std::string(steps, 'B') + std::string(steps, 'A') +
                           std::string(steps, 'B') + std::string(steps, 'C');
    EXPECT_EQ(expected, order.substr(0, expected.size()));
    SndShutdown();
    HandleClose(a);
    HandleClose(b);
    HandleClose(s_late);
    s_late = nullptr;
}

TEST_F(SndDecode, StoppingDestroysPendingTasksSilently) {
    std::string data = Mp3("MonoSweep");
    static std::atomic<int> calls{0};
    calls = 0;
    HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), uint32_t(data.size()), 0, nullptr);
    SndDecodeSetCallback(task, [](void*) { ++calls; }, nullptr);
    SndShutdown();
    EXPECT_EQ(0u, SndTestDecodeTaskCount());
    EXPECT_EQ(0, calls.load());
    HandleClose(task);
}

TEST(SndDecodeDeathTest, AFadeNeedsATime) {
    EXPECT_EXIT(SndDecodeFade(reinterpret_cast<SndVoice*>(8), 0, 0), testing::ExitedWithCode(1), "SndDecode\\.cpp");
}
