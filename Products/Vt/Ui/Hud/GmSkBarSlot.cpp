/*
 * One skill slot keeps a cached skill and copy for its agent's slot and pushes every state to its
 * skill picture child through image codes. The cache is filled on a change of agent and again on
 * the character client's bar events, and Check reads it once more before clicks, drops and most
 * events act on it. A click toggles a hero skill, sends an agent action, opens the skill windows,
 * uses the skill or starts a drag, depending on the keys held, the bar's style and the map. A drop
 * either moves a skill between two slots of the same agent or, when it comes from a skill window,
 * goes through PlaceSkill. PlaceSkill picks a copy number and empties any slots that clash. The
 * parent bar supplies the agent and the tooltip placement.
 */
#include "FrCodes.h"
#include "GmSkBarLocal.h"
#include "GmViewCodes.h"
#include "GmCtlSkImage.h"
#include "ChCliSkillBar.h"
#include "ConstSealedDeck.h"
#include "ConstSkill.h"
#include "CtlImage.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCursor.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GrBuild.h"
#include "Log.h"
#include "Mem.h"
#include "TextApi.h"
#include <new>

namespace {

// Slot i answers key action 164 + i, so slot 3 looks for the key bound to action 167.
constexpr uint32_t kKeyActionFirstSlot = 164;
constexpr uint32_t kDimColour = 0xA0000000u;
constexpr uint32_t kFlagLinked = 0x400000, kFlagGroupOfThree = 0x80000;
constexpr uint32_t kNoLinkedSkill = 3422;
constexpr uint32_t kPrefHideUncolouredTips = 52, kPrefDeckSeed = 34;
constexpr uint32_t kDragDroppedOff = 5, kDragAccepted = 3;
constexpr uint32_t kCursorOverTarget = 9075, kCursorDragging = 8957, kCursorNamed = 89820;

// Every slot registers these broadcasts in Create. They reach OnEvent through the default branch,
// which takes codes from 0x10000000 up.
const uint32_t kEvents[] = {
    kSkillEventChargesGrew.code, kSkillEventCharges.code, kSkillEventSlotBit.code, kSkillEventPending.code, kSkillEventActivation.code,
    kSkillEventRecharge.code,    kSkillEventBarChanged.code, kPrEvtFlagChanged.code, kGmSkEvtDim.code,      kGmEvtHintShown.code,
};

struct CSkillBarSlot {
    HFrame frame;
    uint32_t agent;
    int32_t index;
    uint32_t dimmed;
    uint32_t skill;
    uint32_t copy;
    // Stays out of range until the bar sends its first tip pair. RefreshTipPlacement does nothing
    // until then.
    uint32_t tipOrientation;  // 4 unset
    uint32_t tipMode;         // 2 unset
};

// The table is looked up on every call, so replacing its fields takes effect without a new slot.
const GmSkBarServices& S() { return *GmSkBarGetServices(); }

CSkillBarSlot* Object(const FrMessage* m) {
    ASSERT(m->userData && *m->userData);
    return reinterpret_cast<CSkillBarSlot*>(*m->userData);
}
uint32_t Index(const CSkillBarSlot* s) { return uint32_t(s->index); }
HFrame Image(const CSkillBarSlot* s) { return FrGetChild(s->frame, kGmSkSlotImage); }
template <class W, class V>
void ToImage(const CSkillBarSlot* s, FrCode<W> code, V value) {
    FrSend(Image(s), code, value);
}
void ToImage(const CSkillBarSlot* s, FrCode<> code) { FrSend(Image(s), code); }

std::wstring NameOf(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

// Guards every ConstSkillGet in this file. An id past the table's count never gets a record read
// for it.
bool HasRow(uint32_t skill) { return skill < ConstSkillTable().Count(); }

void RefreshAdrenaline(const CSkillBarSlot* s) {
    // Adrenaline is shown only in an explorable area or mission, as {current, needed} for a skill
    // with a row. In any other case null clears it.
    if (s->skill && HasRow(s->skill) && S().missionMap() == 1) {
        const uint32_t charge[2] = {S().adrenaline(s->agent, Index(s)), ConstSkillGet(s->skill)->adrenaline};
        ToImage(s, kGmSkImageAdrenaline, charge);
    } else {
        ToImage(s, kGmSkImageAdrenaline, nullptr);
    }
}

void RefreshTip(const CSkillBarSlot* s) {
    const bool coloured = FrTestStyle(s->frame, kGmSkBarColoured);
    // The tooltip is removed for an empty slot, for an uncoloured bar while preference 52 is set,
    // and while no tooltip procedure is installed.
    if (!s->skill || (!coloured && S().prefFlag(kPrefHideUncolouredTips)) || !S().tipSkill) {
        FrClearTip(s->frame);
        return;
    }
    // A non-hero uses variant 0. A hero uses 1 plus its slot bit.
    const uint32_t variant = S().isHero(s->agent) ? 1 + S().slotBit(s->agent, Index(s)) : 0;
    const uint32_t record[5] = {s->skill, variant, 0, s->agent, 0};
    FrSetTip(s->frame, 0, S().tipSkill, record, sizeof record);
}

// Every value of the slot pushed to its picture again.
void Refresh(const CSkillBarSlot* s) {
    // An empty slot sends 0 for each mark, a zero clock and not-unusable, so the picture shows no
    // leftovers from the previous skill.
    const bool any = s->skill != 0;
    const uint32_t slot = Index(s);
    ToImage(s, kGmSkImageSetSkill, s->skill);
    RefreshAdrenaline(s);
    ToImage(s, kGmSkImageMarkA, any ? S().slotBit(s->agent, slot) : 0);
    ToImage(s, kGmSkImageActive, any ? S().pending(s->agent, slot) : 0);
    ToImage(s, kGmSkImageMarkB, any ? S().activating(s->agent, slot) : 0);
    float recharge[2] = {0, 0};
    if (any && HasRow(s->skill))
        GmSkBarRecharge(S().rechargeLeft(s->agent, slot), ConstSkillGet(s->skill)->recharge, recharge);
    ToImage(s, kGmSkImageRecharge, recharge);
    ToImage(s, kGmSkImageUnusable, any && !S().usableHere(s->skill) ? 1 : 0);
    // The idle mark is set only on a play bar with a skill in an explorable area or mission.
    const bool inUse = FrTestStyle(s->frame, kGmSkBarPlay) && any && S().missionMap() == 1;
    ToImage(s, kGmSkImageIdle, inUse ? 1 : 0);
    RefreshTip(s);
}

// The slot's skill and copy follow the character client's bar, which tells
// every change with UI event 0x1000005E, except when an agent leaves: a bar
// still open for it then reads an empty bar while it shows the old skill.
// The slot is read again and refreshed rather than trusted.
bool Check(CSkillBarSlot* s) {
    uint32_t skill = 0, copy = 0;
    S().getSlot(s->agent, Index(s), &skill, &copy);
    // Returns true when the cache is current. When it returns false, Refresh has already sent
    // fresh values, so callers drop the event's own data.
    if (skill == s->skill && copy == s->copy)
        return true;
    LogPrintfA(2, "GmSkBarSlotProc(): slot %d of agent %u shows skill %u copy %u, the bar holds %u copy %u",
               s->index, s->agent, s->skill, s->copy, skill, copy);
    s->skill = skill;
    s->copy = copy;
    Refresh(s);
    return false;
}

void RefreshKey(const CSkillBarSlot* s) {
    uint32_t key = kGmSkKeyNone;
    // Key labels are shown only on a play bar of the controlled agent. Every other slot gets
    // kGmSkKeyNone.
    if (FrTestStyle(s->frame, kGmSkBarPlay) && s->agent && s->agent == S().controlledAgent()) {
        uint32_t map[kFrKeyMapCount] = {};
        FrGetKeyMap(kFrKeyMapCount, map);
        for (uint32_t k = 0; k < kFrKeyMapCount; ++k)
            if (map[k] == kKeyActionFirstSlot + Index(s)) {
                key = k;
                break;
            }
    }
    ToImage(s, kGmSkImageKey, key);
}

void RefreshTipPlacement(const CSkillBarSlot* s) {
    // Waits until the bar has sent a valid orientation and mode.
    if (s->tipOrientation > 3 || s->tipMode > 1)
        return;
    uint32_t kind = 0, value = 0;
    Vec2 offset = {};
    GmSkBarTipPlacement(s->tipOrientation, s->tipMode, &kind, &value, &offset);
    FrSetTipPlacement(s->frame, kind, value, offset);
}

void Dim(CSkillBarSlot* s, uintptr_t value) {
    // Only unlocked bars dim. Any nonzero value counts as dimmed.
    const uint32_t dimmed = FrTestStyle(s->frame, kGmSkBarUnlocked) && value ? 1 : 0;
    // The early return pairs every cover creation with exactly one destruction, which the assert
    // below relies on.
    if (dimmed == s->dimmed)
        return;
    s->dimmed = dimmed;
    ToImage(s, kGmSkImageDimmed, dimmed);
    if (!dimmed) {
        HFrame cover = FrGetChild(s->frame, kGmSkSlotDimmer);
        ASSERT(cover);
        FrDestroy(cover);
        return;
    }
    // The cover is child 0, fills the slot and takes priority 2. The picture has priority 0.
    HFrame cover = FrCreate(s->frame, kFrStyleFillParent, kGmSkSlotDimmer, CtlImgProc, 0, nullptr);
    FrMouseSetFlags(cover, 0, 0xFFFFFFFFu);
    FrSetPriority(cover, 2);
    HGrMaterial dark = GrBuildSolidMaterial(kDimColour, 992, 0);
    const CtlImgImage image = {dark, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    FrSend(cover, kCtlImgSetImage, &image);
    // The local material handle is closed once the cover has been given its image.
    HandleCloseIfSet(dark);
}

void SetAgent(CSkillBarSlot* s, uint32_t agent) {
    if (agent == s->agent)
        return;
    s->agent = agent;
    ToImage(s, kGmSkImageSetAgent, agent);
    // The skill is read straight from the bar, not through Check, because the cache belongs to the
    // old agent.
    S().getSlot(agent, Index(s), &s->skill, &s->copy);
    Refresh(s);
    RefreshKey(s);
    uint32_t dim = 0;
    // The dim state is asked for over a broadcast, so a slot given a new agent matches slots that
    // were dimmed earlier.
    FrBroadcast(kGmSkEvtDimQuery, &dim);
    Dim(s, dim);
}

void Create(const FrMessage* m, uintptr_t index) {
    ASSERT(index < 8);
    auto* s = new (MEM_ALLOC(sizeof(CSkillBarSlot), kMemZero))
        CSkillBarSlot{m->frame, 0, int32_t(index), 0, 0, 0, 4, 2};
    *m->userData = reinterpret_cast<uintptr_t>(s);
    // The picture gets fixed style bits 0x2080 plus the bar's coloured bit.
    const uint32_t imageStyle = 0x2080 | (m->style & kGmSkBarColoured);
    HFrame image = FrCreate(m->frame, imageStyle, kGmSkSlotImage, GmCtlSkImageProc, 0, nullptr);
    FrMouseSetFlags(image, 0, 0xFFFFFFFFu);
    FrSetPriority(image, 0);
    Refresh(s);
    RefreshTipPlacement(s);
    RefreshKey(s);
    FrMouseSetFlags(m->frame, 8, 0);
    FrRegisterBroadcast(m->frame, kFrCodeKeyMapChanged);
    // Only unlocked bars follow hover changes, and the hover handler asserts this style.
    if (m->style & kGmSkBarUnlocked)
        FrRegisterBroadcast(m->frame, kFrCodeHoverChanged);
    for (uint32_t code : kEvents)
        FrRegisterBroadcast(m->frame, code);
}

// ---- clicks, drags and drops ----

void Click(CSkillBarSlot* s, const FrMouseMsg* click) {
    // Only button 0 acts.
    if (click->button != 0)
        return;
    // Every decision below uses the slot's current skill, not a stale cache.
    Check(s);
    const uint32_t slot = Index(s);
    // The branches run in order: hero toggle, agent action in an outpost, opening the skill
    // windows, use in a mission, and finally a drag.
    const bool hero = S().isHero(s->agent);
    if (hero && s->skill) {
        uint32_t toggle = 0;
        FrBroadcast(kGmSkEvtHeroToggleQuery, &toggle);
        if (toggle) {
            S().heroToggle(s->agent, slot);
            return;
        }
    }
    const uint32_t mission = S().missionMap();
    if (S().actionKeyDown() && mission == 0) {
        // In an outpost or town, a click with the call-out key held sends agent action 9 for the
        // slot's agent.
        S().agentAction(9, s->agent);
        return;
    }
    if (FrTestStyle(s->frame, kGmSkBarUnlocked)) {
        FrBroadcast(kGmSkEvtOpenSkills, s->agent);
        return;
    }
    if (FrTestStyle(s->frame, kGmSkBarPlay) && s->skill && mission == 1) {
        // A hero whose skill is activating is cancelled. Otherwise the hero uses it on the
        // selected or auto target.
        if (!hero)
            S().useSlot(s->agent, slot);
        else if (S().activating(s->agent, slot))
            S().heroCancel(s->agent, slot);
        else
            S().heroUse(s->agent, slot, S().selectedOrHover());
        return;
    }
    if (!s->skill)
        return;
    Vec2 size = {};
    FrGetPlacementInfo(Image(s), nullptr, &size, nullptr, nullptr);
    // The cursor picture is the slot picture's size, held at its centre.
    HFrame cursor = FrCursorAttachFrame(0, GmCtlSkImageProc, 0, size, {size.x / 2, size.y / 2});
    if (cursor)
        FrSend(cursor, kGmSkImageSetSkill, s->skill);
    // The drag carries the slot index, so the drop can check that the source still holds the
    // skill.
    const GmSkDragData data = {s->skill, s->agent, slot};
    FrDragBegin(s->frame, 0, 0, kGmSkDrag, data);
}

void DragOver(CSkillBarSlot* s, const FrDragMsg* d) {
    const GmSkDragData* data = FrDragData(kGmSkDrag, d);
    if (!data)
        return;
    // A drop is accepted only from the same agent and only for a different skill. Skill window
    // drags are refused outside outposts and towns.
    const bool accept = s->agent && data->agent == s->agent && data->skill != s->skill &&
                        !(data->sourceSlot == kGmSkDragFromOutside && S().missionMap() != 0);
    ToImage(s, kGmSkImageDropTarget, accept ? 1 : 0);
    FrDragAnswer(d, accept ? kDragAccepted : 0);
}

// How many copies of the skill the slot's agent may have on its bar.
uint32_t Allowance(const CSkillBarSlot* s, uint32_t skill) {
    // The controlled agent gets one copy on a sealed map whose deck, from preference 34, holds the
    // skill for its profession or for profession 0. It also gets one copy on maps 721 to 725. Any
    // other case falls through to its inventory count, including a sealed map with seed 0.
    if (s->agent == S().controlledAgent()) {
        const uint32_t map = S().mapId();
        if (ConstSealedDeckIsSealedMap(map)) {
            const uint32_t seed = S().prefNumber(kPrefDeckSeed);
            const ConstSkill::CSkill* r = ConstSkillGet(skill);
            const bool elite = r->flags & kConstSkillFlagOnePerBar;
            if (seed && (ConstSealedDeckHasSkill(skill, seed, r->profession, elite) ||
                         ConstSealedDeckHasSkill(skill, seed, 0, elite)))
                return 1;
        } else if (map >= 721 && map <= 725) {
            return 1;
        }
        return S().skillCopies(skill);
    }
    if (S().isHero(s->agent)) {
        // The skill windows offer a hero only the account's unlocked skills,
        // but the unlocks are the server's word: a skill without one is
        // refused here rather than trusted.
        if (!S().skillUnlocked(skill)) {
            LogPrintfA(2, "GmSkBarSlotProc(): skill %u is not unlocked on the account, not placed on a hero's bar",
                       skill);
            return 0;
        }
        return 1;
    }
    return 0;
}

void PlaceSkill(CSkillBarSlot* s, uint32_t dropped) {
    // Dropping the slot's own skill, or one without a row, changes nothing.
    if (dropped == s->skill || !HasRow(dropped))
        return;
    uint32_t skill = dropped;
    const ConstSkill::CSkill* record = ConstSkillGet(skill);
    // A linked skill places its linked row instead, when that row exists.
    if ((record->flags & kFlagLinked) && record->word23 != kNoLinkedSkill && HasRow(record->word23))
        skill = record->word23;
    if (skill == 3068)
        skill = 411;
    if (!HasRow(skill))
        return;
    const uint32_t allowed = Allowance(s, skill);
    if (!allowed)
        return;
    uint32_t used = 0, bar[8] = {};
    int32_t first = -1;
    // Collects the copy numbers of this skill already on the bar. Going down from slot 7 leaves
    // first at the lowest slot holding copy 0. Copies from 32 up are ignored.
    for (int32_t i = 7; i >= 0; --i) {
        uint32_t held = 0, copy = 0;
        S().getSlot(s->agent, uint32_t(i), &held, &copy);
        bar[i] = held;
        if (held == skill && copy < 32) {
            used |= 1u << copy;
            if (copy == 0)
                first = i;
        }
    }
    uint32_t copy = 0;
    // Takes the lowest free copy number. With copies 0 and 2 on the bar, used is 0b101 and copy
    // becomes 1.
    while (copy < 32 && (used >> copy & 1))
        ++copy;
    // With one copy allowed and copy 0 on slot 5, slot 5 is emptied and the skill lands here as
    // copy 0.
    if (copy >= allowed) {
        // Every allowed copy is on the bar: the first one moves here.
        if (first < 0) {
            LogPrintfA(2, "GmSkBarSlotProc(): skill %u fills its %u copies without copy 0", skill, allowed);
            return;
        }
        S().setSlot(s->agent, uint32_t(first), 0, 0);
        copy = 0;
    } else {
        // Each held skill must have a row, because a cleared slot's record is read below.
        for (uint32_t held : bar)
            if (!HasRow(held)) {
                LogPrintfA(2, "GmSkBarSlotProc(): the bar of agent %u holds skill %u without a row", s->agent, held);
                return;
            }
        // Each set bit of conflicts names a slot that is emptied. Losing a skill with the
        // group-of-three flag posts its name to chat channel 10.
        const uint32_t conflicts = ConstSkillBarConflicts(dropped, Index(s), bar);
        for (uint32_t i = 0; i < 8; ++i) {
            if (!(conflicts >> i & 1))
                continue;
            S().setSlot(s->agent, i, 0, 0);
            const ConstSkill::CSkill* gone = ConstSkillGet(bar[i]);
            if (bar[i] && (gone->flags & kFlagGroupOfThree))
                S().showMessage(10, TextEncodeStringArgs(0x11A04, 1, 3u, 10, TextEncodeString(gone->nameId), 0));
        }
    }
    S().setSlot(s->agent, Index(s), skill, copy);
}

void Drop(CSkillBarSlot* s, const FrDragMsg* d) {
    const GmSkDragData* data = FrDragData(kGmSkDrag, d);
    if (!data)
        return;
    ASSERT(data->skill && data->agent && data->sourceSlot <= kGmSkDragFromOutside);
    // Check runs first so the target's cache is current before the bar changes.
    Check(s);
    if (data->sourceSlot == kGmSkDragFromOutside) {
        PlaceSkill(s, data->skill);
    } else {
        uint32_t held = 0, copy = 0;
        S().getSlot(data->agent, data->sourceSlot, &held, &copy);
        // The move happens only if the source slot still holds the dragged skill, since the bar
        // may have changed during the drag.
        if (held == data->skill)
            S().moveSlot(data->agent, data->sourceSlot, Index(s));
    }
    ToImage(s, kGmSkImageDropTarget, 0);
}

void DragEnd(CSkillBarSlot* s, const FrDragMsg* d) {
    ASSERT(FrDragIs(kGmSkDrag, d));
    // Answer 5 means the skill was dropped off the bar, which empties the source slot. The cursor
    // is cleared in every case.
    if (d->answer == kDragDroppedOff)
        S().setSlot(s->agent, Index(s), 0, 0);
    FrClearCursor(s->frame);
    FrCursorDetachFrame();
}

void DragCursor(CSkillBarSlot* s, const FrDragMsg* d) {
    // A nonzero answer means a slot accepted the drag.
    if (d->answer) {
        FrSetCursorImage(s->frame, NameOf(kCursorOverTarget).c_str(), 0, 0);
        return;
    }
    FrSetCursorImage(s->frame, NameOf(kCursorDragging).c_str(), 0, 0);
    FrSetCursorByName(s->frame, NameOf(kCursorNamed).c_str());
}

// ---- UI events ----

bool Mine(const CSkillBarSlot* s, uint32_t agent, uint32_t skill, uint32_t copy) {
    // Events name a skill and copy, so a slot acts only on events for exactly what it shows.
    return agent == s->agent && skill == s->skill && copy == s->copy;
}

void OnEvent(const FrMessage* m, CSkillBarSlot* s, uintptr_t w) {
    switch (m->code) {
    case kSkillEventChargesGrew.code: {
        const SkillChargesGrewEvent* r = FrWParam(kSkillEventChargesGrew, w);
        if (r && r->agent == s->agent)
            ToImage(s, kGmSkImageAdrenalineTime, &r->amount);
        return;
    }
    case kSkillEventCharges.code:
        // When Check fails, Refresh has already sent the adrenaline, so this refresh would repeat
        // it.
        if (const AgentId* agent = FrWParam(kSkillEventCharges, w); agent && *agent == s->agent && Check(s))
            RefreshAdrenaline(s);
        return;
    case kSkillEventSlotBit.code: {
        const SkillSlotBitEvent* r = FrWParam(kSkillEventSlotBit, w);
        // The event's bit is matched against the slot index.
        if (r && r->agent == s->agent && r->bit == Index(s) && Check(s)) {
            ToImage(s, kGmSkImageMarkA, r->value);
            RefreshTip(s);
        }
        return;
    }
    case kSkillEventPending.code:
    case kSkillEventActivation.code: {
        // Pending and activation share one record layout. The event code decides which mark is
        // set.
        const SkillStateEvent* r = FrWParam(kSkillEventPending, w);
        if (r && r->agent == s->agent && Check(s) && Mine(s, r->agent, r->skill, r->copy))
            ToImage(s, m->code == kSkillEventPending.code ? kGmSkImageActive : kGmSkImageMarkB, r->state);
        return;
    }
    case kSkillEventRecharge.code: {
        const SkillRechargeEvent* r = FrWParam(kSkillEventRecharge, w);
        if (r && r->agent == s->agent && Check(s) && Mine(s, r->agent, r->skill, r->copy)) {
            const float pair[2] = {r->secondsLeft, r->totalSeconds};
            ToImage(s, kGmSkImageRecharge, pair);
        }
        return;
    }
    case kSkillEventBarChanged.code: {
        const AgentId* agent = FrWParam(kSkillEventBarChanged, w);
        if (!agent || *agent != s->agent)
            return;
        const uint32_t old = s->skill;
        // Read directly, since this event is the bar's own change. A new non-empty skill in an
        // explorable area or mission plays the capture effect.
        S().getSlot(s->agent, Index(s), &s->skill, &s->copy);
        if (s->skill && s->skill != old && S().missionMap() == 1)
            ToImage(s, kGmSkImageCapture);
        Refresh(s);
        return;
    }
    case kPrEvtFlagChanged.code:
        if (const PrChange* change = FrWParam(kPrEvtFlagChanged, w); change && change->index == kPrefHideUncolouredTips)
            RefreshTip(s);
        return;
    case kGmSkEvtDim.code: Dim(s, FrWParam(kGmSkEvtDim, w)); return;
    case kGmEvtHintShown.code:
        // Slot 0 answers hint 6 and slot 7 answers hint 13, and only on the controlled agent's
        // bar.
        if (FrWParam(kGmEvtHintShown, w) == Index(s) + 6 && s->agent && s->agent == S().controlledAgent())
            ToImage(s, kGmSkImageCapture);
        return;
    default: return;
    }
}

}  // namespace

uintptr_t GmSkBarSlotProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The creation parameter is the slot index, which must be below 8.
    case kFrCodeCreate.code: Create(m, *FrWParam(kFrCodeCreate, w)); return 0;
    case kFrCodeDestroy.code:
        MemFree(Object(m));
        *m->userData = 0;
        return 0;
    case kFrCodeMouseDown.code: Click(Object(m), FrWParam(kFrCodeMouseDown, w)); return 0;
    case kFrCodeMouseOver.code: {
        CSkillBarSlot* s = Object(m);
        // Unlocked bars take their hover from the hover broadcast instead.
        if (FrTestStyle(m->frame, kGmSkBarUnlocked))
            return 0;
        const uint32_t over = FrWParam(kFrCodeMouseOver, w);
        if (!over)
            ToImage(s, kGmSkImageHover, 0);
        else if (s->skill)
            ToImage(s, kGmSkImageHover, over);
        return 0;
    }
    case kFrCodeDragEnd.code: DragEnd(Object(m), FrWParam(kFrCodeDragEnd, w)); return 0;
    case kFrCodeDragUpdate.code: DragCursor(Object(m), FrWParam(kFrCodeDragUpdate, w)); return 0;
    case kFrCodeDrop.code: Drop(Object(m), FrWParam(kFrCodeDrop, w)); return 0;
    case kFrCodeDropTarget.code:
        // A zero wparam clears the drop highlight.
        if (!w)
            ToImage(Object(m), kGmSkImageDropTarget, 0);
        return 0;
    case kFrCodeDragOver.code: DragOver(Object(m), FrWParam(kFrCodeDragOver, w)); return 0;
    case kFrCodeKeyMapChanged: RefreshKey(Object(m)); return 0;
    case kFrCodeHoverChanged: {
        ASSERT(m->style & kGmSkBarUnlocked);
        HFrame over = HFrame(w);
        HFrame bar = FrGetParent(m->frame);
        // The hover lights whenever the hovered frame is anywhere inside the parent bar, so all
        // slots of an unlocked bar light together.
        ToImage(Object(m), kGmSkImageHover, over && FrIsDescendant(over, bar) ? 1 : 0);
        return 0;
    }
    case kGmSkSlotSetAgent.code: SetAgent(Object(m), FrWParam(kGmSkSlotSetAgent, w)); return 0;
    case kGmSkSlotSetTip.code: {
        const uint32_t* tip = FrWParam(kGmSkSlotSetTip, w);
        ASSERT(tip && tip[0] < 4 && tip[1] < 2);
        CSkillBarSlot* s = Object(m);
        // The placement is set again only when the pair changes.
        if (tip[0] != s->tipOrientation || tip[1] != s->tipMode) {
            s->tipOrientation = tip[0];
            s->tipMode = tip[1];
            RefreshTipPlacement(s);
        }
        return 0;
    }
    default:
        // Broadcast codes from 0x10000000 up go to OnEvent, which ignores any it does not know.
        if (m->code >= 0x10000000u) {
            OnEvent(m, Object(m), w);
            return 0;
        }
        return FrDefProc(m, w, l);
    }
}
