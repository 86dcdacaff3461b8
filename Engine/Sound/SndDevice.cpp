/*
 * Implements the two device variants that need no sound hardware, plus the hook that routes device
 * report sections. The none device refuses everything: Init fails and every query answers 0, null
 * or false. The mute device keeps reference-counted voices on an intrusive list that holds their
 * format and a byte cursor but never their samples. Its UpdateListener moves each playing voice's
 * cursor on by the front end's elapsed time. Lock hands every caller the one shared scratch
 * buffer, so Lock and Unlock must come in pairs, with no second Lock between them. Both devices
 * are static objects returned by pointer from the getters at the end.
 */
#include "SndDevice.h"
#include "SndLocal.h"
#include "SndTest.h"
#include "EdError.h"
#include "List.h"
#include "Mem.h"
#include "OsLock.h"
#include <cstring>

namespace {

// Answers 0, null or false to everything; the front end never asks it for
// a voice, but a caller that does gets none.
class CNoneDevice final : public ISndDevice {
public:
    uint32_t AddRefSound(SndVoice*) override { return 0; }
    SndVoice* CreateSound(uint32_t, const SndWaveFormat*, uint32_t, const void*) override { return nullptr; }
    void Shutdown() override {}
    SndVoice* DuplicateSound(SndVoice*) override { return nullptr; }
    uint32_t IsLost() override { return 0; }
    uint32_t GetHardwareBufferCount() override { return 0; }
    const char* GetName() override { return "Unknown Device"; }
    uint32_t GetReverbLevel() override { return 0; }
    uint32_t GetHardware2dVoices() override { return 0; }
    uint32_t GetHardware3dVoices() override { return 0; }
    // A non-null out is still set to 0, so a caller that ignores the false result reads a defined
    // cursor.
    bool GetPosition(SndVoice*, uint32_t* bytes) override {
        if (bytes)
            *bytes = 0;
        return false;
    }
    uint32_t GetSpeakerCode() override { return 0; }
    const char* GetVendor() override { return "Unknown Vendor"; }
    bool Init() override { return false; }
    bool Lock(SndVoice*, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override { return false; }
    void Play(const SndPlayState*, const SndWaveFormat*, SndVoice*) override {}
    bool IsPlaying(SndVoice*) override { return false; }
    void ReleaseSound(SndVoice*) override {}
    void SetMaxReverbLevel(uint32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetOptimizeStereo(uint32_t) override {}
    void SetListenerParams(float, float, float, float) override {}
    void ClearLost() override {}
    void EndLoop(SndVoice*) override {}
    void Update() override {}
    void SetFrequency(SndVoice*, uint32_t) override {}
    void UpdateListener(const float*, const float*) override {}
    void SetReverb(const SndReverbProps*) override {}
    void SetPan(SndVoice*, float) override {}
    void SetPosition(SndVoice*, const float*) override {}
    void SetVoiceReverb(SndVoice*, const SndSourceEnv*) override {}
    void SetVolume(SndVoice*, int32_t) override {}
    void Unlock(SndVoice*, void*, uint32_t, void*, uint32_t) override {}
};

}  // namespace

// A mute voice: only its clock is kept, never its data.
struct SndVoice {
    // Starts at one reference for the creator; ReleaseSound deletes the voice when this count
    // reaches zero.
    uint32_t refs = 1;
    // Threads the voice into the device's voice list, which UpdateListener walks each push and
    // ReleaseSound unlinks from.
    ListLink link{};
    SndWaveFormat format{};
    // Kept as passed to CreateSound; only the loop bits are read back, through looping.
    uint32_t flags = 0;
    // Set by Play and cleared by UpdateListener when a non-looping voice reaches its end.
    uint32_t playing = 0;
    // Set from the loop, timed-loop or streamed flags at creation and cleared by EndLoop, which
    // lets the voice run out at its length.
    uint32_t looping = 0;
    uint32_t length = 0;    // bytes
    uint32_t position = 0;  // bytes
};

namespace {

constexpr uint32_t kScratchStart = 4410000;  // 100 s of 22,050 Hz 16-bit stereo
// Added to every Lock request, so the scratch buffer is always at least this much larger than the
// largest region handed out.
constexpr uint32_t kScratchSlack = 4096;

class CMuteDevice final : public ISndDevice {
public:
    CMuteDevice() {
        // The list finds each voice through the offset of its link field, so voices need no
        // separate list nodes.
        ListInit(&m_voices, LIST_OFFSET(SndVoice, link));
        OsLockInit(&m_scratchLock);
    }

    uint32_t AddRefSound(SndVoice* voice) override {
        ASSERT(voice);
        // Returns the count before the increment, as the interface asks: a fresh voice with refs 1
        // returns 1 and is left with 2.
        return voice->refs++;
    }
    // The data pointer is ignored: a mute voice keeps only the byte length, which bounds its
    // cursor.
    SndVoice* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes, const void*) override {
        ASSERT(format);
        auto* voice = new SndVoice;
        voice->format = *format;
        voice->flags = flags;
        voice->looping = (flags & (kSndFlagLoop | kSndFlagTimedLoop | kSndFlagStreamed)) != 0;
        voice->length = bytes;
        // Voices go on the list with no ordering requirement; every voice on it is visited on each
        // listener push.
        ListInsert(&m_voices, voice, kListBefore, nullptr);
        return voice;
    }
    // Frees only the scratch buffer; any voices still alive stay on the list and stay valid until
    // released.
    void Shutdown() override {
        MemFree(m_scratch);
        m_scratch = nullptr;
        m_scratchSize = 0;
    }
    // Returns the same object with one more reference, so the copy and the source share one cursor
    // and playing state.
    SndVoice* DuplicateSound(SndVoice* voice) override {
        AddRefSound(voice);
        return voice;
    }
    uint32_t IsLost() override { return 0; }
    uint32_t GetHardwareBufferCount() override { return 0; }
    const char* GetName() override { return "Unknown Device"; }
    uint32_t GetReverbLevel() override { return 0; }
    uint32_t GetHardware2dVoices() override { return 0; }
    uint32_t GetHardware3dVoices() override { return 0; }
    // Always succeeds and reports the simulated cursor that UpdateListener last computed.
    bool GetPosition(SndVoice* voice, uint32_t* bytes) override {
        ASSERT(voice && bytes);
        *bytes = voice->position;
        return true;
    }
    uint32_t GetSpeakerCode() override { return 0; }
    const char* GetVendor() override { return "Unknown Vendor"; }
    bool Init() override {
        // The initial scratch size is reserved up front; the device reports success regardless of
        // the allocation's result.
        GrowScratch(kScratchStart);
        return true;
    }
    // Every voice shares the one scratch buffer. The lock is held from Lock
    // to Unlock, so a second thread waits its turn; a second Lock on the
    // same thread (the lock is recursive) still meets the assertion.
    bool Lock(SndVoice* voice, uint32_t, uint32_t bytes, void** region1, uint32_t* size1, void** region2,
              uint32_t* size2) override {
        ASSERT(voice && region1 && size1);
        OsLockEnter(&m_scratchLock);
        // Placed after the lock is entered, so it also catches a missing Unlock on the same
        // thread, where the recursive lock would otherwise let the second Lock in.
        ASSERT(!m_locked);
        m_locked = 1;
        // Keeps bytes plus the slack from wrapping around 32 bits in the size check below.
        ASSERT(bytes <= 0xffffffffu - kScratchSlack);
        // Example: a 1,000-byte request needs 5,096 bytes; the initial 4,410,000-byte scratch
        // already covers it, so nothing is reallocated.
        if (m_scratchSize < bytes + kScratchSlack)
            GrowScratch(bytes + kScratchSlack);
        *region1 = m_scratch;
        *size1 = bytes;
        if (region2)
            *region2 = nullptr;
        if (size2)
            *size2 = 0;
        return true;
    }
    void Play(const SndPlayState*, const SndWaveFormat*, SndVoice* voice) override {
        ASSERT(voice);
        // Every Play restarts the cursor at zero, including on a voice that is already playing.
        voice->position = 0;
        voice->playing = 1;
    }
    bool IsPlaying(SndVoice* voice) override {
        ASSERT(voice);
        return voice->playing != 0;
    }
    void ReleaseSound(SndVoice* voice) override {
        ASSERT(voice);
        ASSERT(voice->refs);
        // Only the call that drops the last reference unlinks and deletes the voice; earlier calls
        // just decrement.
        if (--voice->refs)
            return;
        ListUnlinkElement(&m_voices, voice);
        delete voice;
    }
    void SetMaxReverbLevel(uint32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetOptimizeStereo(uint32_t) override {}
    void SetListenerParams(float, float, float, float) override {}
    void ClearLost() override {}
    void EndLoop(SndVoice* voice) override {
        ASSERT(voice);
        // The voice keeps playing; at the next update that reaches its length it stops as a
        // one-shot.
        voice->looping = 0;
    }
    void Update() override {}
    void SetFrequency(SndVoice*, uint32_t) override {}
    // Time passes for mute voices only here, by the front end's elapsed time
    // of this update (at most 200 ms), so a slow listener push rate makes
    // them run slower than the wall clock.
    void UpdateListener(const float*, const float*) override {
        uint32_t ms = SndGetElapsedMs();
        for (auto* v = ListFirstAs<SndVoice>(&m_voices); v; v = ListNextAs(&m_voices, v)) {
            if (!v->playing)
                continue;
            // Computed in 64 bits so rate times milliseconds cannot overflow. Example: 100 ms at
            // 88,200 bytes per second advances 8,820 bytes.
            uint64_t advanced = uint64_t(ms) * v->format.avgBytesPerSec / 1000 + v->position;
            if (advanced < v->length) {
                v->position = uint32_t(advanced);
            } else if (v->looping && v->length) {
                // Wraps the cursor: 8,820 bytes past position 0 in a 4,410-byte looping voice
                // leaves it at 0. A zero length falls to the branch below to avoid division by
                // zero.
                v->position = uint32_t(advanced % v->length);
            } else {
                v->playing = 0;
                // A finished voice is parked on its last byte, or on 0 when it has no bytes, so
                // GetPosition stays inside the buffer.
                v->position = v->length ? v->length - 1 : 0;
            }
        }
    }
    void SetReverb(const SndReverbProps*) override {}
    void SetPan(SndVoice*, float) override {}
    void SetPosition(SndVoice*, const float*) override {}
    void SetVoiceReverb(SndVoice*, const SndSourceEnv*) override {}
    void SetVolume(SndVoice*, int32_t) override {}
    void Unlock(SndVoice*, void*, uint32_t, void*, uint32_t) override {
        ASSERT(m_locked);
        m_locked = 0;
        OsLockLeave(&m_scratchLock);
    }

private:
    // The buffer only grows; a smaller request keeps the current size, and only Shutdown releases
    // it.
    void GrowScratch(uint32_t bytes) {
        if (m_scratchSize >= bytes)
            return;
        m_scratch = MEM_REALLOC(m_scratch, bytes, 0);
        m_scratchSize = bytes;
    }

    List m_voices;
    OsLock m_scratchLock;
    void* m_scratch = nullptr;
    uint32_t m_scratchSize = 0;
    // Nonzero between Lock and Unlock; it lets both methods assert that the calls alternate.
    uint32_t m_locked = 0;
};

// One object of each kind for the whole process; the getters below return their addresses.
CNoneDevice s_none;
CMuteDevice s_mute;

}  // namespace

ISndDevice* SndGetNoneDevice() { return &s_none; }
ISndDevice* SndGetMuteDevice() { return &s_mute; }

static SndTestReportSink s_reportSink = nullptr;

// A sink installed by the test hook takes every section instead of the editor's error report.
void SndReportSection(const char* title, const char* text) {
    if (s_reportSink)
        s_reportSink(title, text);
    else
        EdReportAddSection(title, text);
}

// Passing null restores the default route to the editor report.
void SndTestSetReportSink(SndTestReportSink sink) { s_reportSink = sink; }
