/*
 * Plays streamed music one track at a time from a queue in which only the head advances. Each
 * SndMusicUpdate call steps the head through opening, loading, playing, stopping and finished.
 * Opening starts a music-library stream when one is available and otherwise opens the named file.
 * Loading reads the data into a decode task and waits for a voice. Playing runs the volume
 * envelope. Stopping waits for the stream's end callback. When the head finishes, only the last
 * queued track survives. HMusic handles reach a track through CMusicHandle; destroying a track
 * breaks that link, and dropping the handle stops the track.
 */
#include "SndMusic.h"
#include "SndArtistry.h"
#include "SndDecode.h"
#include "SndLocal.h"
#include "EdError.h"
#include "ExeTime.h"
#include "File.h"
#include "Log.h"
#include "Riff.h"
#include "Str.h"
#include <algorithm>

constexpr uint32_t kMusicKey = HandleKey('a', 'm', 'u', 's');
constexpr uint32_t kVarMusicState = 0x4DD95B92;
constexpr uint32_t kVarMusicState2 = 0x9735747C;
constexpr uint32_t kVarMusicParam = 0x9F0460BA;
// Fade used by Stop unless SndMusicFadeOutAll sets another.
constexpr uint32_t kDefaultFadeMs = 1000;
constexpr uint32_t kMaxFadeOutMs = 3500;
// The volume envelope advances only when more than this many milliseconds have passed since the
// last step.
constexpr uint32_t kEnvelopeTickMs = 49;
constexpr uint32_t kScriptFileType = 8;

namespace {

// Stop treats kStopping and kFinished as already stopping; Step returns true only in kFinished.
enum : uint32_t { kOpening, kLoading, kPlaying, kStopping, kFinished };

class CMusicHandle;

struct CMusic {
    ListLink link{};
    // Cleared by Destroy and by the handle's destructor, so neither side is left pointing at the
    // other.
    CMusicHandle* handle = nullptr;
    HDecodeTask task = nullptr;
    SndPlayState state{};
    uint32_t categoryId = 0;
    // Envelope points are copied in, and the volume one is dropped at creation when it has none.
    SndEnvelope volumeEnv, pitchEnv, panEnv;  // only the volume envelope runs
    SndVoice* voice = nullptr;
    uint32_t phase = kOpening;
    // file and data are owned; Destroy frees the data through its file and then closes the file.
    HFile file = nullptr;
    const void* data = nullptr;
    uint32_t size = 0;
    // Time of the last envelope step, in SndNowMs milliseconds.
    uint32_t tickMs = 0;
    uint32_t fadeMs = kDefaultFadeMs;
    wchar_t name[260] = {};
};

class CMusicHandle final : public CRefObject {
public:
    ~CMusicHandle() override;
    CMusic* music = nullptr;
};

List s_queue(LIST_OFFSET(CMusic, link));
// Request handed to SndArtistryStart; words 1 to 5 are filled by SndMusicNoteVar and
// SndSetMusicRequestArgs.
SndMusicRequest s_request = {{1, 0, 0, 0, 0, 0}};

// False when the current device is the none device; tracks are then never made.
bool SoundOn() { return SndCurrentDevice() != SndGetNoneDevice(); }

int32_t ComputeLevel(const CMusic* m) {
    if (!SndAppAudible())
        return -10000;
    int32_t mb = SndCategoryGetMb(m->state.flags & kSndFlagCategoryMask) + m->state.gainMb + m->state.volumeMb;
    if (m->state.flags & kSndFlagCategoryId) {
        if (const SndCategory* c = SndCategoryGet(m->categoryId))
            mb += c->volumeMb;
    }
    // Category base, gain, volume and the category-id volume summed in millibels and clamped: -600
    // - 300 + 0 - 200 gives -1100, while -9000 - 3000 is held at -10000.
    return std::clamp(mb, -10000, 0);
}

void SendLevel(CMusic* m) {
    // The level is stored even without a voice; the device is told only when one exists.
    m->state.levelMb = ComputeLevel(m);
    if (m->voice)
        SndCurrentDevice()->SetVolume(m->voice, m->state.levelMb);
}

void OnStreamEnded(void* user) {
    auto* m = static_cast<CMusic*>(user);
    // Ignores a callback for a track that is no longer the head or no longer stopping.
    if (m == ListFirst(&s_queue) && m->phase == kStopping)
        m->phase = kFinished;
}

void Stop(CMusic* m) {
    if (m->phase == kStopping || m->phase == kFinished)
        return;
    ISndDevice* device = SndCurrentDevice();
    if (m->voice) {
        // Fades only a voice still playing and only with a nonzero fade, starting from its current
        // level; the voice is released right away either way.
        if (m->fadeMs && device->IsPlaying(m->voice))
            SndDecodeFade(m->voice, m->fadeMs, m->state.levelMb);
        device->ReleaseSound(m->voice);
        m->voice = nullptr;
    }
    if (m->task) {
        // With a decode task the track waits in kStopping until OnStreamEnded marks it finished;
        // without one it finishes now.
        m->phase = kStopping;
        SndDecodeSetCallback(m->task, OnStreamEnded, m);
    } else {
        m->phase = kFinished;
    }
}

void Destroy(CMusic* m) {
    if (m->handle)
        m->handle->music = nullptr;
    m->handle = nullptr;
    if (m->data)
        FileFreeData(m->file, m->data);
    m->data = nullptr;
    if (m->task) {
        // Clears the callback before closing the task so no end notice can reach the deleted
        // track.
        SndDecodeSetCallback(m->task, nullptr, nullptr);
        HandleClose(m->task);
    }
    HandleCloseIfSet(m->file);
    if (m->voice)
        SndCurrentDevice()->ReleaseSound(m->voice);
    ListUnlink(&m->link);
    delete m;
}

void LogOpenFailure(const wchar_t* name, uint32_t error) {
    // Logs the file's id when its name maps to one, otherwise the name itself.
    if (uint32_t id = FileNameToId(name))
        LogPrintfA(2, "Music '%#08x' failed to open (%d)", id, int32_t(error));
    else
        LogPrintfA(2, "Music '%S' failed to open (%d)", name, int32_t(error));
}

void Load(CMusic* m) {
    // Second stage: once a task exists, each call polls it. The music-library path sets the task
    // in kOpening and reaches this stage at once.
    if (m->task) {
        SndVoice* voice = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        if (!SndDecodePoll(&m->task, &voice, &bytes, &format))
            return;
        // A finished task that produced no voice ends the track.
        if (!voice) {
            m->phase = kFinished;
            return;
        }
        m->voice = voice;
        // The level is worked out before Play so the voice starts at the right volume; tickMs
        // starts the envelope clock.
        m->state.levelMb = ComputeLevel(m);
        SndCurrentDevice()->Play(&m->state, &format, voice);
        m->tickMs = SndNowMs();
        m->phase = kPlaying;
        return;
    }
    // First stage: waits until the file is ready, then reads it whole.
    if (!FileIsReady(m->file))
        return;
    m->data = FileReadAll(m->file, &m->size);
    // Nothing to play, or a sound script where music was asked for.
    if (!m->data || !m->size || RiffIdentify(m->size, m->data) == kScriptFileType) {
        m->phase = kFinished;
        return;
    }
    // Only the stream flag: a music file never loops by itself.
    m->task = SndDecodeTaskCreate(m->file, m->data, m->size, kSndFlagStreamed, nullptr);
    ASSERT(m->task);
}

void Play(CMusic* m) {
    if (!m->voice)
        return;
    uint32_t now = SndNowMs();
    int32_t elapsed = ExeTimeDiff(now, m->tickMs);
    // ExeTimeDiff keeps the gap right across a wrap of the millisecond counter.
    if (elapsed > int32_t(kEnvelopeTickMs)) {
        m->tickMs = now;
        if (m->state.flags & kSndFlagVolumeEnv) {
            m->volumeEnv.elapsedMs += uint32_t(elapsed);
            SndEnvelope& env = m->volumeEnv;
            int32_t value = env.points[env.points.count - 1].mb;
            bool last = true;
            // Walks forward to the segment holding elapsedMs and interpolates: points (0 ms,
            // -2000) and (1000 ms, 0) at 250 ms give t = 0.25 and -1500. Past the last point, the
            // last point's value holds.
            while (env.index + 1 < env.points.count) {
                const SndEnvPoint& a = env.points[env.index];
                const SndEnvPoint& b = env.points[env.index + 1];
                if (env.elapsedMs < b.timeMs) {
                    float t = float(int64_t(env.elapsedMs) - int64_t(a.timeMs)) / float(b.timeMs - a.timeMs);
                    value = int32_t(float(a.mb) + t * float(b.mb - a.mb));
                    last = false;
                    break;
                }
                ++env.index;
            }
            if (value != m->state.volumeMb) {
                m->state.volumeMb = value;
                SendLevel(m);
            }
            // Once the last point is reached the flag is cleared, so the envelope runs no more.
            if (last)
                m->state.flags &= ~kSndFlagVolumeEnv;
        }
    }
    // A voice that ended by itself takes the track into stopping or finished.
    if (!SndCurrentDevice()->IsPlaying(m->voice))
        Stop(m);
}

// True once the track has finished.
bool Step(CMusic* m) {
    switch (m->phase) {
    case kOpening:
        // Tries a music-library stream first unless the flag forbids it; with no stream, the named
        // file is opened instead.
        if (!(m->state.flags & kSndFlagNoMusicLibrary)) {
            if (uint32_t stream = SndArtistryStart(&s_request)) {
                m->task = SndDecodeMusicStream(stream);
                m->state.volumeMb = SndArtistryGetVolume(stream);
                m->phase = kLoading;
                return false;
            }
        }
        {
            uint32_t error = 0;
            m->file = FileOpen(m->name, kFileRead, &error);
            if (!m->file) {
                LogOpenFailure(m->name, error);
                m->phase = kFinished;
                // The only case that reports finished in the same call as opening.
                return true;
            }
            m->phase = kLoading;
        }
        return false;
    case kLoading:
        Load(m);
        return m->phase == kFinished;
    case kPlaying:
        Play(m);
        return m->phase == kFinished;
    case kStopping:
        // Waits here until OnStreamEnded moves the track on.
        return false;
    default:
        return true;
    }
}

void CopyEnvelope(SndEnvelope* to, const SndEnvelope& from) {
    // Clears first, so the copy replaces the old points.
    to->points.Clear();
    to->points.AddRange(from.points.data, from.points.count);
    to->index = from.index;
    to->elapsedMs = from.elapsedMs;
}

CMusic* MusicOf(HMusic music) {
    // A handle of another kind, or one whose track is gone, gives null.
    auto* h = static_cast<CMusicHandle*>(HandleGetObject(music, kMusicKey));
    return h ? h->music : nullptr;
}

CMusicHandle::~CMusicHandle() {
    if (!music)
        return;
    CMusic* m = music;
    // Breaks both links before Stop; the track stays queued until SndMusicUpdate destroys it once
    // finished.
    m->handle = nullptr;
    music = nullptr;
    Stop(m);
}

}  // namespace

HMusic SndMusicCreate(const wchar_t* name, const SndPlayParams* params) {
    ASSERT(name && params);
    ASSERT(!(params->flags & kSndFlagNoHandle));
    auto* handleObject = new CMusicHandle;
    // A handle is made even with sound off; it then has no track, so SndMusicIsActive reports
    // false.
    HMusic handle = HandleCreate(handleObject, "HMusic", kMusicKey, nullptr, nullptr);
    if (!SoundOn())
        return handle;
    auto* m = new CMusic;
    m->state.flags = params->flags;
    // The volume is taken only when kSndFlagVolume is set; otherwise it starts at 0 mB.
    m->state.volumeMb = (params->flags & kSndFlagVolume) ? params->volumeMb : 0;
    m->state.gainMb = params->gainMb;
    m->state.pan = params->pan;
    m->state.pitch = params->pitch;
    m->state.range = params->range;
    m->state.loopMs = params->loopMs;
    for (int i = 0; i < 3; ++i)
        m->state.position[i] = params->position[i];
    CopyEnvelope(&m->volumeEnv, params->volumeEnv);
    CopyEnvelope(&m->pitchEnv, params->pitchEnv);
    CopyEnvelope(&m->panEnv, params->panEnv);
    // An envelope flag with no points is dropped, since Play reads the last point.
    if ((m->state.flags & kSndFlagVolumeEnv) && !m->volumeEnv.points.count)
        m->state.flags &= ~kSndFlagVolumeEnv;
    // Music is heard at the music volume, whatever category bits it came with.
    m->state.flags = (m->state.flags & ~kSndFlagCategoryMask) | kSndCatMusic;
    m->state.flags |= kSndFlagStreamed | kSndFlagCategoryId;
    m->categoryId = SndCategoryGetMusicId();
    StrCopyW(m->name, name, 260);
    m->handle = handleObject;
    handleObject->music = m;
    auto* current = ListFirstAs<CMusic>(&s_queue);
    // A new track stops the current head unless that head asked to be waited for.
    if (current && !(current->state.flags & kSndFlagMusicWait))
        Stop(current);
    ListInsert(&s_queue, m, kListBefore, nullptr);
    return handle;
}

void SndMusicSetVolume(HMusic music, float gain) {
    CMusic* m = MusicOf(music);
    if (!m)
        return;
    // Converts the linear gain to millibels and applies it at once.
    m->state.gainMb = SndGainToMb(gain);
    SendLevel(m);
}

bool SndMusicIsActive(HMusic music) { return MusicOf(music) != nullptr; }

void SndMusicStopQueued() {
    auto* current = ListFirstAs<CMusic>(&s_queue);
    if (!current)
        return;
    // Destroys every track behind the head, from the tail back, then stops the head with its own
    // fade.
    while (auto* m = ListLastAs<CMusic>(&s_queue)) {
        if (m == current)
            break;
        Destroy(m);
    }
    Stop(current);
}

void SndMusicFadeOutAll(uint32_t ms) {
    // Caps the fade: 5000 becomes 3500.
    ms = ms < kMaxFadeOutMs ? ms : kMaxFadeOutMs;
    auto* current = ListFirstAs<CMusic>(&s_queue);
    if (!current)
        return;
    while (auto* m = ListLastAs<CMusic>(&s_queue)) {
        if (m == current)
            break;
        m->fadeMs = ms;
        Destroy(m);
    }
    current->fadeMs = ms;
    Stop(current);
}

void SndMusicUpdateVolume(uint32_t category) {
    // Only the music category changes the level, and only the head has a voice to tell.
    if (category != kSndCatMusic)
        return;
    if (auto* current = ListFirstAs<CMusic>(&s_queue))
        SendLevel(current);
}

void SndMusicUpdate() {
    auto* current = ListFirstAs<CMusic>(&s_queue);
    // Does nothing until the head reports finished.
    if (!current || !Step(current))
        return;
    Destroy(current);
    auto* last = ListLastAs<CMusic>(&s_queue);
    if (!last)
        return;
    ListUnlink(&last->link);
    // With the head gone, the last track is set aside, every other one is destroyed, and it goes
    // back alone: a finished A with B and C queued behind it leaves only C.
    while (auto* m = ListFirstAs<CMusic>(&s_queue))
        Destroy(m);
    ListInsert(&s_queue, last, kListBefore, nullptr);
}

void SndMusicDestroyAll() {
    while (auto* m = ListFirstAs<CMusic>(&s_queue))
        Destroy(m);
}

void SndSetMusicRequestArgs(uint32_t a, uint32_t b, uint32_t c) {
    // Words read by the next SndArtistryStart in kOpening.
    s_request.words[3] = a;
    s_request.words[4] = b;
    s_request.words[5] = c;
}

int32_t SndGetMusicState2() { return SndGetVar(kVarMusicState2); }

void SndMusicNoteVar(uint32_t id, int32_t value) {
    if (id == kVarMusicState)
        s_request.words[1] = uint32_t(value);
    else if (id == kVarMusicParam)
        s_request.words[2] = uint32_t(value);
}
