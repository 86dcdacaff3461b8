/*
 * Turns the listener's position into sound each frame: SoundUpdate weighs every emitter in range
 * and feeds the weights to the two layers through Contribute, then Mix sorts each layer, fades out
 * stale or surplus entries, starts new sounds and sets volumes. Every sound system call goes
 * through s_backEnd. Each layer's frame counter marks which entries are current: an entry not
 * contributed to in the latest update is faded out by the Mix that follows.
 */
#include "MapFrame.h"
#include "MapLocal.h"
#include "SndApi.h"
#include "SoundApi.h"
#include <utility>

// stopFade must both fade and close the handle, so SndStop is paired with HandleClose.
static void ClientStopFade(HSound sound, uint32_t fadeMs) {
    SndStop(sound, fadeMs);
    HandleClose(sound);
}

static const SoundBackEnd kClientBackEnd = {SndPlay, SndSetVolume, ClientStopFade, HandleClose};
static const SoundBackEnd* s_backEnd = &kClientBackEnd;

void SoundTestSetBackEnd(const SoundBackEnd* backEnd) {
    // Null restores the client back end, so s_backEnd is never null.
    s_backEnd = backEnd ? backEnd : &kClientBackEnd;
}

// Closes handles at once, without a fade, and empties the layer.
static void CloseLayer(SoundLayer* layer) {
    for (SoundLayerEntry& entry : layer->entries)
        if (entry.handle)
            s_backEnd->close(entry.handle);
    layer->entries.Clear();
}

void SoundDestroy(SoundContext* context) {
    ASSERT(context);
    CloseLayer(&context->layerA);
    CloseLayer(&context->layerB);
    SoundReleaseName(context->defaultA);
    SoundReleaseName(context->defaultB);
    for (const SoundEmitter& e : context->emitters) {
        SoundReleaseName(e.soundA);
        SoundReleaseName(e.soundB);
    }
    delete context;
}

static void Contribute(SoundLayer* layer, int32_t key, const wchar_t* sound, float weight) {
    if (!layer->enabled)
        return;
    for (SoundLayerEntry& entry : layer->entries) {
        if (entry.key != key)
            continue;
        // Contributions to one key within a frame add up; the first one of a new frame replaces
        // the weight left from an older frame.
        if (entry.stamp == layer->frame) {
            entry.weight += weight;
        } else {
            entry.stamp = layer->frame;
            entry.weight = weight;
        }
        return;
    }
    layer->entries.Add({0, layer->frame, key, sound, nullptr, weight});
}

// Current entries first, the heaviest of them first.
static bool Before(const SoundLayerEntry& a, const SoundLayerEntry& b) {
    if (a.stamp != b.stamp)
        return a.stamp < b.stamp;
    return a.weight > b.weight;
}

// Quicksort with Hoare partitioning on Before. The pivot is copied because swaps can move its
// slot, and recursing only into the smaller part keeps the stack depth near log2 of the count.
static void Sort(SoundLayerEntry* entries, int32_t low, int32_t high) {
    while (low < high) {
        const SoundLayerEntry pivot = entries[(low + high) / 2];
        int32_t i = low, j = high;
        while (i <= j) {
            while (Before(entries[i], pivot))
                ++i;
            while (Before(pivot, entries[j]))
                --j;
            if (i <= j)
                std::swap(entries[i++], entries[j--]);
        }
        // The smaller side by recursion, the larger by the loop.
        if (j - low < high - i) {
            Sort(entries, low, j);
            low = i;
        } else {
            Sort(entries, i, high);
            high = j;
        }
    }
}

static void Mix(SoundLayer* layer, uint32_t flags) {
    if (!layer->enabled || layer->entries.Empty())
        return;
    Array<SoundLayerEntry>& entries = layer->entries;
    if (entries.Count() >= 2)
        Sort(entries.Data(), 0, int32_t(entries.Count()) - 1);
    float total = 0;
    for (uint32_t i = 0; i < entries.Count();) {
        SoundLayerEntry& entry = entries[i];
        // Entries nobody contributed to this frame, and any at position kSoundLayerVoices or
        // beyond, are faded out and removed.
        if (entry.stamp != layer->frame || i >= kSoundLayerVoices) {
            if (entry.handle)
                s_backEnd->stopFade(entry.handle, kSoundFadeOutMs);
            // The last entry takes this place and is looked at next.
            entry = entries.Last();
            entries.SetCount(entries.Count() - 1);
            continue;
        }
        total += entry.weight;
        // A failed start is kept on the entry so it is not retried every frame.
        if (!entry.handle && !entry.failed) {
            entry.handle = s_backEnd->play(entry.sound, flags);
            entry.failed = entry.handle ? 0 : 1;
        }
        ++i;
    }
    // Clamping to 1 scales volumes down only when the weights total more than 1: weights 0.5 and
    // 0.3 play at 0.5 and 0.3, weights 1 and 1 at 0.5 each.
    if (total < 1)
        total = 1;
    for (const SoundLayerEntry& entry : entries)
        if (entry.handle)
            s_backEnd->setVolume(entry.handle, entry.weight / total);
}

// Whether the candidate, at distance d (squared) from the listener, takes
// layer B from the emitter chosen so far at distance h.
static bool Replaces(const SoundEmitter& candidate, float d, const SoundEmitter& chosen, float h) {
    // Inside the chosen emitter's inner circle, a candidate must be inside its own inner circle
    // and no farther away.
    if (h <= chosen.innerSq)
        return d <= candidate.innerSq && d <= h;
    // Between the chosen emitter's inner and middle circles, a candidate within its own middle
    // circle wins if it is inside its inner circle or closer.
    if (h <= chosen.middleSq)
        return d <= candidate.middleSq && (d <= candidate.innerSq || d <= h);
    return d <= candidate.middleSq || d <= h;
}

void SoundUpdate(SoundContext* context, const float listener[2]) {
    ASSERT(context && listener);
    ++context->layerA.frame;
    ++context->layerB.frame;
    float sum = 0;
    int32_t chosen = -1;
    float h = 0;
    for (uint32_t i = 0; i < context->emitters.Count(); ++i) {
        const SoundEmitter& e = context->emitters[i];
        const float dx = e.x - listener[0], dy = e.y - listener[1];
        const float d = dx * dx + dy * dy;
        if (d > e.outerSq)
            continue;
        // Weight falls linearly in squared distance, from 1 at the inner circle to 0 at the outer
        // one: innerSq 100, outerSq 400 and d 250 give 150 / 300 = 0.5.
        const float w = d < e.innerSq ? 1 : (e.outerSq - d) / (e.outerSq - e.innerSq);
        if (e.soundA) {
            Contribute(&context->layerA, int32_t(i), e.soundA, w);
            sum += w;
        }
        if (e.soundB && (chosen < 0 || Replaces(e, d, context->emitters[uint32_t(chosen)], h))) {
            chosen = int32_t(i);
            h = d;
        }
    }
    // The default A sound tops the layer up to 1: emitter weights summing to 0.3 leave it 0.7.
    if (sum < 1 && context->defaultA)
        Contribute(&context->layerA, -1, context->defaultA, 1 - sum);
    if (chosen < 0) {
        if (context->defaultB)
            Contribute(&context->layerB, -1, context->defaultB, 1);
    } else {
        const SoundEmitter& e = context->emitters[uint32_t(chosen)];
        // Past the chosen emitter's middle circle only the default B plays, rising from 0 there to
        // 1 at the outer circle, and any entry of the emitter's goes stale and fades.
        if (h <= e.middleSq) {
            const float w = h <= e.innerSq ? 1 : (e.middleSq - h) / (e.middleSq - e.innerSq);
            Contribute(&context->layerB, chosen, e.soundB, w);
        } else if (context->defaultB) {
            Contribute(&context->layerB, -1, context->defaultB, (h - e.middleSq) / (e.outerSq - e.middleSq));
        }
    }
    Mix(&context->layerA, kSoundFlagsLayerA);
    Mix(&context->layerB, kSoundFlagsLayerB);
}

static void Enable(SoundLayer* layer, uint32_t enable) {
    if (layer->enabled && !enable) {
        for (SoundLayerEntry& entry : layer->entries)
            if (entry.handle)
                s_backEnd->stopFade(entry.handle, kSoundDisableFadeMs);
        layer->entries.Clear();
    }
    // Switching a layer back on only sets the flag; its entries return with the next update's
    // contributions.
    layer->enabled = enable ? 1 : 0;
}

void SoundEnableLayers(SoundContext* context, uint32_t enableB, uint32_t enableA) {
    ASSERT(context);
    Enable(&context->layerB, enableB);
    Enable(&context->layerA, enableA);
}

static void FrameUpdate(MapRecord* map, const float target[3]) {
    if (map->sound)
        SoundUpdate(static_cast<SoundContext*>(map->sound), target);
}

// Assigned during static initialization. The map's 3-value target reaches SoundUpdate, which reads
// only the first two values as the listener.
static const bool s_frameOpsRegistered = (MapFrameGetOps()->soundUpdate = FrameUpdate, true);
