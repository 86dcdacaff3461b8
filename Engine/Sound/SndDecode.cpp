#include "SndDecode.h"
#include "SndFilter.h"
#include "SndLocal.h"
#include "SndTest.h"
#include "EdError.h"

// Whole-sound decodes, run a slice at each poll until the decode thread
// takes them over. The decoder is the test's stand-in until MP3 data is
// decoded here; without one a decode ends with no voice.

constexpr uint32_t kDecodeKey = HandleKey('s', 'd', 'e', 'c');
constexpr uint32_t kWholeLimit = 0x40000;  // larger sounds stream
constexpr uint32_t kAmpHeaderBytes = 11;

namespace {

SndTestDecodeProc s_testDecoder = nullptr;
uint32_t s_wholeCount = 0;

class CDecodeTask final : public CRefObject {
public:
    CDecodeTask(HFile f, const void* d, uint32_t n, uint32_t fl, CSndFilter* lf)
        : file(HandleDuplicate(f)), data(d), size(n), flags(fl), filter(lf) {
        if (filter)
            SndFilterAddRef(filter);
        ++s_wholeCount;
    }
    ~CDecodeTask() override {
        --s_wholeCount;
        if (voice)
            SndCurrentDevice()->ReleaseSound(voice);
        if (filter)
            SndFilterRelease(filter);
        HandleClose(file);
    }

    void Run() {
        if (done)
            return;
        if (s_testDecoder && !s_testDecoder(data, size, &format, &pcm))
            return;
        if (s_testDecoder && pcm.count) {
            voice = SndCurrentDevice()->CreateSound(flags, &format, pcm.count, pcm.data);
            if (filter) {
                SndFilterChainInit(filter, &format, pcm.count);
                SndFilterChainProcess(filter, pcm.data, pcm.count);
            }
        }
        done = 1;
    }

    HFile file;
    const void* data;
    uint32_t size;
    uint32_t flags;
    CSndFilter* filter;
    SndWaveFormat format{};
    Array<uint8_t> pcm{256};
    SndVoice* voice = nullptr;
    uint32_t done = 0;
};

}  // namespace

HDecodeTask SndDecodeTaskCreate(HFile file, const void* data, uint32_t size, uint32_t flags, CSndFilter* filter) {
    ASSERT(data);
    ASSERT(!(flags & kSndFlagStreamed));
    auto* task = new CDecodeTask(file, data, size, flags, filter);
    return HandleCreate(task, "HDecodeTask", kDecodeKey, nullptr, nullptr);
}

bool SndDecodePoll(HDecodeTask* handle, SndVoice** voice, uint32_t* bytes, SndWaveFormat* format) {
    ASSERT(handle && voice && bytes && format);
    auto* task = static_cast<CDecodeTask*>(HandleGetObject(*handle, kDecodeKey));
    *voice = nullptr;
    *bytes = 0;
    if (task) {
        task->Run();
        if (!task->done)
            return false;
        if (task->voice) {
            SndCurrentDevice()->AddRefSound(task->voice);
            *voice = task->voice;
            *bytes = task->pcm.count;
            *format = task->format;
        }
    }
    HandleClose(*handle);
    *handle = nullptr;
    return true;
}

static uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

bool SndCanStream(const void* data, uint32_t size, uint32_t flags) {
    if (size <= kWholeLimit)
        return false;
    if (!(flags & (kSndFlagLoop | kSndFlagTimedLoop)))
        return true;
    // A looping sound trimmed by its header must decode whole: a stream
    // would play the trimmed samples at every turn.
    auto* p = static_cast<const uint8_t*>(data);
    bool header = size >= kAmpHeaderBytes && p[0] == 'A' && p[1] == 'M' && p[2] == 'P';
    return !(header && (ReadU32(p + 3) || ReadU32(p + 7)));
}

uint32_t SndDecodeCountWhole() { return s_wholeCount; }

void SndTestSetDecoder(SndTestDecodeProc proc) { s_testDecoder = proc; }
