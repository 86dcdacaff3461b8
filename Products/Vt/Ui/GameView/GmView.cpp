/*
 * Runs the game's world view. It advances walking, the agents and the mission, moves the camera
 * and sets the projection, gathers and renders models, and draws the result with fog. It also
 * keeps the HUD children's visibility through per-child hide masks. Each frame the draw-start
 * event updates the camera and projection, the draw-update event gathers and renders, and the
 * render code posts the image. Every outside call goes through the replaceable GmViewServices
 * table. All state lives in the single static s_state, so one view exists at a time: creation
 * asserts none is set, and destruction clears it.
 */
#include "FrCodes.h"
#include "GmViewLocal.h"
#include <cstddef>
#include "PtWindow.h"
#include "GmHeroCommander.h"
#include "GmCtlSkList.h"
#include "GmPerson.h"
#include "GmCam.h"
#include "GmCine.h"
#include "GmChat.h"
#include "GmContext.h"
#include "GmHelpGuide.h"
#include "GmLabel.h"
#include "GmMatch.h"
#include "GuCli.h"
#include "ConstMission.h"
#include "UiClockWidget.h"
#include "UiConnIndicator.h"
#include "At.h"
#include "GmViewDev.h"
#include "GmViewInput.h"
#include "GmWalk.h"
#include "AvApi.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "CommCli.h"
#include "CtApi.h"
#include "DnApi.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "GcApi.h"
#include "ConstKey.h"
#include "FrNonclient.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "UiCtlDialog.h"
#include "GrTransform.h"
#include "Log.h"
#include "Map.h"
#include "MapFrame.h"
#include "MdlFrame.h"
#include "MsCli.h"
#include "ConstMission.h"
#include "PostProc.h"
#include "Param.h"
#include "PrApi.h"
#include "PyCli.h"
#include "TextApi.h"
#include "Time.h"
#include "FrCursor.h"
#include "FrMouse.h"
#include "File.h"
#include <cmath>
#include <cstring>

// ---- The real services ----------------------------------------------------

static uint32_t MissionMap() { return MsCliGetMissionMap() == 1; }
// The map-entry flag reduced to 0 or 1; nonzero marks an observer map for the rest of the view.
static uint32_t ObserverMap() { return MsCliGetMapEntryFlag() ? 1 : 0; }
static uint32_t MapId() { return MsCliGetMapId(); }
// Labels are advanced only once the label system is initialised.
static void LabelsAdvance(float) {
    if (AtIsInitialised())
        AtAvoidUpdate();
}
static void AgentViewsAdvance(float seconds) { AvTimeStep(seconds); }
static void MissionTick(float raw) { MsCliAdvanceProgress(raw); }
static void Pump() { DnPump(); }
// The flush period in milliseconds from the settings, 16 when unset.
static int32_t FlushSetting() { return MsCliGetSettingNumber(L"MsgQueueFlushMs", 16); }
static void FlushQueued(uint32_t periodMs) { GcApiFlush(periodMs, 0); }
static void AgentViewsSetEye(const float eye[3], const float target[3]) {
    AvSetCamera({eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]});
}
static void ModelAdvance(float seconds) { ModelAdvanceTime(seconds); }
// Uses the same up vector (0, 0, -1) as the projection. With no map loaded, light points along +z
// and no map work is done.
static void MapUpdate(const float eye[3], const float target[3], float seconds, float light[3]) {
    static const float kUp[3] = {0, 0, -1};
    if (!MapIsLoaded()) {
        light[0] = 0, light[1] = 0, light[2] = 1;
        return;
    }
    MapUpdateFrame(eye, target, seconds, kUp, light);
}
// Models get the eye and the eye-to-target difference; the light is not passed on.
static void ViewChanged(const float eye[3], const float target[3], const float[3]) {
    ModelViewChanged(eye[0], eye[1], eye[2], eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]);
}
// The agents' models take the map's agent lighting while they are gathered,
// the world's again after.
static void GatherBracket(uint32_t on) {
    if (MapIsLoaded())
        MapSetModelLighting(on ? kMapLightingAgents : kMapLightingWorld);
}
// Only the model list is filled; the range AvDraw reports and the lights array are not used.
static void AgentViewsGather(float seconds, Array<HGrModel>* models, Array<HHandle>*) {
    uint32_t first = 0, count = 0;
    AvDraw(seconds, models, &first, &count);
}
// The real model queue and pass-end services do nothing; they exist as slots that another table
// can fill.
static void ModelQueue(const Array<HGrModel>*) {}
static uint32_t PickAgent(const float point[2], uint32_t mask) { return AvPickAgent(mask, {point[0], point[1]}); }
static uint32_t AgentViewType(uint32_t agent) { return AvGetViewType(agent); }
// The cursor image of a content file, its hot spot at the top-left; 0
// gives the view its ordinary cursor back.
static void SetCursor(HFrame view, uint32_t fileId) {
    if (!fileId) {
        FrClearCursor(view);
        return;
    }
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    FrSetCursorImage(view, name, 0, 0);
}
static void PassEnd() {}
static void MapSecondPass(uint32_t count, const HGrModel* models, float seconds) {
    if (MapIsLoaded())
        MapRenderReflection(count, models, seconds);
}
// Returns the fog flag from the map render, and 0 with no map, in which case the colour is left
// unchanged.
static uint32_t MapRenderWorld(Array<HGrModel>* models, const Array<HHandle>*, float seconds, uint32_t* colour) {
    if (!MapIsLoaded())
        return 0;
    uint32_t fog = 0;
    MapRender(models, nullptr, seconds, &fog, colour);
    return fog;
}
static void DeviceFlush() { GrDeviceFlush(nullptr); }
// Where nothing of the world lies (past the map's edge, below the sky) the
// screen shows the fog colour that the world render gave.
static void PostRender(const Array<HGrModel>* models, const Array<HHandle>*, uint32_t fogFlag, uint32_t fogColour) {
    if (GrDeviceGetDefaultId() == 0xffffffffu)
        return;
    // Post-processing gets the fog flag and colour; without it the device draws the models
    // directly with no fog.
    if (PostProcIsInitialised())
        PostProcRender(models->count, models->data, 0, nullptr, fogFlag, fogColour);
    else
        GrDeviceRender(nullptr, models->count, models->data, 0);
}
// OnResize treats mode 0 as full screen.
static uint32_t DisplayMode() { return GrDeviceGetMode(nullptr); }
static void SetCaption(HFrame window, uint32_t textId) { FrSetCaption(window, TextEncodeString(textId)); }
static void SetShortcut(HFrame window, uint32_t key) { FrSetCaptionShortcut(window, ConstKeyGetName(key)); }
static uint32_t InParty() { return PyCliGetOwnPartyId() != 0; }
static uint32_t CinematicRunning() { return AvIsCinematic() ? 1 : 0; }

static void ChatEdit(uint32_t on) {
    if (on)
        CtEnableNameCompletions();
    else
        CtDisableNameCompletions();
}
static void AgentOptions(uint32_t autoCombat, uint32_t autoNonCombat, uint32_t skillText) {
    AvSetOptions(autoCombat != 0, autoNonCombat != 0, skillText != 0);
}
static void LabelMask(uint32_t mask) { AvSetLabelMask(mask); }
static void AgentHiding(uint32_t begin) {
    if (begin)
        AvBeginHide();
    else
        AvEndHide();
}
static uint32_t AgentsHidden() { return AvIsHiding() ? 1 : 0; }
static uint32_t InterfaceHidden() { return FrIsUiShown() ? 0 : 1; }
static void ObserverAutoFollow(uint32_t on) { ChCliSend25(on); }
// The guild's invitations of kinds 0-2.
static uint32_t GuildCounter(uint32_t index) { return GuCliGetInvitationCount(index); }

// Filled by position, so the order must follow the fields of GmViewServices; PassEnd fills both
// the animation and model pass-end slots.
static const GmViewServices kRealServices = {
    MissionMap,    ObserverMap,    MapId,          GmWalkUpdate,    AgentViewsAdvance, MissionTick,
    Pump,          TextCacheTick,  FlushSetting,   FlushQueued,     GmCamUpdate,       AgentViewsSetEye,
    LabelsAdvance, ModelAdvance,   MapUpdate,      ViewChanged,     GatherBracket,     AgentViewsGather,
    ModelQueue,    PickAgent,      AgentViewType,  SetCursor,       PassEnd,           MapSecondPass,
    PassEnd,       MapRenderWorld, DeviceFlush,    PostRender,      DisplayMode,       SetCaption,
    SetShortcut,   InParty,        CinematicRunning, GmChatProc, UiClockWidgetProc, UiConnIndicatorProc,
    ChatEdit,      AgentOptions,   LabelMask,      AgentHiding,     AgentsHidden,      InterfaceHidden,
    ObserverAutoFollow, GuildCounter,
};
static const GmViewServices* s_services = &kRealServices;

const GmViewServices* GmViewGetServices() { return s_services; }
// Passing null restores the real services.
void GmViewSetServices(const GmViewServices* services) { s_services = services ? services : &kRealServices; }

// ---- State ------------------------------------------------------------------

static GmViewState s_state;

GmViewState* GmViewGetState() { return &s_state; }
HFrame GmViewGet() { return s_state.view; }
uint32_t GmViewGetFlags() { return s_state.flags; }

void GmViewGetSize(float size[2]) {
    size[0] = s_state.size[0];
    size[1] = s_state.size[1];
}

void GmViewGetLook(float eye[3], float target[3]) {
    for (int i = 0; i < 3; ++i) {
        eye[i] = s_state.cam.eye[i];
        target[i] = s_state.cam.target[i];
    }
}

// Child ids are base plus key, and the key must stay below 0x1000000.
int32_t GmViewMakeChildId(uint32_t base, uint32_t key) {
    ASSERT(key < 0x1000000);
    return int32_t(base + key);
}

// Each child has one byte with a bit per hide reason 0 to 3; it counts as shown only when no bit
// is set.
uint32_t GmViewIsChildShown(uint32_t childId) {
    ASSERT(childId < kGmViewChildCount);
    return s_state.hideMask[childId] == 0;
}

uint32_t GmViewIsChildFreeOf(uint32_t childId, uint32_t reason) {
    ASSERT(childId < kGmViewChildCount && reason <= 3);
    // Ignores the given reason's own bit: a mask of 0b0101 is free of reason 0 only if bit 2 is
    // clear, so here it is not.
    return (s_state.hideMask[childId] & ~(1u << reason)) == 0;
}

// Sets or clears one reason's bit, then shows the child only if no reason is left. For example, a
// child hidden for both the cinematic and the world map stays hidden when the cinematic ends. With
// view 0 only the mask changes.
void GmViewSetChildHidden(HFrame view, uint32_t childId, uint32_t shown, uint32_t reason) {
    ASSERT(childId < kGmViewChildCount && reason <= 3);
    uint8_t bit = uint8_t(1u << reason);
    s_state.hideMask[childId] = shown ? uint8_t(s_state.hideMask[childId] & ~bit) : uint8_t(s_state.hideMask[childId] | bit);
    if (HFrame child = view ? FrGetChild(view, int32_t(childId)) : 0)
        FrShow(child, s_state.hideMask[childId] == 0);
}

void GmViewHideGroup(HFrame view, uint32_t reason, uint32_t hide) {
    ASSERT(reason == kGmHideCinematic || reason == kGmHideWorldMap);
    // Both ranges are inclusive: child ids 10 to 133 for a cinematic, 11 to 131 for the world map.
    uint32_t first = reason == kGmHideCinematic ? 10 : 11;
    uint32_t last = reason == kGmHideCinematic ? 133 : 131;
    for (uint32_t id = first; id <= last; ++id)
        GmViewSetChildHidden(view, id, !hide, reason);
}

// ---- Projection ---------------------------------------------------------------

static bool Differs(const float a[3], const float b[3]) { return a[0] != b[0] || a[1] != b[1] || a[2] != b[2]; }

void GmViewSetProjection(HFrame view, const float eye[3], const float target[3], float fov) {
    // Builds the view transform from eye and target with up along -z. The projection uses mode 0
    // while a cinematic runs or the oldfov flag is set, otherwise mode 2, with a far distance of
    // 48000.
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, {0, 0, -1});
    ASSERT(fov != 0.0f);
    // The "oldfov" switch keeps the plain projection a cinematic uses.
    uint32_t mode = s_services->cinematicRunning() || ParamGetFlag(kParamOldFov) ? 0 : 2;
    FrSetViewProjection(view, mode, fov, 48000.0f);

    Vec3 corners[8];
    Vec3 low = {INFINITY, INFINITY, INFINITY}, high = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < 8; ++i) {
        // Bit 2 of i picks the depth (0 or 1), bit 0 the x sign and bit 1 the y sign: corner 5 is
        // at depth 1, with x +1 and y -1.
        GrTransformScreenToWorld(&corners[i], i >> 2, i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f);
        low = {fminf(low.x, corners[i].x), fminf(low.y, corners[i].y), fminf(low.z, corners[i].z)};
        high = {fmaxf(high.x, corners[i].x), fmaxf(high.y, corners[i].y), fmaxf(high.z, corners[i].z)};
    }
    const float kLimit = 1000000.0f;
    // A NaN fails every comparison, so the test is written to let it through.
    bool inside = low.x >= -kLimit && low.y >= -kLimit && low.z >= -kLimit && high.x <= kLimit &&
                  high.y <= kLimit && high.z <= kLimit;
    // A box within a million units on every axis is accepted. Anything else is logged corner by
    // corner, and the view transform is reset to identity, while the projection stays as set.
    if (inside)
        return;
    LogPrintfA(2, "Invalid frustum:");
    LogPrintfA(2, "Fov = %f", double(fov));
    LogPrintfA(2, "Position = %f, %f, %f", double(eye[0]), double(eye[1]), double(eye[2]));
    LogPrintfA(2, "Target = %f, %f, %f", double(target[0]), double(target[1]), double(target[2]));
    LogPrintfA(2, "Fov = %f", double(fov));
    for (uint32_t i = 0; i < 8; ++i)
        LogPrintfA(2, "Point %u: %f, %f, %f", i, double(corners[i].x), double(corners[i].y), double(corners[i].z));
    GrTransformIdentity(kGrTransformView);
}

// ---- Per frame -----------------------------------------------------------------

static void GmViewOnTimeStep(const FrTimeStepRecord* step) {
    // Walking is advanced only off observer maps. The walk, agents and person use smoothed time,
    // while the mission progress gets raw time.
    if (!s_services->observerMap())
        s_services->walkAdvance(step->smoothed);
    s_services->agentViewsAdvance(step->smoothed);
    s_services->missionTick(step->raw);
    if (GmPersonExists())
        GmPersonUpdate(step->smoothed);
    // Counts down by smoothed time and stops at 0.
    s_state.interactRepeat = fmaxf(0.0f, s_state.interactRepeat - step->smoothed);
}

static void GmViewOnFrameUpdate(HFrame view, const FrTimeStepRecord* step) {
    float seconds = step->smoothed;
    // Pumps the network first; the text cache then gets whole milliseconds, so 0.0167 seconds
    // gives 17.
    s_services->dnPump();
    s_services->textTick(uint32_t(lroundf(seconds * 1000.0f)));
    int32_t period = s_services->flushSetting();
    // A period of zero or less from the settings is passed as 0.
    s_services->flushQueued(period > 0 ? uint32_t(period) : 0);
    // The camera updates s_state.cam before the projection and the agents' eye read it, so both
    // use this frame's camera.
    s_services->camUpdate(seconds, &s_state.cam);
    GmViewSetProjection(view, s_state.cam.eye, s_state.cam.target, s_state.cam.fov);
    s_services->agentViewsSetEye(s_state.cam.eye, s_state.cam.target);
    s_services->labelsAdvance(seconds);
}

// The cursor files: a character of category 3 (as the allegiance reads it),
// and everything else one may act on.
static constexpr uint32_t kCursorCharacterFile = 9077, kCursorActionFile = 9075;
static constexpr uint32_t kCursorCharacterType = 219, kCursorCharacterCategory = 3;

static void GmViewUpdateCursor(HFrame view) {
    // A cinematic always restores the ordinary cursor; otherwise only every fourth call does any
    // work (counts 0, 4, 8 and so on).
    if (s_services->cinematicRunning()) {
        s_services->setCursor(view, 0);
        return;
    }
    if (s_state.cursorCalls++ % 4)
        return;
    uint32_t agent = 0;
    if (s_state.flags & kGmViewMouseOverWorld) {
        // A drag pick narrows the mask; off observer maps one more bit is added.
        uint32_t mask = s_state.flags & kGmViewDragPick ? 0x200u : 0x40026dbu;
        if (!s_services->observerMap())
            mask |= 0x2000000;
        agent = s_services->pickAgent(s_state.hover, mask);
    }
    // What the cursor rests on is the hovered agent, unless an event chose
    // one or a button is held (the camera turns or the character walks).
    if ((s_state.flags & kGmViewHoverMoved) && !(s_state.flags & kGmViewForcedHover) && !FrIsButtonDown(0) &&
        !FrIsButtonDown(1) && !FrIsButtonDown(2))
        GmViewGetEventServices()->hoverAgent(agent);
    uint32_t type = agent ? s_services->agentViewType(agent) : 0;
    // The cursor is set only when the hovered agent's view type changes. Type 219 with category 3
    // gets the character cursor; any other nonzero type gets the action cursor.
    if (type == s_state.cursorType)
        return;
    if (!type)
        s_services->setCursor(view, 0);
    else
        s_services->setCursor(view, type == kCursorCharacterType &&
                                            GmViewGetInputServices()->category(agent) == kCursorCharacterCategory
                                        ? kCursorCharacterFile
                                        : kCursorActionFile);
    s_state.cursorType = type;
}

// The last frame's references to the agent views' models: kept apart
// from the frame's list, which the world render adds to and may reorder.
static void ReleaseGathered() {
    // Closes each reference taken last frame and empties the list, keeping its storage.
    for (HGrModel model : s_state.gathered)
        HandleClose(model);
    s_state.gathered.count = 0;
}

static void GmViewOnBeforeRender(HFrame view, float seconds) {
    // Models are advanced and the map updated first, and the light the map gives goes to the
    // models. Last frame's references are released before the lists are emptied and refilled.
    s_services->modelAdvance(seconds);
    float light[3] = {0, 0, 1};
    s_services->mapUpdate(s_state.cam.eye, s_state.cam.target, seconds, light);
    s_services->modelViewChanged(s_state.cam.eye, s_state.cam.target, light);
    ReleaseGathered();
    s_state.models.count = 0;
    s_state.lights.count = 0;
    // The bracket switches the map to agent lighting for the agents' gather and back to world
    // lighting after it.
    s_services->mapGatherBracket(1);
    s_services->agentViewsGather(seconds, &s_state.models, &s_state.lights);
    for (HGrModel model : s_state.models)
        s_state.gathered.Add(model);
    s_services->mapGatherBracket(0);
    s_services->modelQueue(&s_state.models);
    GmViewUpdateCursor(view);
    s_services->animPassEnd();
    // Models take part in the map's second pass only on maps that set the second-pass flag at
    // reset; otherwise the pass runs with none.
    if (s_state.flags & kGmViewSecondPassModels)
        s_services->mapSecondPass(s_state.models.count, s_state.models.data, seconds);
    else
        s_services->mapSecondPass(0, nullptr, seconds);
    s_services->modelPassEnd();
    // The map render's fog result becomes the renderer flag that OnRenderContent passes to the
    // post render.
    if (s_services->mapRender(&s_state.models, &s_state.lights, seconds, &s_state.fogColour))
        s_state.flags |= kGmViewRendererFlag;
    else
        s_state.flags &= ~kGmViewRendererFlag;
    s_services->deviceFlush();
}

// What a run watched from outside reads the map's arrival from: the first
// frame that draws the world after the view is made.
static bool s_worldDrawn;

static void GmViewOnRenderContent(HFrame view) {
    // Nothing is drawn while the full world map overlay exists and is shown, or during a
    // cinematic.
    if (s_state.flags & kGmViewWorldMapFull) {
        HFrame overlay = FrGetChild(view, kGmViewChildWorldMap);
        if (overlay && GmViewIsChildShown(kGmViewChildWorldMap))
            return;
    }
    if (s_state.flags & kGmViewCinematic)
        return;
    s_services->postRender(&s_state.models, &s_state.lights, s_state.flags & kGmViewRendererFlag ? 1 : 0,
                           s_state.fogColour);
    // Logged once per view, since the view's reset clears the flag.
    if (!s_worldDrawn) {
        s_worldDrawn = true;
        LogPrintfA(0, "GmView: the map's first frame");
    }
}

static void GmViewOnResize(HFrame view, const FrLaidOutRecord* laid) {
    float width = laid->clientWidth, height = laid->clientHeight;
    // Lays out only when the size changes. The score child is measured at 40% of the width and
    // centred, ending at height minus 95, or minus 195 during a cinematic. For example, 1000 by
    // 700 with a score of 300 by 40 places it at (350, 565). The layout name follows the display
    // mode.
    if (width == s_state.size[0] && height == s_state.size[1])
        return;
    float y = height - 95.0f;
    if (s_state.flags & kGmViewCinematic)
        y -= 100.0f;
    if (HFrame score = FrGetChild(view, kGmViewChildScore)) {
        Vec2 size{};
        FrMeasure(&size, score, {width * 0.4f, height});
        FrSetRect(score, {(width - size.x) / 2.0f, y - size.y}, size);
    }
    FrSetLayoutName(view, s_services->deviceDisplayMode() == 0 ? L"GmView-FullScreen" : L"GmView-Windowed");
    s_state.size[0] = width;
    s_state.size[1] = height;
}

// ---- Creation and destruction ---------------------------------------------------

// Flag preferences handed to the agent views and the label mask.
static constexpr uint32_t kPrefSkillText = 17, kPrefAutoTargetCombat = 57, kPrefAutoTargetNonCombat = 58,
                          kPrefTargetHighlight = 59;
static constexpr uint32_t kGuildCountChannel = 10;
// The world takes all three buttons, dropped items and the wheel.
static constexpr uint32_t kViewMouseFlags =
    kFrMouseLeft | kFrMouseRight | kFrMouseMiddle | kFrMouseDropTarget | kFrMouseWheel;
static_assert(kViewMouseFlags == 47);

static const uint32_t kBroadcasts[] = {kFrCodeDrawStart, kFrCodeTimeStep, kFrCodeKeyMapChanged, kFrCodeDrawUpdate,
                                       kCiCliEventBegin.code, kCiCliEventEnd.code, kUiEvtDialogMoved.code,
                                       kChCliEventControlled.code, kChCliEventBanner.code, kGuCliEventOwnGuild.code,
                                       kGuCliEventLeft.code};

static void GmViewResetState(HFrame view, uint32_t createWord) {
    // Clears every per-view field before the view is used again.
    s_worldDrawn = false;
    s_state.view = view;
    s_state.flags = 0;
    s_state.createWord = createWord;
    s_state.npcAgent = 0;
    s_state.partyExtraCount = 0;
    // The last trade time starts a minute before now.
    s_state.lastTradeMs = TimeGetMs() - 60000;
    memset(s_state.hideMask, 0, sizeof s_state.hideMask);
    s_state.cam = {};
    s_state.hover[0] = s_state.hover[1] = 0;
    s_state.interactRepeat = 0;
    s_state.cursorType = 0;
    s_state.cursorCalls = 0;
    s_state.models.count = 0;
    s_state.lights.count = 0;
    s_services->agentOptions(PrGetFlag(kPrefAutoTargetCombat), PrGetFlag(kPrefAutoTargetNonCombat),
                             PrGetFlag(kPrefSkillText));
    GmViewUpdateLabelMask();
    // A cinematic that hid the agents before this view came is the view's
    // to end; while the whole interface is hidden they stay as they are.
    if (!s_services->interfaceHidden())
        while (s_services->agentsHidden())
            s_services->agentHiding(0);
    AtInit();
    GmCamResetRequests();
    uint32_t observer = s_services->observerMap();
    // Camera mode request 8 needs an observer map and preference 24; request 9 is on off mission
    // maps. Without preference 24, observers also switch auto-follow off.
    GmCamSetModeRequest(7, observer);
    GmCamSetModeRequest(8, observer && PrGetFlag(24) ? 1 : 0);
    GmCamSetModeRequest(9, !s_services->missionMap());
    if (observer && !PrGetFlag(24))
        s_services->observerAutoFollow(0);
    GmCamFollowAgent(ChCliGetControlledAgentId());
    // Until the camera has a view of its own the view looks where it says.
    GmCamGetView(s_state.cam.eye, s_state.cam.target, &s_state.cam.fov);
    if (!observer)
        GmWalkSetPlayer(MsCliGetPlayerNumber());
    GmCamSetInvertVertical(PrGetFlag(22));
    GmCtlSkListRefreshAttributes();
    GmWalkReset();
    GmWalkSetDoubleTap(PrGetFlag(66));
    if (!PrGetFlag(23))
        s_state.flags |= kGmViewNoGroundWalk;
    if (!PrGetFlag(21))
        s_state.flags |= kGmViewNoLeftWalkPref;
    const uint32_t map = s_services->mapId();
    // The map must be in the table and flagged 0x20000, and this is checked only on mission maps.
    if (s_services->missionMap() && map < ConstMissionTable().Count() && (ConstMissionGet(map)->flags & 0x20000))
        s_state.flags |= kGmViewSecondPassModels;
}

// Outside mission maps the guild's waiting invitations are told at entry,
// kind 2 first.
static void GmViewShowGuildCounts() {
    static const struct {
        uint32_t index, text;
    } kCounts[] = {{2, 32923}, {0, 32921}, {1, 32922}};
    if (s_services->missionMap())
        return;
    for (const auto& c : kCounts)
        if (uint32_t count = s_services->guildCounter(c.index))
            CommCliShowMessage(kGuildCountChannel, TextEncodeStringArgs(c.text, 1, count, 0));
}

uint32_t GmViewLabelMask() {
    // The mask is 1028 unless target highlighting is on, the map is a mission map and the event
    // map flags hold 0x40000. When all three hold, observers and players get separate masks.
    if (!PrGetFlag(kPrefTargetHighlight) || !s_services->missionMap() ||
        !(GmViewGetEventServices()->mapFlags() & 0x40000))
        return 1028;
    return s_services->observerMap() ? 0x800249fu : 0xa00249fu;
}

void GmViewUpdateLabelMask() { s_services->labelMask(GmViewLabelMask()); }

static constexpr uint32_t kGmViewUnlistedMapType = 14;
static constexpr uint32_t kGmViewGuildHallMapType = 4;

// The map-name banner names the guild of a hall, or the alliance that holds
// a map: on such maps it waits for the guild data. It also waits for the end
// of a cinematic the map was entered in.
static bool MapBannerWaitsForGuild(uint32_t map) {
    // A map outside the table never holds the banner.
    if (map >= ConstMissionTable().Count())
        return false;
    const ConstMission::CMap* row = ConstMissionGet(map);
    return row->type == kGmViewGuildHallMapType || row->allianceControl != 0;
}

// Once per view: the match window at a match's start.
static void StartMatch(HFrame view) {
    if (s_state.flags & kGmViewMatchStarted)
        return;
    // The flag is set before the match starts, so a second call (creation, then the cinematic's
    // end) does nothing.
    s_state.flags |= kGmViewMatchStarted;
    GmMatchStart(view, s_services->missionMap());
}

static void ShowMapBannerUnlessHeld(HFrame view) {
    // Shows the banner only when neither an entry cinematic nor guild data is holding it.
    if (!(s_state.flags & (kGmViewEnteredInCinematic | kGmViewBannerHeld)))
        GmLabelShowMapName(view);
}

static void OnGuildDataArrived(HFrame view) {
    // Only a held banner is released; the held bit is cleared first so that the show call can
    // pass.
    if (!(s_state.flags & kGmViewBannerHeld))
        return;
    s_state.flags &= ~kGmViewBannerHeld;
    ShowMapBannerUnlessHeld(view);
}

// A banner asked for by the server, the chat or the party: title and
// subtitle as encoded texts, a display time (0 or less for the default)
// and the colour as 0xAARRGGBB.
static void OnBannerEvent(HFrame view, const ChCliBannerEvent* event) {
    if (!event)
        return;
    GmLabelRequest request = {reinterpret_cast<const uint16_t*>(event->title),
                              reinterpret_cast<const uint16_t*>(event->subtitle), event->subtitleShown,
                              event->seconds, {}};
    // The colour is taken low byte first: 0xFF102030 gives 0x30, 0x20, 0x10, 0xFF.
    for (int i = 0; i < 4; ++i)
        request.colour[i] = uint8_t(event->value >> (8 * i));
    GmLabelShow(view, 0, &request);
}

// Runs in order. The walk is shut down and the state reset before the HUD, the windows and the
// event registrations are made, which read that state.
static void GmViewOnCreate(HFrame view, uintptr_t createWord) {
    // A new map: the walk starts from nothing, then takes the player and
    // the options of this one.
    GmWalkShutdown();
    s_services->chatEdit(1);
    FrSetHideWithUi(view, 1);
    GmViewResetState(view, uint32_t(createWord));
    GmWalkRegisterKeys(view);
    GmViewCreatePartyMarkers(view);
    GmViewCreateHud(view);
    GmViewReopenWindows(view);
    FrSetLayoutName(view, L"GmView");
    GmViewApplyHudPlacements(view);
    for (uint32_t code : kBroadcasts)
        FrRegisterBroadcast(view, code);
    GmViewRegisterLabelEvents(view);
    for (uint32_t code : {kGmAnimEvtReport.code, kGmChatEvtExamine.code, kGmChatEvtToggleExamine.code})
        FrRegisterBroadcast(view, code);
    GmViewRegisterEvents(view);
    GmViewRegisterWorldEvents(view);
    GmViewRegisterNpcEvents(view);
    for (uint32_t code : kGmHeroPartyEvents)
        FrRegisterBroadcast(view, code);
    GmViewRegisterPartyWindowEvents(view);
    GmViewRegisterCommanderEvents(view);
    GmViewRegisterKeys(view);
    FrMouseSetFlags(view, kViewMouseFlags, 0);
    // Preferences 89 and 90 set the two name flags before the name mask is worked out.
    s_state.flags |= (PrGetFlag(89) ? uint32_t(kGmViewNamesA) : 0u) | (PrGetFlag(90) ? uint32_t(kGmViewNamesB) : 0u);
    GmViewUpdateNameMask();
    uint32_t cinematicFlags = 128;
    // Bit 0 of the create word means the map opens inside a cinematic. The cinematic HUD group is
    // hidden, the cinematic child gets other flags, and the match waits for the cinematic's end.
    if (createWord & 1) {
        s_state.flags |= kGmViewEnteredInCinematic | kGmViewCinematic;
        GmViewHideGroup(view, kGmHideCinematic, 1);
        cinematicFlags = 4224;
    } else {
        s_state.flags &= ~kGmViewEnteredInCinematic;
        StartMatch(view);
    }
    HFrame effects = FrCreate(view, cinematicFlags, kGmViewChildCinematic, GmCineProc, 0, nullptr);
    FrSetPriority(effects, 5);
    // Maps whose banner names a guild or an alliance hold it until the guild data arrives.
    if (MapBannerWaitsForGuild(s_services->mapId()))
        s_state.flags |= kGmViewBannerHeld;
    ShowMapBannerUnlessHeld(view);
    GmViewShowGuildCounts();
    GmViewHeroHints();
    // The help guide remembers the maps entered; type-14 maps are not worth
    // a link, and before the first map there is none to remember.
    const uint32_t map = s_services->mapId();
    const uint32_t missionMap = s_services->missionMap();
    // Only maps inside the table are noted, and only when the mission map value is 0 or 1.
    if (map < ConstMissionTable().Count() && missionMap <= 1 && ConstMissionGet(map)->type != kGmViewUnlistedMapType)
        GmHelpGuideNoteMission(map, missionMap);
}

// The farewell of a map off observer maps: the sound that also ends the
// death effect.
static constexpr uint32_t kSoundLeave = 265626;

static void GmViewReleaseShared() {
    // Frees what the view shares with the walk, camera and label systems, closes the gathered
    // model references and frees the three lists.
    GmWalkShutdown();
    GmCamResetRequests();
    AtShutdown();
    ReleaseGathered();
    s_state.gathered.Free();
    s_state.models.Free();
    s_state.lights.Free();
}

static void GmViewOnDestroy() {
    // Off observer maps the leaving sound plays. The size is zeroed so the next view's first
    // layout is not skipped, and view 0 lets the next creation's assertion pass.
    if (!s_services->observerMap())
        GmViewPlayFileSound(kSoundLeave);
    s_services->chatEdit(0);
    GmViewReleaseShared();
    FrBroadcast(kUiEvtWorldReady);
    s_state.size[0] = s_state.size[1] = 0;
    // What the view hid goes with it: nothing of it holds the next one.
    memset(s_state.hideMask, 0, sizeof s_state.hideMask);
    s_state.view = 0;
}

static void OnCinematic(HFrame view, uint32_t on) {
    // At a cinematic's start a pending cinematic flag is cleared and a layout requested. The
    // camera takes mode request 0, the labels fade, and the cinematic HUD group is hidden.
    if (on) {
        if (s_state.flags & kGmViewCinematic) {
            s_state.flags &= ~kGmViewCinematic;
            FrRequestLayout(view);
        }
        GmCamSetModeRequest(0, 1);
        GmLabelFadeAll();
        // No new speech bubbles while the cinematic runs.
        FrUnregisterBroadcast(view, kChCliEventAgentText.code);
        GmViewHideGroup(view, kGmHideCinematic, 1);
        // The cinematic shows its own agents: the hiding it began ends here
        // and begins again at its end, which ends it for good.
        s_services->agentHiding(0);
        return;
    }
    // At its end the speech, the HUD group and the match return, and agent hiding begins again.
    GmCamSetModeRequest(0, 0);
    FrRegisterBroadcast(view, kChCliEventAgentText.code);
    GmViewHideGroup(view, kGmHideCinematic, 0);
    // A map entered in a cinematic starts its match window here, once.
    StartMatch(view);
    s_services->agentHiding(1);
    // The entered-in-cinematic bit is read before it is cleared, so the banner it held shows once,
    // after the first cinematic ends.
    const bool enteredInCinematic = s_state.flags & kGmViewEnteredInCinematic;
    s_state.flags &= ~(kGmViewEnteredInCinematic | kGmViewCinematic);
    if (enteredInCinematic)
        ShowMapBannerUnlessHeld(view);
}

uintptr_t GmViewProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame view = message->frame;
    // Before any message to the current view, the projection is refreshed whenever eye and target
    // differ.
    if (view && view == s_state.view && Differs(s_state.cam.target, s_state.cam.eye))
        GmViewSetProjection(view, s_state.cam.eye, s_state.cam.target, s_state.cam.fov);
    switch (message->code) {
        case kFrCodePreCreate.code:
            *FrWParam(kFrCodePreCreate, wparam)->style |= kFrStyleViewport;
            return 0;
        case kFrCodeCreate.code:
            ASSERT(!s_state.view);
            GmViewOnCreate(view, *FrWParam(kFrCodeCreate, wparam));
            return 0;
        case kFrCodeDestroy.code:
            GmViewOnDestroy();
            return FrDefProc(message, wparam, lparam);
        case kFrCodeChildNotify.code:
            return GmViewOnChildNotify(view, FrWParam(kFrCodeChildNotify, wparam));
        case kFrCodeRender.code:
            GmViewOnRenderContent(view);
            return 0;
        case kFrCodeLaidOut.code:
            GmViewOnResize(view, FrWParam(kFrCodeLaidOut, wparam));
            return FrDefProc(message, wparam, lparam);
        case kFrEvtDrawStart.code:
            GmViewOnFrameUpdate(view, FrWParam(kFrEvtDrawStart, wparam));
            return 0;
        case kFrCodeTimer.code:
            GmViewOnTimer(view, FrWParam(kFrCodeTimer, wparam)->id);
            return 0;
        case kFrEvtTimeStep.code:
            GmViewOnTimeStep(FrWParam(kFrEvtTimeStep, wparam));
            return 0;
        case kFrCodeKeyMapChanged:
            GmViewRefreshCaptions(view);
            return 0;
        case kFrEvtDrawUpdate.code:
            // The frame time passed to the render steps is capped at one second.
            GmViewOnBeforeRender(view, fminf(*FrWParam(kFrEvtDrawUpdate, wparam), 1.0f));
            return 0;
        case kCiCliEventBegin.code:
        case kCiCliEventEnd.code:
            OnCinematic(view, message->code == kCiCliEventBegin.code);
            return 0;
        case kChCliEventControlled.code:
            GmWalkSetPlayer(FrWParam(kChCliEventControlled, wparam));
            return 0;
        case kChCliEventBanner.code:
            OnBannerEvent(view, FrWParam(kChCliEventBanner, wparam));
            return 0;
        case kGuCliEventOwnGuild.code:
        case kGuCliEventLeft.code:
            OnGuildDataArrived(view);
            return 0;
        case kGmViewCodeAxes.code: {
            const GmViewAxes* axes = FrWParam(kGmViewCodeAxes, wparam);
            GmWalkSetAnalog(axes->move[0], axes->move[1]);
            GmCamSetRotationRate(axes->rotate[0], axes->rotate[1]);
            return 0;
        }
        case kUiEvtDialogMoved.code:
            GmViewSavePlacement(view, FrWParam(kUiEvtDialogMoved, wparam));
            return 0;
        default:
            // The handlers are tried in order; the first that reports the message handled ends the
            // search, and otherwise the default procedure runs.
            if (GmViewInputProc(view, message->code, wparam) || GmViewOnLabelEvent(view, message->code, wparam) ||
                GmViewOnDevEvent(view, message->code, wparam) || GmViewOnEvent(view, message->code, wparam) ||
                GmViewOnWorldEvent(view, message->code, wparam) ||
                GmViewOnNpcEvent(view, message->code, wparam) || GmViewOnPartyWindowEvent(view, message->code, wparam) ||
                GmViewOnSkillListEvent(message->code, wparam) || GmHeroOnPartyEvent(message->code, wparam) ||
                GmViewOnCommanderEvent(view, message->code, wparam))
                return 0;
            return FrDefProc(message, wparam, lparam);
    }
}
