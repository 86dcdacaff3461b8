/*
 * Shows an activation bar for each skill the controlled agent activates. A skill-times broadcast
 * with a long enough time starts a progress bar under a fresh child id. The release or end
 * broadcast that follows completes or interrupts the bar at that id, then fades it out and
 * destroys it. Bar ids cycle from kGmSkWarmupFirstId to kGmSkWarmupLastId through
 * GmSkWarmupNextId, and the frame's state keeps the current id. The controlled agent is read
 * through a services table that tests can replace.
 */
#include "GmSkWarmup.h"
#include "FrCodes.h"
#include "GmCtlSkProgress.h"
#include "ChCli.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "Mem.h"
#include <cmath>
#include <new>

namespace {

constexpr float kFadeIn = 1.0f, kFadeDone = 1.0f, kFadeInterrupted = 2.0f;
constexpr uint32_t kBarStyle = 0x1080;

uint32_t Controlled() { return ChCliGetControlledAgentId(); }
const GmSkWarmupServices kReal = {Controlled};
// Starts as the real services; GmSkWarmupGetServices lets tests overwrite its entries.
GmSkWarmupServices s_services = kReal;

struct CSkillWarmup {
    uint32_t current = kGmSkWarmupFirstId;
    int32_t nextPriority = 0;
};

CSkillWarmup* Object(const FrMessage* m) {
    ASSERT(m->userData && *m->userData);
    return reinterpret_cast<CSkillWarmup*>(*m->userData);
}

// Agent 0 never counts, even if the services report 0.
bool Controlled(AgentId agent) { return agent && agent == s_services.controlledAgent(); }

void FadeOut(HFrame bar, float seconds) { FrFade(bar, 1.0f, 0.0f, seconds, kFrFadeDestroy | kFrFadeFromStart); }

// The activation's seconds are the event's first time.
void Start(const FrMessage* m, const AvCharSkillTimesEvent* a) {
    // The negated comparison also rejects a NaN time; activations shorter than kGmSkWarmupShortest
    // get no bar.
    if (!a || !Controlled(a->agent) || !(a->first >= kGmSkWarmupShortest))
        return;
    CSkillWarmup* w = Object(m);
    // The id moves before the bar is created, so the bar holds the id that End later reads.
    w->current = GmSkWarmupNextId(w->current);
    HFrame bar = FrCreate(m->frame, kBarStyle, int32_t(w->current), GmCtlSkProgressProc, 0, nullptr);
    FrSetPriority(bar, w->nextPriority++);
    FrSend(bar, kGmSkProgressSetSkill, a->skill);
    FrSend(bar, kGmSkProgressStart, &a->first);
    FrFade(bar, 0.0f, 1.0f, kFadeIn, kFrFadeFromStart);
}

void End(const FrMessage* m, FrCode<> code, float fade) {
    CSkillWarmup* w = Object(m);
    if (HFrame bar = FrGetChild(m->frame, int32_t(w->current))) {
        FrSend(bar, code);
        FadeOut(bar, fade);
    }
    // End always advances, even when no bar exists; a following Start advances once more before it
    // creates its bar.
    w->current = GmSkWarmupNextId(w->current);
}

}  // namespace

GmSkWarmupServices* GmSkWarmupGetServices() { return &s_services; }
const GmSkWarmupServices& GmSkWarmupRealServices() { return kReal; }

// GmSkWarmupNextId(kGmSkWarmupLastId) gives kGmSkWarmupFirstId, and any id past the last wraps the
// same way.
uint32_t GmSkWarmupNextId(uint32_t id) { return id >= kGmSkWarmupLastId ? kGmSkWarmupFirstId : id + 1; }

uintptr_t GmSkWarmupProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeCreate.code:
        *m->userData = reinterpret_cast<uintptr_t>(new (MEM_ALLOC(sizeof(CSkillWarmup), 0)) CSkillWarmup);
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        for (uint32_t code : {kAvEventSkillRelease.code, kAvEventSkillEnd.code, kAvEventSkillTimes.code})
            FrRegisterBroadcast(m->frame, code);
        return 0;
    case kFrCodeDestroy.code:
        MemFree(Object(m));
        *m->userData = 0;
        return 0;
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        const uint32_t id = uint32_t(n->childId);
        // Only children in the bar id range count; a bar that reports itself full fades out over
        // kFadeDone, like a completed one.
        if (id >= kGmSkWarmupFirstId && id <= kGmSkWarmupLastId && n->code == kGmSkProgressNotifyFull.code)
            FadeOut(n->frame, kFadeDone);
        return 0;
    }
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = {r->availableWidth, std::fmax(std::fmin(r->availableWidth * 0.08f, r->availableHeight), 20.0f)};
        return 0;
    }
    case kAvEventSkillTimes.code: Start(m, FrWParam(kAvEventSkillTimes, w)); return 0;
    case kAvEventSkillRelease.code:
        if (const AvCharSkillEvent* e = FrWParam(kAvEventSkillRelease, w); e && Controlled(e->agent))
            End(m, kGmSkProgressCompleted, kFadeDone);
        return 0;
    case kAvEventSkillEnd.code:
        if (const AvCharSkillEvent* e = FrWParam(kAvEventSkillEnd, w); e && Controlled(e->agent))
            End(m, kGmSkProgressInterrupted, kFadeInterrupted);
        return 0;
    // Every other message returns 0 without passing through FrDefProc.
    default: return 0;
    }
}
