/*
 * Implements the icons that the effect monitor lays out. A skill icon gathers the buff instances
 * of one skill on an agent and runs a countdown that blinks and then dims its image; an upkeep
 * icon shows one buff the agent maintains; the morale, counter and progress icons read their
 * values from client state. Each proc handles the pop, tip-corner and event codes itself and
 * passes the rest to its class through UiCtlInstance. Icons tell the monitor, by notification,
 * that they need sorting or are empty. A pop hides the icon's picture and plays a GmEffectFloater
 * built from it, showing the picture again when the floater ends.
 */
#include "FrCodes.h"
#include "GmEffect.h"
#include "GmAgentName.h"
#include "GmCtlSkImage.h"
#include "GmEffectFloater.h"
#include "GmTipSkill.h"
#include "AvApi.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "GmChat.h"
#include "ChCliBuff.h"
#include "ChCliMorale.h"
#include "ChCliQuery.h"
#include "CtlImage.h"
#include "CtlProgress.h"
#include "CtlText.h"
#include "ConstMission.h"
#include "MsCli.h"
#include "UiProgress.h"
#include <cmath>
#include "File.h"
#include "FrImgList.h"
#include "FrText.h"
#include "TextApi.h"
#include "UiIcon.h"
#include "UiTip.h"
#include <cwchar>
#include "EdError.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "AvSelect.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "FrTip.h"
#include "Handle.h"
#include "PrApi.h"
#include "UiCtlInstance.h"
#include <algorithm>
#include <vector>
#include "GmViewCodes.h"

// The skill and upkeep icons of the effect monitor.

namespace {

// Preference flag index: when set, icons clear their tips. Each icon re-applies its tip on
// kPrEvtFlagChanged for this index.
constexpr uint32_t kPrefNoEffectTips = 51;
constexpr uint32_t kCalloutSkill = 2854;  // called out as a kind of its own
// Kinds passed to sendCallout by the skill icon for kCalloutSkill and by the progress, counter and
// morale icons.
constexpr uint32_t kCalloutOfSkill = 8, kCalloutProgress = 4, kCalloutCount = 6, kCalloutMorale = 7;

bool RealHasView(AgentId agent) { return AvHasView(agent); }
void RealSelect(AgentId agent) { AvSelectAgent(agent); }
// Field order follows GmEffectServices: view test, select, call-out key, then the four senders.
const GmEffectServices kRealServices = {RealHasView, RealSelect,  GmIsCalloutKeyHeld, ChCliSend28,
                                        ChCliSend27, ChCliSend26, ChCliSend2f};
// Every click path goes through this pointer, so GmEffectSetServices swaps the behaviour of all
// icons at once.
const GmEffectServices* s_services = &kRealServices;

// Only a left press counts as a click.
bool LeftPress(const FrMouseMsg* mouse) { return mouse && mouse->button == 0; }

// The progress, count and morale icons: with the call-out key held, a
// click calls the icon's kind out for its agent.
void CalloutOnClick(const FrMouseMsg* mouse, uint32_t kind, AgentId agent) {
    if (LeftPress(mouse) && s_services->calloutHeld())
        s_services->sendCallout(kind, agent);
}
// The image alpha for an expired countdown and for the low phase of blinking; Step toggles by
// comparing the current alpha with it.
constexpr float kDimmed = 0.25f;

// The pop: scale 0.25 up to 4.0 (1.6 when compact) in 0.2 s easing out,
// back to 1.0 in 0.3 s easing in, fading in over the first 0.2 s.
HFrame Pop(HFrame icon, int32_t child, HGrModel model, const FrRect& rect, int32_t priority) {
    // 0x1000 is the compact icon style. The floater gets style 0x1080, which includes
    // kGmFloaterFractions, so position {0.5, 0.5} is the icon's centre and values {1, 1} make the
    // picture span the icon at scale 1. Running key times end at 0.5 s. The stack record is fine
    // because the floater copies it and its keys during creation.
    const float peak = FrTestStyle(icon, 0x1000) ? 1.6f : 4.0f;
    const GmEffectFloaterKey opacity[2] = {{0, 0, {0.0f}}, {0.2f, 3, {1.0f}}};
    const GmEffectFloaterKey position[1] = {{0, 0, {0.5f, 0.5f}}};
    const GmEffectFloaterKey scale[3] = {{0, 0, {0.25f}}, {0.2f, 3, {peak}}, {0.3f, 2, {1.0f}}};
    const GmEffectFloaterRecord record = {uintptr_t(model),
                                          {rect.x0, rect.y0, rect.x1, rect.y1},
                                          {1.0f, 1.0f},
                                          {{opacity, 2}, {position, 1}, {scale, 3}}};
    HFrame pop = FrCreate(icon, 0x1080, child, GmEffectFloaterProc, uintptr_t(&record), nullptr);
    FrSetPriority(pop, priority);
    return pop;
}

// Starts the pop from the skill image's picture unless one runs.
void StartPop(HFrame icon, int32_t imageId, int32_t popId, int32_t priority) {
    // At most one pop runs per icon, since an existing pop child stops a new one. The picture is
    // hidden until EndPop shows it again.
    HFrame image = FrGetChild(icon, imageId);
    if (FrGetChild(icon, popId) || !image)
        return;
    FrShow(image, 0);
    GmSkImageModelOut out{};
    FrSend(image, kGmSkImageCloneModel, {}, &out);
    const FrRect unit = {0, 0, 1, 1};
    // Without a cloned model the unit rect is used and the floater draws nothing, but it still
    // runs for 0.5 s and ends, so the picture returns.
    Pop(icon, popId, out.model, out.model ? out.rect : unit, priority);
    // The floater holds its own duplicate, so the clone is closed here.
    HandleCloseIfSet(out.model);
}

// The pop ended: the picture again.
void EndPop(HFrame icon, int32_t imageId, int32_t popId, const FrNotifyRecord* n) {
    // Only the end notification from the pop child counts; it shows the picture again and destroys
    // the floater.
    if (n->childId != popId || n->code != kGmFloaterNotifyEnded.code)
        return;
    if (HFrame image = FrGetChild(icon, imageId))
        FrShow(image, 1);
    FrDestroy(n->frame);
}

// Clears all of the image's mouse flags; the image shows the skill sent by kGmSkImageSetSkill.
HFrame SkillImage(HFrame icon, int32_t id, uint32_t style, uint32_t skill) {
    HFrame image = FrCreate(icon, style, id, GmCtlSkImageProc, 0, nullptr);
    FrMouseSetFlags(image, 0, ~0u);
    FrSend(image, kGmSkImageSetSkill, skill);
    return image;
}

// Turns the corner flags of code 71 into the icon's tooltip anchor and alignment.
void PlaceTip(HFrame icon, uint32_t corners) {
    uint32_t anchor = 0, align = 0;
    GmEffectTipPlacement(corners, &anchor, &align);
    FrSetTipPlacement(icon, anchor, align, {0, 0});
}

struct Instance {
    uint32_t buff;
    AgentId caster;  // 0 for a timed buff
    uint32_t level;
};

class CEffectSkillIcon : public UiClassWindow {
public:
    // Add inserts before any instance of equal or higher level. Renew changes a level in place, so
    // this order only holds as of the last insertion.
    std::vector<Instance> instances;  // ascending by level when added
    AgentId agent = 0;
    uint32_t skill = 0;
    uint32_t shownLevel = 0;
    // longest is the longest time applied and serves as the bar's maximum; elapsed counts from the
    // last Apply; nextBlink is the elapsed time of the next alpha toggle.
    float longest = 0, elapsed = 0, duration = 0, nextBlink = 0;
    bool timing = false;

    // The icon has no instance until code 72 or a matching target-added broadcast calls Add; the
    // first tip is built at shown level 0.
    void OnCreate(const uintptr_t* create) override {
        const auto* r = reinterpret_cast<const GmEffectSkillIconRecord*>(create[0]);
        ASSERT(r && r->agent && r->skill);
        agent = r->agent;
        skill = r->skill;
        SkillImage(frame, 0, 0x1080, skill);
        for (uint32_t code : {uint32_t(kBuffEventTargetAdded.code), uint32_t(kBuffEventTargetExtended.code),
                              uint32_t(kBuffEventTargetRemoved.code), uint32_t(kPrEvtFlagChanged.code)})
            FrRegisterBroadcast(frame, code);
        ApplyTip();
    }
    void OnChildNotify(FrNotifyRecord* n) override { EndPop(frame, 0, 1, n); }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        for (int32_t id : {0, 1})
            if (HFrame child = FrGetChild(frame, id))
                FrSetRect(child, {0, 0}, {r->clientWidth, r->clientHeight});
    }
    void OnMouseDown(const FrMouseMsg* mouse) override;

    // duration is taken as seconds and start as a millisecond clock reading. Example: duration 10
    // with start 4000 ms ago gives remaining 6, so Apply(6). Untimed or already lapsed buffs start
    // no countdown. Every add asks the monitor to sort the icon.
    void Add(const BuffTargetEntry* e) {
        ASSERT(e && e->skill == skill);
        auto at = std::lower_bound(instances.begin(), instances.end(), e->extra,
                                   [](const Instance& i, uint32_t level) { return i.level < level; });
        instances.insert(at, Instance{e->buffId, e->source, e->extra});
        if (e->duration > 0) {
            const float remaining = float(e->duration) - float(ExeTimeGetMs() - e->start) * 0.001f;
            if (remaining > 0)
                Apply(remaining);
        }
        Shown();
        FrNotify(frame, kGmEffectIconNotifySort);
    }
    // Each skill icon receives every extended broadcast; a buff id it does not hold is ignored.
    void Renew(uint32_t buff, uint32_t level, float seconds) {
        auto it = std::find_if(instances.begin(), instances.end(), [&](const Instance& i) { return i.buff == buff; });
        if (it == instances.end())
            return;
        it->level = level;  // no re-sorting: the shown level is the last instance's
        Apply(seconds);
        Shown();
        FrNotify(frame, kGmEffectIconNotifySort);
    }
    // Removes the last matching instance, searching from the back. Emptiness is reported only when
    // no instance is left, and the countdown is not stopped here.
    void Remove(uint32_t buff) {
        for (size_t i = instances.size(); i-- > 0;)
            if (instances[i].buff == buff) {
                instances.erase(instances.begin() + long(i));
                Shown();
                if (instances.empty())
                    FrNotify(frame, kGmEffectIconNotifyEmpty);
                return;
            }
    }
    // Example after Apply(10): blinking starts at elapsed 8, and nextBlink then moves by clamp((10
    // - 8) * 0.125, 0.0625, 0.333) = 0.25 to 8.25. The steps shrink toward 0.0625, so the blinking
    // quickens near the end. Past 10 the image stays dimmed and the time steps stop.
    void Step(float dt) {
        elapsed += dt;
        HFrame image = FrGetChild(frame, 0);
        if (elapsed > duration) {
            if (image)
                FrSetAlpha(image, kDimmed);
            StopTiming();
        } else if (elapsed > nextBlink) {
            if (image)
                FrSetAlpha(image, FrGetAlpha(image) > kDimmed ? kDimmed : 1.0f);
            nextBlink += std::clamp((duration - nextBlink) * 0.125f, 0.0625f, 0.333f);
        }
    }
    void ApplyTip() {
        if (PrGetFlag(kPrefNoEffectTips)) {
            FrClearTip(frame);
            return;
        }
        const GmTipSkillRecord tip = {skill, 0, kGmTipSkillAtLevel, 0, shownLevel};
        FrSetTip(frame, 0, GmTipSkillProc, &tip, sizeof tip);
    }

private:
    // Keeps whichever countdown has longer left. Example: with 5 s left, a new 3 s changes
    // nothing, while a new 8 s restarts at 8. The blink lead is 20% of t clamped to 2 to 4 s: t =
    // 30 blinks from 26, and t = 1 blinks from the start.
    void Apply(float t) {
        if (duration - elapsed >= t)
            return;
        longest = std::max(longest, t);
        elapsed = 0;
        duration = t;
        HFrame image = FrGetChild(frame, 0);
        if (image)
            FrSetAlpha(image, 1.0f);
        const float lead = std::clamp(t * 0.2f, 2.0f, 4.0f);
        nextBlink = std::max(t - lead, 0.0f);
        // The image gets the seconds left and the longest seen as its bar values.
        const float bar[2] = {duration - elapsed, longest};
        if (image)
            FrSend(image, kGmSkImageDuration, bar);
        if (!timing) {
            FrRegisterBroadcast(frame, kFrCodeTimeStep);
            timing = true;
        }
    }
    // Safe to call repeatedly: the broadcast is dropped only while registered.
    void StopTiming() {
        if (timing)
            FrUnregisterBroadcast(frame, kFrCodeTimeStep);
        timing = false;
    }
    // The shown level comes from the last instance, with levels of 100 and up reduced by 100 (103
    // shows as 3). An empty icon shows 0. The tip is rebuilt only when the shown level changes.
    void Shown() {
        uint32_t level = instances.empty() ? 0 : instances.back().level;
        if (level >= 100)
            level -= 100;
        if (level == shownLevel)
            return;
        shownLevel = level;
        ApplyTip();
    }
};

// A left press targets the first caster (from the last instance back)
// that has a view; a double click asks for the other targeting. With the
// call-out key held the effect is called out as well.
void CEffectSkillIcon::OnMouseDown(const FrMouseMsg* mouse) {
    // Only a left press acts.
    if (!LeftPress(mouse))
        return;
    for (size_t i = instances.size(); i-- > 0;) {
        const AgentId caster = instances[i].caster;
        if (caster && s_services->hasView(caster)) {
            // Request 7 on a double click, 6 otherwise, each naming the caster.
            const GmSelectRequest request = {mouse->doubleClick ? 7u : 6u, caster};
            FrBroadcast(kGmEvtSelect, &request);
            break;
        }
    }
    // The select broadcast runs other handlers first, so the frame is checked to still be valid
    // before the call-out reads this icon's members.
    if (!FrIsValid(frame) || !s_services->calloutHeld())
        return;
    if (skill == kCalloutSkill)
        s_services->sendCallout(kCalloutOfSkill, agent);
    else
        s_services->sendEffectCallout(agent, skill);
}

// Its pop is child 0, above the image at child 1. It ends only by reporting empty when a
// source-removed broadcast names its buff.
class CEffectUpkeepIcon : public UiClassWindow {
public:
    AgentId source = 0;
    // A copy of the source entry given at creation; later changes to that entry are not seen.
    BuffSourceEntry buff = {};

    void OnCreate(const uintptr_t* create) override {
        const auto* r = reinterpret_cast<const GmEffectUpkeepIconRecord*>(create[0]);
        ASSERT(r && r->agent && r->source && r->source->buffId && r->source->skill);
        source = r->agent;
        buff = *r->source;
        HFrame image = SkillImage(frame, 1, 0x80, buff.skill);
        FrSetPriority(image, 0);
        FrRegisterBroadcast(frame, kBuffEventSourceRemoved.code);
        const GmUpkeepInfoRecord tip = {buff.buffId, buff.skill, buff.target};
        FrSetTip(frame, 0, GmUpkeepInfoProc, &tip, sizeof tip);
    }
    void OnChildNotify(FrNotifyRecord* n) override { EndPop(frame, 1, 0, n); }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        for (int32_t id : {0, 1})
            if (HFrame child = FrGetChild(frame, id))
                FrSetRect(child, {0, 0}, {r->clientWidth, r->clientHeight});
    }
    // A double click asks for the buff's end; a click selects its target
    // and, with the call-out key held, calls the buff out.
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (!LeftPress(mouse))
            return;
        if (mouse->doubleClick) {
            s_services->sendBuffId(buff.buffId);
            return;
        }
        // Without a target that has a view, neither the select nor the call-out happens.
        if (!buff.target || !s_services->hasView(buff.target))
            return;
        s_services->selectAgent(buff.target);
        if (s_services->calloutHeld())
            s_services->sendBuffCallout(source, buff.buffId);
    }
};

// ---- The morale icon ----------------------------------------------------------

constexpr uint32_t kMoraleUp = 32745, kMoraleDown = 32746;
// Shared by all morale icons: built on first use with cell 0 for morale above neutral and cell 1
// for below, and closed with the last frame.
HFrameImageList s_moraleList;

// The neutral morale; 0 is no word from the server yet, neutral too.
int32_t MoraleDelta(AgentId agent) {
    const uint32_t morale = MoraleGet(agent);
    // Example: 110 gives +10 and 85 gives -15; 100 gives 0, which makes the icon report empty.
    return morale ? int32_t(morale) - 100 : 0;
}

// Picks its text by the sign of the morale and by whether the agent is the controlled one, with a
// fallback when no encoded name is available. OnMessage answers nonzero only for a morale event
// about its agent.
class MoraleTip : public UiTipSource {
public:
    AgentId agent = 0;
    const uint16_t* GetText() override {
        const bool up = MoraleDelta(agent) > 0;
        if (agent == ChCliGetControlledAgentId())
            return TextEncodeString(up ? 50501 : 50503);
        const uint16_t* name = GmEncodedName(ChCliGetAgentName(agent), "GmEffectMoraleIconProc");
        return TextEncodeStringArgs(up ? 50500 : 50502, 10, name ? name : TextEncodeStringArgs(8, 7, L"", 0), 0);
    }
    uint32_t OnMessage(uint32_t code, uintptr_t wparam, uintptr_t) override {
        if (code != kChCliEventMorale.code)
            return 0;
        const ChCliMoraleEvent* e = FrWParam(kChCliEventMorale, wparam);
        return e && e->agent == agent;
    }
    void GetBroadcastCodes(Array<uint32_t>* codes) override { codes->Add(kChCliEventMorale.code); }
};
// base comes first so the tip source can cast the record back; the counter tip uses the same
// layout.
struct MoraleTipRecord {
    UiTipSourceRecord base;
    AgentId agent;
};
UiTipSource* MakeMoraleTip(const UiTipSourceRecord* record) {
    auto* tip = new MoraleTip;
    tip->agent = reinterpret_cast<const MoraleTipRecord*>(record)->agent;
    return tip;
}

class CEffectMoraleIcon : public UiClassWindow {
public:
    AgentId agent = 0;

    void OnCreate(const uintptr_t* create) override {
        const auto* a = reinterpret_cast<const AgentId*>(create[0]);
        ASSERT(a && *a);
        agent = *a;
        const FrCodePair cell = {uintptr_t(s_moraleList), 0};
        // Without the shared list the image is created with no cell.
        HFrame image = FrCreate(frame, 0x80, 1, CtlImageListProc, s_moraleList ? uintptr_t(&cell) : 0, nullptr);
        FrSetPriority(image, 0);
        HFrame text = FrCreate(frame, 0x94080, 2, CtlTextProc, 0, nullptr);
        FrSetPriority(text, 1);
        // Compact icons (0x1000) use font 0, others font 8.
        FrSetFont(text, FrTestStyle(frame, 0x1000) ? 0 : 8);
        FrRegisterBroadcast(frame, kChCliEventMorale.code);
        FrRegisterBroadcast(frame, kPrEvtFlagChanged.code);
        ApplyTip();
        // The monitor sorts a new icon in itself.
        Refresh(false);
    }
    void OnChildNotify(FrNotifyRecord* n) override { EndPop(frame, 1, 0, n); }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        for (int32_t id : {0, 1, 2})
            if (HFrame child = FrGetChild(frame, id))
                FrSetRect(child, {0, 0}, {r->clientWidth, r->clientHeight});
    }
    void OnMouseDown(const FrMouseMsg* mouse) override { CalloutOnClick(mouse, kCalloutMorale, agent); }
    // Example: delta -15 sends cell 1 and the text "-15%"; a neutral value reports empty instead
    // and leaves the children as they were.
    void Refresh(bool notify = true) {
        const int32_t d = MoraleDelta(agent);
        if (!d) {
            FrNotify(frame, kGmEffectIconNotifyEmpty);
            return;
        }
        if (HFrame image = FrGetChild(frame, 1))
            if (s_moraleList)
                FrSend(image, kCtlImageListSetIndex, d > 0 ? 0 : 1);
        wchar_t shown[6] = {};
        swprintf(shown, 6, L"%+i%%", d);
        if (HFrame text = FrGetChild(frame, 2))
            CtlTextSetText(text, TextEncodeStringArgs(8, 7, shown, 0));
        if (notify)
            FrNotify(frame, kGmEffectIconNotifySort);
    }
    void ApplyTip() {
        if (PrGetFlag(kPrefNoEffectTips)) {
            FrClearTip(frame);
            return;
        }
        const MoraleTipRecord tip = {{MakeMoraleTip}, agent};
        FrSetTip(frame, 0x1000, UiTipSourceProc, &tip, sizeof tip);
    }
};

// ---- The counter icon ---------------------------------------------------------

constexpr uint32_t kCounterArt = 193167;
// One cell, built on first use and closed with the last frame.
HFrameImageList s_counterList;

// Reads the tagged value keyed by its agent; OnMessage answers nonzero only for a tagged-value
// event with that key.
class CounterTip : public UiTipSource {
public:
    AgentId agent = 0;
    const uint16_t* GetText() override {
        const uint32_t value = ChCliGetTaggedValue(agent);
        if (agent == ChCliGetControlledAgentId())
            return TextEncodeStringArgs(50499, 1, value, 0);
        const uint16_t* name = GmEncodedName(ChCliGetAgentName(agent), "GmEffectCountIconProc");
        return TextEncodeStringArgs(50498, 1, value, 10, name ? name : TextEncodeStringArgs(8, 7, L"", 0), 0);
    }
    uint32_t OnMessage(uint32_t code, uintptr_t wparam, uintptr_t) override {
        if (code != kChCliEventTaggedValue.code)
            return 0;
        const ChCliTaggedValueEvent* e = FrWParam(kChCliEventTaggedValue, wparam);
        return e && e->key == agent;
    }
    void GetBroadcastCodes(Array<uint32_t>* codes) override { codes->Add(kChCliEventTaggedValue.code); }
};
// Reads the MoraleTipRecord layout that CEffectCountIcon::ApplyTip builds.
UiTipSource* MakeCounterTip(const UiTipSourceRecord* record) {
    auto* tip = new CounterTip;
    tip->agent = reinterpret_cast<const MoraleTipRecord*>(record)->agent;
    return tip;
}

class CEffectCountIcon : public UiClassWindow {
public:
    AgentId agent = 0;

    void OnCreate(const uintptr_t* create) override {
        const auto* a = reinterpret_cast<const AgentId*>(create[0]);
        ASSERT(a && *a);
        agent = *a;
        const FrCodePair cell = {uintptr_t(s_counterList), 0};
        HFrame image = FrCreate(frame, 0x80, 1, CtlImageListProc, s_counterList ? uintptr_t(&cell) : 0, nullptr);
        FrSetPriority(image, 0);
        HFrame text = FrCreate(frame, 0x94080, 2, CtlTextProc, 0, nullptr);
        FrSetPriority(text, 1);
        FrSetFont(text, FrTestStyle(frame, 0x1000) ? 0 : 8);
        FrRegisterBroadcast(frame, kChCliEventTaggedValue.code);
        FrRegisterBroadcast(frame, kPrEvtFlagChanged.code);
        ApplyTip();
        Refresh(false);
    }
    void OnChildNotify(FrNotifyRecord* n) override { EndPop(frame, 1, 0, n); }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        for (int32_t id : {0, 1, 2})
            if (HFrame child = FrGetChild(frame, id))
                FrSetRect(child, {0, 0}, {r->clientWidth, r->clientHeight});
    }
    void OnMouseDown(const FrMouseMsg* mouse) override { CalloutOnClick(mouse, kCalloutCount, agent); }
    // A zero value reports empty; otherwise the number is written and, unless this is the creation
    // call, the monitor is asked to sort.
    void Refresh(bool notify = true) {
        const uint32_t value = ChCliGetTaggedValue(agent);
        if (!value) {
            FrNotify(frame, kGmEffectIconNotifyEmpty);
            return;
        }
        if (HFrame text = FrGetChild(frame, 2))
            CtlTextSetText(text, TextEncodeStringArgs(4, 1, value, 0));
        if (notify)
            FrNotify(frame, kGmEffectIconNotifySort);
    }
    void ApplyTip() {
        if (PrGetFlag(kPrefNoEffectTips)) {
            FrClearTip(frame);
            return;
        }
        const MoraleTipRecord tip = {{MakeCounterTip}, agent};
        FrSetTip(frame, 0x1000, UiTipSourceProc, &tip, sizeof tip);
    }
};

// ---- The progress icon (skill 1912's effect) ----------------------------------

constexpr uint32_t kProgressArt = 293028;
// Bit of the map record marking a map that counts whether anything is left.
constexpr uint32_t kMissionCounted = 0x10000000;
// Bar colours for a good and a bad standing.
constexpr uint32_t kBarGood = 0xFFCCAA00u, kBarBad = 0xFFCC0000u;
HFrameImageList s_progressList;

// Where the character stands with the effect's counter pair on this map.
struct ProgressStanding {
    uint32_t done, left;
    bool counted;    // the map counts only whether nothing is left
    bool typed;      // a map of type 5 or 6
    bool reached;    // such a map's bits are both set
    bool perKind;    // its sub-kind has bits of its own
    bool good;
};
// A map id outside the table leaves counted and typed false, so good is true whatever the counters
// say. Example: a counted map with left 2 is bad, and a typed map whose bits are not both set is
// bad.
ProgressStanding Standing() {
    ProgressStanding s = {ChCliGetEventValueA(), ChCliGetEventValueB(), false, false, false, false, false};
    const uint32_t map = MsCliGetMapId();
    if (map < ConstMissionTable().Count()) {
        const ConstMission::CMap* record = ConstMissionGet(map);
        s.counted = (record->flags & kMissionCounted) != 0;
        s.typed = record->type == 5 || record->type == 6;
        if (s.typed) {
            // The map table is compiled in: other sub-kinds on such maps are
            // a broken table.
            ASSERT(record->world == 0 || record->world == 2 || (record->world >= 4 && record->world <= 6));
            s.perKind = record->world != 0;
            s.reached = ChCliTestMapBitsAlt(map) == 3;
        }
    }
    s.good = (!s.counted || s.left == 0) && (!s.typed || s.reached);
    return s;
}

// Text priority: counted maps first, then typed maps, then one general text. OnMessage answers
// nonzero for either event without any agent test.
class ProgressTip : public UiTipSource {
public:
    const uint16_t* GetText() override {
        const ProgressStanding s = Standing();
        if (s.counted)
            return TextEncodeStringArgs(s.left == 0 ? 64879 : 64880, 1, s.done, 0);
        if (s.typed)
            return TextEncodeString(s.reached ? 64875 : s.perKind ? 64876 : 64877);
        return TextEncodeString(64878);
    }
    uint32_t OnMessage(uint32_t code, uintptr_t, uintptr_t) override {
        return code == kChCliEventValuePair.code || code == kChCliEventEffectBit.code;
    }
    void GetBroadcastCodes(Array<uint32_t>* codes) override {
        codes->Add(kChCliEventValuePair.code);
        codes->Add(kChCliEventEffectBit.code);
    }
};
UiTipSource* MakeProgressTip(const UiTipSourceRecord*) { return new ProgressTip; }

// barValue is the last done value shown, so a rise triggers a pulse. This icon never reports
// itself empty.
class CEffectProgressIcon : public UiClassWindow {
public:
    AgentId agent = 0;
    uint32_t barValue = 0;

    void OnCreate(const uintptr_t* create) override {
        const auto* a = reinterpret_cast<const AgentId*>(create[0]);
        ASSERT(a && *a);
        agent = *a;
        const FrCodePair cell = {uintptr_t(s_progressList), 0};
        HFrame image = FrCreate(frame, 0x100, 1, CtlImageListProc, s_progressList ? uintptr_t(&cell) : 0, nullptr);
        FrSetPriority(image, 0);
        // Child 2 is the bar at priority 2, above the number (1) and the image (0); the pop from
        // code 70 uses priority 3.
        HFrame bar = FrCreate(frame, 0x100, 2, UiProgressPulseProc, 0, nullptr);
        FrSetPriority(bar, 2);
        HFrame text = FrCreate(frame, 0x100, 3, CtlTextProc, 0, nullptr);
        FrSetFont(text, 0);
        const uint32_t white = 0xFFFFFFFFu;
        FrSend(text, kCtlTextSetColour, &white);
        FrSend(text, kCtlTextSetEffects, 8);
        FrSetPriority(text, 1);
        for (uint32_t code : {uint32_t(kChCliEventValuePair.code), uint32_t(kPrEvtFlagChanged.code), uint32_t(kChCliEventEffectBit.code)})
            FrRegisterBroadcast(frame, code);
        ApplyTip();
        Refresh();
    }
    // Like EndPop, but it refreshes after destroying the pop so the bar and number are
    // reconsidered.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != 0 || n->code != kGmFloaterNotifyEnded.code)
            return;
        if (HFrame image = FrGetChild(frame, 1))
            FrShow(image, 1);
        FrDestroy(n->frame);
        Refresh();
    }
    void OnMouseDown(const FrMouseMsg* mouse) override { CalloutOnClick(mouse, kCalloutProgress, agent); }
    // The image over all; the bar 85% wide near the bottom; the number at
    // the right.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        if (HFrame image = FrGetChild(frame, 1))
            FrSetRect(image, {0, 0}, {w, h});
        if (HFrame bar = FrGetChild(frame, 2)) {
            Vec2 size{};
            FrMeasure(&size, bar, {w * 0.85f, 0});
            const float scale = FrGetUiScale();
            // Example at 52 x 52 and UI scale 1: the bar spans 44.2 wide from x 3.9 at y
            // floor(2.08) = 2. The floor in scaled units keeps y on a whole scaled step.
            FrSetRect(bar, {w * 0.5f - w * 0.85f * 0.5f, std::floor(h * 0.04f / scale) * scale}, {w * 0.85f, size.y});
        }
        if (HFrame text = FrGetChild(frame, 3)) {
            Vec2 size{};
            FrMeasure(&size, text, {0, 0});
            // The number's right edge sits at 89% of the width (46.28 at 52) and 12.5% up.
            FrSetRect(text, {w * 0.89f - size.x, h * 0.125f}, size);
        }
    }
    // Example: done 3 and left 2 give a bar of 3 out of 5 and the number 3. If barValue was 2 the
    // bar pulses. The colour follows the standing.
    void Refresh() {
        const ProgressStanding s = Standing();
        if (HFrame image = FrGetChild(frame, 1))
            if (s_progressList)
                FrSend(image, kCtlImageListSetIndex, s.good ? 1 : 0);
        // While a pop child exists the number and bar stay hidden.
        const bool popping = FrGetChild(frame, 0) != 0;
        if (HFrame text = FrGetChild(frame, 3)) {
            FrShow(text, s.left && !popping ? 1 : 0);
            CtlTextSetText(text, TextEncodeStringArgs(4, 1, s.done, 0));
        }
        if (HFrame bar = FrGetChild(frame, 2)) {
            // Parsed as (done + left) && !popping: the bar shows only with a non-zero total and no
            // pop running.
            FrShow(bar, s.done + s.left && !popping ? 1 : 0);
            FrSend(bar, kCtlProgressSetMaximum, s.done + s.left);
            FrSend(bar, kCtlProgressSetValue, s.done);
            if (s.done > barValue)
                FrSend(bar, kUiProgressPulse);
            FrSend(bar, kUiProgressPulseColour, s.good ? kBarGood : kBarBad);
            barValue = s.done;
        }
    }
    void ApplyTip() {
        if (PrGetFlag(kPrefNoEffectTips)) {
            FrClearTip(frame);
            return;
        }
        const UiTipSourceRecord tip = {MakeProgressTip};
        FrSetTip(frame, 0x1000, UiTipSourceProc, &tip, sizeof tip);
    }
};

// The pop of an image-list icon: a one-quad model of its cell.
void StartListPop(HFrame icon, int32_t imageId, int32_t popId, int32_t priority) {
    HFrame image = FrGetChild(icon, imageId);
    if (FrGetChild(icon, popId) || !image)
        return;
    FrShow(image, 0);
    FrCodePair cell = {0, 0};
    FrSend(image, kCtlImageListGetImage, {}, &cell);
    HGrModel model = nullptr;
    if (cell.first) {
        Vec2 size{}, origin{};
        HHandle material = FrImageListGetImage(HFrameImageList(cell.first), uint32_t(cell.second), &size, &origin);
        if (material) {
            model = GmCtlSkImageBuildQuad({0, 0, 1, 1}, material, origin, size);
            HandleClose(material);
        }
        HandleClose(HHandle(cell.first));
    }
    Pop(icon, popId, model, {0, 0, 1, 1}, priority);
    HandleCloseIfSet(model);
}

}  // namespace

uintptr_t GmEffectMoraleIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Builds the two-cell list once, before the first icon of this kind; kFrCodeLastFrame closes
    // it.
    case kFrCodeFirstUse.code: {
        ASSERT(!s_moraleList);
        s_moraleList = UiIconCreateImageList(2, 0);
        wchar_t name[4] = {};
        FileIdToName(kMoraleUp, name);
        UiIconSetTextureCell(s_moraleList, 0, name);
        FileIdToName(kMoraleDown, name);
        UiIconSetTextureCell(s_moraleList, 1, name);
        return 0;
    }
    case kFrCodeLastFrame.code:
        ASSERT(s_moraleList);
        HandleClose(s_moraleList);
        s_moraleList = nullptr;
        return 0;
    // Priority 2 puts the pop above the text (1) and the image (0).
    case kGmEffectIconPop.code:
        StartListPop(m->frame, 1, 0, 2);
        return 0;
    case kGmEffectIconCorners.code:
        PlaceTip(m->frame, FrWParam(kGmEffectIconCorners, w));
        return 0;
    case kChCliEventMorale.code: {
        const ChCliMoraleEvent* e = FrWParam(kChCliEventMorale, w);
        auto* icon = UiCtlInstanceGetObject<CEffectMoraleIcon>(m);
        if (e && e->agent == icon->agent)
            icon->Refresh();
        return 0;
    }
    case kPrEvtFlagChanged.code: {
        const auto* change = FrWParam(kPrEvtFlagChanged, w);
        if (change && change->index == kPrefNoEffectTips)
            UiCtlInstanceGetObject<CEffectMoraleIcon>(m)->ApplyTip();
        return 0;
    }
    default:
        // Control codes this proc does not handle return 0; every other code goes to the class
        // through UiCtlInstance.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CEffectMoraleIcon>(m, w, l);
    }
}

uintptr_t GmEffectProgressIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        ASSERT(!s_progressList);
        wchar_t name[4] = {};
        FileIdToName(kProgressArt, name);
        s_progressList = FrImageListCreateFromTexture(0, 7, 26, {56, 56}, {128, 64}, name, 2);
        return 0;
    }
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_progressList);
        s_progressList = nullptr;
        return 0;
    // Before a pop starts, the bar and number are hidden along with the picture.
    case kGmEffectIconPop.code:
        if (!FrGetChild(m->frame, 0))
            for (int32_t id : {2, 3})
                if (HFrame child = FrGetChild(m->frame, id))
                    FrShow(child, 0);
        StartListPop(m->frame, 1, 0, 3);
        return 0;
    case kGmEffectIconCorners.code:
        PlaceTip(m->frame, FrWParam(kGmEffectIconCorners, w));
        return 0;
    case kChCliEventValuePair.code: {
        const ChCliValuePairEvent* e = FrWParam(kChCliEventValuePair, w);
        auto* icon = UiCtlInstanceGetObject<CEffectProgressIcon>(m);
        icon->Refresh();
        // Refresh runs first; the pop starts only when a is non-zero and b is zero.
        if (e && e->a && !e->b)
            StartListPop(m->frame, 1, 0, 3);
        return 0;
    }
    case kChCliEventEffectBit.code:
        UiCtlInstanceGetObject<CEffectProgressIcon>(m)->Refresh();
        return 0;
    case kPrEvtFlagChanged.code: {
        const auto* change = FrWParam(kPrEvtFlagChanged, w);
        if (change && change->index == kPrefNoEffectTips)
            UiCtlInstanceGetObject<CEffectProgressIcon>(m)->ApplyTip();
        return 0;
    }
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CEffectProgressIcon>(m, w, l);
    }
}

uintptr_t GmEffectCountIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        ASSERT(!s_counterList);
        s_counterList = UiIconCreateImageList(1, 0);
        wchar_t name[4] = {};
        FileIdToName(kCounterArt, name);
        UiIconSetTextureCell(s_counterList, 0, name);
        return 0;
    }
    case kFrCodeLastFrame.code:
        ASSERT(s_counterList);
        HandleClose(s_counterList);
        s_counterList = nullptr;
        return 0;
    case kGmEffectIconPop.code:
        StartListPop(m->frame, 1, 0, 2);
        return 0;
    case kGmEffectIconCorners.code:
        PlaceTip(m->frame, FrWParam(kGmEffectIconCorners, w));
        return 0;
    case kChCliEventTaggedValue.code: {
        const ChCliTaggedValueEvent* e = FrWParam(kChCliEventTaggedValue, w);
        auto* icon = UiCtlInstanceGetObject<CEffectCountIcon>(m);
        if (e && e->key == icon->agent)
            icon->Refresh();
        return 0;
    }
    case kPrEvtFlagChanged.code: {
        const auto* change = FrWParam(kPrEvtFlagChanged, w);
        if (change && change->index == kPrefNoEffectTips)
            UiCtlInstanceGetObject<CEffectCountIcon>(m)->ApplyTip();
        return 0;
    }
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CEffectCountIcon>(m, w, l);
    }
}

void GmEffectTipPlacement(uint32_t corners, uint32_t* anchor, uint32_t* align) {
    // Example from the code: corners 1 gives anchor kFrTipLeft | kFrTipBottom and align kFrTipLeft
    // | kFrTipTop; corners 7 gives anchor kFrTipLeft | kFrTipTop and align kFrTipRight |
    // kFrTipTop.
    ASSERT(anchor && align);
    // The horizontal bit is 2 on the right half and 4 on the left, the
    // vertical 8 on the lower half and 1 on the upper; the second value
    // takes the other bit across the strip.
    const uint32_t h = corners & 1 ? kFrTipLeft : kFrTipRight;
    const uint32_t v = corners & 2 ? kFrTipTop : kFrTipBottom;
    const uint32_t otherH = h == kFrTipLeft ? kFrTipRight : kFrTipLeft;
    const uint32_t otherV = v == kFrTipTop ? kFrTipBottom : kFrTipTop;
    *anchor = h | v;
    *align = corners & 4 ? otherH | v : h | otherV;
}

uintptr_t GmEffectSkillIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmEffectIconPop.code:
        // Image child 0, pop child 1, pop priority 1.
        StartPop(m->frame, 0, 1, 1);
        return 0;
    case kGmEffectIconCorners.code:
        PlaceTip(m->frame, FrWParam(kGmEffectIconCorners, w));
        return 0;
    // The monitor hands the entry straight to this icon, skipping the agent and skill test of the
    // broadcast path.
    case kGmEffectIconAddBuff.code:
        UiCtlInstanceGetObject<CEffectSkillIcon>(m)->Add(FrWParam(kGmEffectIconAddBuff, w));
        return 0;
    case kBuffEventTargetAdded.code: {
        auto* icon = UiCtlInstanceGetObject<CEffectSkillIcon>(m);
        const auto* e = FrWParam(kBuffEventTargetAdded, w);
        const BuffTargetEntry* entry = e ? e->entry : nullptr;
        // Only entries for this icon's agent and skill are added.
        if (entry && e->agent == icon->agent && entry->skill == icon->skill)
            icon->Add(entry);
        return 0;
    }
    case kBuffEventTargetExtended.code: {
        const BuffExtendEvent* e = FrWParam(kBuffEventTargetExtended, w);
        // No agent or skill test here; Renew ignores buff ids the icon does not hold.
        UiCtlInstanceGetObject<CEffectSkillIcon>(m)->Renew(e->buffId, e->value, float(e->duration));
        return 0;
    }
    case kBuffEventTargetRemoved.code:
        UiCtlInstanceGetObject<CEffectSkillIcon>(m)->Remove(FrWParam(kBuffEventTargetRemoved, w));
        return 0;
    case kPrEvtFlagChanged.code: {
        const auto* change = FrWParam(kPrEvtFlagChanged, w);
        if (change && change->index == kPrefNoEffectTips)
            UiCtlInstanceGetObject<CEffectSkillIcon>(m)->ApplyTip();
        return 0;
    }
    case kGmEffectIconGetState.code: {
        const auto* icon = UiCtlInstanceGetObject<CEffectSkillIcon>(m);
        *FrLParam(kGmEffectIconGetState, l) = {uint32_t(icon->instances.size()), icon->shownLevel,
                                                          icon->longest, icon->elapsed, icon->duration,
                                                          icon->nextBlink, icon->timing ? 1u : 0u};
        return 0;
    }
    case kFrCodeTimeStep:
        UiCtlInstanceGetObject<CEffectSkillIcon>(m)->Step(FrWParam(kFrEvtTimeStep, w)->smoothed);
        // After the countdown step, the time step still gets the default processing.
        return FrDefProc(m, w, l);
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CEffectSkillIcon>(m, w, l);
    }
}

uintptr_t GmEffectUpkeepIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmEffectIconPop.code:
        StartPop(m->frame, 1, 0, 1);
        return 0;
    case kGmEffectIconCorners.code:
        PlaceTip(m->frame, FrWParam(kGmEffectIconCorners, w));
        return 0;
    case kBuffEventSourceRemoved.code: {
        const BuffRemoveEvent* e = FrWParam(kBuffEventSourceRemoved, w);
        auto* icon = UiCtlInstanceGetObject<CEffectUpkeepIcon>(m);
        // The monitor destroys the icon on this notification.
        if (e && e->buffId == icon->buff.buffId)
            FrNotify(m->frame, kGmEffectIconNotifyEmpty);
        return 0;
    }
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CEffectUpkeepIcon>(m, w, l);
    }
}

const GmEffectServices* GmEffectGetServices() { return s_services; }
// A null argument restores the real services.
void GmEffectSetServices(const GmEffectServices* services) { s_services = services ? services : &kRealServices; }

void GmEffectSkillIconGetState(HFrame icon, GmEffectSkillIconState* out) {
    // The state code is answered only by GmEffectSkillIconProc, so the icon must have that
    // handler.
    ASSERT(out && FrHasHandler(icon, GmEffectSkillIconProc));
    FrSend(icon, kGmEffectIconGetState, {}, out);
}
