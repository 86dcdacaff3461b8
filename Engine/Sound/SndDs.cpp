/*
 * Implements the device interface over DirectSound, with all device-wide handles and counters in
 * one module State. Init runs InitBody under a fault guard. InitBody obtains the entry points,
 * creates the device and primary buffer, counts hardware voices, probes EAX and writes a one-time
 * report. CreateSound chooses buffer location and controls from the voice flags and mode, and
 * DuplicateSound either copies data into a new hardware buffer or shares it through a system
 * duplicate. Driver failures that mean no driver set the lost flag, which callers read through
 * IsLost and reset with ClearLost. The test hooks at the end can swap the entry points and reset
 * the module state.
 */
#include "SndDevice.h"
#include "SndDsGuard.h"
#include "SndDsLocal.h"
#include "SndLocal.h"
#include "SndReverb.h"
#include "SndTest.h"
#include "EdError.h"
#include "Log.h"
#include <cstdio>
#include <cstring>

// DirectSound 8, loaded at run time from "dsound.dll". A voice is a
// secondary buffer's version-8 interface; references are the interface's
// own. Positioned voices use the 3-D buffer interface and the primary
// buffer's listener; EAX reverb goes through the property set of a
// hardware 3-D buffer. The module state is written by Init, Shutdown and
// the setters, which run while the decode thread is stopped.

#ifndef _WIN64
// Both descriptor sizes are what systems of each generation check.
static_assert(sizeof(DSBUFFERDESC) == 36);
static_assert(sizeof(DSBUFFERDESC1) == 20);
#endif

namespace {

// Published interface and property-set identifiers, kept here so that no
// GUID library is needed.
constexpr GUID kIidBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
constexpr GUID kIidListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIid3dBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIidPropertySet = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
constexpr GUID kDefaultPlayback = {0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr GUID kAlgorithmNoVirtualization = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
constexpr GUID kAlgorithmDefault = {};

constexpr GUID kEax5Listener = {0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}};
constexpr GUID kEax5Slot0 = {0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}};
constexpr GUID kEax5Slot1 = {0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}};
constexpr GUID kEax5Slot2 = {0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}};
constexpr GUID kEax5Slot3 = {0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}};
constexpr GUID kEax5Source = {0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}};
constexpr GUID kEax4Context = {0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}};
constexpr GUID kEax4Slot0 = {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}};
constexpr GUID kEax4Slot1 = {0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}};
constexpr GUID kEax4Slot2 = {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}};
constexpr GUID kEax4Slot3 = {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}};
constexpr GUID kEax4Source = {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};

// One property a level requires: the set identifier plus property id, which must support both get
// and set.
struct EaxProbe {
    const GUID* set;
    ULONG id;
};
// count is how many leading probes are used; levels 3 and 2 fill only two of the six slots.
struct EaxLevel {
    uint32_t level;
    EaxProbe probes[6];
    uint32_t count;
};
// Ordered from highest level down, so DetectEax returns the best fully supported level. No entry
// tests level 1, so detection yields 0 or 2 to 5.
const EaxLevel kEaxLevels[] = {
    {5,
     {{&kEax5Listener, 1}, {&kEax5Slot0, 65537}, {&kEax5Slot1, 65537}, {&kEax5Slot2, 65537}, {&kEax5Slot3, 65537},
      {&kEax5Source, 1}},
     6},
    {4,
     {{&kEax4Context, 1}, {&kEax4Slot0, 65537}, {&kEax4Slot1, 65537}, {&kEax4Slot2, 65537}, {&kEax4Slot3, 65537},
      {&kEax4Source, 1}},
     6},
    {3, {{&kSndEax3Listener, 1}, {&kSndEax3Buffer, 1}}, 2},
    {2, {{&kSndEax2Listener, 1}, {&kSndEax2Buffer, 1}}, 2},
};

// Indexed by eaxDetected, whose values 0 to 5 all have a name here.
const char* const kEaxNames[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

constexpr uint32_t kFlagsPrimary = 0x1;         // DSBCAPS_PRIMARYBUFFER
constexpr uint32_t kFlagsHardware = 0x4;        // DSBCAPS_LOCHARDWARE
constexpr uint32_t kFlagsSoftware = 0x8;        // DSBCAPS_LOCSOFTWARE
constexpr uint32_t kFlags3d = 0x10;             // DSBCAPS_CTRL3D
constexpr uint32_t kFlagsFrequency = 0x20;
constexpr uint32_t kFlagsPan = 0x40;
constexpr uint32_t kFlagsBase = 0x8080;         // global focus, volume
constexpr uint32_t kFlagsPosition = 0x10000;    // DSBCAPS_GETCURRENTPOSITION2
constexpr uint32_t kFlagsMute3d = 0x20000;      // DSBCAPS_MUTE3DATMAXDISTANCE
// Flags for the throwaway probe buffers that CountHardwareVoices makes for 3-D voices; the next
// constant does the same for 2-D voices.
constexpr uint32_t kFlagsHw3dTest = 0x100B4;
constexpr uint32_t kFlagsHw2dTest = 0x100E4;
// Caps both the probe loop and the stack array that holds the probe buffers.
constexpr uint32_t kMaxTestBuffers = 256;

using CreateProc = HRESULT(WINAPI*)(LPCGUID, IDirectSound8**, IUnknown*);
using EnumerateProc = HRESULT(WINAPI*)(LPDSENUMCALLBACKA, void*);
using DeviceIdProc = HRESULT(WINAPI*)(LPCGUID, GUID*);

struct State {
    HMODULE library = nullptr;
    IDirectSound8* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    IDirectSound3DListener* listener = nullptr;
    IDirectSoundBuffer* testBuffer = nullptr;
    IKsPropertySet* propertySet = nullptr;
    // The descriptor size the primary buffer accepted; Descriptor stamps it into every later
    // buffer description.
    uint32_t descSize = sizeof(DSBUFFERDESC);
    // Counts hardware streams and hardware copies now alive; DuplicateSound compares it with
    // maxHardwareBuffers, and ReleaseSound decrements it.
    uint32_t hardwareBuffers = 0;
    uint32_t hardware2d = 0;
    uint32_t hardware3d = 0;
    // eaxDetected is the probed level, limited by maxEax; eaxInUse is what SetReverb and
    // SetVoiceReverb actually drive, never above 3.
    uint32_t eaxDetected = 0;
    uint32_t eaxInUse = 0;
    uint32_t speakerCode = 0;
    // Set whenever a call returns the no-driver error or listener commits fault twice; only
    // ClearLost or a state reset clears it.
    volatile uint32_t lost = 0;
    uint32_t deviceCount = 0;
    // Counts faults in CommitDeferredSettings; the second one marks the device lost.
    uint32_t listenerExceptions = 0;
    // Both strings keep their defaults unless DescribeDriver reads version information for the
    // default device.
    char name[48] = "Unknown Device";
    char vendor[48] = "Unknown Vendor";
    uint32_t optimizeStereo = 0;
    float rolloff = 1.0f;
    float minFactor = 0.15f;
    float maxFactor = 15.0f;
    float defaultRange = 600.0f;
    // Upper bound applied to detection; levels above it are skipped without being probed.
    uint32_t maxEax = 5;
    uint32_t maxHardwareBuffers = 256;
    // Once set, later Inits skip the report; only SndDsTestForgetReport clears it.
    uint32_t reportWritten = 0;
};

State s;
// When s_useTestEntries is set, InitBody takes its three entry points from here instead of loading
// the library.
SndDsTestEntries s_testEntries{};
bool s_useTestEntries = false;

// A voice handle is the version-8 buffer interface pointer itself; no separate voice object
// exists.
IDirectSoundBuffer8* Buffer(SndVoice* voice) { return reinterpret_cast<IDirectSoundBuffer8*>(voice); }
SndVoice* Voice(IDirectSoundBuffer8* buffer) { return reinterpret_cast<SndVoice*>(buffer); }

// Takes the pointer by reference so the State field is left null and a second release does
// nothing.
template <class T>
void ReleaseAndClear(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

// Only the no-driver result marks the device lost; every other failure code is left to the caller.
void NoteNoDriver(HRESULT hr) {
    if (hr == DSERR_NODRIVER)
        s.lost = 1;
}

// The descriptor every buffer is made with: its size is what the system
// accepted for the primary buffer.
DSBUFFERDESC Descriptor(uint32_t flags, uint32_t bytes, const WAVEFORMATEX* format) {
    DSBUFFERDESC d{};
    d.dwSize = s.descSize;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);
    return d;
}

// Example: 2 channels at 44,100 Hz gives a block align of 4 and 176,400 bytes per second.
WAVEFORMATEX Format(uint32_t channels, uint32_t rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = WORD(2 * channels);
    f.nAvgBytesPerSec = rate * 2 * channels;
    return f;
}

// extraSize is not carried over: cbSize is forced to 0, so only plain PCM fields reach the system.
WAVEFORMATEX FromWave(const SndWaveFormat* w) {
    WAVEFORMATEX f{};
    f.wFormatTag = w->formatTag;
    f.nChannels = w->channels;
    f.nSamplesPerSec = w->samplesPerSec;
    f.nAvgBytesPerSec = w->avgBytesPerSec;
    f.nBlockAlign = w->blockAlign;
    f.wBitsPerSample = w->bitsPerSample;
    f.cbSize = 0;
    return f;
}

// The full descriptor size is tried first, then the smaller one; the size that succeeds stays in
// descSize for every later buffer.
bool CreatePrimary(uint32_t flags) {
    for (uint32_t size : {uint32_t(sizeof(DSBUFFERDESC)), uint32_t(sizeof(DSBUFFERDESC1))}) {
        s.descSize = size;
        DSBUFFERDESC d = Descriptor(flags, 0, nullptr);
        if (SUCCEEDED(s.ds->CreateSoundBuffer(&d, &s.primary, nullptr)) && s.primary)
            return true;
        s.primary = nullptr;
    }
    // On total failure descSize is put back to the full size, so a later attempt starts from the
    // same state.
    s.descSize = sizeof(DSBUFFERDESC);
    return false;
}

// How many buffers of these flags the device makes in hardware, at most 256.
uint32_t CountHardwareVoices(uint32_t flags) {
    // Each probe buffer is 16 bytes of mono 16-bit audio at 44,100 Hz, the smallest useful test.
    WAVEFORMATEX format = Format(1, 44100);
    IDirectSoundBuffer* made[kMaxTestBuffers];
    uint32_t count = 0;
    // Every buffer made so far stays alive until the loop ends, so each success is one more
    // simultaneous hardware buffer, not the same slot reused.
    while (count < kMaxTestBuffers) {
        DSBUFFERDESC d = Descriptor(flags, 16, &format);
        IDirectSoundBuffer* b = nullptr;
        if (FAILED(s.ds->CreateSoundBuffer(&d, &b, nullptr)) || !b)
            break;
        made[count++] = b;
    }
    for (uint32_t i = 0; i < count; ++i)
        made[i]->Release();
    return count;
}

// Without a property set from ProbeEax, no EAX level can be queried and detection answers 0.
uint32_t DetectEax() {
    if (!s.propertySet)
        return 0;
    for (const EaxLevel& level : kEaxLevels) {
        if (s.maxEax < level.level)
            continue;
        bool all = true;
        // A level's probes stop at the first failure; a level counts only when every one of its
        // probes passes.
        for (uint32_t i = 0; i < level.count && all; ++i) {
            ULONG support = 0;
            HRESULT hr = s.propertySet->QuerySupport(*level.probes[i].set, level.probes[i].id, &support);
            all = SUCCEEDED(hr) && (support & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET)) ==
                                       (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
        }
        if (all)
            return level.level;
    }
    return 0;
}

// The hardware 3-D test buffer stays alive after the probe because it owns the property set that
// SetReverb later uses; DropEax and Shutdown release both.
void ProbeEax() {
    WAVEFORMATEX format = Format(1, 44100);
    DSBUFFERDESC d = Descriptor(kFlagsHardware | kFlags3d, 16, &format);
    void* set = nullptr;
    if (FAILED(s.ds->CreateSoundBuffer(&d, &s.testBuffer, nullptr)) || !s.testBuffer ||
        FAILED(s.testBuffer->QueryInterface(kIidPropertySet, &set)) || !set) {
        // Frees the property-set interface when the query succeeded but the buffer was then
        // cleared, so neither reference is kept on failure.
        if (set)
            static_cast<IKsPropertySet*>(set)->Release();
        ReleaseAndClear(s.testBuffer);
        s.propertySet = nullptr;
        s.eaxDetected = 0;
        return;
    }
    s.propertySet = static_cast<IKsPropertySet*>(set);
    s.eaxDetected = DetectEax();
}

// Version information of the default device's driver file, when it has any.
void DescribeDriver(const char* description, const char* module, char* text, size_t room) {
    // Builds the path as the system directory plus drivers plus the module name; a missing or
    // over-long system directory leaves the report and names unchanged.
    char path[MAX_PATH];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (!n || n >= MAX_PATH)
        return;
    snprintf(path + n, sizeof(path) - n, "\\drivers\\%s", module);
    HMODULE version = LoadLibraryA("version.dll");
    if (!version)
        return;
    auto sizeOf = reinterpret_cast<DWORD(WINAPI*)(LPCSTR, LPDWORD)>(
        reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoSizeA")));
    auto read = reinterpret_cast<BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID)>(
        reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoA")));
    auto query = reinterpret_cast<BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT)>(
        reinterpret_cast<void*>(GetProcAddress(version, "VerQueryValueA")));
    // Static, so it is not on the stack under the fault guard; larger version blocks are read only
    // up to its size.
    static uint8_t info[8192];
    DWORD handle = 0;
    // A missing entry point yields size 0, which skips reading entirely.
    DWORD size = sizeOf && read && query ? sizeOf(path, &handle) : 0;
    if (size > sizeof(info))
        size = sizeof(info);
    if (size && read(path, 0, size, info)) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedSize = 0;
        UINT length = 0;
        DWORD ms = 0, ls = 0;
        // Version words stay 0 when the fixed block is absent or shorter than expected, but the
        // report lines are still written.
        if (query(info, "\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed && fixedSize >= sizeof(*fixed)) {
            ms = fixed->dwFileVersionMS;
            ls = fixed->dwFileVersionLS;
        }
        size_t used = strlen(text);
        snprintf(text + used, room - used,
                 "Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion (LS) = 0x%08x\r\n",
                 description, module, unsigned(ms), unsigned(ls));
        // The device name is replaced only when version information was read.
        snprintf(s.name, sizeof(s.name), "%s", description);
        WORD* translation = nullptr;
        UINT translationSize = 0;
        char* company = nullptr;
        // The company name is read only when the first translation pair matches the one string
        // block this code queries; any other language leaves the vendor as it was.
        if (query(info, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &translationSize) &&
            translation && translationSize >= 4 && translation[0] == 1033 && translation[1] == 1200 &&
            query(info, "\\StringFileInfo\\040904b0\\CompanyName", reinterpret_cast<void**>(&company), &length) &&
            company) {
            used = strlen(text);
            snprintf(text + used, room - used, "Company      = %s\r\n", company);
            snprintf(s.vendor, sizeof(s.vendor), "%s", company);
        }
    }
    FreeLibrary(version);
}

struct ReportWalk {
    DeviceIdProc deviceId;
    char* text;
    size_t room;
};

// Runs once per enumerated device: every device is counted, but only the one whose id equals the
// default playback id is described.
BOOL CALLBACK ReportDevice(GUID* guid, const char* description, const char* module, void* context) {
    auto* walk = static_cast<ReportWalk*>(context);
    ++s.deviceCount;
    GUID defaultId{};
    if (guid && module && walk->deviceId && SUCCEEDED(walk->deviceId(&kDefaultPlayback, &defaultId)) &&
        IsEqualGUID(*guid, defaultId))
        DescribeDriver(description ? description : "", module, walk->text, walk->room);
    // Always TRUE so that enumeration continues and deviceCount covers all devices.
    return TRUE;
}

void WriteReport(EnumerateProc enumerate, DeviceIdProc deviceId) {
    if (s.reportWritten)
        return;
    s.reportWritten = 1;
    // Static for the same reason as the version buffer; it is cleared at the start so an
    // enumerator that adds nothing still yields the summary lines.
    static char text[2048];
    text[0] = 0;
    ReportWalk walk = {deviceId, text, sizeof(text)};
    if (enumerate)
        enumerate(ReportDevice, &walk);
    size_t used = strlen(text);
    snprintf(text + used, sizeof(text) - used,
             "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n", int(s.hardware3d),
             int(s.hardware2d), kEaxNames[s.eaxDetected], int(s.deviceCount));
    SndReportSection("DirectSound Device Info", text);
}

// The body of Init, run under the fault guard: it keeps nothing on its
// stack that needs destroying.
struct InitRun {
    HWND window;
    bool ok;
};

// The order matters: the device must exist before caps and speakers are read, the cooperative
// level before the primary buffer, and the primary buffer before the probes that rely on descSize.
void InitBody(void* arg) {
    auto* run = static_cast<InitRun*>(arg);
    run->ok = false;
    CreateProc create = nullptr;
    EnumerateProc enumerate = nullptr;
    DeviceIdProc deviceId = nullptr;
    // With test entries, no library is loaded and s.library stays null, so Shutdown has nothing to
    // free.
    if (s_useTestEntries) {
        create = reinterpret_cast<CreateProc>(s_testEntries.create);
        enumerate = reinterpret_cast<EnumerateProc>(s_testEntries.enumerate);
        deviceId = reinterpret_cast<DeviceIdProc>(s_testEntries.getDeviceId);
    } else {
        s.library = LoadLibraryA("dsound.dll");
        if (!s.library)
            return;
        create = reinterpret_cast<CreateProc>(reinterpret_cast<void*>(GetProcAddress(s.library, "DirectSoundCreate8")));
        enumerate = reinterpret_cast<EnumerateProc>(
            reinterpret_cast<void*>(GetProcAddress(s.library, "DirectSoundEnumerateA")));
        deviceId = reinterpret_cast<DeviceIdProc>(reinterpret_cast<void*>(GetProcAddress(s.library, "GetDeviceID")));
    }
    if (!create)
        return;
    if (FAILED(create(nullptr, &s.ds, nullptr)) || !s.ds) {
        s.ds = nullptr;
        return;
    }
    // Reset before CreatePrimary in case an earlier Init left the smaller size behind.
    s.descSize = sizeof(DSBUFFERDESC);

    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    s.ds->GetCaps(&caps);
    DWORD speakers = 0;
    s.speakerCode = 0;
    if (SUCCEEDED(s.ds->GetSpeakerConfig(&speakers))) {
        // Only the low byte is compared; any configuration not listed, stereo included, reports 0.
        switch (speakers & 0xFF) {
        case DSSPEAKER_QUAD: s.speakerCode = 1; break;
        case DSSPEAKER_SURROUND: s.speakerCode = 2; break;
        case DSSPEAKER_5POINT1: s.speakerCode = 3; break;
        case DSSPEAKER_7POINT1: s.speakerCode = 4; break;
        default: break;
        }
    }
    // Must run before the primary buffer exists, which is why the setter is documented as before
    // Init.
    if (s.optimizeStereo)
        s.ds->SetSpeakerConfig(DSSPEAKER_STEREO);

    // Priority level is needed to change the primary format below; on refusal normal level is
    // requested and the format is left alone.
    bool priority = SUCCEEDED(s.ds->SetCooperativeLevel(run->window, DSSCL_PRIORITY));
    if (!priority)
        s.ds->SetCooperativeLevel(run->window, DSSCL_NORMAL);

    bool primary3d = CreatePrimary(kFlagsPrimary | kFlags3d);
    // A primary buffer without 3-D still lets Init succeed, but without a listener every 3-D path
    // in this device is skipped.
    if (!primary3d && !CreatePrimary(kFlagsPrimary))
        return;
    if (primary3d) {
        void* listener = nullptr;
        if (SUCCEEDED(s.primary->QueryInterface(kIidListener, &listener)) && listener) {
            s.listener = static_cast<IDirectSound3DListener*>(listener);
            s.listener->SetDistanceFactor(0.0254f, DS3D_DEFERRED);
            // Both settings are deferred and take effect at the first commit in UpdateListener.
            s.listener->SetRolloffFactor(s.rolloff, DS3D_DEFERRED);
        }
    }
    if (priority) {
        WAVEFORMATEX format = Format(2, 44100);
        s.primary->SetFormat(&format);
    }
    // The primary buffer is started looping before the probes and stays playing until Shutdown.
    s.primary->Play(0, 0, DSBPLAY_LOOPING);

    s.hardware3d = CountHardwareVoices(kFlagsHw3dTest);
    s.hardware2d = CountHardwareVoices(kFlagsHw2dTest);
    ProbeEax();
    WriteReport(enumerate, deviceId);
    // Example: detected 5 with maxEax 5 gives 5, then the cap makes eaxInUse 3; detected 2 gives
    // 2.
    uint32_t inUse = s.eaxDetected < s.maxEax ? s.eaxDetected : s.maxEax;
    s.eaxInUse = inUse < 3 ? inUse : 3;
    run->ok = true;
}

struct CommitRun {
    IDirectSound3DListener* listener;
};

// Only the commit runs under the guard, since that is the call a faulting driver is expected to
// raise in.
void CommitBody(void* arg) { static_cast<CommitRun*>(arg)->listener->CommitDeferredSettings(); }

// Releases the property set before the test buffer that owns it; eaxInUse 0 makes later reverb
// calls return early.
void DropEax() {
    ReleaseAndClear(s.propertySet);
    ReleaseAndClear(s.testBuffer);
    s.eaxInUse = 0;
}

// A lost buffer is restored and locked once more; the restored contents are not refilled here.
bool Lock(IDirectSoundBuffer8* b, DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2,
          HRESULT* result) {
    HRESULT hr = b->Lock(offset, bytes, p1, n1, p2, n2, 0);
    if (hr == DSERR_BUFFERLOST) {
        b->Restore();
        hr = b->Lock(offset, bytes, p1, n1, p2, n2, 0);
    }
    if (result)
        *result = hr;
    return SUCCEEDED(hr);
}

// Consumes the caller's reference to b in every case; on success the version-8 interface carries
// its own reference.
IDirectSoundBuffer8* AsBuffer8(IDirectSoundBuffer* b, HRESULT* result) {
    void* b8 = nullptr;
    HRESULT hr = b->QueryInterface(kIidBuffer8, &b8);
    b->Release();
    *result = hr;
    return SUCCEEDED(hr) ? static_cast<IDirectSoundBuffer8*>(b8) : nullptr;
}

class CDsDevice final : public ISndDevice {
public:
    uint32_t AddRefSound(SndVoice* voice) override {
        ASSERT(voice);
        // AddRef returns the new count, so subtracting one gives the count before, as the
        // interface asks: 1 becomes 2 and returns 1.
        return uint32_t(Buffer(voice)->AddRef()) - 1;
    }

    SndVoice* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes, const void* data) override {
        ASSERT(format);
        if (!s.ds)
            return nullptr;
        // Only mode 0 places streams in hardware; any other mode keeps every new buffer in
        // software.
        uint32_t mode = SndGetMode();
        uint32_t desc = kFlagsBase;
        const GUID* algorithm = &kAlgorithmDefault;
        bool hardwareStream = false;
        if (flags & kSndFlagStreamed) {
            desc |= kFlagsPosition;
            if (mode == 0) {
                desc |= kFlagsHardware;
                hardwareStream = true;
            }
        }
        if (!hardwareStream)
            desc |= kFlagsSoftware;
        if (flags & kSndFlagPitch)
            desc |= kFlagsFrequency;
        // 3-D control is requested only when Init obtained a listener; otherwise a 3-D voice falls
        // back to pan control if its flags ask for it.
        if ((flags & kSndFlag3d) && s.listener) {
            desc |= kFlags3d | kFlagsMute3d;
            // The no-virtualization algorithm is chosen only for software 3-D buffers at quality 2
            // or lower; hardware streams keep the default.
            if (!hardwareStream && SndGetQuality() <= 2)
                algorithm = &kAlgorithmNoVirtualization;
        } else if (flags & kSndFlagPan) {
            desc |= kFlagsPan;
        }
        WAVEFORMATEX wave = FromWave(format);
        DSBUFFERDESC d = Descriptor(desc, bytes, &wave);
        d.guid3DAlgorithm = *algorithm;
        IDirectSoundBuffer* made = nullptr;
        HRESULT hr = s.ds->CreateSoundBuffer(&d, &made, nullptr);
        IDirectSoundBuffer8* buffer = nullptr;
        // hr is replaced by the interface query's result, so the log and NoteNoDriver see
        // whichever step failed.
        if (SUCCEEDED(hr) && made)
            buffer = AsBuffer8(made, &hr);
        if (!buffer) {
            NoteNoDriver(hr);
            LogPrintfA(2, "DsDevice::CreateSound() failed %#x", unsigned(hr));
            return nullptr;
        }
        // Null data leaves the new buffer as the system made it, which is the stream-buffer case.
        if (data) {
            void *p1 = nullptr, *p2 = nullptr;
            DWORD n1 = 0, n2 = 0;
            hr = buffer->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
            if (FAILED(hr)) {
                LogPrintfA(2, "DsDev::CreateSound() lock failed %#x", unsigned(hr));
                buffer->Release();
                return nullptr;
            }
            // Copies at most bytes into each region, so a lock that returns more room than asked
            // never reads past the caller's data.
            memcpy(p1, data, n1 < bytes ? n1 : bytes);
            if (p2 && n1 < bytes)
                memcpy(p2, static_cast<const uint8_t*>(data) + n1, n2 < bytes - n1 ? n2 : bytes - n1);
            hr = buffer->Unlock(p1, n1, p2, n2);
            if (FAILED(hr))
                LogPrintfA(0, "DsDev::CreateSound() unlock failed %#x", unsigned(hr));
        }
        // Only hardware streams are counted here; hardware copies are counted in HardwareCopy.
        if (hardwareStream)
            ++s.hardwareBuffers;
        return Voice(buffer);
    }

    void Shutdown() override {
        ReleaseAndClear(s.testBuffer);
        ReleaseAndClear(s.propertySet);
        ReleaseAndClear(s.listener);
        ReleaseAndClear(s.primary);
        ReleaseAndClear(s.ds);
        if (s.library)
            FreeLibrary(s.library);
        s.library = nullptr;
    }

    SndVoice* DuplicateSound(SndVoice* voice) override {
        ASSERT(voice);
        IDirectSoundBuffer8* source = Buffer(voice);
        DSBCAPS caps{};
        caps.dwSize = sizeof(caps);
        source->GetCaps(&caps);
        uint32_t mode = SndGetMode();
        // A hardware copy is tried in mode 0, or in mode 1 for a 3-D source, and only while the
        // hardware count is under its cap.
        bool hardwareCopy = (mode == 0 || (mode == 1 && (caps.dwFlags & kFlags3d))) &&
                            s.hardwareBuffers < s.maxHardwareBuffers;
        if (hardwareCopy) {
            if (IDirectSoundBuffer8* copy = HardwareCopy(source, caps))
                return Voice(copy);
            return nullptr;
        }
        // Mode 0 never falls back to a shared duplicate: when the cap is reached the duplicate
        // fails.
        if (mode == 0)
            return nullptr;
        IDirectSoundBuffer* duplicate = nullptr;
        // The system duplicate shares the source's audio data.
        HRESULT hr = s.ds->DuplicateSoundBuffer(reinterpret_cast<IDirectSoundBuffer*>(source), &duplicate);
        if (FAILED(hr) || !duplicate) {
            NoteNoDriver(hr);
            return nullptr;
        }
        IDirectSoundBuffer8* b = AsBuffer8(duplicate, &hr);
        NoteNoDriver(hr);
        return Voice(b);
    }

    uint32_t IsLost() override { return s.lost; }
    uint32_t GetHardwareBufferCount() override { return s.hardwareBuffers; }
    const char* GetName() override { return s.name; }
    uint32_t GetReverbLevel() override { return s.eaxDetected; }
    uint32_t GetHardware2dVoices() override { return s.hardware2d; }
    uint32_t GetHardware3dVoices() override { return s.hardware3d; }

    bool GetPosition(SndVoice* voice, uint32_t* bytes) override {
        ASSERT(voice && bytes);
        DWORD play = 0, write = 0;
        // Returns the play cursor; the write cursor is discarded.
        if (FAILED(Buffer(voice)->GetCurrentPosition(&play, &write)))
            return false;
        *bytes = play;
        return true;
    }

    uint32_t GetSpeakerCode() override { return s.speakerCode; }
    const char* GetVendor() override { return s.vendor; }

    bool Init() override {
        s.deviceCount = 0;
        s.hardwareBuffers = 0;
        // Without a window there is no cooperative level to set, so Init fails before touching the
        // library.
        if (!SndGetWindow())
            return false;
        InitRun run = {static_cast<HWND>(SndGetWindow()), false};
        if (!SndGuardedCall(InitBody, &run)) {
            LogPrintfA(2, "DirectSound initialization exception caught");
            // What the faulting driver handed out is not touched again.
            s.ds = nullptr;
            s.primary = nullptr;
            s.listener = nullptr;
            s.testBuffer = nullptr;
            s.propertySet = nullptr;
            return false;
        }
        // A normal failure inside the body leaves partly made objects; Shutdown releases them.
        if (!run.ok) {
            Shutdown();
            return false;
        }
        return true;
    }

    bool Lock(SndVoice* voice, uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1, void** region2,
              uint32_t* size2) override {
        ASSERT(voice && region1 && size1);
        DWORD n1 = 0, n2 = 0;
        void* p2 = nullptr;
        // The wrap region is always asked for, then handed out only where the caller passed an
        // out.
        if (!::Lock(Buffer(voice), offset, bytes, region1, &n1, &p2, &n2, nullptr))
            return false;
        *size1 = n1;
        if (region2)
            *region2 = p2;
        if (size2)
            *size2 = n2;
        return true;
    }

    void Play(const SndPlayState* state, const SndWaveFormat* format, SndVoice* voice) override {
        ASSERT(state && format && voice);
        IDirectSoundBuffer8* b = Buffer(voice);
        // levelMb is the total level; the interface's separate volume and gain fields are not
        // applied here.
        SetVolume(voice, state->levelMb);
        if (state->flags & kSndFlagPan)
            b->SetPan(LONG(state->pan * 10000.0f));
        if (state->flags & kSndFlagPitch)
            b->SetFrequency(DWORD(float(format->samplesPerSec) * state->pitch));
        if ((state->flags & kSndFlag3d) && !s.lost && s.listener) {
            // Example: the default range of 600 gives a minimum distance of 90 and a maximum of
            // 9,000 with the default factors.
            float range = (state->flags & kSndFlagRange) ? state->range : s.defaultRange;
            void* b3 = nullptr;
            if (SUCCEEDED(b->QueryInterface(kIid3dBuffer, &b3)) && b3) {
                auto* buffer3d = static_cast<IDirectSound3DBuffer*>(b3);
                buffer3d->SetMinDistance(s.minFactor * range, DS3D_DEFERRED);
                buffer3d->SetMaxDistance(s.maxFactor * range, DS3D_DEFERRED);
                buffer3d->SetPosition(state->position[0], state->position[1], state->position[2], DS3D_DEFERRED);
                buffer3d->Release();
            }
        }
        // Streamed, timed-loop and loop voices all play looping; the others play once.
        bool looping = (state->flags & (kSndFlagStreamed | kSndFlagTimedLoop | kSndFlagLoop)) != 0;
        NoteNoDriver(b->Play(0, 0, looping ? DSBPLAY_LOOPING : 0));
    }

    bool IsPlaying(SndVoice* voice) override {
        ASSERT(voice);
        DWORD status = 0;
        HRESULT hr = Buffer(voice)->GetStatus(&status);
        if (hr == DSERR_NODRIVER) {
            s.lost = 1;
            return false;
        }
        return SUCCEEDED(hr) && (status & DSBSTATUS_PLAYING);
    }

    void ReleaseSound(SndVoice* voice) override {
        ASSERT(voice);
        DSBCAPS caps{};
        caps.dwSize = sizeof(caps);
        Buffer(voice)->GetCaps(&caps);
        // Caps are read before Release because the last Release destroys the buffer. The hardware
        // count drops only when that was the last reference and the count is nonzero.
        if (Buffer(voice)->Release() == 0 && (caps.dwFlags & kFlagsHardware) && s.hardwareBuffers)
            --s.hardwareBuffers;
    }

    void SetMaxReverbLevel(uint32_t level) override { s.maxEax = level; }
    void SetMaxHardwareBuffers(uint32_t count) override { s.maxHardwareBuffers = count; }
    void SetOptimizeStereo(uint32_t on) override { s.optimizeStereo = on; }

    // The range factors take effect on the next Play; only the rolloff reaches an existing
    // listener, immediately.
    void SetListenerParams(float rolloff, float minFactor, float maxFactor, float defaultRange) override {
        s.rolloff = rolloff;
        s.minFactor = minFactor;
        s.maxFactor = maxFactor;
        s.defaultRange = defaultRange;
        if (s.listener)
            s.listener->SetRolloffFactor(rolloff, DS3D_IMMEDIATE);
    }

    void ClearLost() override { s.lost = 0; }

    void EndLoop(SndVoice* voice) override {
        ASSERT(voice);
        // Replaying without the looping flag lets the buffer stop at its end.
        Buffer(voice)->Play(0, 0, 0);
    }

    void Update() override {}

    void SetFrequency(SndVoice* voice, uint32_t samplesPerSec) override {
        ASSERT(voice);
        Buffer(voice)->SetFrequency(samplesPerSec);
    }

    void UpdateListener(const float position[3], const float front[3]) override {
        if (!s.listener)
            return;
        s.listener->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
        // The top vector is -Z, the world's up direction.
        s.listener->SetOrientation(front[0], front[1], front[2], 0.0f, 0.0f, -1.0f, DS3D_DEFERRED);
        CommitRun run = {s.listener};
        if (SndGuardedCall(CommitBody, &run))
            return;
        LogPrintfA(2, "DirectSound initialization exception caught");
        // The first fault is only logged; from the second onward every fault marks the device
        // lost.
        if (++s.listenerExceptions >= 2) {
            s.lost = 1;
            LogPrintfA(2, "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
        }
    }

    void SetReverb(const SndReverbProps* props) override {
        ASSERT(props);
        if (!s.listener || !s.propertySet)
            return;
        HRESULT hr = S_OK;
        // EAX levels above 3 are never in use, and levels 0 or 1 make no call.
        if (s.eaxInUse == 2) {
            SndEax2Listener r = SndEax2ListenerFrom(props);
            hr = s.propertySet->Set(kSndEax2Listener, 1, nullptr, 0, &r, sizeof(r));
        } else if (s.eaxInUse == 3) {
            SndEax3Listener r = SndEax3ListenerFrom(props);
            hr = s.propertySet->Set(kSndEax3Listener, 1, nullptr, 0, &r, sizeof(r));
        } else {
            return;
        }
        // Any failure drops EAX for the rest of the session, so no further reverb calls reach the
        // driver.
        if (FAILED(hr))
            DropEax();
    }

    void SetPan(SndVoice* voice, float pan) override {
        ASSERT(voice);
        Buffer(voice)->SetPan(LONG(pan * 10000.0f));
    }

    void SetPosition(SndVoice* voice, const float position[3]) override {
        ASSERT(voice);
        if (!s.listener)
            return;
        void* b3 = nullptr;
        if (FAILED(Buffer(voice)->QueryInterface(kIid3dBuffer, &b3)) || !b3)
            return;
        auto* buffer3d = static_cast<IDirectSound3DBuffer*>(b3);
        buffer3d->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
        buffer3d->Release();
    }

    void SetVoiceReverb(SndVoice* voice, const SndSourceEnv* env) override {
        ASSERT(voice && env);
        if (s.eaxInUse != 2 && s.eaxInUse != 3)
            return;
        DSBCAPS caps{};
        caps.dwSize = sizeof(caps);
        // Per-voice reverb needs a buffer that is both hardware and 3-D; any other voice is left
        // unchanged.
        if (FAILED(Buffer(voice)->GetCaps(&caps)) || (caps.dwFlags & (kFlagsHardware | kFlags3d)) !=
                                                         (kFlagsHardware | kFlags3d))
            return;
        void* set = nullptr;
        if (FAILED(Buffer(voice)->QueryInterface(kIidPropertySet, &set)) || !set)
            return;
        auto* properties = static_cast<IKsPropertySet*>(set);
        if (s.eaxInUse == 2) {
            SndEax2Buffer r = SndEax2BufferFrom(env);
            properties->Set(kSndEax2Buffer, 1, nullptr, 0, &r, sizeof(r));
        } else {
            SndEax3Buffer r = SndEax3BufferFrom(env);
            properties->Set(kSndEax3Buffer, 1, nullptr, 0, &r, sizeof(r));
        }
        properties->Release();
    }

    void SetVolume(SndVoice* voice, int32_t mb) override {
        ASSERT(voice && mb <= 0);
        // Values below -10,000 are clamped: -12,000 becomes -10,000.
        Buffer(voice)->SetVolume(mb < -10000 ? -10000 : mb);
    }

    void Unlock(SndVoice* voice, void* region1, uint32_t size1, void* region2, uint32_t size2) override {
        ASSERT(voice);
        Buffer(voice)->Unlock(region1, size1, region2, size2);
    }

private:
    // Makes a hardware buffer of the same format, flags and size, moves the data across, and
    // counts it as a hardware buffer.
    IDirectSoundBuffer8* HardwareCopy(IDirectSoundBuffer8* source, const DSBCAPS& caps) {
        WAVEFORMATEX format{};
        source->GetFormat(&format, sizeof(format), nullptr);
        // Cleared so the copy's description carries no extra format bytes.
        format.cbSize = 0;
        // The software location bit is swapped for the hardware one; all other capability flags
        // carry over.
        DSBUFFERDESC d = Descriptor((caps.dwFlags & ~kFlagsSoftware) | kFlagsHardware, caps.dwBufferBytes, &format);
        IDirectSoundBuffer* made = nullptr;
        HRESULT hr = s.ds->CreateSoundBuffer(&d, &made, nullptr);
        if (FAILED(hr) || !made) {
            NoteNoDriver(hr);
            return nullptr;
        }
        IDirectSoundBuffer8* copy = AsBuffer8(made, &hr);
        if (!copy)
            return nullptr;
        void *to1 = nullptr, *to2 = nullptr, *from1 = nullptr, *from2 = nullptr;
        DWORD toN1 = 0, toN2 = 0, fromN1 = 0, fromN2 = 0;
        if (!::Lock(copy, 0, caps.dwBufferBytes, &to1, &toN1, &to2, &toN2, &hr)) {
            LogPrintfA(0, "DsDev::DsLock() failed %#x", unsigned(hr));
            copy->Release();
            return nullptr;
        }
        if (!::Lock(source, 0, caps.dwBufferBytes, &from1, &fromN1, &from2, &fromN2, &hr)) {
            LogPrintfA(0, "DsDev::DsLock() failed %#x", unsigned(hr));
            copy->Unlock(to1, toN1, to2, toN2);
            copy->Release();
            return nullptr;
        }
        // Copies the smaller first region only.
        memcpy(to1, from1, toN1 < fromN1 ? toN1 : fromN1);
        hr = copy->Unlock(to1, toN1, to2, toN2);
        if (FAILED(hr))
            LogPrintfA(0, "DsUnlock failed %#x", unsigned(hr));
        hr = source->Unlock(from1, fromN1, from2, fromN2);
        if (FAILED(hr))
            LogPrintfA(0, "DsUnlock failed %#x", unsigned(hr));
        // Counted once both unlocks are done, whether or not they reported failure.
        ++s.hardwareBuffers;
        return copy;
    }
};

CDsDevice s_device;

}  // namespace

ISndDevice* SndGetDsDevice() { return &s_device; }

// A null pointer turns the test entries off and clears them, so the next Init loads the library
// again.
void SndDsTestSetEntries(const SndDsTestEntries* entries) {
    s_useTestEntries = entries != nullptr;
    s_testEntries = entries ? *entries : SndDsTestEntries{};
}
void SndDsTestForgetReport() { s.reportWritten = 0; }
uint32_t SndDsTestDescriptorSize() { return s.descSize; }
uint32_t SndDsTestEaxInUse() { return s.eaxInUse; }
// Asserts no device is open; the report flag survives the reset so a fresh state does not write
// the report again.
void SndDsTestResetState() {
    ASSERT(!s.ds);
    uint32_t written = s.reportWritten;
    s = State();
    s.reportWritten = written;
}
