#include "SndDecode.h"
#include "SndArtistry.h"
#include "SndFilter.h"
#include "SndLocal.h"
#include "SndTest.h"
#include "Mp3Api.h"
#include "EdError.h"
#include "ExeThread.h"
#include "ExeTime.h"
#include "Log.h"
#include "Mem.h"
#include "OsLock.h"
#include "OsThread.h"
#include <atomic>
#include <cstring>

constexpr uint32_t kDecodeKey = HandleKey('s', 'd', 'e', 'c');
constexpr uint32_t kWholeLimit = 0x40000;  // larger sounds stream
constexpr uint32_t kAmpHeaderBytes = 11;
constexpr uint32_t kFrameRoom = 4608;       // the most PCM one frame gives
constexpr uint32_t kStreamGranules = 152;
constexpr uint32_t kStreamSlack = 32;       // bytes kept clear of the play cursor
constexpr uint32_t kStreamWakeMs = 166;
constexpr uint32_t kReapMs = 166;
constexpr uint32_t kFadeWakeMs = 50;
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

namespace {

class CDecodeTask;

// Lists hold tasks through this plain record: the task classes are
// polymorphic, and a link's offset is taken in a plain one.
struct TaskNode {
    ListLink link;
    CDecodeTask* task;
};

// What an HDecodeTask refers to. Closing the last handle detaches the task,
// which then may be reaped; the decode thread reads the pointer to see that.
class CDecodeHandle final : public CRefObject {
public:
    ~CDecodeHandle() override;
    std::atomic<CDecodeTask*> task{nullptr};
};

class CDecodeTask {
public:
    virtual ~CDecodeTask();
    // Decode thread. Not 0: stay pending.
    virtual uint32_t Run() = 0;
    virtual uint32_t NextWake() = 0;
    virtual bool IsStream() const { return false; }

    TaskNode node{{}, this};
    std::atomic<CDecodeHandle*> handle{nullptr};
    uint32_t flags = 0;
    SndVoice* voice = nullptr;
    std::atomic<uint32_t> done{0};  // the fields below are the main thread's to read once set
    uint32_t bufferBytes = 0;
    SndWaveFormat format{};
    CSndFilter* filter = nullptr;
    SndDecodeDoneProc doneProc = nullptr;
    void* doneUser = nullptr;
    std::atomic<uint32_t> hasDoneProc{0};
};

struct State {
    void* thread = nullptr;
    std::atomic<uint32_t> running{0};
    void* event = nullptr;
    OsLock lock;
    List pending{LIST_OFFSET(TaskNode, link)};
    List done{LIST_OFFSET(TaskNode, link)};
    uint32_t lastReapMs = 0;
    bool lockReady = false;
    std::atomic<uint32_t> wholeCount{0};
};
State s;

SndTestDecodeProc s_testDecoder = nullptr;

CDecodeTask* First(const List* list) {
    auto* node = ListFirstAs<TaskNode>(list);
    return node ? node->task : nullptr;
}

// Unlinks the task from wherever it is first.
void Put(List* list, CDecodeTask* task, int where, CDecodeTask* reference) {
    ListInsert(list, &task->node, where, reference ? &reference->node : nullptr);
}

void EnsureLock() {
    if (s.lockReady)
        return;
    OsLockInit(&s.lock);
    s.event = OsEventCreate();
    s.lockReady = true;
}

CDecodeHandle::~CDecodeHandle() {
    // Main thread, as is every destruction of a task: the pair cannot part
    // from both ends at once.
    if (CDecodeTask* t = task.load())
        t->handle.store(nullptr);
}

CDecodeTask::~CDecodeTask() {
    if (voice)
        SndCurrentDevice()->ReleaseSound(voice);
    if (filter)
        SndFilterRelease(filter);
    if (CDecodeHandle* h = handle.load())
        h->task.store(nullptr);
}

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

bool HasAmpHeader(const uint8_t* p, uint32_t size) {
    return size >= kAmpHeaderBytes && p[0] == 'A' && p[1] == 'M' && p[2] == 'P';
}

void ToWave(const Mp3WaveFormat& from, SndWaveFormat* to) {
    static_assert(sizeof(Mp3WaveFormat) == sizeof(SndWaveFormat));
    memcpy(to, &from, sizeof(*to));
}

// The compressed data, copied: the owner of the file's bytes may let them go
// while the task still runs a last pass.
struct CopiedData {
    HFile file = nullptr;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    void Take(HFile f, const void* data, uint32_t n) {
        file = f ? HandleDuplicate(f) : nullptr;
        bytes = static_cast<uint8_t*>(MEM_ALLOC_COPY(data, n ? n : 1, 0));
        size = n;
    }
    ~CopiedData() {
        MemFree(bytes);
        HandleCloseIfSet(file);
    }
};

class CWholeTask final : public CDecodeTask {
public:
    CWholeTask(HFile file, const void* data, uint32_t size, uint32_t taskFlags, CSndFilter* levelFilter) {
        ++s.wholeCount;
        flags = taskFlags;
        m_data.Take(file, data, size);
        filter = levelFilter;
        if (filter)
            SndFilterAddRef(filter);
        m_steps = SndGetQualityRecord()->decodeSteps;
        const uint8_t* p = m_data.bytes;
        uint32_t n = size;
        if (HasAmpHeader(p, size)) {
            m_skipStart = ReadU32(p + 3);
            m_skipEnd = ReadU32(p + 7);
            p += kAmpHeaderBytes;
            n -= kAmpHeaderBytes;
        }
        m_mp3Data = p;
        m_mp3Size = n;
        if (!s_testDecoder) {
            Mp3WaveFormat mp3{};
            m_open = Mp3Open(&m_decoder, p, n, &mp3) != 0;
            ToWave(mp3, &format);
        }
        m_pcm.SetCapacity(n <= 0x0FFFFFFF ? n * 16 : n);
    }
    ~CWholeTask() override { --s.wholeCount; }

    uint32_t Run() override {
        for (uint32_t i = 0; i < m_steps; ++i) {
            if (!Step()) {
                Finish();
                return 0;
            }
        }
        return 1;
    }
    uint32_t NextWake() override { return 1; }

private:
    // One frame; false at the end.
    bool Step() {
        if (s_testDecoder)
            return !s_testDecoder(m_mp3Data, m_mp3Size, &format, &m_pcm);
        if (!m_open)
            return false;
        uint32_t before = m_pcm.count;
        m_pcm.Grow(kFrameRoom);
        uint8_t* out = m_pcm.data + before;
        uint32_t room = kFrameRoom;
        int result = Mp3DecodeFrame(&m_decoder, &out, &room);
        m_pcm.SetCount(before + (kFrameRoom - room));
        // A frame whose main data lies before the stream gives nothing, but
        // the stream goes on after it.
        if (result == 1 || (result == 0 && !Mp3AtEnd(&m_decoder)))
            return true;
        return Trim();
    }

    // The header's skip values count sample values (any channel), at the
    // data's bits per sample. Values from the file that reach past the
    // decoded bytes leave no sound.
    bool Trim() {
        uint64_t bytesPerValue = format.bitsPerSample / 8;
        uint64_t front = uint64_t(m_skipStart) * bytesPerValue;
        uint64_t trim = (uint64_t(m_skipStart) + m_skipEnd) * bytesPerValue;
        if (!trim)
            return false;
        if (trim > m_pcm.count) {
            LogPrintfA(2, "SndDecodeTaskCreate(): skip values %u and %u exceed the %u decoded bytes", m_skipStart,
                       m_skipEnd, m_pcm.count);
            m_pcm.Clear();
            return false;
        }
        uint32_t keep = m_pcm.count - uint32_t(trim);
        memmove(m_pcm.data, m_pcm.data + front, keep);
        m_pcm.SetCount(keep);
        return false;
    }

    void Finish() {
        if (m_pcm.count) {
            voice = SndCurrentDevice()->CreateSound(flags, &format, m_pcm.count, m_pcm.data);
            bufferBytes = m_pcm.count;
            if (filter && m_pcm.count > CSndLevelFilter::kReadAhead) {
                SndFilterChainInit(filter, &format, m_pcm.count);
                SndFilterChainProcess(filter, m_pcm.data, m_pcm.count);
            }
        }
        done.store(1, std::memory_order_release);
    }

    CopiedData m_data;
    const uint8_t* m_mp3Data = nullptr;
    uint32_t m_mp3Size = 0;
    uint32_t m_skipStart = 0, m_skipEnd = 0;
    uint32_t m_steps = 1;
    bool m_open = false;
    Array<uint8_t> m_pcm{256};
    Mp3Decoder m_decoder;
};

// A ring buffer that plays while the task keeps it filled ahead of the
// play cursor.
class CStreamTask : public CDecodeTask {
public:
    bool IsStream() const override { return true; }
    uint32_t NextWake() override { return kStreamWakeMs; }

    uint32_t Run() override {
        uint32_t stay = m_opened ? Refill() : Open();
        // Closing the handle or asking for word of the end stops a stream.
        if (stay && (!handle.load() || hasDoneProc.load()))
            stay = 0;
        if (!stay) {
            Close();
            done.store(1, std::memory_order_release);
        }
        return stay;
    }

protected:
    // Fills the source's format and sizes; false when it cannot start.
    virtual bool OpenSource() = 0;
    // Fills one region whole and returns the bytes written; *more is false
    // at the end of the source.
    virtual uint32_t Read(uint8_t* region, uint32_t bytes, bool* more) = 0;
    virtual void Close() = 0;

    uint32_t granule = 0;

private:
    uint32_t Open() {
        m_opened = true;
        if (!OpenSource())
            return 0;
        ISndDevice* device = SndCurrentDevice();
        voice = device->CreateSound(flags, &format, bufferBytes, nullptr);
        if (!voice)
            return 0;
        if (filter && bufferBytes > CSndLevelFilter::kReadAhead)
            SndFilterChainInit(filter, &format, bufferBytes);
        void* region = nullptr;
        uint32_t size = 0;
        if (!device->Lock(voice, 0, bufferBytes, &region, &size, nullptr, nullptr))
            return 0;
        bool more = true;
        uint32_t wrote = Read(static_cast<uint8_t*>(region), size, &more);
        if (wrote < size)
            memset(static_cast<uint8_t*>(region) + wrote, 0, size - wrote);
        Process(region, size);
        device->Unlock(voice, region, size, nullptr, 0);
        m_more = more;
        m_write = 0;
        done.store(1, std::memory_order_release);
        return 1;
    }

    uint32_t Refill() {
        ISndDevice* device = SndCurrentDevice();
        uint32_t play = 0;
        if (!device->GetPosition(voice, &play))
            return 1;
        int64_t free = int64_t(play) - int64_t(m_write);
        if (free < 0)
            free += bufferBytes;
        if (free <= int64_t(granule) + kStreamSlack)
            return 1;
        uint32_t write = uint32_t(free - kStreamSlack);
        write -= write % granule;
        if (!write || write > bufferBytes)
            return 1;
        void *region1 = nullptr, *region2 = nullptr;
        uint32_t size1 = 0, size2 = 0;
        if (!device->Lock(voice, m_write, write, &region1, &size1, &region2, &size2))
            return 0;
        bool more = m_more;
        uint32_t wrote = 0;
        if (more) {
            wrote = Read(static_cast<uint8_t*>(region1), size1, &more);
        } else {
            memset(region1, 0, size1);
            wrote = size1;
        }
        Process(region1, wrote);
        bool endWrapped = false;  // the source's last bytes went past the ring's end
        if (region2 && size2) {
            uint32_t second = 0;
            if (more) {
                second = Read(static_cast<uint8_t*>(region2), size2, &more);
                endWrapped = !more;
            } else {
                memset(region2, 0, size2);
                second = size2;
            }
            Process(region2, second);
            wrote += second;
        }
        device->Unlock(voice, region1, size1, region2, size2);
        m_more = more;
        // A channel told to stop at the ring's end would never reach the
        // start of the ring, so an end that went past it takes one more
        // pass, refilled with silence, before the loop ends.
        if (more || endWrapped || m_write + wrote < bufferBytes) {
            m_write = (m_write + wrote) % bufferBytes;
            return 1;
        }
        // The buffer now holds the end: it plays out once more and stops.
        device->EndLoop(voice);
        return 0;
    }

    void Process(const void* region, uint32_t bytes) {
        if (filter && bytes)
            SndFilterChainProcess(filter, region, bytes);
    }

    bool m_opened = false;
    bool m_more = true;
    uint32_t m_write = 0;
};

class CMp3StreamTask final : public CStreamTask {
public:
    CMp3StreamTask(HFile file, const void* data, uint32_t size, uint32_t taskFlags, CSndFilter* levelFilter) {
        flags = taskFlags;
        m_data.Take(file, data, size);
        filter = levelFilter;
        if (filter)
            SndFilterAddRef(filter);
        // Streams do not trim: the header is only stepped over.
        m_mp3Data = m_data.bytes;
        m_mp3Size = size;
        if (HasAmpHeader(m_mp3Data, size)) {
            m_mp3Data += kAmpHeaderBytes;
            m_mp3Size -= kAmpHeaderBytes;
        }
    }

private:
    bool OpenSource() override {
        Mp3WaveFormat mp3{};
        if (!Mp3Open(&m_decoder, m_mp3Data, m_mp3Size, &mp3))
            return false;
        ToWave(mp3, &format);
        flags |= kSndFlagStreamed;
        granule = Mp3FrameBytes(mp3.samplesPerSec, mp3.channels, 2);
        bufferBytes = kStreamGranules * granule;
        return true;
    }

    uint32_t Read(uint8_t* region, uint32_t bytes, bool* more) override {
        bool loops = (flags & (kSndFlagLoop | kSndFlagTimedLoop)) != 0;
        uint32_t filled = 0;
        while (filled < bytes) {
            // Whole frames go through the decoder's own buffer so that a
            // frame never has to be split across the region's end.
            if (m_frameAt < m_frameBytes) {
                uint32_t n = m_frameBytes - m_frameAt;
                if (n > bytes - filled)
                    n = bytes - filled;
                memcpy(region + filled, m_frame + m_frameAt, n);
                m_frameAt += n;
                filled += n;
                continue;
            }
            uint8_t* out = m_frame;
            uint32_t room = kFrameRoom;
            int result = Mp3DecodeFrame(&m_decoder, &out, &room);
            if (result == 1) {
                m_frameBytes = kFrameRoom - room;
                m_frameAt = 0;
                m_decodedAny = true;
                continue;
            }
            if (result == 0 && !Mp3AtEnd(&m_decoder))
                continue;  // a frame without PCM; the stream goes on
            if (result == 0 && loops && m_decodedAny) {
                Mp3Open(&m_decoder, m_mp3Data, m_mp3Size, nullptr);
                m_decodedAny = false;
                continue;
            }
            memset(region + filled, 0, bytes - filled);
            *more = false;
            return bytes;
        }
        *more = true;
        return bytes;
    }

    void Close() override {}

    CopiedData m_data;
    const uint8_t* m_mp3Data = nullptr;
    uint32_t m_mp3Size = 0;
    uint8_t m_frame[kFrameRoom];
    uint32_t m_frameBytes = 0, m_frameAt = 0;
    bool m_decodedAny = false;  // since the last start: a loop that yields nothing must not spin
    Mp3Decoder m_decoder;
};

class CMusicStreamTask final : public CStreamTask {
public:
    explicit CMusicStreamTask(uint32_t stream) : m_stream(stream) { flags = kSndFlagStreamed; }

private:
    bool OpenSource() override {
        if (!SndArtistryGetFormat(m_stream, &format) || !format.blockAlign)
            return false;
        // Four seconds, in whole blocks.
        uint32_t bytes = uint32_t(uint64_t(format.avgBytesPerSec) * 4000 / 1000);
        bufferBytes = bytes - bytes % format.blockAlign;
        granule = bufferBytes / 100;
        return bufferBytes > kStreamSlack && granule;
    }

    uint32_t Read(uint8_t* region, uint32_t bytes, bool* more) override {
        uint32_t got = SndArtistryGetData(m_stream, region, bytes);
        if (got) {
            *more = true;
            return got;
        }
        memset(region, 0, bytes);
        *more = false;
        return bytes;
    }

    void Close() override {
        SndArtistryStop(m_stream);
        m_stream = 0;
    }

    uint32_t m_stream;
};

class CFadeTask final : public CDecodeTask {
public:
    CFadeTask(SndVoice* v, uint32_t ms, int32_t baseMb) : m_start(ExeTimeGetMs()), m_ms(ms), m_base(baseMb) {
        voice = v;
        SndCurrentDevice()->AddRefSound(voice);
    }
    uint32_t Run() override {
        float gain = 1.0f - float(ExeTimeDiff(ExeTimeGetMs(), m_start)) / float(m_ms);
        gain = gain < 0 ? 0 : gain > 1 ? 1 : gain;
        SndCurrentDevice()->SetVolume(voice, SndGainToMb(gain) + m_base);
        if (gain != 0)
            return 1;
        done.store(1, std::memory_order_release);
        return 0;
    }
    uint32_t NextWake() override { return kFadeWakeMs; }

private:
    uint32_t m_start, m_ms;
    int32_t m_base;
};

void SndDecodeQueue(CDecodeTask* task) {
    EnsureLock();
    OsLockEnter(&s.lock);
    Put(&s.pending, task, kListBefore, nullptr);
    OsLockLeave(&s.lock);
    OsEventSet(s.event);
}

HDecodeTask MakeHandle(CDecodeTask* task) {
    auto* object = new CDecodeHandle;
    object->task.store(task);
    task->handle.store(object);
    return HandleCreate(object, "HDecodeTask", kDecodeKey, nullptr, nullptr);
}

// The main thread's end of a task: completion only while the thread runs.
void DestroyTask(CDecodeTask* task, bool notify) {
    SndDecodeDoneProc proc = task->doneProc;
    void* user = task->doneUser;
    delete task;
    if (notify && proc)
        proc(user);
}

// A sentinel node at the tail marks the end of this pass: each task before
// it runs once, in list order; a task that stays goes behind the sentinel
// (after those that stayed before it), and tasks queued during the pass land
// behind those for the next.
struct Sentinel final : CDecodeTask {
    uint32_t Run() override { return 0; }
    uint32_t NextWake() override { return kInfinite; }
};

uint32_t SndDecodeRunTasks() {
    Sentinel sentinel;
    uint32_t wake = kInfinite;
    OsLockEnter(&s.lock);
    Put(&s.pending, &sentinel, kListBefore, nullptr);
    CDecodeTask* lastStayed = &sentinel;
    for (;;) {
        CDecodeTask* task = First(&s.pending);
        if (task == &sentinel)
            break;
        OsLockLeave(&s.lock);
        uint32_t stay = task->Run();
        uint32_t next = stay ? task->NextWake() : kInfinite;
        OsLockEnter(&s.lock);
        if (stay) {
            Put(&s.pending, task, kListAfter, lastStayed);
            lastStayed = task;
            wake = next < wake ? next : wake;
        } else {
            Put(&s.done, task, kListBefore, nullptr);
        }
    }
    ListUnlink(&sentinel.node.link);
    OsLockLeave(&s.lock);
    return wake;
}

uint32_t ThreadProc(ExeThreadInfo*) {
    bool com = OsThreadComEnter();
    OsThreadRaiseOwnPriority();
    uint32_t timeout = kInfinite;
    for (;;) {
        OsEventWait(s.event, timeout);
        timeout = SndDecodeRunTasks();
        if (!s.running.load() || SndCurrentDevice()->IsLost())
            break;
    }
    if (com)
        OsThreadComLeave();
    return 0;
}

}  // namespace

bool SndDecodeThreadStart() {
    Mp3InitTables();
    SndArtistryLoad();
    EnsureLock();
    s.lastReapMs = SndNowMs() - kReapMs;  // the first update may reap
    s.running.store(1);
    ASSERT(!s.thread);
    s.thread = ExeThreadCreate(ThreadProc, nullptr, L"DsDecodeThread");
    return true;
}

void SndDecodeThreadStop() {
    EnsureLock();
    if (s.thread) {
        s.running.store(0);
        OsEventSet(s.event);
        ExeThreadWaitClose(s.thread);
        s.thread = nullptr;
    }
    // Whatever state they reached, no completion runs now.
    while (CDecodeTask* task = First(&s.pending)) {
        ListUnlink(&task->node.link);
        DestroyTask(task, false);
    }
    while (CDecodeTask* task = First(&s.done)) {
        ListUnlink(&task->node.link);
        DestroyTask(task, false);
    }
    SndArtistryUnload();
}

HDecodeTask SndDecodeTaskCreate(HFile file, const void* data, uint32_t size, uint32_t flags, CSndFilter* filter) {
    ASSERT(data);
    CDecodeTask* task;
    if (flags & kSndFlagStreamed)
        task = new CMp3StreamTask(file, data, size, flags, filter);
    else
        task = new CWholeTask(file, data, size, flags, filter);
    HDecodeTask handle = MakeHandle(task);
    SndDecodeQueue(task);
    return handle;
}

HDecodeTask SndDecodeMusicStream(uint32_t stream) {
    ASSERT(stream);
    CDecodeTask* task = new CMusicStreamTask(stream);
    HDecodeTask handle = MakeHandle(task);
    SndDecodeQueue(task);
    return handle;
}

void SndDecodeFade(SndVoice* voice, uint32_t ms, int32_t baseMb) {
    ASSERT(voice && ms);
    SndDecodeQueue(new CFadeTask(voice, ms, baseMb));
}

bool SndDecodePoll(HDecodeTask* handle, SndVoice** voice, uint32_t* bytes, SndWaveFormat* format) {
    ASSERT(handle && voice && bytes && format);
    *voice = nullptr;
    *bytes = 0;
    auto* object = static_cast<CDecodeHandle*>(HandleGetObject(*handle, kDecodeKey));
    CDecodeTask* task = object ? object->task.load() : nullptr;
    if (task) {
        if (!task->done.load(std::memory_order_acquire))
            return false;
        if (task->voice) {
            SndCurrentDevice()->AddRefSound(task->voice);
            *voice = task->voice;
            *bytes = task->bufferBytes;
            *format = task->format;
            if (task->IsStream())
                return true;
        }
    }
    HandleClose(*handle);
    *handle = nullptr;
    return true;
}

void SndDecodeSetCallback(HDecodeTask handle, SndDecodeDoneProc proc, void* user) {
    auto* object = static_cast<CDecodeHandle*>(HandleGetObject(handle, kDecodeKey));
    CDecodeTask* task = object ? object->task.load() : nullptr;
    if (!task) {
        if (proc)
            proc(user);
        return;
    }
    // Under the lock: the thread reads the flag between runs.
    OsLockEnter(&s.lock);
    task->doneProc = proc;
    task->doneUser = user;
    task->hasDoneProc.store(proc != nullptr);
    OsLockLeave(&s.lock);
}

bool SndCanStream(const void* data, uint32_t size, uint32_t flags) {
    if (size <= kWholeLimit)
        return false;
    if (!(flags & (kSndFlagLoop | kSndFlagTimedLoop)))
        return true;
    // A looping sound trimmed by its header decodes whole: a stream would
    // play the trimmed samples at every turn.
    auto* p = static_cast<const uint8_t*>(data);
    return !(HasAmpHeader(p, size) && (ReadU32(p + 3) || ReadU32(p + 7)));
}

void SndDecodeReap() {
    EnsureLock();
    uint32_t now = SndNowMs();
    if (ExeTimeDiff(now, s.lastReapMs) < int32_t(kReapMs))
        return;
    s.lastReapMs = now;
    List reaped(LIST_OFFSET(TaskNode, link));
    OsLockEnter(&s.lock);
    while (CDecodeTask* task = First(&s.done)) {
        if (task->handle.load() && !task->hasDoneProc.load()) {
            // Someone still waits for it: it goes last and the walk stops.
            Put(&s.done, task, kListBefore, nullptr);
            break;
        }
        Put(&reaped, task, kListBefore, nullptr);
    }
    OsLockLeave(&s.lock);
    bool notify = s.running.load() != 0;
    while (CDecodeTask* task = First(&reaped)) {
        ListUnlink(&task->node.link);
        DestroyTask(task, notify);
    }
}

uint32_t SndDecodeCountWhole() { return s.wholeCount.load(); }

void SndTestSetDecoder(SndTestDecodeProc proc) { s_testDecoder = proc; }

uint32_t SndTestDecodeTaskCount() {
    EnsureLock();
    uint32_t n = 0;
    OsLockEnter(&s.lock);
    for (void* t = ListFirst(&s.pending); t; t = ListNext(&s.pending, t))
        ++n;
    for (void* t = ListFirst(&s.done); t; t = ListNext(&s.done, t))
        ++n;
    OsLockLeave(&s.lock);
    return n;
}

uint32_t SndTestDecodeDoneCount() {
    EnsureLock();
    uint32_t n = 0;
    OsLockEnter(&s.lock);
    for (void* t = ListFirst(&s.done); t; t = ListNext(&s.done, t))
        ++n;
    OsLockLeave(&s.lock);
    return n;
}
