/*
 * The skill bar frame makes eight slot children with GmSkBarSlotProc, one per index, and keeps a
 * small record of its frame, agent, orientation and mode. Mode is fixed at creation from the map
 * kind. Orientation is worked out again from the bar's place in its parent each time it moves. The
 * pair goes to every slot as their tooltip placement, and it picks the background art row. Layout
 * and measuring both use GmSkBarGetGrid, so the slots tile the same grid the bar asked for. Every
 * outside read and request goes through s_services, a copy of kReal that can be replaced field by
 * field through GmSkBarGetServices.
 */
#include "FrCodes.h"
#include "GmSkBarLocal.h"
#include "GmChat.h"
#include "GmCtlSkImage.h"
#include "GmSkHelpers.h"
#include "GmTipSkill.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "AcctCliApi.h"
#include "ChCliSkillBar.h"
#include "AvSelect.h"
#include "CommCli.h"
#include "EdError.h"
#include "File.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrRect.h"
#include "Mem.h"
#include "MsCli.h"
#include "PrApi.h"
#include <cmath>
#include <limits>
#include <new>

namespace {

void GetSlot(uint32_t agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
    *skill = *copy = 0;
    // Both outputs are zeroed first, so agent 0 reads as an empty slot without a call to the skill
    // bar client.
    if (agent)
        SkillBarGetSlot(agent, slot, skill, copy);
}
uint32_t Charge(uint32_t agent, uint32_t slot) { return SkillBarGetShownCharge(agent, slot); }
uint32_t Bit(uint32_t agent, uint32_t slot) { return SkillBarTestSlotBit(agent, slot); }
// Folds the hero lookup to 0 or 1, the form the service table expects.
uint32_t IsHero(uint32_t agent) { return ChCliFindHeroByAgent(agent) ? 1 : 0; }
// The bar's extra action is the chat's call-out key.
void UseSlot(uint32_t agent, uint32_t slot) { GmSkUseBarSlot(agent, slot); }
void HeroToggle(uint32_t agent, uint32_t slot) { ChCliCommandHeroSkillSlot(agent, slot); }
// A hero's use and its cancel name the slot's skill and copy; the character
// client sends them only in explorable areas.
void HeroUse(uint32_t agent, uint32_t slot, uint32_t target) { SkillBarUseSkill(agent, slot, target); }
void HeroCancel(uint32_t agent, uint32_t slot) { SkillBarUseSkillNoTarget(agent, slot); }
void AgentAction(uint32_t action, uint32_t agent) { ChCliSend28(action, agent); }
// The account's unlocks, as the server last sent them.
uint32_t SkillUnlocked(uint32_t skill) { return ArrayBitsTest(*AcctCliGetSkillBits(), skill) ? 1 : 0; }
uint32_t Selected() { return AvGetSelectedOrAuto(); }

// Aggregate initialisation is positional, so this order must follow the field order of
// GmSkBarServices exactly, from getSlot and setSlot through tipSkill and skillUnlocked.
const GmSkBarServices kReal = {
    GetSlot,       SkillBarRequestSlot,  SkillBarRequestSwap,   MsCliGetMissionMap,     MsCliGetMapId,
    Charge,        Bit,                  SkillBarIsPending,     SkillBarIsActivating,   SkillBarGetRechargeLeft,
    GmSkIsUsableHere, ChCliGetControlledAgentId, IsHero,           Selected,               GmIsCalloutKeyHeld,
    SkillInventoryCount, PrGetFlag,      PrGetNumber,           UseSlot,                HeroToggle,
    HeroCancel,    HeroUse,              AgentAction,           CommCliShowMessage,     GmTipSkillProc,
    SkillUnlocked,
};
// The table the bar and its slots read on every call. Overwriting its fields takes effect at once.
// GmSkBarRealServices still returns kReal, so the real functions can be copied back.
GmSkBarServices s_services = kReal;

struct CSkillBar {
    HFrame frame;
    uint32_t agent;
    // Any value above 3 makes PaintArt skip the art. Create replaces the unset 4 at once.
    uint32_t orientation;  // 4 unset
    // Any value above 1 makes PaintArt skip the art. Create sets 0 or 1 from missionMap before the
    // first SetOrientation.
    uint32_t mode;         // 2 unset; 1 unlocked
};

// One art variant: a texture file id, how far the nine-grid reaches past each edge of the bar, the
// tooltip kind, value and offset handed to the slots, and mirror flags.
struct ArtRow {
    uint32_t texture;
    float left, top, right, bottom;
    uint32_t tipKind, tipValue;
    float tipX, tipY;
    uint32_t mirror;  // 1 left-right, 2 top-bottom
};
// By orientation + 4 x mode.
const ArtRow kArt[8] = {
    {0x22EAD, 16, 11, 16, 7, 10, 3, 0, 18, 0},   {0x22EAE, 11, 16, 7, 16, 12, 10, 18, 0, 0},
    {0x22EAE, 7, 16, 11, 16, 10, 12, -18, 0, 1}, {0x22EAD, 16, 7, 16, 11, 3, 10, 0, -18, 2},
    {0x22EAF, 16, 11, 16, 7, 10, 3, 0, 18, 0},   {0x22EB0, 11, 16, 7, 16, 12, 10, 18, 0, 0},
    {0x22EB0, 7, 16, 11, 16, 10, 12, -18, 0, 1}, {0x22EAF, 16, 7, 16, 11, 3, 10, 0, -18, 2},
};

// The record pointer was stored in userData by Create. The assert requires it to still be there,
// so this must not run after Destroy.
CSkillBar* Object(const FrMessage* m) {
    ASSERT(m->userData && *m->userData);
    return reinterpret_cast<CSkillBar*>(*m->userData);
}

template <class W, class V>
void TellSlots(HFrame bar, FrCode<W> code, V value) {
    // Children 0 to 7 are the slots. A missing child is skipped rather than sent to.
    for (int32_t i = 0; i < 8; ++i)
        if (HFrame slot = FrGetChild(bar, i))
            FrSend(slot, code, value);
}

void SetOrientation(CSkillBar* b, uint32_t orientation) {
    b->orientation = orientation;
    // Each slot receives {orientation, mode}, which GmSkBarTipPlacement turns into its tooltip
    // kind, value and offset.
    const uint32_t tip[2] = {b->orientation, b->mode};
    TellSlots(b->frame, kGmSkSlotSetTip, tip);
    // The frame's content is cleared, so the nine-grid PaintArt adds is not left over from the
    // previous row.
    FrClearContent(b->frame);
}

void Create(const FrMessage* m) {
    auto* b = new (MEM_ALLOC(sizeof(CSkillBar), kMemZero)) CSkillBar{m->frame, 0, 4, 2};
    *m->userData = reinterpret_cast<uintptr_t>(b);
    // The slots inherit only the coloured, unlocked and play style bits. The art and one-row bits
    // stay with the bar.
    const uint32_t slotStyle = m->style & (kGmSkBarColoured | kGmSkBarUnlocked | kGmSkBarPlay);
    for (uint32_t i = 0; i < 8; ++i)
        FrCreate(m->frame, slotStyle, int32_t(i), GmSkBarSlotProc, i, nullptr);
    // Fixed for the bar's life: a bar made in an outpost stays unlocked.
    b->mode = s_services.missionMap() == 0 ? 1 : 0;
    // Mode is assigned before this call, so the slots' first tip message already carries a valid
    // mode. Outpost bars send mode 1 and others send 0.
    SetOrientation(b, 0);
}

void PaintArt(const FrMessage* m, const FrPaintInfo* p) {
    const CSkillBar* b = Object(m);
    // Art is drawn only on layer bit 0 of a bar with the art style, and only once both orientation
    // and mode are in range.
    if (!(m->style & kGmSkBarArt) || !(p->layers & 1) || b->orientation > 3 || b->mode > 1)
        return;
    const ArtRow& row = kArt[b->orientation + 4 * b->mode];
    // The rectangle grows past the bar by the row's insets. With row 0 (insets 16, 11, 16, 7) an
    // own rect of (100,200)-(300,240) becomes (84,189)-(316,247).
    FrRect r = {p->own.x0 - row.left, p->own.y0 - row.top, p->own.x1 + row.right, p->own.y1 + row.bottom};
    // Swapping edges flips the texture. Row 2 mirrors row 1 left to right, and row 3 mirrors row 0
    // top to bottom.
    if (row.mirror & 1)
        std::swap(r.x0, r.x1);
    if (row.mirror & 2)
        std::swap(r.y0, r.y1);
    wchar_t name[4] = {};
    FileIdToName(row.texture, name);
    FrAddNineGridDefault(m->frame, r, name, {64, 64}, 7, 26, 0, nullptr);
}

void Layout(const FrMessage* m, const FrLaidOutRecord* r) {
    const float w = r->clientWidth, h = r->clientHeight;
    const GmSkBarGrid g = GmSkBarGetGrid(w, h, m->style & kGmSkBarOneRow);
    // Slot i goes to column i % columns and row i / columns, counted up from the bottom edge. With
    // 2 columns, a cell of 40 and h = 160, slot 3 is at (40, 80).
    for (uint32_t i = 0; i < 8; ++i)
        if (HFrame slot = FrGetChild(m->frame, int32_t(i)))
            FrSetRect(slot, {float(i % g.columns) * g.cell, h - g.cell - float(i / g.columns) * g.cell},
                      {g.cell, g.cell});
}

}  // namespace

GmSkBarServices* GmSkBarGetServices() { return &s_services; }
const GmSkBarServices& GmSkBarRealServices() { return kReal; }

// The skill bar's art row's tooltip placement, for the slots.
void GmSkBarTipPlacement(uint32_t orientation, uint32_t mode, uint32_t* kind, uint32_t* value, Vec2* offset) {
    ASSERT(orientation < 4 && mode < 2);
    const ArtRow& row = kArt[orientation + 4 * mode];
    *kind = row.tipKind;
    *value = row.tipValue;
    *offset = {row.tipX, row.tipY};
}

GmSkBarGrid GmSkBarGetGrid(float w, float h, bool oneRow) {
    // A zero height would divide by zero in the ratio below, so it yields one row of cell size 0.
    if (h == 0)
        return {8, 1, 0};
    if (oneRow)
        return {8, 1, std::fmin(h, w / 8)};
    const float ratio = w / h;
    uint32_t columns = 1;
    float best = std::numeric_limits<float>::infinity();
    // The chosen count has c² / 8 nearest w / h. Because the test is strict, a tie keeps the
    // smaller count. For w = 80 and h = 160 the ratio is 0.5; c = 2 gives exactly 0.5, so the
    // result is 2 columns, 4 rows and a cell of min(40, 40) = 40.
    for (uint32_t c : {1u, 2u, 4u, 8u}) {
        const float d = std::fabs(float(c * c) / 8 - ratio);
        if (d < best) {
            best = d;
            columns = c;
        }
    }
    const uint32_t rows = 8 / columns;
    return {columns, rows, std::fmin(w / float(columns), h / float(rows))};
}

uint32_t GmSkBarOrientation(float x, float y, float w, float h, float parentW, float parentH) {
    // Only a strictly taller bar is vertical, so a square counts as horizontal. The bar's centre
    // is compared with the parent's centre, and a tie gives 1 (or 0 below).
    if (h > w)
        return parentW / 2 >= x + w / 2 ? 1 : 2;
    return parentH / 2 >= y + h / 2 ? 0 : 3;
}

void GmSkBarRecharge(uint32_t left, uint32_t recharge, float out[2]) {
    constexpr uint32_t kNever = 0x7FFFFFFF;
    // A skill that is ready shows an empty clock {0, 0}.
    if (left == 0) {
        out[0] = out[1] = 0;
        return;
    }
    // Disabled shows an infinite clock in both places.
    if (left == kNever) {
        out[0] = out[1] = std::numeric_limits<float>::infinity();
        return;
    }
    const float remaining = float(left) / 1000;
    out[0] = remaining;
    // The total is the skill's recharge unless it has none or it is shorter than what is left.
    // Left 4500 ms with a recharge of 8 gives {4.5, 8}. Left 12000 ms with a recharge of 8 gives
    // {12, 12}.
    out[1] = recharge == kNever || remaining > float(recharge) ? remaining : float(recharge);
}

uintptr_t GmSkBarProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: Create(m); return 0;
    case kFrCodeDestroy.code: {
        // The record was allocated with MEM_ALLOC in Create. userData is zeroed so Object asserts
        // if the frame is reached again.
        MemFree(Object(m));
        *m->userData = 0;
        return 0;
    }
    case kFrCodePaint.code: PaintArt(m, FrWParam(kFrCodePaint, w)); return 0;
    case kFrCodeMoved.code: {
        auto* r = FrWParam(kFrCodeMoved, w);
        CSkillBar* b = Object(m);
        // The slots are told again only when the orientation really changes. The move itself still
        // goes to FrDefProc.
        const uint32_t o = GmSkBarOrientation(r->x0, r->y0, r->width, r->height, r->parentWidth, r->parentHeight);
        if (o != b->orientation)
            SetOrientation(b, o);
        return FrDefProc(m, w, l);
    }
    case kFrCodeLaidOut.code: Layout(m, FrWParam(kFrCodeLaidOut, w)); return 0;
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        const GmSkBarGrid g = GmSkBarGetGrid(r->availableWidth, r->availableHeight, m->style & kGmSkBarOneRow);
        *r->size = {float(g.columns) * g.cell, float(g.rows) * g.cell};
        return 0;
    }
    case kGmSkBarGetSlotSize.code: {
        float* out = FrLParam(kGmSkBarGetSlotSize, l);
        ASSERT(out);
        Vec2 size = {};
        // Slot 0 stands for every slot, since all share one cell size. Without it the answer is
        // {0, 0}.
        if (HFrame slot = FrGetChild(m->frame, 0))
            FrGetPlacementInfo(slot, nullptr, &size, nullptr, nullptr);
        out[0] = size.x;
        out[1] = size.y;
        return 0;
    }
    case kGmSkBarSetAgent.code: {
        CSkillBar* b = Object(m);
        const AgentId agent = FrWParam(kGmSkBarSetAgent, w);
        // Only a change of agent is forwarded. Each slot then reloads its skill, key and dimming,
        // which is too much work for a repeated agent.
        if (b->agent != agent) {
            b->agent = agent;
            TellSlots(m->frame, kGmSkSlotSetAgent, agent);
        }
        return 0;
    }
    default: return FrDefProc(m, w, l);
    }
}
