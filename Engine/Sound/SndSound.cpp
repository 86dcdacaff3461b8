/*
 * Keeps every playing sound instance and decides which ones hold a device voice. SndSoundCreate
 * copies the play parameters, resolves the category and puts the instance in the voice queue;
 * SndSoundStart then admits it or destroys it, and a script is attached instead of starting a
 * voice. Each instance may also sit in intrusive lists for ending, envelopes and positioned loops,
 * and in one of two priority queues. Per-frame passes reap ended one-shots, run due scripts, pick
 * voices for positioned loops, tick envelopes and push reverb and level changes. SndSoundDestroy
 * is the single teardown that unlinks an instance from all of these.
 */
#include "SndLocal.h"
#include "SndDecode.h"
#include "SndReverb.h"
#include "SndScript.h"
#include "EdError.h"
#include "ExeTime.h"
#include "Pool.h"
#include <algorithm>

// One playing of one sound. Instances compete for voices through a hard cap,
// their category's cap and, for looping positioned sounds, a nearest-first
// selection on every listener push.

constexpr uint32_t kHardCap = 256;

// Instances are pool-allocated and linked into the module's lists through their own link fields,
// so an instance can sit in several lists and queues at once without extra allocation.
class CSoundImp {
public:
    static void* operator new(size_t size);
    static void operator delete(void* block);

    ListLink allLink{};
    ListLink dataLink{};    // in its data's instances
    // Being in this queue marks an instance as one that holds, or is entitled to, a voice; virtual
    // and scripted instances leave it.
    PriQLink voiceNode{};   // key: priority class, lowest on top
    // Due time in milliseconds, cast to int32 and compared with ExeTimeDiff so wraparound is
    // tolerated.
    PriQLink timedNode{};   // key: due time
    ListLink endLink{}, envLink{}, loopLink{};
    SndPlayState state{};
    uint32_t categoryId = 0;
    SndEnvelope volumeEnv, pitchEnv, panEnv;
    // Only filled in by SndSoundsSelect3d, for sorting.
    float distanceSq = 0;
    CSoundHandle* handle = nullptr;
    SndVoice* voice = nullptr;
    HSndScriptContext script = nullptr;
    CSndCacheImp* data = nullptr;
    uint32_t startMs = 0, envelopeTickMs = 0, levelTickMs = 0;
    HDecodeTask streamTask = nullptr;
    uint32_t streamBytes = 0;  // counted by the data while the stream voice lives
    // 1 while a positioned loop is denied a voice; a streamed instance keeps its voice even then.
    uint32_t isVirtual = 0;
    SndCategory* category = nullptr;
    SndSourceEnv env{};
    uint32_t occlusionCheckMs = 0;  // 0 until the first check
    float occlusion = 1.0f;          // where the occlusion level is heading
    // Computed once at creation from the final flags (see PriorityClass) and used both as the
    // voice queue key and for hard-cap eviction.
    uint32_t priorityClass = 0;
};

namespace {

Pool s_soundPool;
Pool s_handlePool;
// Every live instance, whatever its state; SndSoundsDestroyAll drains it.
List s_all(LIST_OFFSET(CSoundImp, allLink));
// Voiced non-looping instances, checked by SndSoundsReapEnded to find finished ones.
List s_endCheck(LIST_OFFSET(CSoundImp, endLink));
// Instances with any envelope or metering flag; they leave it once all those flags are cleared.
List s_envelopes(LIST_OFFSET(CSoundImp, envLink));
// Looping 3D instances, whose voices are given and taken by SndSoundsSelect3d.
List s_positionedLoops(LIST_OFFSET(CSoundImp, loopLink));
PriQ s_voiceQueue;
PriQ s_timedQueue;
bool s_queuesReady = false;
// Shared tie-breaker for both queues, so among equal keys the earlier push comes first.
uint32_t s_sequence = 0;
// Streamed instances that currently hold a voice; SndSoundsCountPlaying subtracts it from the
// voice queue size.
uint32_t s_streamedVoices = 0;
// Scratch array reused by each selection pass.
Array<CSoundImp*> s_selection{32};

// Lazily sets up both priority queues; entry points that may run before any instance exists call
// it first so the queues are never read uninitialised.
void EnsureQueues() {
    if (s_queuesReady)
        return;
    PriQInit(&s_voiceQueue, PRIQ_OFFSET(CSoundImp, voiceNode));
    PriQInit(&s_timedQueue, PRIQ_OFFSET(CSoundImp, timedNode));
    s_queuesReady = true;
}

// Looping beats dialog, music and interface in that order, then raised sounds, then effects, then
// everything else at 0. A looping dialog sound gets 6, because the loop test comes before the
// category test.
uint32_t PriorityClass(uint32_t flags) {
    if (flags & kSndFlagLoop)
        return 6;
    switch (flags & kSndFlagCategoryMask) {
    case kSndCatDialog:
        return 5;
    case kSndCatMusic:
        return 4;
    case kSndCatInterface:
        return 3;
    default:
        break;
    }
    if (flags & kSndFlagRaised)
        return 2;
    return (flags & kSndFlagCategoryMask) == kSndCatEffect ? 1 : 0;
}

// Does nothing when the instance is already queued, so repeated calls cannot push it twice.
void JoinVoiceQueue(CSoundImp* s) {
    if (s->voiceNode.owner)
        return;
    s->voiceNode.key = int32_t(s->priorityClass);
    s->voiceNode.sequence = s_sequence++;  // the oldest of a class goes first
    PriQPush(&s_voiceQueue, s);
}

void LeaveVoiceQueue(CSoundImp* s) {
    if (s->voiceNode.owner)
        PriQRemove(&s_voiceQueue, s);
}

// Sums category level, gain and volume in millibels, adds the per-category volume when a category
// is resolved, and clamps to [-10000, 0]. Example: category -500, gain -300, volume -200 gives
// -1000; a sum of -12000 is clamped to -10000. Silent (-10000) while the application is not
// audible.
int32_t ComputeLevel(const CSoundImp* s) {
    if (!SndAppAudible())
        return -10000;
    int32_t mb = SndCategoryGetMb(s->state.flags & kSndFlagCategoryMask) + s->state.gainMb + s->state.volumeMb;
    if ((s->state.flags & kSndFlagCategoryId) && s->category)
        mb += s->category->volumeMb;
    return std::clamp(mb, -10000, 0);
}

// Interpolates at the envelope's elapsed time; advances its index past
// points that lie behind. Returns true at the last point.
bool EvaluateEnvelope(SndEnvelope* env, float* value, bool integral) {
    // Needs at least one point. The index only moves forward, so elapsedMs must not decrease.
    // Example: points (0 ms, 0 mB) and (1000 ms, -2000 mB) at 250 ms elapsed give -500.
    ASSERT(env->points.count);
    auto pointValue = [&](uint32_t i) {
        return integral ? float(env->points[i].mb) : env->points[i].ratio;
    };
    while (env->index + 1 < env->points.count) {
        const SndEnvPoint& a = env->points[env->index];
        const SndEnvPoint& b = env->points[env->index + 1];
        if (env->elapsedMs < b.timeMs) {
            float t = float(int64_t(env->elapsedMs) - int64_t(a.timeMs)) / float(b.timeMs - a.timeMs);
            *value = pointValue(env->index) + t * (pointValue(env->index + 1) - pointValue(env->index));
            return false;
        }
        ++env->index;
    }
    *value = pointValue(env->index);
    return true;
}

// Copies points together with index and elapsed time, so an envelope that is already partly run
// continues from where it stood.
void CopyEnvelope(SndEnvelope* to, const SndEnvelope& from) {
    to->points.Clear();
    to->points.AddRange(from.points.data, from.points.count);
    to->index = from.index;
    to->elapsedMs = from.elapsedMs;
}

// Non-3D sounds always count as in range. Otherwise the squared listener distance must be strictly
// below the audible range squared, or below max factor squared times range squared when the
// instance carries its own nonzero range.
bool InRange(const CSoundImp* s) {
    if (!(s->state.flags & kSndFlag3d))
        return true;
    const float* l = SndListenerPosition();
    float dx = s->state.position[0] - l[0], dy = s->state.position[1] - l[1], dz = s->state.position[2] - l[2];
    float d = dx * dx + dy * dy + dz * dz;
    float limit = SndAudibleRangeSq();
    if ((s->state.flags & kSndFlagRange) && s->state.range != 0)
        limit = SndMaxFactorSq() * s->state.range * s->state.range;
    return d < limit;
}

float DistanceSq(const CSoundImp* s) {
    const float* l = SndListenerPosition();
    float dx = s->state.position[0] - l[0], dy = s->state.position[1] - l[1], dz = s->state.position[2] - l[2];
    return dx * dx + dy * dy + dz * dz;
}

// Level is recomputed first so the voice starts at the current gain; 3D voices get their reverb
// settings and mark the listener dirty before play.
void PlayVoice(CSoundImp* s) {
    s->state.levelMb = ComputeLevel(s);
    if (s->state.flags & kSndFlag3d) {
        SndCurrentDevice()->SetVoiceReverb(s->voice, &s->env);
        SndMarkListenerDirty();
    }
    SndCurrentDevice()->Play(&s->state, SndDataFormat(s->data), s->voice);
}

// Scripted or already virtual instances are left alone. A streamed voice is kept so the stream
// survives the virtual period; other voices are released to the device.
void MakeVirtual(CSoundImp* s) {
    if (s->script || s->isVirtual)
        return;
    s->isVirtual = 1;
    LeaveVoiceQueue(s);
    if (!(s->state.flags & kSndFlagStreamed) && s->voice) {
        SndCurrentDevice()->ReleaseSound(s->voice);
        s->voice = nullptr;
    }
}

// The reverse of MakeVirtual. The instance rejoins the voice queue before a voice is sought, so if
// duplication fails it stays queued but voiceless.
void GiveVoice(CSoundImp* s) {
    if (s->script || !s->isVirtual)
        return;
    s->isVirtual = 0;
    JoinVoiceQueue(s);
    if (s->voice)
        return;  // a stream keeps its voice while virtual
    s->voice = SndDataDuplicateVoice(s->data, s->state.flags);
    if (!s->voice)
        return;
    PlayVoice(s);
}

}  // namespace

void* CSoundImp::operator new(size_t size) {
    return PoolAlloc(&s_soundPool, uint32_t(size), "CSoundImp");
}
void CSoundImp::operator delete(void* block) { PoolFree(&s_soundPool, block); }

void* CSoundHandle::operator new(size_t size) {
    return PoolAlloc(&s_handlePool, uint32_t(size), "CSoundHandle");
}
void CSoundHandle::operator delete(void* block) { PoolFree(&s_handlePool, block); }

// Notifies the instance so it no longer points at this handle; SndSoundDetachHandle clears sound
// first, so destroying an instance does not call back here.
CSoundHandle::~CSoundHandle() {
    if (sound)
        SndSoundOnHandleClosed(sound);
}

// Leaves the instance in the voice queue and in the data's instance list; the caller then runs
// SndSoundStart, or attaches a script, to decide whether it really plays.
CSoundImp* SndSoundCreate(CSndCacheImp* data, CSoundHandle* handle, const SndPlayParams* params,
                          uint32_t flags) {
    EnsureQueues();
    auto* s = new CSoundImp;
    ListInsert(&s_all, s, kListBefore, nullptr);
    s->state.flags = flags;
    s->state.volumeMb = params->volumeMb;
    s->state.gainMb = params->gainMb;
    s->state.pan = params->pan;
    s->state.pitch = params->pitch;
    s->state.range = params->range;
    s->state.loopMs = params->loopMs;
    for (int i = 0; i < 3; ++i)
        s->state.position[i] = params->position[i];
    s->categoryId = params->categoryId;
    SndSourceEnvInit(&s->env);
    CopyEnvelope(&s->volumeEnv, params->volumeEnv);
    CopyEnvelope(&s->pitchEnv, params->pitchEnv);
    CopyEnvelope(&s->panEnv, params->panEnv);
    s->handle = handle;
    if (handle)
        handle->sound = s;
    s->data = data;
    SndCacheAttach(data, s);

    // Without an explicit category id the default one is used, and the flag is set so ComputeLevel
    // includes that category's volume.
    if (!(s->state.flags & kSndFlagCategoryId)) {
        s->categoryId = SndCategoryGetDefaultId();
        s->state.flags |= kSndFlagCategoryId;
    }
    if (!(s->state.flags & kSndFlagVolume))
        s->state.volumeMb = 0;

    // The initial values are read at the envelopes' copied elapsed time, so the voice starts on
    // the envelope rather than on the plain parameters.
    if (s->state.flags & (kSndFlagVolumeEnv | kSndFlagPitchEnv | kSndFlagPanEnv | kSndFlagMetering))
        ListInsert(&s_envelopes, s, kListBefore, nullptr);
    float value;
    if (s->state.flags & kSndFlagPitchEnv) {
        EvaluateEnvelope(&s->pitchEnv, &value, false);
        s->state.pitch = value;
    }
    if (s->state.flags & kSndFlagPanEnv) {
        EvaluateEnvelope(&s->panEnv, &value, false);
        s->state.pan = value;
    }
    if (s->state.flags & kSndFlagVolumeEnv) {
        EvaluateEnvelope(&s->volumeEnv, &value, true);
        s->state.volumeMb = int32_t(value);
    }

    s->category = SndCategoryGet(s->categoryId);
    // Category type bits come from the category only when the flags name none; this happens before
    // PriorityClass so the inherited type affects priority.
    if (s->category && !(s->state.flags & kSndFlagCategoryMask))
        s->state.flags |= s->category->soundType & kSndFlagCategoryMask;

    s->state.levelMb = ComputeLevel(s);
    s->priorityClass = PriorityClass(s->state.flags);
    JoinVoiceQueue(s);
    return s;
}

// Returns false after destroying s, so the caller must not touch s again. A voiced instance gets
// kSndFlagVoiced and counts against its category's activeCount until it is destroyed.
bool SndSoundStart(CSoundImp* s) {
    ASSERT(s->category);
    uint32_t now = SndNowMs();
    s->startMs = s->envelopeTickMs = s->levelTickMs = now;
    uint32_t& flags = s->state.flags;
    // Multichannel data loses both position flags, which also keeps it out of the positioned-loop
    // selection.
    if ((flags & (kSndFlag3d | kSndFlagTrackPosition)) && SndDataFormat(s->data)->channels > 1)
        flags &= ~(kSndFlag3d | kSndFlagTrackPosition);  // only mono sounds are positioned

    if (flags & kSndFlag3d) {
        // Positioned loops start virtual and unvoiced; they never take kSndFlagVoiced and are not
        // counted in activeCount, because their limit is applied by the selection pass.
        if (flags & kSndFlagLoop) {
            ListInsert(&s_positionedLoops, s, kListBefore, nullptr);
            s->isVirtual = 1;
            LeaveVoiceQueue(s);
            return true;  // the selection gives it a voice
        }
        if (!(flags & kSndFlagStreamed) && !InRange(s)) {
            SndSoundDestroy(s);
            return false;
        }
    }

    // s is already in the queue, so it counts. At the cap, the lowest-class oldest entry is
    // compared: if it is s or has an equal or higher class, s is refused; otherwise it is evicted.
    // Example: a new dialog sound (5) evicts a class-1 effect on top.
    if (PriQCount(&s_voiceQueue) >= kHardCap) {
        auto* top = static_cast<CSoundImp*>(PriQFirst(&s_voiceQueue));
        if (top == s || top->priorityClass >= s->priorityClass) {
            SndSoundDestroy(s);
            return false;
        }
        SndSoundDestroy(top);
    }
    if (s->category->activeCount >= s->category->voiceLimit) {
        SndSoundDestroy(s);
        return false;
    }
    // A streamed instance must already hold the voice delivered by SndSoundStreamStep.
    if (!(flags & kSndFlagStreamed))
        s->voice = SndDataDuplicateVoice(s->data, flags);
    if (!s->voice) {
        SndSoundDestroy(s);  // a stream that made no voice fails here too
        return false;
    }
    flags |= kSndFlagVoiced;
    ++s->category->activeCount;
    // Loops never end by themselves, so only one-shots are put on the end check.
    if (!(flags & kSndFlagLoop))
        ListInsert(&s_endCheck, s, kListBefore, nullptr);
    PlayVoice(s);
    return true;
}

// Called repeatedly; only the first call marks the instance streamed and starts the stream task.
// Returns false whenever the poll reports false, and records the voice, its byte count and the
// streamed total once a voice arrives.
bool SndSoundStreamStep(CSoundImp* s) {
    if (!s->streamTask) {
        ASSERT(!(s->state.flags & kSndFlagStreamed));
        s->state.flags |= kSndFlagStreamed;
        s->streamTask = SndDataStartStream(s->data, s->state.flags);
    }
    SndVoice* voice = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    if (!SndDecodePoll(&s->streamTask, &voice, &bytes, &format))
        return false;
    if (voice) {
        s->voice = voice;
        s->streamBytes = bytes;
        SndDataCountStream(s->data, bytes, &format);
        ++s_streamedVoices;
    }
    return true;
}

// Safe to call from any state reached through this module: every counter decrement is guarded by
// the flag or voice that caused the increment.
void SndSoundDestroy(CSoundImp* s) {
    SndSoundDetachHandle(s);
    if ((s->state.flags & kSndFlagStreamed) && s->voice) {
        SndDataGiveBackStream(s->data, s->streamBytes);
        // Guarded so the count cannot wrap below zero.
        if (s_streamedVoices)
            --s_streamedVoices;
    }
    if (s->voice)
        SndCurrentDevice()->ReleaseSound(s->voice);
    s->voice = nullptr;
    // Only admitted instances were counted, so only they give the slot back.
    if (s->state.flags & kSndFlagVoiced) {
        ASSERT(s->category && s->category->activeCount);
        --s->category->activeCount;
    }
    LeaveVoiceQueue(s);
    if (s->timedNode.owner)
        PriQRemove(&s_timedQueue, s);
    ListUnlink(&s->endLink);
    ListUnlink(&s->envLink);
    ListUnlink(&s->loopLink);
    ListUnlink(&s->allLink);
    // The stream task sees its handle closed and ends after its next pass.
    HandleCloseIfSet(s->streamTask);
    HandleCloseIfSet(s->script);
    SndReverbZoneRemove(s);
    SndCacheDetach(s->data, s);
    delete s;
}

void SndSoundInitDataList(List* list) { ListInit(list, LIST_OFFSET(CSoundImp, dataLink)); }

void SndSoundDetachHandle(CSoundImp* s) {
    if (s->handle)
        s->handle->sound = nullptr;
    s->handle = nullptr;
}

// Loops and scripted instances would run on with nobody to stop them, so they end now; plain
// one-shots play out and are reaped later.
void SndSoundOnHandleClosed(CSoundImp* s) {
    s->handle = nullptr;
    if ((s->state.flags & kSndFlagLoop) || s->script)
        SndSoundDestroy(s);
}

// Moves smaller than the quality record's moveSq (a squared distance) are ignored, which keeps
// small jitter from reaching the device and the listener update.
void SndSoundSetPosition(CSoundImp* s, const float position[3]) {
    if (!(s->state.flags & kSndFlagTrackPosition))
        return;
    float dx = position[0] - s->state.position[0], dy = position[1] - s->state.position[1],
          dz = position[2] - s->state.position[2];
    if (dx * dx + dy * dy + dz * dz < SndGetQualityRecord()->moveSq)
        return;
    for (int i = 0; i < 3; ++i)
        s->state.position[i] = position[i];
    SndMarkListenerDirty();
    if (s->voice)
        SndCurrentDevice()->SetPosition(s->voice, s->state.position);
    if (s->script)
        SndScriptSetPosition(s->script, s->state.position);
}

// The level uses millibels, while the script receives the linear gain as given.
void SndSoundSetGain(CSoundImp* s, float gain) {
    s->state.gainMb = SndGainToMb(gain);
    SndSoundRecomputeLevel(s);
    if (s->script)
        SndScriptSetVolume(s->script, gain);
}

float SndSoundLevel(CSoundImp* s) { return s->script ? SndScriptGetLevel(s->script) : SndDataLevel(s->data); }
SndVoice* SndSoundVoice(CSoundImp* s) { return s->voice; }
int32_t SndSoundTotalLevel(CSoundImp* s) { return s->state.levelMb; }
bool SndSoundScripted(CSoundImp* s) { return s->script != nullptr; }
HHandle SndSoundScript(CSoundImp* s) { return s->script; }
int32_t SndSoundGainMb(CSoundImp* s) { return s->state.gainMb; }

// Requires no voice and no script. The instance leaves the voice queue and is queued as due now,
// so its first run happens on the next SndSoundsRunTimed.
void SndSoundAttachScript(CSoundImp* s, HHandle code) {
    ASSERT(!s->voice && !s->script);
    EnsureQueues();
    s->script = SndScriptContextCreate(code, s->state.position, s->state.range, s->state.flags);
    LeaveVoiceQueue(s);
    s->timedNode.key = int32_t(SndNowMs());
    s->timedNode.sequence = s_sequence++;
    PriQPush(&s_timedQueue, s);
}
uint32_t SndSoundVirtual(CSoundImp* s) { return s->isVirtual; }

// Talks to the device only when the clamped level actually changed.
void SndSoundRecomputeLevel(CSoundImp* s) {
    int32_t level = ComputeLevel(s);
    if (level == s->state.levelMb)
        return;
    s->state.levelMb = level;
    if (s->voice)
        SndCurrentDevice()->SetVolume(s->voice, level);
}

// Examines the list from its front: dead entries are destroyed and the walk goes on, while the
// first live entry is reinserted and stops the pass, so each call checks only up to one live
// instance.
void SndSoundsReapEnded() {
    ISndDevice* device = SndCurrentDevice();
    uint32_t now = SndNowMs();
    while (auto* s = ListFirstAs<CSoundImp>(&s_endCheck)) {
        bool alive;
        // Timed loops end by elapsed time. Example: loopMs 5000 started at 1000 is destroyed at
        // now 6000, since 5000 is not below 5000.
        if (s->state.flags & kSndFlagTimedLoop)
            alive = ExeTimeDiff(now, s->startMs) < int32_t(s->state.loopMs);
        else
            alive = s->isVirtual || s->script || (s->voice && device->IsPlaying(s->voice));
        if (!alive) {
            SndSoundDestroy(s);
            continue;
        }
        ListInsert(&s_endCheck, s, kListBefore, nullptr);
        break;
    }
}

// Script-driven instances are the only ones in the timed queue.
void SndSoundsRunTimed() {
    // Runs every due script, then destroys the instance when it reports a wait of 0, or
    // reschedules it at now plus the wait. Example: now 1000 and wait 250 give a due time of 1250.
    // A nonzero wait places the entry after now, so the loop ends.
    EnsureQueues();
    uint32_t now = SndNowMs();
    while (auto* s = static_cast<CSoundImp*>(PriQFirst(&s_timedQueue))) {
        if (ExeTimeDiff(uint32_t(s->timedNode.key), now) > 0)
            break;
        uint32_t wait = SndScriptRun(s->script);
        // A signal activates this instance's reverb zone.
        if (SndScriptPollSignal(s->script))
            SndReverbZoneActivate(s);
        if (!wait) {
            SndSoundDestroy(s);
            continue;
        }
        PriQRemove(&s_timedQueue, s);
        s->timedNode.key = int32_t(now + wait);
        s->timedNode.sequence = s_sequence++;
        PriQPush(&s_timedQueue, s);
    }
}

// Out-of-range loops go virtual. The rest are sorted by category, then nearest first, and each
// category gives voices to its voiceLimit nearest entries. Example: limit 2 and squared distances
// 4, 1 and 9 voice the first two and make the third virtual. The stable sort keeps list order
// among ties.
void SndSoundsSelect3d() {
    s_selection.Clear();
    for (auto* s = ListFirstAs<CSoundImp>(&s_positionedLoops); s; s = ListNextAs(&s_positionedLoops, s)) {
        if (!InRange(s)) {
            MakeVirtual(s);
            continue;
        }
        s->distanceSq = DistanceSq(s);
        s_selection.Add(s);
    }
    std::stable_sort(s_selection.begin(), s_selection.end(), [](const CSoundImp* a, const CSoundImp* b) {
        if (a->category != b->category)
            return a->category < b->category;
        return a->distanceSq < b->distanceSq;
    });
    uint32_t taken = 0;
    const SndCategory* current = nullptr;
    for (CSoundImp* s : s_selection) {
        if (s->category != current) {
            current = s->category;
            taken = 0;
        }
        if (taken < current->voiceLimit) {
            ++taken;
            GiveVoice(s);
        } else {
            MakeVirtual(s);
        }
    }
}

void SndSoundsTickEnvelopes() {
    ISndDevice* device = SndCurrentDevice();
    uint32_t now = SndNowMs();
    // The next entry is taken first because the current one may unlink itself at the end of the
    // pass.
    for (auto* s = ListFirstAs<CSoundImp>(&s_envelopes); s;) {
        auto* next = ListNextAs(&s_envelopes, s);
        uint32_t& flags = s->state.flags;
        // Metering runs every pass and is given at least 1 ms, even when no time has passed.
        if (flags & kSndFlagMetering) {
            uint32_t ms = now - s->levelTickMs;
            SndDataMeter(s->data, ms ? ms : 1);
            s->levelTickMs = now;
        }
        uint32_t since = now - s->envelopeTickMs;
        // Envelopes advance only on voiced instances and only once updateMs has passed; the whole
        // gap is added to each envelope's elapsed time so they stay in step.
        if ((flags & (kSndFlagVolumeEnv | kSndFlagPitchEnv | kSndFlagPanEnv)) && s->voice &&
            since >= SndGetQualityRecord()->updateMs) {
            s->envelopeTickMs = now;
            float value;
            if (flags & kSndFlagVolumeEnv) {
                s->volumeEnv.elapsedMs += since;
                bool done = EvaluateEnvelope(&s->volumeEnv, &value, true);
                if (int32_t(value) != s->state.volumeMb) {
                    s->state.volumeMb = int32_t(value);
                    SndSoundRecomputeLevel(s);
                }
                if (done)
                    flags &= ~kSndFlagVolumeEnv;
            }
            if (flags & kSndFlagPitchEnv) {
                s->pitchEnv.elapsedMs += since;
                bool done = EvaluateEnvelope(&s->pitchEnv, &value, false);
                if (value != s->state.pitch) {
                    s->state.pitch = value;
                    // The pitch ratio scales the data's sample rate; for example 0.5 with 44100 Hz
                    // sets 22050 Hz.
                    device->SetFrequency(s->voice, uint32_t(value * float(SndDataFormat(s->data)->samplesPerSec)));
                }
                if (done)
                    flags &= ~kSndFlagPitchEnv;
            }
            if (flags & kSndFlagPanEnv) {
                s->panEnv.elapsedMs += since;
                bool done = EvaluateEnvelope(&s->panEnv, &value, false);
                if (value != s->state.pan) {
                    s->state.pan = value;
                    device->SetPan(s->voice, value);
                }
                if (done)
                    flags &= ~kSndFlagPanEnv;
            }
        }
        if (!(flags & (kSndFlagVolumeEnv | kSndFlagPitchEnv | kSndFlagPanEnv | kSndFlagMetering)))
            ListUnlink(&s->envLink);
        s = next;
    }
}

// Updates occlusion for each queued voiced instance and pushes its reverb settings; virtual and
// scripted instances are skipped because they are not in the queue.
void SndSoundsPushReverb() {
    SndReverbFrameReset();
    EnsureQueues();
    ISndDevice* device = SndCurrentDevice();
    for (uint32_t i = 0; i < PriQCount(&s_voiceQueue); ++i) {
        auto* s = static_cast<CSoundImp*>(s_voiceQueue.items[i]);
        if (!s->voice)
            continue;
        SndOcclusionUpdate(s->state.position, s->category->effects, &s->env, &s->occlusion, &s->occlusionCheckMs);
        device->SetVoiceReverb(s->voice, &s->env);
    }
}

void SndSoundsRecomputeLevels() {
    EnsureQueues();
    for (uint32_t i = 0; i < PriQCount(&s_voiceQueue); ++i)
        SndSoundRecomputeLevel(static_cast<CSoundImp*>(s_voiceQueue.items[i]));
}

void SndSoundsRecomputeCategory(uint32_t category) {
    EnsureQueues();
    // Matches the category type bits in the flags, not the category id.
    for (uint32_t i = 0; i < PriQCount(&s_voiceQueue); ++i) {
        auto* s = static_cast<CSoundImp*>(s_voiceQueue.items[i]);
        if ((s->state.flags & kSndFlagCategoryMask) == category)
            SndSoundRecomputeLevel(s);
    }
}

// Fades each queued voice starting from its current level; ms must be nonzero.
void SndSoundsFadeVoices(uint32_t ms) {
    ASSERT(ms);
    EnsureQueues();
    for (uint32_t i = 0; i < PriQCount(&s_voiceQueue); ++i) {
        auto* s = static_cast<CSoundImp*>(s_voiceQueue.items[i]);
        if (s->voice)
            SndFadeVoice(s->voice, s->state.levelMb, ms);
    }
}

// Always takes the first entry, because destroying an instance unlinks it from s_all.
void SndSoundsDestroyAll() {
    while (auto* s = ListFirstAs<CSoundImp>(&s_all))
        SndSoundDestroy(s);
}

// Only scripts are reset; other instances keep playing.
void SndSoundsReset() {
    for (auto* s = ListFirstAs<CSoundImp>(&s_all); s; s = ListNextAs(&s_all, s)) {
        if (s->script)
            SndScriptReset(s->script);
    }
}

// Queued instances minus streamed voices, as a signed value.
int32_t SndSoundsCountPlaying() {
    EnsureQueues();
    return int32_t(PriQCount(&s_voiceQueue)) - int32_t(s_streamedVoices);
}

uint32_t SndSoundsCountStreamed() { return s_streamedVoices; }
uint32_t SndSoundsCountTimed() {
    EnsureQueues();
    return PriQCount(&s_timedQueue);
}
bool SndSoundsEndCheckEmpty() { return ListEmpty(&s_endCheck); }
