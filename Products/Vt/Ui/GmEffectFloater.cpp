/*
 * Keeps an owned copy of a floater frame's creation record. On create, the record whose address is
 * the first word at wparam is copied with each of its three key tracks into one zeroed block, and
 * that block's address is stored both in the message's user word and in the frame's user data. On
 * destroy, the key arrays and the block are freed and both words are zeroed.
 * GmEffectFloaterGetRecord reads the frame's word, so it returns the copy only between those two
 * messages.
 */
#include "GmEffectFloater.h"
#include "EdError.h"
#include "Mem.h"

namespace {

constexpr const char* kSource = "GmEffectFloater";

struct Floater {
    GmEffectFloaterRecord record;
    GmEffectFloaterKey* keys[3];
};

Floater* Copy(const GmEffectFloaterRecord* r) {
    ASSERT_AS(r, kSource);
    // The block is zeroed, so keys[t] stays null for any track with no keys, and destroy skips it.
    auto* f = static_cast<Floater*>(MemAlloc(sizeof(Floater), kMemZero, kSource, __LINE__));
    f->record = *r;
    for (int t = 0; t < 3; ++t) {
        const GmEffectFloaterTrack& track = r->tracks[t];
        ASSERT_AS(track.keys || !track.count, kSource);
        if (!track.count)
            continue;
        f->keys[t] = static_cast<GmEffectFloaterKey*>(
            MemAlloc(sizeof(GmEffectFloaterKey) * track.count, 0, kSource, __LINE__));
        for (uint32_t k = 0; k < track.count; ++k)
            f->keys[t][k] = track.keys[k];
        // The copy's track now points at its own array rather than the caller's; an empty track
        // keeps the pointer copied from the caller.
        f->record.tracks[t].keys = f->keys[t];
    }
    return f;
}

}  // namespace

uintptr_t GmEffectFloaterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate:
        *m->userData = reinterpret_cast<uintptr_t>(
            Copy(reinterpret_cast<const GmEffectFloaterRecord*>(*reinterpret_cast<const uintptr_t*>(w))));
        // The frame's own word shows the record to the floater's users.
        FrSetUserData(m->frame, *m->userData);
        break;
    case kFrCodeDestroy:
        // The words are zeroed below, so a second destroy finds null and frees nothing.
        if (auto* f = reinterpret_cast<Floater*>(*m->userData)) {
            for (GmEffectFloaterKey* keys : f->keys)
                if (keys)
                    MemFree(keys);
            MemFree(f);
            *m->userData = 0;
            FrSetUserData(m->frame, 0);
        }
        break;
    }
    return FrDefProc(m, w, l);
}

const GmEffectFloaterRecord* GmEffectFloaterGetRecord(HFrame floater) {
    ASSERT_AS(floater, kSource);
    auto* f = reinterpret_cast<Floater*>(FrGetUserData(floater));
    // Null when the frame holds no floater.
    return f ? &f->record : nullptr;
}
