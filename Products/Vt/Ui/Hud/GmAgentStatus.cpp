/*
 * Drives an agent status window with optional energy and health meters, an action menu, status
 * dots, a name label and a party ready marker, all kept in step with one agent. SetAgent resets
 * per-agent state and pushes the agent to each child. The player message goes through SetAgent
 * with the player's agent, then names the player and builds the marker. The state bit set of
 * absent, dead, hover, no view and selected decides the name colour, highlights and bar contents.
 * Other modules are reached through the replaceable s_services, and GmAgentStatusFill, NameColour,
 * HealthKind and Measure hold the pure calculations.
 */
#include "GmAgentStatus.h"
#include "GmAgentName.h"
#include "GmAgentStatusDot.h"
#include "GmCoreAction.h"
#include "UiCtlInstance.h"
#include "UiProgress.h"
#include "AvApi.h"
#include "AvSelect.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "GmChat.h"
#include "CtlProgress.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "MsCli.h"
#include "TextApi.h"
#include <cmath>
#include "AvAgent.h"
#include "GmViewCodes.h"
#include "AvChar.h"
#include "File.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "PyCli.h"

namespace {

// Copies the view's bar info into the record's field order, turning the maximum into a float.
GmStatusBarRecord FromView(const AvBarInfo& b) {
    return {b.fraction, float(b.maximum), b.rate, b.cap, b.state};
}
// b starts zeroed, so any field the view call leaves unset reads as 0.
void Energy(uint32_t agent, GmStatusBarRecord* out) {
    AvBarInfo b = {};
    AvGetCharEnergyBar(agent, &b);
    *out = FromView(b);
}
void Health(uint32_t agent, GmStatusBarRecord* out) {
    AvBarInfo b = {};
    AvGetCharHealthBar(agent, &b);
    *out = FromView(b);
}
// Agent 0 is answered without calling the view.
bool IsCharacter(uint32_t agent) { return agent && AvIsCharacter(agent); }
bool HasView(uint32_t agent) { return agent && AvHasView(agent); }
uint32_t Selected() { return AvGetSelected(); }

uint32_t PlayerAgent(uint32_t player) { return ChCliGetPlayerAgentId(player); }
void AgentAction(uint32_t action, uint32_t agent) { ChCliSend28(action, agent); }

uint32_t ControlledAgent() { return ChCliGetControlledAgentId(); }

// The default table; GmAgentStatusRealServices hands it out so a test can restore it.
const GmAgentStatusServices kReal = {IsCharacter,        HasView,     Energy,           Health,     Selected,
                                     MsCliGetMissionMap, PlayerAgent, GmIsCalloutKeyHeld, AgentAction,
                                     ControlledAgent,    MsCliGetMapEntryFlag};
// A mutable copy whose address GmAgentStatusGetServices returns, so tests can replace single
// entries.
GmAgentStatusServices s_services = kReal;

enum : uint32_t {
    kDead = kGmStatusStateDead,
    kAbsent = kGmStatusStateAbsent,
    kHover = kGmStatusStateHover,
    kNoView = kGmStatusStateNoView,
    kSelected = kGmStatusStateSelected,
};

// Name colours, 0xAARRGGBB.
enum : uint32_t {
    kNameDefault = 0xFFFFFFFFu,
    kNameAbsent = 0xFF808080u,
    kNameDead = 0xFFA0A0A0u,
    kNameNoView = 0xFFC0C0C0u,
    kNameSelected = 0xFFFFEB46u,
};

// Rect edges for FrRectInset.
constexpr uint32_t kFrEdgeLeft = 0x4, kFrEdgeRight = 0x8;

enum : uint32_t {
};

// Clicks and hovering; an absent agent's window on a mission map takes
// neither.
constexpr uint32_t kClickable = kFrMouseLeft | kFrMouseHover;
// The call-outs of the agent's state: dead, its health, its energy.
constexpr uint32_t kCallDead = 0, kCallHealth = 5, kCallEnergy = 1;

// Colour kinds and pip kinds of the meter skin.
constexpr uint32_t kKindAbsent = 2, kKindEnergy = 3, kKindNone = 8, kKindHealth = 5;
constexpr uint32_t kPipNone = 8;

class CAgentStatus : public UiClassWindow {
public:
    // player is nonzero only after a set-player message. state holds the k* bits above.
    uint32_t agent = 0;
    uint32_t player = 0;
    uint32_t state = 0;

    HFrame BarOf(int32_t id) const { return FrGetChild(frame, id); }
    uint32_t Style(uint32_t mask) const { return FrTestStyle(frame, mask); }

    // create[0] is read as a pointer to the agent id, and null means agent 0. The dots and name
    // exist only without the numbers style; the plain-name style also drops the dots. SetAgent
    // runs only after all children exist so it reaches each one. Time steps are registered only
    // when a bar can need refilling.
    void OnCreate(const uintptr_t* create) override {
        // The HUD style picks a different bar style, and the name-A style adds 0x20000 to the bars
        // and half opacity to the name.
        uint32_t barStyle = Style(kGmStatusHud) ? 0x18100 : 0x8100;
        if (Style(kGmStatusNameA))
            barStyle |= 0x20000;
        for (auto [style, id] : {std::pair{kGmStatusEnergy, kGmStatusEnergyBar},
                                 std::pair{kGmStatusHealth, kGmStatusHealthBar}}) {
            if (!Style(style))
                continue;
            HFrame bar = FrCreate(frame, barStyle, id, UiProgressMeterProc, 0, nullptr);
            FrSend(bar, kCtlProgressSetMaximum, kGmStatusBarMaximum);
            FrSetPriority(bar, -1);
        }
        if (Style(kGmStatusActions))
            FrCreate(frame, 0, kGmStatusActionMenu, GmCoreActionProc, 0, nullptr);
        if (!Style(kGmStatusNumbers)) {
            if (!Style(kGmStatusPlainName))
                FrCreate(frame, 0x100, kGmStatusDots, GmAgentStatusDotProc, 0, nullptr);
            uint32_t nameStyle = Style(kGmStatusPlainName) ? 0x1100 : 0x100;
            if (Style(kGmStatusNameA))
                nameStyle |= kGmNameLabelHalf;
            if (Style(kGmStatusNameB))
                nameStyle |= kGmNameLabelCharacter;
            HFrame name = FrCreate(frame, nameStyle, kGmStatusName, GmAgentNameLabelProc, 0, nullptr);
            FrSend(name, kGmNameLabelSetLayout, 0x10);
        }
        const uint32_t* agentId = reinterpret_cast<const uint32_t*>(create[0]);
        SetAgent(agentId ? *agentId : 0);
        if (Style(kGmStatusEnergy | kGmStatusHealth))
            FrRegisterBroadcast(frame, kFrCodeTimeStep);
        for (uint32_t code : {kAvEventCharViewCreated.code, kAvEventCharViewDestroyed.code, kAvEventCharState.code, kAvEventSelection.code})
            FrRegisterBroadcast(frame, code);
    }
    void OnTimeStep(const FrTimeStepRecord*) override { RefreshBars(); }
    // Disabling clears every mouse flag; enabling restores click and hover.
    void OnEnableChanged(int32_t enabled) override { FrMouseSetFlags(frame, enabled ? kClickable : 0, ~0u); }
    void OnMouseEnterLeave(uint32_t entered) override { SetState(kHover, entered != 0); }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // The HUD's bars call out the agent's state with the call-out key.
        if (Style(kGmStatusNumbers) && Style(kGmStatusEnergy | kGmStatusHealth) && s_services.actionKeyDown() &&
            s_services.isCharacter(agent)) {
            if (state & kDead) {
                s_services.agentAction(kCallDead, agent);
            } else {
                if (BarOf(kGmStatusHealthBar))
                    s_services.agentAction(kCallHealth, agent);
                if (BarOf(kGmStatusEnergyBar))
                    s_services.agentAction(kCallEnergy, agent);
            }
        }
        // The numbers style gives 6 or 7 from button bit 0; otherwise bit 0 gives 3 and no bit
        // gives 6. For example, numbers style with button 1 gives 7. The selection is broadcast
        // with the player id when set, else the agent id.
        const uint32_t action = Style(kGmStatusNumbers) ? ((mouse->button & 1) | 6) : (mouse->button & 1 ? 3 : 6);
        const GmSelectRequest record = {action, player ? player : agent};
        FrBroadcast(player ? kGmEvtSelectPlayer : kGmEvtSelect, &record);
        // The parent is notified only with mission map 0.
        if (s_services.missionMap() == 0)
            FrNotify(frame, kGmStatusNotifySelected, 1);
    }
    // Empty sizes are skipped. The children share one rect in a fixed order: menu, bars, edge
    // insets, marker, dots, then the name. For example, with a client area of 200 by 30, the menu
    // takes 30 by 30 at the origin and the rest starts at x 30.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (r->clientWidth <= 0 || r->clientHeight <= 0)
            return;
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame menu = BarOf(kGmStatusActionMenu)) {
            FrSetRect(menu, {0, 0}, {r->clientHeight, r->clientHeight});
            rest.x0 = r->clientHeight;
        }
        HFrame energy = BarOf(kGmStatusEnergyBar), health = BarOf(kGmStatusHealthBar);
        if (energy) {
            // With both bars, energy is docked with a 12-unit height limit and its own dock flags,
            // the same 12 that GmAgentStatusMeasure adds for two bars.
            if (health) {
                FrDockSize limit = {kFrDockHeightAtMost, 0, 12.0f, 0, 0, 0, 0};
                FrDock(energy, 289, &rest, &limit);
            } else {
                FrDock(energy, 96, &rest, nullptr);
            }
        }
        if (health)
            FrDock(health, 96, &rest, nullptr);
        FrRectInset(kFrEdgeLeft, &rest, 3.0f);
        FrRectInset(kFrEdgeRight, &rest, 4.0f);
        if (HFrame marker = BarOf(kGmStatusMarker))
            FrDock(marker, 134, &rest, nullptr);
        HFrame dots = BarOf(kGmStatusDots);
        if (dots && FrIsShown(dots)) {
            FrDock(dots, 138, &rest, nullptr);
            FrRectInset(kFrEdgeRight, &rest, 4.0f);
        }
        if (HFrame name = BarOf(kGmStatusName)) {
            // A character's name leaves room for its profession icon.
            if (Style(kGmStatusNameB) || GmCoreActionGetServices()->viewType(agent) == kGmDotCharView) {
                FrRectInset(kFrEdgeLeft, &rest, 2.0f);
                FrDock(name, 6, &rest, nullptr);
            } else {
                FrDock(name, 2, &rest, nullptr);
            }
        }
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        *m->size = GmAgentStatusMeasure(FrTestStyle(frame, 0xFFFFFFFFu), m->availableWidth, m->availableHeight);
    }

    // Does nothing when the bit already has the asked value, so repeated events never resend
    // highlights or colour. Bars and presence are not refreshed here.
    void SetState(uint32_t bit, bool on) {
        const uint32_t state2 = on ? state | bit : state & ~bit;
        if (state2 == state)
            return;
        state = state2;
        Highlights();
        NameColour();
    }
    void NameColour() {
        HFrame name = BarOf(kGmStatusName);
        if (!name)
            return;
        // The colour is sent by address, and the label passes it on to its children.
        const uint32_t colour = GmAgentStatusNameColour(state, Style(0xFFFFFFFFu));
        FrSend(name, kGmNameLabelSetColour, &colour);
    }
    // Present or not: the dots show only for a present agent, and the name
    // stops following the agent while it is away.
    void ShowPresence() {
        const bool present = !(state & kAbsent);
        if (HFrame dots = BarOf(kGmStatusDots))
            FrShow(dots, present);
        // The label reads a nonzero freeze argument as follow, so present maps straight onto it.
        if (HFrame name = BarOf(kGmStatusName))
            FrSend(name, kGmNameLabelFreeze, present);
    }
    // Only with the highlight style: hover drives one meter highlight and selected drives the
    // other.
    void Highlights() {
        if (!Style(kGmStatusHighlight))
            return;
        for (int32_t id : {kGmStatusHealthBar, kGmStatusEnergyBar})
            if (HFrame bar = BarOf(id)) {
                FrSend(bar, kUiProgressMeterHighlight0, state & kHover ? 1 : 0);
                FrSend(bar, kUiProgressMeterHighlight1, state & kSelected ? 1 : 0);
            }
    }
    // Bars are reset to no tint and kind 9 only when the agent really changes. player is zeroed
    // every time, so the set-player handler must set it after this call.
    void SetAgent(uint32_t id) {
        if (id != agent)
            for (int32_t bar : {kGmStatusHealthBar, kGmStatusEnergyBar})
                if (HFrame b = BarOf(bar)) {
                    FrSend(b, kUiProgressMeterTint, kUiProgressMeterTintNone);
                    FrSend(b, kUiProgressMeterKind, 9);
                }
        agent = id;
        player = 0;
        if (HFrame name = BarOf(kGmStatusName))
            FrSend(name, kGmNameLabelSetAgent, id);
        if (HFrame dots = BarOf(kGmStatusDots)) {
            FrSend(dots, kGmDotSetAgent, id);
            FrShow(dots, !(state & kAbsent));
        }
        // The menu takes only agents that are seen; a target without a view
        // offers nothing.
        if (HFrame menu = BarOf(kGmStatusActionMenu))
            FrSend(menu, kGmCoreSetAgent, GmCoreActionGetServices()->viewType(id) ? id : 0);
        // Only the absent bit survives, so presence set by the parent outlives a change of agent.
        // No view and dead are recomputed below; selected comes back through UpdateSelection.
        state &= kAbsent;
        if (Style(kGmStatusNoView) && !s_services.hasView(agent))
            state |= kNoView;
        if (s_services.isCharacter(agent)) {
            GmStatusBarRecord h = {};
            s_services.health(agent, &h);
            // Status bit 0x10 is the dead test here, in GmAgentStatusFill and in the state event.
            if (h.status & 0x10)
                state |= kDead;
        }
        Highlights();
        NameColour();
        FrMouseSetFlags(frame, kClickable, ~0u);
        UpdateSelection();
        RefreshBars();
        FrRequestLayout(frame);
    }
    // Another player of the own party in an outpost or town shows whether
    // the party client reports the player ready.
    void MakeMarker() {
        // Any old marker is destroyed first, so repeated set-player messages never stack markers.
        if (HFrame old = BarOf(kGmStatusMarker))
            FrDestroy(old);
        uint32_t position = 0;
        const bool wanted = player && PyCliFindPartyPlayer(0, player, &position) &&
                            agent != s_services.controlledAgent() && s_services.missionMap() == 0 &&
                            !s_services.mapEntryFlag();
        // Without a marker the ready broadcast is dropped, so stale ready events are no longer
        // delivered.
        if (!wanted) {
            FrUnregisterBroadcast(frame, kPyCliEventReadyChanged);
            FrRequestLayout(frame);
            return;
        }
        HFrame marker = FrCreate(frame, 0, kGmStatusMarker, GmAgentStatusMarkerProc, 0, nullptr);
        FrSetPriority(marker, 1);
        FrRegisterBroadcast(frame, kPyCliEventReadyChanged);
        ShowMarker();
        FrRequestLayout(frame);
    }
    void ShowMarker() {
        HFrame marker = BarOf(kGmStatusMarker);
        uint32_t position = 0;
        // The player may have left the party since the marker was made.
        if (marker)
            FrShow(marker, PyCliFindPartyPlayer(0, player, &position) && PyCliGetPartyPlayerFlag1(0, player));
    }
    // With mission map 0 only gaining selection is applied, and losing it is left to the
    // set-selected message. For example, with map 0, agent 5 and selected 7, nothing changes. On a
    // mission map the bit follows the selected agent both ways.
    void UpdateSelection() {
        const bool f = agent && agent == s_services.selected();
        if (s_services.missionMap() == 0 && !f)
            return;
        SetState(kSelected, f);
        if (f && s_services.missionMap() == 0)
            FrNotify(frame, kGmStatusNotifySelected, 1);
    }
    void Fill(HFrame bar, uint32_t colour, uint32_t pip, const GmStatusBarRecord& r, float divisor, float minimum,
              float override) {
        // Value, caption, cap and pips come from GmAgentStatusFill. Caption and pips appear only
        // with the numbers style, and pip is sent as the tint.
        const GmStatusBarFill f = GmAgentStatusFill(r, divisor, minimum, override);
        FrSend(bar, kCtlProgressSetValue, f.value);
        const bool numbers = Style(kGmStatusNumbers);
        FrSend(bar, kCtlProgressSetCaption, numbers ? TextEncodeStringArgs(0x4, 1, f.number, 0) : nullptr);
        FrSend(bar, kUiProgressMeterCap, f.limit);
        FrSend(bar, kUiProgressMeterPips, numbers ? int32_t(f.pips) : 0);
        FrSend(bar, kUiProgressMeterTint, pip);
        FrSend(bar, kUiProgressMeterKind, colour);
    }
    // Zero value, no caption, the full cap and no pips.
    void Empty(HFrame bar, uint32_t colour) {
        FrSend(bar, kCtlProgressSetValue, 0);
        FrSend(bar, kCtlProgressSetCaption, nullptr);
        FrSend(bar, kUiProgressMeterCap, kGmStatusBarMaximum);
        FrSend(bar, kUiProgressMeterPips, 0);
        FrSend(bar, kUiProgressMeterKind, colour);
        FrSend(bar, kUiProgressMeterTint, kPipNone);
    }
    void RefreshBars() {
        const bool character = s_services.isCharacter(agent);
        if (HFrame bar = BarOf(kGmStatusEnergyBar)) {
            GmStatusBarRecord r = {};
            // Absence wins over character data and shows the absent kind.
            if (state & kAbsent)
                Empty(bar, kKindAbsent);
            else if (character) {
                s_services.energy(agent, &r);
                // Energy uses divisor 0.33 for pips and no minimum number.
                Fill(bar, kKindEnergy, kPipNone, r, 0.33f, 0, 0);
            } else
                Empty(bar, kKindNone);
        }
        if (HFrame bar = BarOf(kGmStatusHealthBar)) {
            GmStatusBarRecord r = {};
            if (state & kAbsent) {
                Empty(bar, kKindAbsent);
            } else if (character) {
                s_services.health(agent, &r);
                const uint32_t kind = Style(kGmStatusViewColour) ? kKindHealth : GmAgentStatusHealthKind(r.status);
                // Health uses divisor 2 and minimum 1, so a live character shows at least 1.
                // Status bit 0x20 scales the bar and cap to 0.8.
                Fill(bar, kind, kPipNone, r, 2.0f, 1, r.status & 0x20 ? 0.8f : 0);
            } else if (Style(kGmStatusNameB)) {
                // A non-character with the name-B style gets a full bar showing the number 1.
                Fill(bar, kKindHealth, kPipNone, {1, 1, 0, 1.0f, 0}, 2.0f, 1, 0);
            } else {
                Empty(bar, kKindNone);
            }
        }
    }
};

}  // namespace

namespace {
// The marker's three pictures; the second is the one shown.
HFrameImageList s_markerImages;
constexpr uint32_t kMarkerFile = 0x49818, kMarkerImage = 1;
}  // namespace

// All markers share s_markerImages, which is created on first use and closed on the last frame;
// the assert expects no list yet. Paint adds image 1 only for layer bit 0x1, then continues to
// FrDefProc. Measure always reports 24 by 24.
uintptr_t GmAgentStatusMarkerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        ASSERT(!s_markerImages);
        wchar_t name[8] = {};
        FileIdToName(kMarkerFile, name);
        s_markerImages = FrImageListCreateFromTexture(2, 7, 0x12, {32, 32}, {128, 32}, name, 3);
        return 0;
    }
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_markerImages);
        s_markerImages = nullptr;
        return 0;
    case kFrCodePaint.code: {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 0x1)
            FrAddImageListImage(m->frame, paint->own, s_markerImages, kMarkerImage, 0, nullptr);
        break;
    }
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {24, 24};
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

GmAgentStatusServices* GmAgentStatusGetServices() { return &s_services; }
const GmAgentStatusServices& GmAgentStatusRealServices() { return kReal; }

GmStatusBarFill GmAgentStatusFill(const GmStatusBarRecord& r, float divisor, float minimum, float override) {
    // e is the fraction clamped to the cap, so a bar never shows above its cap.
    const float e = std::fmin(r.fraction, r.cap);
    GmStatusBarFill f = {};
    // Dead gives 0. The 0.001 keeps a float result just below a whole number from flooring down.
    // For example, maximum 480, e 0.5 and minimum 1 give 240.
    f.number = (r.status & 0x10) ? 0 : uint32_t(std::floor(std::fmax(r.maximum * e, minimum) + 0.001f));
    // For example, maximum 480, regeneration 0.01 and divisor 2 give round(2.4), which is 2. A
    // non-positive divisor gives 0.
    f.pips = divisor > 0 ? int32_t(std::lround(r.maximum * r.regeneration / divisor)) : 0;
    const float m = float(kGmStatusBarMaximum);
    if (override > 0) {
        f.value = uint32_t(std::lround(override * e * m));
        f.limit = uint32_t(std::lround(override * m));
    } else {
        f.value = uint32_t(std::lround(std::fmax(e, 0.0f) * m));
        f.limit = uint32_t(std::lround(std::fmax(r.cap, 0.0f) * m));
    }
    // value never passes limit, whichever branch set them.
    if (f.value > f.limit)
        f.value = f.limit;
    return f;
}

// Checks in priority order: absent, dead, no view, then selected only with the highlight style.
// For example, absent and selected gives the absent grey.
uint32_t GmAgentStatusNameColour(uint32_t state, uint32_t style) {
    if (state & kAbsent)
        return kNameAbsent;
    if (state & kDead)
        return kNameDead;
    if (state & kNoView)
        return kNameNoView;
    if ((state & kSelected) && (style & kGmStatusHighlight))
        return kNameSelected;
    return kNameDefault;
}

// Bit 0x40 wins over 0x1, which wins over 0x400. With none set the result is 5, the same kind as
// kKindHealth.
uint32_t GmAgentStatusHealthKind(uint32_t status) {
    if (status & 0x40)
        return 7;
    if (status & 0x1)
        return 0;
    if (status & 0x400)
        return 1;
    return 5;
}

Vec2 GmAgentStatusMeasure(uint32_t style, float w, float h) {
    Vec2 size;
    // HUD in landscape takes the full width and a height of 8% of the width clamped to h, but at
    // least 4. For example, w 300 and h 50 give 300 by 24. Portrait mirrors this along the width.
    if (style & kGmStatusHud)
        size = h <= w ? Vec2{w, std::fmax(std::fmin(w * 0.08f, h), 4.0f)}
                      : Vec2{std::fmax(std::fmin(h * 0.08f, w), 4.0f), h};
    else
        size = {w, 22};
    if ((style & kGmStatusEnergy) && (style & kGmStatusHealth))
        size.y += 12;
    return size;
}

uintptr_t GmAgentStatusProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmStatusSetAgent.code: UiCtlInstanceGetObject<CAgentStatus>(m)->SetAgent(FrWParam(kGmStatusSetAgent, w)); return 0;
    // Acts only on a real change. Mouse input stays on when present or with mission map 0.
    case kGmStatusSetPresent.code: {
        auto* s = UiCtlInstanceGetObject<CAgentStatus>(m);
        const uint32_t present = FrWParam(kGmStatusSetPresent, w);
        const uint32_t before = s->state;
        s->state = present ? s->state & ~kAbsent : s->state | kAbsent;
        if (s->state != before) {
            s->ShowPresence();
            FrMouseSetFlags(m->frame, present || s_services.missionMap() == 0 ? kClickable : 0, ~0u);
            s->RefreshBars();
            s->NameColour();
            FrRequestLayout(m->frame);
        }
        return 0;
    }
    case kGmStatusSetPlayer.code: {
        // The bars follow the player's agent; the name names the player.
        auto* s = UiCtlInstanceGetObject<CAgentStatus>(m);
        const uint32_t player = FrWParam(kGmStatusSetPlayer, w);
        s->SetAgent(s_services.playerAgent(player));
        // Set after SetAgent, which zeroes player, and before MakeMarker, which reads it.
        s->player = player;
        if (HFrame name = s->BarOf(kGmStatusName))
            FrSend(name, kGmNameLabelSetPlayer, player);
        s->MakeMarker();
        return 0;
    }
    case kPyCliEventReadyChanged.code: {
        auto* s = UiCtlInstanceGetObject<CAgentStatus>(m);
        const PyCliPlayerEvent* e = FrWParam(kPyCliEventReadyChanged, w);
        // Only the marker for the matching player number is shown or hidden again.
        if (e && e->player && s->player && e->player->number == s->player)
            s->ShowMarker();
        return 0;
    }
    case kGmStatusSetSelected.code: UiCtlInstanceGetObject<CAgentStatus>(m)->SetState(kSelected, FrWParam(kGmStatusSetSelected, w) != 0); return 0;
    case kAvEventCharViewCreated.code:
    case kAvEventCharViewDestroyed.code: {
        auto* s = UiCtlInstanceGetObject<CAgentStatus>(m);
        // The agent views broadcast the agent id itself (not a record).
        if (w && FrWParam(kAvEventCharViewDestroyed, w) == s->agent && (m->style & kGmStatusNoView))
            s->SetState(kNoView, m->code == kAvEventCharViewDestroyed.code);
        return 0;
    }
    case kAvEventCharState.code: {
        auto* s = UiCtlInstanceGetObject<CAgentStatus>(m);
        const AvCharStateEvent* r = FrWParam(kAvEventCharState, w);
        // Only events whose changed mask includes 0x10 for this agent set kDead to the new bit.
        if (r && r->agent == s->agent && (r->changed & 0xFF & 0x10))
            s->SetState(kDead, (r->state & 0x10) != 0);
        return 0;
    }
    // Re-reads the selected agent rather than trusting the event.
    case kAvEventSelection.code: UiCtlInstanceGetObject<CAgentStatus>(m)->UpdateSelection(); return 0;
    default: return UiCtlInstance<CAgentStatus>(m, w, l);
    }
}
