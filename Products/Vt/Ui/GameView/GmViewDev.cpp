/*
 * Handles the game view's developer keys and events. GmViewDevKey sends each registered key to a
 * local action, to a module switch through DevSwitch, or out as a chat command. GmViewOnDevEvent
 * turns the skill events into chat lines and runs examine mode. Every call into another module
 * goes through the table s_dev, which GmViewSetDevServices swaps as a whole. The tint index, the
 * location index and the per-key switch states are file-wide and outlive map changes; only
 * GmViewDevReset clears them. Key 68's press and release pass between GmViewDevKey and
 * GmViewQuickToggle by changing the key's registration.
 */
#include "GmViewDev.h"
#include "GmAgentName.h"
#include "GmAnim.h"
#include "ChCliQuery.h"
#include "CommCli.h"
#include "ConstSkill.h"
#include "AvSelect.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrKey.h"
#include "GrDyn.h"
#include "GmViewLocal.h"
#include "GmViewInput.h"
#include "GrTransform.h"
#include "Log.h"
#include "Map.h"
#include "MdlDetail.h"
#include "MsCli.h"
#include "PostProc.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiDev.h"
#include "GmCam.h"
#include "GmWalk.h"
#include <cmath>
#include <cstdio>
#include <cwchar>

// ---- The real services ----------------------------------------------------

namespace {

uint32_t DevEnabled() { return MsCliIsDebugEnabled(); }
void SendChat(const wchar_t* text) { CommSendChat(text, 0); }
uint32_t PostAvailable() { return PostProcIsInitialised(); }
void PostStage3(float a, float b, float c) { PostProcSetDistortion(a, b, c); }
void KeyRegister(HFrame view, uint32_t key, uint32_t flags) { FrKeyRegister(view, key, flags); }
void KeyUnregister(HFrame view, uint32_t key, uint32_t flags) { FrKeyUnregister(view, key, flags); }

// The hover point's ray, from the near plane to the far one, against the
// terrain and the props; the terrain only shortens the reach.
uint32_t Probe(const float hover[2], uint32_t* prop) {
    Vec3 nearPoint{}, farPoint{};
    // Depths 0 and 1 at the hover point give the ray's two ends, and their difference is the
    // direction before it is normalised.
    GrTransformScreenToWorld(&nearPoint, 0, hover[0], hover[1]);
    GrTransformScreenToWorld(&farPoint, 1, hover[0], hover[1]);
    float d[3] = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero or NaN length, or no loaded map, gives no hit; the negated comparison is what also
    // rejects NaN.
    if (!(length > 0) || !MapIsLoaded())
        return 0;
    for (float& c : d)
        c /= length;
    const float origin[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
    // The reach starts at 25000 units along the unit direction, and the terrain test may lower it
    // to the ground hit, so props behind the ground are never searched.
    float reach = 25000.0f;
    MapIntersectTerrain(origin, d, &reach);
    const float to[3] = {origin[0] + d[0] * reach, origin[1] + d[1] * reach, origin[2] + d[2] * reach};
    float distance = reach;
    // The prop search covers only the segment from the origin to the shortened reach, and its
    // result is the probe's result.
    return MapFindPropHit(origin, to, &distance, prop);
}

// Switches the map, model and graphics modules own. The view keeps each
// key's state beside them (GmViewDevSwitchState), off at start: for key 40
// "on" is the developer's switch engaged, the scene without its dynamic
// geometry.
void DevSwitch(uint32_t key, uint32_t on) {
    // Only keys 40 and 34 read on; the other keys toggle or cycle state that their own module
    // keeps, so for them on only counts presses.
    switch (key) {
    case 33:
        if (MapIsLoaded())
            MapTogglePathOverlay();
        break;
    case 35:
        ModelToggleAnimDebug();
        break;
    case 40:
        // On 1 passes 0 and on 0 passes 1, so the first press from the off-at-start state turns
        // dynamic geometry off.
        GrSetDynamicGeometry(on ? 0 : 1);
        break;
    case 34:
        // The animation rate and the detail level both follow the same on value.
        ModelPushFullRateAnimation(on);
        ModelPushFullDetail(on);
        break;
    case 39:
        MapPropsCycleDebugMode();
        break;
    case 75:
        MapToggleTerrainOverlay();
        break;
    case 79:
        MapToggleVisDebug();
        break;
    case 80:
        MapTogglePathDebugModel(0x60FF0000u);  // bytes 0, 0, 255, 96
        break;
    case 86:
        MapShowOcclusionPlanes();
        break;
    default:
        break;
    }
}

// A skill past the table's count gives null, and SkillLine then leaves the skill name off the
// line.
const uint16_t* SkillName(uint32_t skill) {
    if (skill >= ConstSkillTable().Count())
        return nullptr;
    return TextEncodeString(ConstSkillGet(skill)->nameId);
}

const wchar_t* AgentName(uint32_t agent) { return ChCliGetAgentName(agent); }

// Counts only mission points of kind 1, and gives 0 without a map, so StepLocation then does
// nothing.
uint32_t MapLocationCount() { return MapIsLoaded() ? MapGetMissionPointCount(1) : 0; }

const GmDevServices kRealServices = {
    DevEnabled,   SendChat,   CommCliShowMessage, PostAvailable, PostProcFadeIn, PostProcFadeOut,
    PostProcSetVector2, PostProcSetColor, PostStage3, PrGetFlag, PrSetFlag, KeyRegister,
    KeyUnregister, Probe,     MapPropGetModelName, DevSwitch,  AgentName,    SkillName,
    MapLocationCount, GmWalkDevMoveToMapPoint, GmWalkDevMoveToPointer, GmViewReregisterKeys,
};
// Each service call in this file reads s_dev when it runs, so a swapped table takes effect on the
// next call.
const GmDevServices* s_dev = &kRealServices;

// Program-wide: survives map changes.
int32_t s_tint = -1;
// Indexed by key number; every switch key is below 128, and GmViewDevSwitchState bounds its reads
// at 128.
uint32_t s_switches[128];
// Keeps its value across maps; StepLocation brings it back to 0 when the new map has fewer
// locations.
uint32_t s_location;

// GmViewRegisterDevKeys registers all 25 with kGmDevKeyFlags; key 68 is registered again with the
// release flags while the quick toggle is engaged.
const uint32_t kDevKeys[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90,
                             33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};
// The broadcasts that key 76 subscribes to or drops; GmViewOnDevEvent handles each of them.
const uint32_t kSkillEvents[] = {kGmEvtSkillCancel.code, kAvEventSkillRelease.code, kChCliEventAgentValue.code, kAvEventSkillEnd.code,
                                 kAvEventSkillTimes.code};

// One tint preset: a and b feed the two-value stage, c, d and e the third stage, and f weights the
// colour.
struct TintRow {
    float a, b, c, d, e, f;
    uint32_t colour;  // 0xAARRGGBB
};
// Filled at program start; the view's tint event and key 38 share them.
const TintRow kTints[9] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2.0f, 0.75f, 0xFFFF5C00u},   {0.8f, 1.02f, 0.04f, 0.75757f, 1.0f, 0.0f, 0xFFFFFFFFu},
    {0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1.0f, 0xFF009543u},  {0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1.0f, 0xFFFC7878u},
    {0.8f, 1.02f, 0.04f, 1.2f, 2.0f, 1.0f, 0xFFF8F01Cu},     {0.9f, 1.04f, 0.04f, 0.75757f, 1.0f, 0.0f, 0xFFFFFFFFu},
    {0.7f, 1.04f, 0.02f, 1.6f, 1.0f, 0.75f, 0xFFED5F12u},    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1.0f, 0xFF009543u},
    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1.0f, 0xFFFC7878u},
};

// A reference into the shared view state, so the flag edits below change the view's own flags.
uint32_t& ViewFlags() { return GmViewGetState()->flags; }

void SendCommand(const wchar_t* format, uint32_t value) {
    wchar_t line[kGmDevChatCapacity];
    // swprintf writes at most kGmDevChatCapacity wide characters, terminator included.
    swprintf(line, kGmDevChatCapacity, format, value);
    s_dev->sendChat(line);
}

void SetSkillLines(HFrame view, bool on) {
    for (uint32_t code : kSkillEvents) {
        if (on)
            FrRegisterBroadcast(view, code);
        else
            FrUnregisterBroadcast(view, code);
    }
}

// s_tint steps from -1 through 0 to 8 and back to -1, so ten presses cycle the nine presets at
// full strength and then one fade-out.
void NextTint() {
    if (++s_tint >= 9) {
        s_tint = -1;
        if (s_dev->postAvailable())
            s_dev->postFadeOut(1.0f);
        return;
    }
    GmViewApplyTint(uint32_t(s_tint), 1.0f);
}

// Keys 26 and 27 step through the map's locations, wrapping at both ends.
void StepLocation(bool up) {
    const uint32_t count = s_dev->mapLocationCount();
    if (!count)
        return;
    // An index left over from a map with more locations restarts at 0 before the step.
    if (s_location >= count)
        s_location = 0;
    // Example with count 3: up from 2 goes to 0, down from 0 goes to 2, and up from the starting 0
    // goes to 1.
    s_location = up ? (s_location + 1 == count ? 0 : s_location + 1) : (s_location == 0 ? count - 1 : s_location - 1);
    s_dev->moveToLocation(s_location);
}

void PropProbe() {
    uint32_t prop = 0;
    if (!s_dev->probe(GmViewGetState()->hover, &prop)) {
        LogPrintfA(0, "No prop intersection found");
        return;
    }
    const wchar_t* name = s_dev->propName(prop);
    // A name that maps to a file id is logged as that id in hex; otherwise the name text is
    // logged, or an empty string when the name is null.
    uint32_t id = name ? FileNameToIdStream(name, nullptr) : 0;
    if (id)
        LogPrintfA(0, "Intersection with prop file 0x%x found", id);
    else
        LogPrintfW(0, L"Intersection with prop file \"%s\" found", name ? name : L"");
}

// Destroys the child with this id if it exists, and otherwise creates it; a given layout name is
// set on the view, not on the child.
void ToggleChild(HFrame view, int32_t id, FrProc proc, uint32_t style, const wchar_t* layout) {
    if (HFrame child = FrGetChild(view, id)) {
        FrDestroy(child);
        return;
    }
    FrCreate(view, style, id, proc, 0, nullptr);
    if (layout)
        FrSetLayoutName(view, layout);
}

// Each of the skill events starts with the agent and the skill.
void SkillLine(uint32_t code, uint32_t agent, uint32_t skill) {
    static const wchar_t* const kWords[] = {L" canceled ", L" executed ", L" used ", L" was interrupted while using ",
                                            L" is warming up "};
    // kWords is indexed by the code's offset from the cancel event, so the five codes must run one
    // after another in kWords' order.
    ASSERT(code >= kGmEvtSkillCancel.code && code <= kAvEventSkillTimes.code);
    const uint16_t* line = GmEncodedName(s_dev->agentName(agent), "GmViewOnDevEvent");
    if (!line)
        line = TextEncodeString(3);
    // The line reads agent, then the event's phrase, then the skill name when the skill has a
    // table row.
    line = TextEncodeConcat(line, TextEncodeStringArgs(8, 7, kWords[code - kGmEvtSkillCancel.code], 0));
    if (const uint16_t* name = s_dev->skillName(skill))
        line = TextEncodeConcat(line, name);
    // Goes out on chat channel 5 as a broadcast chat line.
    const CommCliChatLine chat = {5, line};
    FrBroadcast(kCommCliEventChatLine, &chat);
}

// Takes the agent and skill from any event record that has those two fields.
template <class Record>
void SkillLine(uint32_t code, const Record* e) {
    SkillLine(code, e->agent, e->skill);
}

}  // namespace

const GmDevServices* GmViewGetDevServices() { return s_dev; }
// Null puts the real table back.
void GmViewSetDevServices(const GmDevServices* services) { s_dev = services ? services : &kRealServices; }

int32_t GmViewDevTintIndex() { return s_tint; }
uint32_t GmViewDevLocationIndex() { return s_location; }
// Keys of 128 and above read as 0.
uint32_t GmViewDevSwitchState(uint32_t key) { return key < 128 ? s_switches[key] : 0; }

// Clears only the view's own counters; the modules behind DevSwitch keep their state.
void GmViewDevReset() {
    s_tint = -1;
    s_location = 0;
    for (uint32_t& s : s_switches)
        s = 0;
}

void GmViewApplyTint(uint32_t preset, float strength) {
    ASSERT(preset < 9);
    if (!s_dev->postAvailable())
        return;
    // A strength of exactly 0 fades the tint out instead of applying a zero tint.
    if (strength == 0) {
        s_dev->postFadeOut(1.0f);
        return;
    }
    // Every preset except 0 squares the strength. Preset 3 at 0.5 gives s 0.25, so
    // postVector2(0.15, 1.0025), colour weight 0.25 and third-stage values 0.0025, 1.7575, 0.5.
    float s = preset ? strength * strength : strength;
    const TintRow& row = kTints[preset];
    s_dev->postVector2(s * row.a, s * (row.b - 1) + 1);
    s_dev->postColour(row.colour, s * row.f, 1.0f);
    s_dev->postStage3(s * row.c, row.d, row.e);
    // The fade-in comes last, after all three stages are set.
    s_dev->postFadeIn(1.0f);
}

void GmViewRegisterDevKeys(HFrame view) {
    ASSERT(s_dev->devEnabled());
    for (uint32_t key : kDevKeys)
        s_dev->keyRegister(view, key, kGmDevKeyFlags);
}

uint32_t GmViewDevKey(HFrame view, uint32_t key, uint32_t flagWord) {
    ASSERT(s_dev->devEnabled());
    // A key with any other flag word returns 0 and is left for the caller.
    if (flagWord != kGmDevKeyFlagWord)
        return 0;
    switch (key) {
    case 33: case 34: case 35: case 39: case 40: case 75: case 79: case 86:
        // The stored state flips first, and DevSwitch receives the new value.
        s_switches[key] ^= 1;
        s_dev->devSwitch(key, s_switches[key]);
        return 1;
    case 80:
        // Key 80 has no entry in s_switches and always passes 1.
        s_dev->devSwitch(key, 1);
        return 1;
    case 36:
        ToggleChild(view, 16, DlgDevSoundProc, 32, nullptr);
        return 1;
    case 37:
        ToggleChild(view, 17, DlgDevTextProc, 0, L"GmView-Dialog");
        return 1;
    case 38:
        NextTint();
        return 1;
    case 41:
        s_dev->sendChat(L"/.write");
        return 1;
    case 42:
        PropProbe();
        return 1;
    case 65:
        LogPrintfA(2, "AgentView log saved to disk");
        return 1;
    case 68:
        // While the toggle is engaged, repeats of key 68 are swallowed, so the pref flips once per
        // hold.
        if (ViewFlags() & kGmViewQuickToggle)
            return 1;
        LogPrintfA(0, "Engaging quick-toggle of concise skill descriptions.");
        // Pref 50 is inverted on press and inverted back by GmViewQuickToggle on release. The key
        // is registered again with the release flags so that the release reaches it.
        s_dev->setFlagPref(50, !s_dev->flagPref(50));
        ViewFlags() |= kGmViewQuickToggle;
        s_dev->keyUnregister(view, 68, kGmDevKeyFlags);
        s_dev->keyRegister(view, 68, kGmDevKeyFlagsRelease);
        return 1;
    case 69:
    // Keys 69 and 82 are consumed with no action.
    case 82:
        return 1;
    case 76:
        ViewFlags() ^= kGmViewSkillLines;
        // Subscribes to or drops the skill broadcasts in step with the flag.
        SetSkillLines(view, ViewFlags() & kGmViewSkillLines);
        return 1;
    case 90:
        s_dev->sendChat(L"/.hotkey 1 4");
        return 1;
    case 26:
    case 27:
        // Key 27 steps up and key 26 steps down.
        StepLocation(key == 27);
        return 1;
    case 70:
        GmCamSetModeRequest(2, !GmCamGetModeRequest(2));
        // Camera request 2 changes which keys the view registers, so the registrations are made
        // again.
        s_dev->reregisterKeys(view);
        return 1;
    case 84:
        s_dev->moveToPoint(GmViewGetState()->hover);
        return 1;
    default:
        return 0;
    }
}

uint32_t GmViewQuickToggle(HFrame view, uint32_t key, uint32_t flagWord) {
    ASSERT(s_dev->devEnabled());
    // Handles only key 68 with the developer flag word while the toggle is engaged.
    if (key != 68 || flagWord != kGmDevKeyFlagWord || !(ViewFlags() & kGmViewQuickToggle))
        return 0;
    LogPrintfA(0, "Disengaging quick-toggle of concise skill descriptions.");
    s_dev->setFlagPref(50, !s_dev->flagPref(50));
    ViewFlags() &= ~kGmViewQuickToggle;
    // Restores the press registration so the next press engages the toggle again.
    s_dev->keyUnregister(view, 68, kGmDevKeyFlagsRelease);
    s_dev->keyRegister(view, 68, kGmDevKeyFlags);
    return 1;
}

void GmViewSendExamine(uint32_t agent) {
    // Nothing is sent for agent 0 or while developer commands are off.
    if (!s_dev->devEnabled() || !agent)
        return;
    // "/.examine " and ten digits fit the command buffer.
    static_assert(kGmDevChatCapacity >= sizeof("/.examine 4294967295"));
    SendCommand(L"/.examine %u", agent);
}

bool GmViewOnDevEvent(HFrame view, uint32_t code, uintptr_t wparam) {
    switch (code) {
    // Each skill event is consumed whether or not skill lines are on.
    case kGmEvtSkillCancel.code:
        if (ViewFlags() & kGmViewSkillLines)
            SkillLine(code, FrWParam(kGmEvtSkillCancel, wparam));
        return true;
    case kAvEventSkillRelease.code:
        if (ViewFlags() & kGmViewSkillLines)
            SkillLine(code, FrWParam(kAvEventSkillRelease, wparam));
        return true;
    case kChCliEventAgentValue.code:
        if (ViewFlags() & kGmViewSkillLines) {
            const ChCliAgentValueEvent* e = FrWParam(kChCliEventAgentValue, wparam);  // the value is the skill
            SkillLine(code, e->agent, e->value);
        }
        return true;
    case kAvEventSkillEnd.code:
        if (ViewFlags() & kGmViewSkillLines)
            SkillLine(code, FrWParam(kAvEventSkillEnd, wparam));
        return true;
    case kAvEventSkillTimes.code:
        if (ViewFlags() & kGmViewSkillLines)
            SkillLine(code, FrWParam(kAvEventSkillTimes, wparam));
        return true;
    case kGmChatEvtToggleExamine.code:
        if (s_dev->devEnabled()) {
            // Examine mode flips only while developer commands are on, and the new state is shown
            // on channel 10.
            ViewFlags() ^= kGmViewExamine;
            const wchar_t* text = ViewFlags() & kGmViewExamine ? L"Examine mode enabled." : L"Examine mode disabled.";
            s_dev->showLine(10, TextEncodeStringArgs(8, 7, text, 0));
        }
        return true;
    case kGmChatEvtExamine.code:
        // GmViewSendExamine sends nothing for an id of 0.
        GmViewSendExamine(AvGetSelected());
        return true;
    case kGmAnimEvtReport.code:
        // The monitor is created and sent the report only when child 0 is absent; otherwise the
        // event is consumed and not forwarded.
        if (!FrGetChild(view, 0)) {
            HFrame monitor = FrCreate(view, 0, 0, GmAnimMonitorProc, 0, L"AnimMonitor");
            FrSetLayoutName(view, L"GmView");
            FrSendEvent(monitor, kGmAnimEvtReport, FrWParam(kGmAnimEvtReport, wparam));
        }
        return true;
    default:
        return false;
    }
}
