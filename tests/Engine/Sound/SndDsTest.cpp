/*
 * Tests the DirectSound back end against a scripted double: SetUp points the back end's create,
 * enumerate and device-id entries at dsdouble functions, whose Device records every buffer, flag,
 * format, play and property-set call, while Device::setup injects failures and faults. Each test
 * drives ISndDevice directly, or the front end through Start, then reads the recorded buffers
 * back. TearDown shuts down the device and front end and resets the entries and back-end state
 * before deleting the double, so every test starts with no device. Two tests use the system
 * dsound.dll and version functions instead of the double.
 */
#include "SndFixture.h"
#include "SndDsDouble.h"
#include "SndReportSink.h"
#include "SndReverb.h"
#include "LogWatch.h"
#include "TestMachineLock.h"
#include <cstring>
#include <vector>

using dsdouble::Buffer;
using dsdouble::Device;

namespace {

// Identifiers the double compares by value: the algorithm recorded for 3-D buffers and the EAX
// property sets it advertises through setup.eaxSets.
constexpr GUID kNoVirtualization = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
constexpr GUID kEax2Listener = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr GUID kEax2Buffer = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr GUID kEax3Listener = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
constexpr GUID kEax3Buffer = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
// Advertising these six sets makes the back end detect level 5, and the kEax4Sets below level 4
// (see EaxLevelDetected).
const std::vector<GUID> kEax5Sets = {
    {0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}},
    {0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}},
    {0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}},
    {0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}},
    {0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}},
    {0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}},
};
const std::vector<GUID> kEax4Sets = {
    {0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}},
    {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}},
    {0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}},
    {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}},
    {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}},
    {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}},
};

// Builds 16-bit PCM; for 2 channels at 44100 Hz blockAlign is 2 * 2 = 4 and avgBytesPerSec 44100 *
// 4 = 176400, the values CreateSoundDescriptorFlags expects.
SndWaveFormat Pcm(uint32_t channels, uint32_t rate) {
    SndWaveFormat f{};
    f.formatTag = 1;
    f.channels = uint16_t(channels);
    f.samplesPerSec = rate;
    f.blockAlign = uint16_t(2 * channels);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = 16;
    return f;
}

// A property record as words, in the order the driver reads them.
struct Words {
    std::vector<uint8_t> bytes;
    Words& I(int32_t v) {
        auto* p = reinterpret_cast<uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
        return *this;
    }
    Words& F(float v) {
        auto* p = reinterpret_cast<uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
        return *this;
    }
};

// Every field gets a distinct value, so a misplaced or missing field in a record shows as a byte
// mismatch.
SndReverbProps Room() {
    SndReverbProps p{};
    p.room = -1000;
    p.roomHF = -100;
    p.roomLF = -10;
    p.roomRolloffFactor = 0.25f;
    p.decayTime = 1.49f;
    p.decayHFRatio = 0.83f;
    p.decayLFRatio = 1.1f;
    p.reflections = -2602;
    p.reflectionsDelay = 0.007f;
    p.reflectionsPan[0] = 0.1f;
    p.reflectionsPan[1] = 0.2f;
    p.reflectionsPan[2] = 0.3f;
    p.echoTime = 0.25f;
    p.echoDepth = 0.05f;
    p.modulationTime = 0.5f;
    p.modulationDepth = 0.02f;
    p.reverb = 200;
    p.reverbDelay = 0.011f;
    p.reverbPan[0] = -0.1f;
    p.reverbPan[1] = -0.2f;
    p.reverbPan[2] = -0.3f;
    p.environmentDiffusion = 0.9f;
    p.airAbsorptionHF = -5.0f;
    return p;
}

// Distinct values again, so each field's place in the source record can be checked.
SndSourceEnv Source() {
    SndSourceEnv e{};
    e.direct = -100;
    e.directHF = -200;
    e.room = -300;
    e.roomHF = -400;
    e.roomRolloffFactor = 0.5f;
    e.obstruction = -500;
    e.occlusionRoomRatio = 0.123f;
    e.obstructionLFRatio = 0.6f;
    e.occlusion = -700;
    e.occlusionLFRatio = 0.8f;
    e.exclusion = -900;
    e.exclusionLFRatio = 0.95f;
    return e;
}

// dev is the double the entry points hand out, device the back end under test, report collects
// report pages, and the address of window is passed as the window handle
// (PrimaryBufferAtPriorityLevel checks it arrives unchanged).
struct SndDs : SndFixture {
    Device* dev = new Device;
    ISndDevice* device = SndGetDsDevice();
    SndReportSink report;
    int window = 0;

    void SetUp() override {
        SndFixture::SetUp();
        dsdouble::g_device = dev;
        // The entries are passed untyped and must be set before any Init.
        SndDsTestEntries entries = {reinterpret_cast<void*>(&dsdouble::Create),
                                    reinterpret_cast<void*>(&dsdouble::Enumerate),
                                    reinterpret_cast<void*>(&dsdouble::DeviceId)};
        SndDsTestSetEntries(&entries);
        SndSetWindow(&window);
    }
    void TearDown() override {
        // Shutdown runs while the entries and the double still exist, so its releases reach live
        // buffers; dev is deleted only after g_device is cleared.
        device->Shutdown();
        SndFixture::TearDown();
        SndDsTestSetEntries(nullptr);
        SndDsTestResetState();
        dsdouble::g_device = nullptr;
        delete dev;
    }
    // The front end on the device: mode 0 or 1 with the hardware 3-D
    // option (by the hardware 2-D voices), else 2.
    void Start(bool hardware3d, int32_t quality = 2) {
        SndSetHardware3d(hardware3d);
        SndSetQuality(quality);
        SndSetDeviceChoice(kSndDeviceDs);
        SndInit(1);
        ASSERT_EQ(device, SndCurrentDevice());
    }
    // Every buffer except the primary, in creation order, released ones included.
    std::vector<Buffer*> Secondaries() {
        std::vector<Buffer*> out;
        for (auto& b : dev->buffers)
            if (!(b->flags & DSBCAPS_PRIMARYBUFFER))
                out.push_back(b.get());
        return out;
    }
};

}  // namespace

TEST_F(SndDs, InitWithoutAWindowFails) {
    // Without a window Init fails before DirectSound is created.
    SndSetWindow(nullptr);
    EXPECT_FALSE(device->Init());
    EXPECT_EQ(1, dev->refs);  // DirectSound was never asked for
    EXPECT_TRUE(dev->buffers.empty());
}

TEST_F(SndDs, InitFailsWhenDirectSoundCannotBeCreated) {
    dsdouble::g_device = nullptr;  // the entry point answers E_INVALIDARG
    LogWatch log;
    EXPECT_FALSE(device->Init());
    // A failed create does not mark the device lost, and CreateSound afterwards returns null; the
    // front end then falls back to the none device and logs once.
    EXPECT_EQ(0u, device->IsLost());
    SndWaveFormat f = Pcm(1, 22050);
    EXPECT_EQ(nullptr, device->CreateSound(0, &f, 100, nullptr));
    SndSetDeviceChoice(kSndDeviceDs);
    SndInit(1);
    EXPECT_EQ(SndGetNoneDevice(), SndCurrentDevice());
    EXPECT_EQ(1, log.Count(L"Sound failed to init"));
    dsdouble::g_device = dev;
}

// Init takes the priority level, creates the primary with the long descriptor, sets it to 16-bit
// stereo at 44100 (4-byte blocks, 176400 bytes a second), plays it looping and sets a deferred
// distance factor of 0.0254; SetListenerParams later writes its first argument as the rolloff,
// applied at once.
TEST_F(SndDs, PrimaryBufferAtPriorityLevel) {
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(DWORD(DSSCL_PRIORITY), dev->level);
    EXPECT_EQ(reinterpret_cast<HWND>(&window), dev->window);
    Buffer* primary = dev->Primary();
    ASSERT_NE(nullptr, primary);
    EXPECT_EQ(sizeof(DSBUFFERDESC), primary->descSize);
    EXPECT_EQ(uint32_t(sizeof(DSBUFFERDESC)), SndDsTestDescriptorSize());
    EXPECT_EQ(DWORD(0x11), primary->flags);
    ASSERT_EQ(1u, primary->formats.size());
    const WAVEFORMATEX& f = primary->formats[0];
    EXPECT_EQ(WAVE_FORMAT_PCM, f.wFormatTag);
    EXPECT_EQ(2, f.nChannels);
    EXPECT_EQ(44100u, f.nSamplesPerSec);
    EXPECT_EQ(176400u, f.nAvgBytesPerSec);
    EXPECT_EQ(4, f.nBlockAlign);
    EXPECT_EQ(16, f.wBitsPerSample);
    EXPECT_EQ((std::vector<DWORD>{DSBPLAY_LOOPING}), primary->plays);
    EXPECT_FLOAT_EQ(0.0254f, primary->distanceFactor);
    EXPECT_EQ(DWORD(DS3D_DEFERRED), primary->distanceApply);
    EXPECT_FLOAT_EQ(1.0f, primary->rolloff);
    device->SetListenerParams(2.5f, 0.1f, 10.0f, 500.0f);
    EXPECT_FLOAT_EQ(2.5f, primary->rolloff);
    EXPECT_EQ(DWORD(DS3D_IMMEDIATE), primary->rolloffApply);
}

// When the priority level is refused the back end runs at normal level and never sets the
// primary's format.
TEST_F(SndDs, NormalLevelKeepsThePrimaryFormat) {
    dev->setup.refusePriority = true;
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(DWORD(DSSCL_NORMAL), dev->level);
    EXPECT_TRUE(dev->Primary()->formats.empty());
}

// After one refusal of the long descriptor, recorded in refusedSizes, the short one is used for
// the primary, the hardware test buffers and every later sound.
TEST_F(SndDs, ShortDescriptorsFromThePrimaryOn) {
    dev->setup.refuseLongDescriptor = true;
    dev->setup.hardwareBuffers = 2;
    ASSERT_TRUE(device->Init());
    ASSERT_NE(nullptr, dev->Primary());
    EXPECT_EQ(sizeof(DSBUFFERDESC1), dev->Primary()->descSize);
    EXPECT_EQ(uint32_t(sizeof(DSBUFFERDESC1)), SndDsTestDescriptorSize());
    EXPECT_EQ(sizeof(DSBUFFERDESC), dev->refusedSizes.at(0));
    EXPECT_EQ(2u, device->GetHardware3dVoices());  // the test buffers are short ones too
    SndWaveFormat f = Pcm(1, 22050);
    SndVoice* v = device->CreateSound(0, &f, 64, nullptr);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(sizeof(DSBUFFERDESC1), Device::Of(v)->descSize);
    device->ReleaseSound(v);
}

// With the 3-D primary refused, distanceFactor keeps the double's unset -1, and a 3-D request is
// created without 3-D control.
TEST_F(SndDs, WithoutA3dPrimaryThereIsNoListener) {
    dev->setup.refusePrimary3d = true;
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(DWORD(0x1), dev->Primary()->flags);
    EXPECT_FLOAT_EQ(-1.0f, dev->Primary()->distanceFactor);
    SndWaveFormat f = Pcm(1, 22050);
    SndVoice* v = device->CreateSound(kSndFlag3d | kSndFlagPan, &f, 64, nullptr);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(DWORD(0x80C8), Device::Of(v)->flags);  // pan, not 3-D
    const float at[3] = {1, 2, 3}, front[3] = {0, 1, 0};
    device->UpdateListener(at, front);  // nothing to move
    device->ReleaseSound(v);
}

// Init counts hardware voices by creating 16-byte mono 44100 Hz test buffers, one 3-D and one 2-D
// per voice, up to 256 (300 available gives 256), and releases each; the two kinds are told apart
// by their flag values.
TEST_F(SndDs, HardwareVoicesCountedByTestBuffers) {
    static const struct {
        uint32_t available, counted;
    } kCases[] = {{0, 0}, {30, 30}, {256, 256}, {300, 256}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.available);
        dev->setup.hardwareBuffers = c.available;
        ASSERT_TRUE(device->Init());
        EXPECT_EQ(c.counted, device->GetHardware3dVoices());
        EXPECT_EQ(c.counted, device->GetHardware2dVoices());
        uint32_t made3d = 0, made2d = 0;
        for (Buffer* b : Secondaries()) {
            EXPECT_TRUE(b->released);
            EXPECT_EQ(16u, b->bytes.size());
            EXPECT_EQ(1, b->format.nChannels);
            EXPECT_EQ(44100u, b->format.nSamplesPerSec);
            made3d += b->flags == 0x100B4;
            made2d += b->flags == 0x100E4;
        }
        EXPECT_EQ(c.counted, made3d);
        EXPECT_EQ(c.counted, made2d);
        device->Shutdown();
        // Clearing the recorded buffers keeps each case's counts apart.
        dev->buffers.clear();
    }
}

// Quad, surround, 5.1 and 7.1 give codes 1 to 4, anything else 0, and geometry bits combined into
// the value are ignored. Init writes a configuration back only with optimize-stereo on, and then
// DSSPEAKER_STEREO; otherwise speakerSet keeps 0xFFFFFFFF.
TEST_F(SndDs, SpeakerConfigurationGivesTheCode) {
    static const struct {
        DWORD config;
        uint32_t code;
    } kCases[] = {
        {DSSPEAKER_QUAD, 1},      {DSSPEAKER_SURROUND, 2},
        {DSSPEAKER_5POINT1, 3},   {DSSPEAKER_7POINT1, 4},
        {DSSPEAKER_STEREO, 0},    {DSSPEAKER_HEADPHONE, 0},
        {DSSPEAKER_COMBINED(DSSPEAKER_QUAD, DSSPEAKER_GEOMETRY_WIDE), 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.config);
        dev->setup.speakerConfig = c.config;
        ASSERT_TRUE(device->Init());
        EXPECT_EQ(c.code, device->GetSpeakerCode());
        EXPECT_EQ(0xFFFFFFFFu, dev->speakerSet);
        device->Shutdown();
    }
    device->SetOptimizeStereo(1);
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(DWORD(DSSPEAKER_STEREO), dev->speakerSet);
    device->SetOptimizeStereo(0);
}

// Each case starts the front end anew; with 40 hardware buffers the hardware-3-D cases run in mode
// 0 and the rest in mode 2. Quality 0 to 2 give 3-D buffers kNoVirtualization, while 3 and 4 give
// GUID_NULL.
TEST_F(SndDs, CreateSoundDescriptorFlags) {
    static const struct {
        const char* what;
        bool hardware3d;
        int32_t quality;
        uint32_t flags;
        DWORD desc;
        const GUID* algorithm;
    } kCases[] = {
        {"plain", false, 2, 0, 0x8088, &GUID_NULL},
        {"stream", false, 2, kSndFlagStreamed, 0x18088, &GUID_NULL},
        {"hardware stream", true, 2, kSndFlagStreamed, 0x18084, &GUID_NULL},
        {"pitch", false, 2, kSndFlagPitch, 0x80A8, &GUID_NULL},
        {"pan", false, 2, kSndFlagPan, 0x80C8, &GUID_NULL},
        {"3-D", false, 2, kSndFlag3d, 0x28098, &kNoVirtualization},
        {"3-D at quality 0", false, 0, kSndFlag3d, 0x28098, &kNoVirtualization},
        {"3-D at quality 3", false, 3, kSndFlag3d, 0x28098, &GUID_NULL},
        {"3-D at quality 4", false, 4, kSndFlag3d, 0x28098, &GUID_NULL},
        {"3-D with pan", false, 2, kSndFlag3d | kSndFlagPan | kSndFlagPitch, 0x280B8, &kNoVirtualization},
        {"3-D hardware stream", true, 2, kSndFlag3d | kSndFlagStreamed, 0x38094, &GUID_NULL},
        {"3-D software in mode 0", true, 1, kSndFlag3d, 0x28098, &kNoVirtualization},
    };
    dev->setup.hardwareBuffers = 40;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Start(c.hardware3d, c.quality);
        EXPECT_EQ(c.hardware3d ? 0u : 2u, SndGetMode());
        SndWaveFormat f = Pcm(2, 44100);
        uint8_t data[64];
        for (int i = 0; i < 64; ++i)
            data[i] = uint8_t(i * 3);
        uint32_t hardwareBefore = device->GetHardwareBufferCount();
        // Streamed sounds get no initial data; the others must arrive copied into the buffer.
        SndVoice* v = device->CreateSound(c.flags, &f, sizeof(data), (c.flags & kSndFlagStreamed) ? nullptr : data);
        ASSERT_NE(nullptr, v);
        Buffer* b = Device::Of(v);
        EXPECT_EQ(c.desc, b->flags);
        EXPECT_TRUE(IsEqualGUID(*c.algorithm, b->algorithm));
        EXPECT_EQ(2, b->format.nChannels);
        EXPECT_EQ(176400u, b->format.nAvgBytesPerSec);
        if (!(c.flags & kSndFlagStreamed)) {
            EXPECT_EQ(0, memcmp(data, b->Data(), sizeof(data)));
        }
        // Only a buffer placed in hardware adds one to the hardware count, and releasing it takes
        // that one back.
        bool hardwareStream = (c.desc & DSBCAPS_LOCHARDWARE) != 0;
        EXPECT_EQ(hardwareBefore + hardwareStream, device->GetHardwareBufferCount());
        device->ReleaseSound(v);
        EXPECT_TRUE(b->released);
        EXPECT_EQ(hardwareBefore, device->GetHardwareBufferCount());
        // Resets the hardware 3-D option so each case sets it afresh.
        SndShutdown();
        SndSetHardware3d(false);
    }
}

// An ordinary failure is only logged with its code; DSERR_NODRIVER also marks the device lost
// until ClearLost.
TEST_F(SndDs, CreateSoundFailures) {
    ASSERT_TRUE(device->Init());
    SndWaveFormat f = Pcm(1, 22050);
    LogWatch log;
    dev->setup.createResult = DSERR_OUTOFMEMORY;
    EXPECT_EQ(nullptr, device->CreateSound(0, &f, 64, nullptr));
    EXPECT_EQ(0u, device->IsLost());
    EXPECT_EQ(1, log.Count(L"DsDevice::CreateSound() failed 0x8007000e"));
    dev->setup.createResult = DSERR_NODRIVER;
    EXPECT_EQ(nullptr, device->CreateSound(0, &f, 64, nullptr));
    EXPECT_EQ(1u, device->IsLost());
    EXPECT_EQ(1, log.Count(L"DsDevice::CreateSound() failed 0x88780078"));
    device->ClearLost();
    EXPECT_EQ(0u, device->IsLost());
}

// result 1 means the duplicate shares the original's buffer and the hardware count does not
// change; 2 means a separate hardware copy whose flags swap the software location bit for the
// hardware one, with one more hardware buffer. Mode 2 and 2-D voices in mode 1 share, 3-D voices
// in mode 1 copy, and in mode 0 a 2-D voice is copied. With SetMaxHardwareBuffers(0) mode 1 falls
// back to sharing, while mode 0 returns null.
TEST_F(SndDs, DuplicatesShareOrCopyByMode) {
    static const struct {
        const char* what;
        bool hardware3d;
        uint32_t available2d;
        uint32_t flags;
        uint32_t maxHardware;
        uint32_t mode;
        int result;  // 0 null, 1 shared, 2 hardware copy
    } kCases[] = {
        {"mode 2 shares", false, 40, kSndFlag3d, 256, 2, 1},
        {"mode 1, 2-D, shares", true, 20, 0, 256, 1, 1},
        {"mode 1, 3-D, copies", true, 20, kSndFlag3d, 256, 1, 2},
        {"mode 1, 3-D, no hardware left, shares", true, 20, kSndFlag3d, 0, 1, 1},
        {"mode 0 copies", true, 40, 0, 256, 0, 2},
        {"mode 0 without hardware left gives none", true, 40, kSndFlag3d, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        dev->setup.hardwareBuffers = c.available2d;
        Start(c.hardware3d);
        ASSERT_EQ(c.mode, SndGetMode());
        device->SetMaxHardwareBuffers(c.maxHardware);
        SndWaveFormat f = Pcm(1, 22050);
        uint8_t data[32];
        for (int i = 0; i < 32; ++i)
            data[i] = uint8_t(100 + i);
        SndVoice* v = device->CreateSound(c.flags, &f, sizeof(data), data);
        ASSERT_NE(nullptr, v);
        uint32_t before = device->GetHardwareBufferCount();
        SndVoice* d = device->DuplicateSound(v);
        if (c.result == 0) {
            EXPECT_EQ(nullptr, d);
        } else {
            ASSERT_NE(nullptr, d);
            Buffer* b = Device::Of(d);
            EXPECT_EQ(0, memcmp(data, b->Data(), sizeof(data)));
            if (c.result == 1) {
                EXPECT_EQ(Device::Of(v), b->duplicateOf);
                EXPECT_EQ(before, device->GetHardwareBufferCount());
            } else {
                EXPECT_EQ(nullptr, b->duplicateOf);
                EXPECT_EQ((Device::Of(v)->flags & ~DWORD(DSBCAPS_LOCSOFTWARE)) | DSBCAPS_LOCHARDWARE, b->flags);
                EXPECT_EQ(before + 1, device->GetHardwareBufferCount());
            }
            device->ReleaseSound(d);
            EXPECT_EQ(before, device->GetHardwareBufferCount());
        }
        device->ReleaseSound(v);
        // Restores the cap of 256 before the next case.
        device->SetMaxHardwareBuffers(256);
        SndShutdown();
        SndSetHardware3d(false);
    }
}

// A duplicate failing with DSERR_NODRIVER marks the device lost, just as CreateSound does.
TEST_F(SndDs, DuplicateFailureOnALostDevice) {
    ASSERT_TRUE(device->Init());
    SndWaveFormat f = Pcm(1, 22050);
    SndVoice* v = device->CreateSound(0, &f, 32, nullptr);
    dev->setup.duplicateResult = DSERR_NODRIVER;
    EXPECT_EQ(nullptr, device->DuplicateSound(v));
    EXPECT_EQ(1u, device->IsLost());
    device->ReleaseSound(v);
}

// With the hardware 3-D option and 30 hardware voices the front end runs
// in mode 0, and a looping 3-D sound plays a hardware copy of the cached
// buffer.
TEST_F(SndDs, LoopingPositionedSoundGetsAHardwareCopy) {
    dev->setup.hardwareBuffers = 30;
    Start(true);
    ASSERT_EQ(0u, SndGetMode());
    SndUpdate();
    SndTestSetFormat(L"Fire.wav", 1, 22050, 4410);
    const float at[3] = {10, 0, 0};
    HSound h = SndPlay3D(L"Fire.wav", kSndFlagLoop | kSndCatEffect, at, 0);
    ASSERT_NE(nullptr, h);
    // Waits at most 20 frames of 20 for stat 0 to turn nonzero.
    for (int i = 0; i < 20 && !SndGetStat(0); ++i)
        Frame(20);
    ASSERT_EQ(1u, SndGetStat(0));
    // The buffer with recorded plays is the one that sounded; it must be a separate hardware 3-D
    // copy, not a duplicate sharing the cached buffer, and its last play must loop.
    Buffer* played = nullptr;
    for (Buffer* b : Secondaries())
        if (!b->plays.empty())
            played = b;
    ASSERT_NE(nullptr, played);
    EXPECT_EQ(nullptr, played->duplicateOf);
    EXPECT_TRUE(played->flags & DSBCAPS_LOCHARDWARE);
    EXPECT_TRUE(played->flags & DSBCAPS_CTRL3D);
    EXPECT_EQ(DWORD(DSBPLAY_LOOPING), played->plays.back());
    HandleClose(h);
}

// Pan is scaled by 10000 and cut toward zero, so 0.33333 gives 3333 and -0.99999 gives -9999.
// Volume in millibels is clamped at -10000, so -10001 and -30000 both give -10000.
TEST_F(SndDs, PanVolumeAndFrequency) {
    ASSERT_TRUE(device->Init());
    SndWaveFormat f = Pcm(1, 22050);
    SndVoice* v = device->CreateSound(kSndFlagPan | kSndFlagPitch, &f, 32, nullptr);
    Buffer* b = Device::Of(v);
    for (float pan : {0.33333f, -0.5f, 1.0f, -0.99999f})
        device->SetPan(v, pan);
    EXPECT_EQ((std::vector<LONG>{3333, -5000, 10000, -9999}), b->pans);
    for (int32_t mb : {0, -500, -10000, -10001, -30000})
        device->SetVolume(v, mb);
    EXPECT_EQ((std::vector<LONG>{0, -500, -10000, -10000, -10000}), b->volumes);
    device->SetFrequency(v, 11025);
    EXPECT_EQ((std::vector<DWORD>{11025}), b->frequencies);
    device->ReleaseSound(v);
}

// A volume above 0 ends the process with exit code 1 and a message naming SndDs.cpp. Only the
// create entry is set, and the double and window are static so they outlive the block.
TEST(SndDsDeathTest, VolumeAboveFull) {
    EXPECT_EXIT(
        {
            static Device dev;
            static int window;
            dsdouble::g_device = &dev;
            SndDsTestEntries entries{};
            entries.create = reinterpret_cast<void*>(&dsdouble::Create);
            SndDsTestSetEntries(&entries);
            SndSetWindow(&window);
            ISndDevice* device = SndGetDsDevice();
            device->Init();
            SndWaveFormat f = Pcm(1, 22050);
            SndVoice* v = device->CreateSound(0, &f, 32, nullptr);
            device->SetVolume(v, 1);
        },
        testing::ExitedWithCode(1), "SndDs.cpp");
}

// Play always writes the level as the volume. It writes pan (-0.25 as -2500) and frequency (pitch
// 0.5 of 22050 gives 11025) only for voices created with pan and pitch, and distances and
// position, deferred, only for 3-D voices; -1 means a distance was never set. With range 100 the
// default range gives 90 and 9000 and kSndFlagRange 15 and 1500, the maximum 100 times the minimum
// in both. Loops, timed loops and streams play looping.
TEST_F(SndDs, PlayAppliesTheState) {
    ASSERT_TRUE(device->Init());
    device->SetListenerParams(1.0f, 0.15f, 15.0f, 600.0f);
    static const struct {
        const char* what;
        uint32_t flags;
        float range;
        LONG pan;
        DWORD frequency;
        float minimum, maximum;
        DWORD play;
    } kCases[] = {
        {"plain", 0, 0, -1, 0, -1, -1, 0},
        {"pan and pitch", kSndFlagPan | kSndFlagPitch, 0, -2500, 11025, -1, -1, 0},
        {"loop", kSndFlagLoop, 0, -1, 0, -1, -1, DSBPLAY_LOOPING},
        {"timed loop", kSndFlagTimedLoop, 0, -1, 0, -1, -1, DSBPLAY_LOOPING},
        {"stream", kSndFlagStreamed, 0, -1, 0, -1, -1, DSBPLAY_LOOPING},
        {"3-D default range", kSndFlag3d, 100, -1, 0, 90, 9000, 0},
        {"3-D own range", kSndFlag3d | kSndFlagRange, 100, -1, 0, 15, 1500, 0},
    };
    SndWaveFormat f = Pcm(1, 22050);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SndVoice* v = device->CreateSound(c.flags, &f, 64, nullptr);
        ASSERT_NE(nullptr, v);
        SndPlayState state{};
        state.flags = c.flags;
        state.levelMb = -700;
        state.pan = -0.25f;
        state.pitch = 0.5f;
        state.range = c.range;
        state.position[0] = 1;
        state.position[1] = 2;
        state.position[2] = 3;
        device->Play(&state, &f, v);
        Buffer* b = Device::Of(v);
        EXPECT_EQ((std::vector<LONG>{-700}), b->volumes);
        EXPECT_EQ(c.pan == -1 ? std::vector<LONG>{} : std::vector<LONG>{c.pan}, b->pans);
        EXPECT_EQ(c.frequency ? std::vector<DWORD>{c.frequency} : std::vector<DWORD>{}, b->frequencies);
        EXPECT_FLOAT_EQ(c.minimum, b->minDistance);
        EXPECT_FLOAT_EQ(c.maximum, b->maxDistance);
        if (c.flags & kSndFlag3d) {
            EXPECT_EQ(DWORD(DS3D_DEFERRED), b->apply3d);
            EXPECT_EQ(3.0f, b->position[2]);
        }
        EXPECT_EQ((std::vector<DWORD>{c.play}), b->plays);
        EXPECT_TRUE(device->IsPlaying(v));
        device->EndLoop(v);
        EXPECT_EQ(DWORD(0), b->plays.back());  // plays on, to its end
        device->ReleaseSound(v);
    }
}

// DSERR_NODRIVER from Play, or from the status query behind IsPlaying, marks the device lost, and
// IsPlaying then returns false.
TEST_F(SndDs, NoDriverErrorsLoseTheDevice) {
    ASSERT_TRUE(device->Init());
    SndWaveFormat f = Pcm(1, 22050);
    SndVoice* v = device->CreateSound(kSndFlag3d, &f, 64, nullptr);
    SndPlayState state{};
    state.flags = kSndFlag3d;
    dev->setup.playResult = DSERR_NODRIVER;
    device->Play(&state, &f, v);
    EXPECT_EQ(1u, device->IsLost());
    device->ClearLost();
    // A lost device places no voice in space.
    dev->setup.playResult = DS_OK;
    dev->setup.statusResult = DSERR_NODRIVER;
    EXPECT_FALSE(device->IsPlaying(v));
    EXPECT_EQ(1u, device->IsLost());
    // The -1 shows whether the next Play writes a distance.
    Device::Of(v)->minDistance = -1;
    device->Play(&state, &f, v);
    EXPECT_FLOAT_EQ(-1.0f, Device::Of(v)->minDistance);
    device->ReleaseSound(v);
}

// loseNextLock makes the first lock report a lost buffer; Lock restores it and locks again, so the
// call still succeeds. Locking 40 bytes at offset 80 in a 100-byte buffer splits into 20 at the
// end and 20 wrapped to the start, so r2 is the buffer's start.
TEST_F(SndDs, LockRestoresALostBufferOnce) {
    ASSERT_TRUE(device->Init());
    SndWaveFormat f = Pcm(1, 22050);
    SndVoice* v = device->CreateSound(kSndFlagStreamed, &f, 100, nullptr);
    dev->setup.loseNextLock = true;
    void *r1 = nullptr, *r2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(device->Lock(v, 80, 40, &r1, &n1, &r2, &n2));
    EXPECT_EQ(20u, n1);
    EXPECT_EQ(20u, n2);
    EXPECT_EQ(Device::Of(v)->Data(), r2);
    device->Unlock(v, r1, n1, r2, n2);
    uint32_t at = 0;
    ASSERT_TRUE(device->GetPosition(v, &at));
    EXPECT_EQ(1234u, at);  // the play cursor
    device->ReleaseSound(v);
}

// One UpdateListener sets position and orientation, both deferred, then commits once; a front of
// (0, 1, 0) goes with a top of (0, 0, -1), and nothing is logged as an exception.
TEST_F(SndDs, ListenerMovesDeferredAndCommits) {
    ASSERT_TRUE(device->Init());
    const float at[3] = {1, 2, 3}, front[3] = {0, 1, 0};
    LogWatch log;
    device->UpdateListener(at, front);
    Buffer* p = dev->Primary();
    EXPECT_EQ(1, p->commits);
    EXPECT_EQ(3.0f, p->listenerPos[2]);
    EXPECT_EQ(DWORD(DS3D_DEFERRED), p->positionApply);
    EXPECT_EQ(DWORD(DS3D_DEFERRED), p->orientationApply);
    EXPECT_EQ(1.0f, p->front[1]);
    EXPECT_EQ(0.0f, p->top[0]);
    EXPECT_EQ(0.0f, p->top[1]);
    EXPECT_EQ(-1.0f, p->top[2]);
    EXPECT_EQ(0, log.Count(L"exception"));
}

// A fault inside the driver while committing is caught; the second one
// turns sound off at the next update.
TEST_F(SndDs, RepeatedCommitFaultsTurnSoundOff) {
    Start(false);
    SndUpdate();
    LogWatch log;
    // Each assignment lets the double fault in one commit; moving listener[0] gives the following
    // frames a new position to send.
    dev->setup.commitFaults = 1;
    Frame(300);
    listener[0] = 500;
    Frame(300);
    // The first fault is caught and logged under the initialization message, and the device stays
    // current.
    EXPECT_EQ(1, log.Count(L"DirectSound initialization exception caught"));
    EXPECT_EQ(0, log.Count(L"Unhandled exception in CommitDeferredSettings()"));
    EXPECT_EQ(device, SndCurrentDevice());
    dev->setup.commitFaults = 1;
    listener[0] = 1000;
    Frame(300);
    // The second caught fault is also reported as unhandled in the commit, and the front end
    // switches to the none device.
    EXPECT_EQ(2, log.Count(L"DirectSound initialization exception caught"));
    EXPECT_EQ(1, log.Count(L"DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings()."));
    EXPECT_EQ(1, log.Count(L"A serious sound error occurred, turning off sound."));
    EXPECT_EQ(SndGetNoneDevice(), SndCurrentDevice());
}

TEST_F(SndDs, FaultDuringInitFailsIt) {
    dev->setup.faultInCaps = true;
    LogWatch log;
    EXPECT_FALSE(device->Init());
    EXPECT_EQ(1, log.Count(L"DirectSound initialization exception caught"));
    SndWaveFormat f = Pcm(1, 22050);
    EXPECT_EQ(nullptr, device->CreateSound(0, &f, 16, nullptr));  // nothing of the faulting driver is used
    dev->setup.faultInCaps = false;
    // Puts refs back to 1, its value when no Init holds DirectSound (see
    // ShutdownReleasesEverything).
    dev->refs = 1;
}

// Init holds one extra reference on the double; Shutdown gives it back and releases every buffer,
// the test buffers and the one queried for EAX included.
TEST_F(SndDs, ShutdownReleasesEverything) {
    dev->setup.hardwareBuffers = 4;
    dev->setup.eaxSets = {kEax2Listener, kEax2Buffer};
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(2, dev->refs);
    device->Shutdown();
    EXPECT_EQ(1, dev->refs);
    for (auto& b : dev->buffers) {
        SCOPED_TRACE(b->flags);
        EXPECT_TRUE(b->released);
    }
}

// The report is written only on the first Init after SndDsTestForgetReport; a second Init after
// Shutdown adds no page. With the double's driver file absent, the name and vendor fall back to
// their defaults.
TEST_F(SndDs, ReportWrittenOnce) {
    SndDsTestForgetReport();
    dev->setup.hardwareBuffers = 3;
    dev->setup.eaxSets = kEax5Sets;
    ASSERT_TRUE(device->Init());
    device->Shutdown();
    ASSERT_TRUE(device->Init());
    ASSERT_EQ(1u, report.Count());
    EXPECT_EQ("DirectSound Device Info", report.TitleAt(0));
    // The test driver's file does not exist: no version lines.
    EXPECT_EQ("3D channels  = 3\r\n2D channels  = 3\r\nEAX support  = EAX 5\r\nDevice count = 2\r\n", report.TextAt(0));
    EXPECT_STREQ("Unknown Device", device->GetName());
    EXPECT_STREQ("Unknown Vendor", device->GetVendor());
}

// A level counts only when both its listener and buffer sets are present, so the listener set of
// level 2 alone gives 0. The highest present level not above maxLevel is taken, so EAX 5 sets
// alone under a limit of 4 give 0. Levels 4 and 5 are detected but used as 3.
TEST_F(SndDs, EaxLevelDetected) {
    static const struct {
        const char* what;
        std::vector<GUID> sets;
        uint32_t maxLevel;
        uint32_t detected, inUse;
    } kCases[] = {
        {"none", {}, 5, 0, 0},
        {"2", {kEax2Listener, kEax2Buffer}, 5, 2, 2},
        {"half of 2", {kEax2Listener}, 5, 0, 0},
        {"3", {kEax3Listener, kEax3Buffer, kEax2Listener, kEax2Buffer}, 5, 3, 3},
        {"3 limited to 2", {kEax3Listener, kEax3Buffer, kEax2Listener, kEax2Buffer}, 2, 2, 2},
        {"4", kEax4Sets, 5, 4, 3},
        {"5", kEax5Sets, 5, 5, 3},
        {"5 limited to 4", kEax5Sets, 4, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        dev->setup.hardwareBuffers = 4;
        dev->setup.eaxSets = c.sets;
        device->SetMaxReverbLevel(c.maxLevel);
        ASSERT_TRUE(device->Init());
        EXPECT_EQ(c.detected, device->GetReverbLevel());
        EXPECT_EQ(c.inUse, SndDsTestEaxInUse());
        device->Shutdown();
    }
    device->SetMaxReverbLevel(5);
}

// The reverb record goes to the test buffer left unreleased after Init, as one property-set call
// with id 1: 56 bytes in EAX 2 layout or 112 in EAX 3 layout. Level 5, used as 3, sends the EAX 3
// layout.
TEST_F(SndDs, ReverbRecordsByLevel) {
    SndReverbProps p = Room();
    Words eax2, eax3;
    eax2.I(p.room).I(p.roomHF).F(p.roomRolloffFactor).F(p.decayTime).F(p.decayHFRatio).I(p.reflections)
        .F(p.reflectionsDelay).I(p.reverb).F(p.reverbDelay).I(0).F(7.5f).F(p.environmentDiffusion)
        .F(p.airAbsorptionHF).I(0x20);
    eax3.I(0).F(7.5f).F(p.environmentDiffusion).I(p.room).I(p.roomHF).I(p.roomLF).F(p.decayTime)
        .F(p.decayHFRatio).F(p.decayLFRatio).I(p.reflections).F(p.reflectionsDelay).F(p.reflectionsPan[0])
        .F(p.reflectionsPan[1]).F(p.reflectionsPan[2]).I(p.reverb).F(p.reverbDelay).F(p.reverbPan[0])
        .F(p.reverbPan[1]).F(p.reverbPan[2]).F(p.echoTime).F(p.echoDepth).F(p.modulationTime)
        .F(p.modulationDepth).F(p.airAbsorptionHF).F(5000.0f).F(250.0f).F(p.roomRolloffFactor).I(0x20);
    ASSERT_EQ(56u, eax2.bytes.size());
    ASSERT_EQ(112u, eax3.bytes.size());
    static const struct {
        const char* what;
        uint32_t maxLevel;
        int level;
    } kCases[] = {{"level 5 in use as 3", 5, 3}, {"level 2", 2, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<GUID> sets = kEax5Sets;
        // The EAX 3 and 2 sets are added so both layouts can be chosen.
        sets.insert(sets.end(), {kEax3Listener, kEax3Buffer, kEax2Listener, kEax2Buffer});
        dev->setup.hardwareBuffers = 4;
        dev->setup.eaxSets = sets;
        device->SetMaxReverbLevel(c.maxLevel);
        ASSERT_TRUE(device->Init());
        device->SetReverb(&p);
        Buffer* test = nullptr;
        for (Buffer* b : Secondaries())
            if (!b->released && !b->sets.empty())
                test = b;
        ASSERT_NE(nullptr, test);
        ASSERT_EQ(1u, test->sets.size());
        EXPECT_TRUE(IsEqualGUID(c.level == 3 ? kEax3Listener : kEax2Listener, test->sets[0].set));
        EXPECT_EQ(1u, test->sets[0].id);
        EXPECT_EQ(c.level == 3 ? eax3.bytes : eax2.bytes, test->sets[0].data);
        device->Shutdown();
    }
    device->SetMaxReverbLevel(5);
}

// A failed reverb set drops EAX to level 0 and releases the test buffer along with its set, so the
// second SetReverb makes no call and only one call is recorded.
TEST_F(SndDs, FailedReverbSetDropsEax) {
    dev->setup.hardwareBuffers = 4;
    dev->setup.eaxSets = {kEax3Listener, kEax3Buffer};
    ASSERT_TRUE(device->Init());
    ASSERT_EQ(3u, SndDsTestEaxInUse());
    dev->setup.eaxSetFails = true;
    SndReverbProps p = Room();
    device->SetReverb(&p);
    EXPECT_EQ(0u, SndDsTestEaxInUse());
    for (Buffer* b : Secondaries())
        EXPECT_TRUE(b->released);  // the property set went with its buffer
    device->SetReverb(&p);  // nothing to set any more
    size_t calls = 0;
    for (Buffer* b : Secondaries())
        calls += b->sets.size();
    EXPECT_EQ(1u, calls);
}

// Source records go only to hardware voices: in mode 0 the streamed 3-D voice is placed in
// hardware and gets one set call (52 bytes in EAX 2 layout, 72 in EAX 3), while the software 3-D
// voice gets none. The property-set interface taken from the buffer is released again, leaving
// refs unchanged.
TEST_F(SndDs, SourceRecordsByLevel) {
    SndSourceEnv e = Source();
    Words eax2, eax3;
    eax2.I(e.direct).I(e.directHF).I(e.room).I(e.roomHF).F(e.roomRolloffFactor).I(e.obstruction)
        .F(e.obstructionLFRatio).I(e.occlusion).F(e.occlusionLFRatio).F(0.5f).I(0).F(0.0f).I(7);
    eax3.I(e.direct).I(e.directHF).I(e.room).I(e.roomHF).I(e.obstruction).F(e.obstructionLFRatio)
        .I(e.occlusion).F(e.occlusionLFRatio).F(1.5f).F(1.0f).I(e.exclusion).F(e.exclusionLFRatio).I(0)
        .F(0.0f).F(0.0f).F(0.0f).F(1.0f).I(7);
    ASSERT_EQ(52u, eax2.bytes.size());
    ASSERT_EQ(72u, eax3.bytes.size());
    for (int level : {2, 3}) {
        SCOPED_TRACE(level);
        dev->setup.hardwareBuffers = 40;
        dev->setup.eaxSets = {kEax3Listener, kEax3Buffer, kEax2Listener, kEax2Buffer};
        device->SetMaxReverbLevel(uint32_t(level));
        Start(true);
        ASSERT_EQ(0u, SndGetMode());
        ASSERT_EQ(uint32_t(level), SndDsTestEaxInUse());
        SndWaveFormat f = Pcm(1, 22050);
        SndVoice* hardware = device->CreateSound(kSndFlag3d | kSndFlagStreamed, &f, 64, nullptr);
        SndVoice* software = device->CreateSound(kSndFlag3d, &f, 64, nullptr);
        LONG refs = Device::Of(hardware)->refs;
        device->SetVoiceReverb(hardware, &e);
        device->SetVoiceReverb(software, &e);
        Buffer* h = Device::Of(hardware);
        ASSERT_EQ(1u, h->sets.size());
        EXPECT_TRUE(IsEqualGUID(level == 3 ? kEax3Buffer : kEax2Buffer, h->sets[0].set));
        EXPECT_EQ(level == 3 ? eax3.bytes : eax2.bytes, h->sets[0].data);
        EXPECT_TRUE(Device::Of(software)->sets.empty());
        EXPECT_EQ(refs, h->refs);  // the property set was given back
        device->ReleaseSound(software);
        device->ReleaseSound(hardware);
        SndShutdown();
        SndSetHardware3d(false);
    }
    device->SetMaxReverbLevel(5);
}

// "dsound.dll" itself: on a machine without a sound device (the test prefix
// has no audio driver) DirectSound is not created and Init fails whatever
// the code; where a device opens, Init works.
TEST_F(SndDs, SystemLibrary) {
    TestMachineLock machine(L"VtTestDirectSound");
    // Clearing the entries makes the back end use the system library.
    SndDsTestSetEntries(nullptr);
    HMODULE library = LoadLibraryA("dsound.dll");
    ASSERT_NE(nullptr, library);
    auto create = reinterpret_cast<HRESULT(WINAPI*)(LPCGUID, IDirectSound8**, IUnknown*)>(
        reinterpret_cast<void*>(GetProcAddress(library, "DirectSoundCreate8")));
    ASSERT_NE(nullptr, create);
    IDirectSound8* probe = nullptr;
    // Whether DirectSoundCreate8 succeeds here decides what Init must return; the probe is
    // released and the library freed before Init runs.
    bool opens = SUCCEEDED(create(nullptr, &probe, nullptr)) && probe;
    if (probe)
        probe->Release();
    FreeLibrary(library);
    // A real window handle for the system library, destroyed at the end.
    HWND own = CreateWindowExW(0, L"STATIC", L"SndDs", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SndSetWindow(own);
    LogWatch log;
    EXPECT_EQ(opens, device->Init());
    EXPECT_EQ(0u, device->IsLost());
    if (opens) {
        SndWaveFormat f = Pcm(1, 22050);
        SndVoice* v = device->CreateSound(0, &f, 4410, nullptr);
        ASSERT_NE(nullptr, v);
        device->ReleaseSound(v);
    }
    EXPECT_EQ(0, log.Count(L"exception"));
    device->Shutdown();
    DestroyWindow(own);
}

// The default device's driver file gives the version lines, the name and,
// with a US English Unicode translation, the vendor; the values are read
// back here through the system's own version functions. The driver file is
// a copy of a system library, under a name of this process's own.
TEST_F(SndDs, ReportDescribesTheDefaultDriver) {
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, MAX_PATH);
    ASSERT_GT(n, 0u);
    // A name with the process id keeps concurrent runs from sharing one file in the system drivers
    // folder.
    std::string module = "VtSnd" + std::to_string(GetCurrentProcessId()) + ".sys";
    std::string file = std::string(system) + "\\drivers\\" + module;
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\dsound.dll").c_str(), file.c_str(), FALSE));
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    char expected[512];
    snprintf(expected, sizeof(expected),
             "Description  = Test Card\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion (LS) = 0x%08x\r\n",
             module.c_str(), unsigned(fixed->dwFileVersionMS), unsigned(fixed->dwFileVersionLS));
    std::string text = expected;
    WORD* translation = nullptr;
    UINT translationSize = 0;
    char* company = nullptr;
    UINT length = 0;
    // Company is expected only when the first translation is 1033 with code page 1200 and the
    // string exists.
    bool vendor = VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                                 &translationSize) &&
                  translationSize >= 4 && translation[0] == 1033 && translation[1] == 1200 &&
                  VerQueryValueA(info.data(), "\\StringFileInfo\\040904b0\\CompanyName",
                                 reinterpret_cast<void**>(&company), &length) &&
                  company;
    if (vendor)
        text += std::string("Company      = ") + company + "\r\n";
    // The counts are 0 and EAX None because setup asks for no hardware buffers and no sets.
    text += "3D channels  = 0\r\n2D channels  = 0\r\nEAX support  = None\r\nDevice count = 2\r\n";

    // g_driverModule names the file the double reports for the default device; it is reset and the
    // copy deleted before the asserts, so a failure leaves neither behind.
    dsdouble::g_driverModule = module.c_str();
    SndDsTestForgetReport();
    bool ok = device->Init();
    dsdouble::g_driverModule = "VtNoSuchDriver.sys";
    DeleteFileA(file.c_str());
    ASSERT_TRUE(ok);
    ASSERT_EQ(1u, report.Count());
    EXPECT_EQ(text, report.TextAt(0));
    EXPECT_STREQ("Test Card", device->GetName());
    EXPECT_STREQ(vendor ? company : "Unknown Vendor", device->GetVendor());
}

// A device that lost its driver turns sound off at the next update.
TEST_F(SndDs, LostDeviceTurnsSoundOff) {
    Start(false);
    SndUpdate();
    SndTestSetFormat(L"Bell.wav", 1, 22050, 44100);
    HSound h = SndPlay(L"Bell.wav", kSndCatInterface);
    ASSERT_NE(nullptr, h);
    for (int i = 0; i < 20 && !SndGetStat(0); ++i)
        Frame(20);
    ASSERT_EQ(1u, SndGetStat(0));
    LogWatch log;
    // From here the status query reports no driver; within 20 frames the front end must notice,
    // switch to the none device and log once.
    dev->setup.statusResult = DSERR_NODRIVER;
    for (int i = 0; i < 20 && SndCurrentDevice() == device; ++i)
        Frame(20);
    EXPECT_EQ(SndGetNoneDevice(), SndCurrentDevice());
    EXPECT_EQ(1, log.Count(L"A serious sound error occurred, turning off sound."));
    HandleClose(h);
}
