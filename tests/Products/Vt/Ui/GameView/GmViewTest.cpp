#include "InvLocal.h"
#include "DlgMsg.h"
#include "GameMsgRecvRow.h"
#include "GmCtlItemImage.h"
#include "GmTrade.h"
#include "TrdCli.h"
#include "ArchiveStreamIo.h"
#include "CompassTestSupport.h"
#include "ConstWorld.h"
#include "GmMapHelpers.h"
#include "GmMapWindow.h"
#include "Map.h"
#include "MapFileWriter.h"
#include "ScratchArchive.h"
#include "ExeTime.h"
#include <memory>
#include "FrTimer.h"
#include "CtlButton.h"
#include "InvBag.h"
#include <algorithm>
#include "InvSlot.h"
#include "GmViewDev.h"
#include "GrDevice.h"
#include "GrDyn.h"
#include "MapData.h"
#include "MapLocal.h"
#include "MdlDetail.h"
#include "MissionMsgLocal.h"
#include "MsProgress.h"
#include "FrCodes.h"
#include "GmChatTestSupport.h"
#include "GmMission.h"
#include "GmHeroCommander.h"
#include "GmSkBarLocal.h"
#include "UiDistrict.h"
#include "CtlDropList.h"
#include "GameMsgRecvRow.h"
#include "LogLines.h"
#include "UiContext.h"
#include "MsCliLocal.h"
#include "SndTest.h"
#include "File.h"
#include "AvSelect.h"
#include "GmTemplateTestSupport.h"
#include "Templates.h"
#include "FrTime.h"
#include "FrLocal.h"
#include "UiDrop.h"
#include "Atn.h"
#include "GmSkBar.h"
#include "GmSkDialogs.h"
#include "PrTestSupport.h"
#include "AtTestSupport.h"
#include "GmView.h"
#include "GmContext.h"
#include "GmOwners.h"
#include "GmViewLocal.h"
#include "GmDye.h"
#include "GmNpc.h"
#include "GmStartMenuBase.h"
#include "GmViewInput.h"
#include "GmCamLocal.h"
#include "Time.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "StringFileWriter.h"
#include "Mem.h"
#include <new>
#include "GmWalk.h"
#include "GmPerf.h"
#include "GmOverlay.h"
#include "GmLabel.h"
#include "TextApi.h"
#include "GmApi.h"
#include "MsCli.h"
#include "FrContent.h"
#include "Param.h"
#include "GmHelpGuide.h"
#include "UiHandle.h"
#include "UiOptions.h"
#include "GmHelpGuideLocal.h"
#include "ChCli.h"
#include "AcctCliApi.h"
#include "PyCli.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "FrLocal.h"
#include "EvtApi.h"
#include "CommCli.h"
#include "UiPlacementContainer.h"
#include "LogWatch.h"
#include "GmOwners.h"
#include "GmContext.h"
#include <cstring>
#include "PtUtil.h"
#include "PtWindow.h"
#include "PartyMsgLocal.h"
#include "PtRoster.h"
#include "UiCtlDialog.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrTime.h"
#include "FrLocal.h"
#include "GrTransform.h"
#include "ItCli.h"
#include "GuCli.h"
#include "GuCliLocal.h"
#include "FriendApi.h"
#include "GmPerson.h"
#include "GmPopup.h"
#include "UiFrameQueue.h"
#include "EncodedWords.h"
#include <array>
#include "MsCli.h"
#include "Prop.h"
#include "LiveObjectCheck.h"
#include "Mem.h"
#include "Prop.h"
#include "TextLocal.h"
#include "UiAllStrings.h"
#include <optional>
#include "Score.h"
#include <string>
#include <vector>

namespace {

using Trail = std::vector<std::string>;

Trail s_trail;
GmCamView s_cam;
int32_t s_flushSetting = 16;
uint32_t s_observer, s_mission, s_displayMode = 1, s_inParty;
std::vector<uint32_t> s_picks;  // agent per pick; the view type is the agent id
int32_t s_hideLevel;             // the agent views' hiding: below 0 hidden
uint32_t s_interfaceHidden;
uint32_t s_guildCounts[3];
uint32_t s_pickIndex;
uint32_t s_fogFlag = 1, s_fogColour = 0xFF8090A0u;  // what the world render gives

void Say(const std::string& what) { s_trail.push_back(what); }

const GmViewServices kRecorder = {
    [] { return s_mission; },
    [] { return s_observer; },
    [] { return 100u; },
    [](float) { Say("WalkAdvance"); },
    [](float) { Say("AgentViewsAdvance"); },
    [](float raw) { Say("MissionTick " + std::to_string(int(raw * 1000))); },
    [] { Say("DnPump"); },
    [](uint32_t ms) { Say("TextTick " + std::to_string(ms)); },
    [] { return s_flushSetting; },
    [](uint32_t ms) { Say("Flush " + std::to_string(ms)); },
    [](float, GmCamView* out) {
        Say("CamUpdate");
        *out = s_cam;
    },
    [](const float*, const float*) { Say("AgentViewsSetEye"); },
    [](float) { Say("LabelsAdvance"); },
    [](float) { Say("ModelAdvance"); },
    [](const float*, const float*, float, float light[3]) {
        Say("MapUpdate");
        light[0] = 0, light[1] = 0, light[2] = 1;
    },
    [](const float*, const float*, const float*) { Say("ModelViewChanged"); },
    [](uint32_t on) { Say(on ? "GatherBegin" : "GatherEnd"); },
    [](float, Array<HGrModel>*, Array<HHandle>*) { Say("AgentViewsGather"); },
    [](const Array<HGrModel>*) { Say("ModelQueue"); },
    [](const float*, uint32_t) {
        uint32_t agent = s_pickIndex < s_picks.size() ? s_picks[s_pickIndex] : 0;
        ++s_pickIndex;
        return agent;
    },
    [](uint32_t agent) { return agent; },
    [](HFrame, uint32_t file) { Say("Cursor " + std::to_string(file)); },
    [] { Say("AnimPassEnd"); },
    [](uint32_t count, const HGrModel*, float) { Say("SecondPass " + std::to_string(count)); },
    [] { Say("ModelPassEnd"); },
    [](Array<HGrModel>*, const Array<HHandle>*, float, uint32_t* fogColour) {
        Say("MapRender");
        *fogColour = s_fogColour;
        return s_fogFlag;
    },
    [] { Say("DeviceFlush"); },
    [](const Array<HGrModel>*, const Array<HHandle>*, uint32_t flag, uint32_t colour) {
        char text[40];
        snprintf(text, sizeof text, "PostRender %u %08X", flag, colour);
        Say(text);
    },
    [] {
        Say("DisplayMode");
        return s_displayMode;
    },
    [](HFrame, uint32_t id) { Say("Caption " + std::to_string(id)); },
    [](HFrame, uint32_t key) { Say("Shortcut " + std::to_string(key)); },
    [] { return s_inParty; },
    [] { return 0u; },
    nullptr,  // the chat window's stand-in: its own tests make the window
    nullptr,  // the clock's, likewise
    nullptr,  // the connection indicator's, likewise
    [](uint32_t on) { Say(on ? "ChatEditOn" : "ChatEditOff"); },
    [](uint32_t combat, uint32_t nonCombat, uint32_t text) {
        Say("AgentOptions " + std::to_string(combat) + std::to_string(nonCombat) + std::to_string(text));
    },
    [](uint32_t mask) { Say("LabelMask " + std::to_string(mask)); },
    [](uint32_t begin) {
        Say(begin ? "HideBegin" : "HideEnd");
        s_hideLevel += begin ? -1 : 1;
    },
    [] { return s_hideLevel < 0 ? 1u : 0u; },
    [] { return s_interfaceHidden; },
    [](uint32_t on) { Say("AutoFollow " + std::to_string(on)); },
    [](uint32_t index) { return s_guildCounts[index]; },
};

// The help guide's window finds nothing to list: no quest log, guilds or
// character here.
const GmHelpGuideServices kQuietHelp = {
    [](uint32_t*) { return ~0u; },
    [](uint32_t, const wchar_t**, const wchar_t**) { return false; },
    [](uint32_t*) { return ~0u; },
    [] { return kConstMissionCount; },
    [] { return 2u; },
    [] { return 0u; },
    [](uint32_t, uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](const void**, uint32_t*) { return false; },
    [](uint32_t) { return static_cast<const wchar_t*>(nullptr); },
    [](uint32_t*) { return static_cast<const wchar_t*>(nullptr); },
    [](const char*) {},
};

// The game view under a stand-in screen manager, with the preferences real
// and every outside call recorded.
void NoOwner() {}
const GmOwnerHooks kQuietOwners = {NoOwner, NoOwner, NoOwner, NoOwner, NoOwner, NoOwner,
                                   NoOwner, NoOwner, NoOwner, NoOwner, NoOwner};

struct GmViewFixture : PrFixture {
    LiveObjectCheck live;
    HFrame manager = 0;
    HFrame view = 0;
    uint32_t keyMap[kFrKeyMapCount] = {};  // the process's key map, put back at the end

    void SetUp() override {
        PrFixture::SetUp();
        // The cinematic effects window shows texts of the string tables.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        StringFileWriter writer;
        for (uint32_t id = 0; id < UiTest::kAllStrings; ++id)
            writer.Empty();
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(UiTest::kAllStringsFileId, UiTest::kAllStrings);
        TextCacheTick(32);
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        At(0);
        PrInit();
        s_trail.clear();
        s_cam = {{0, -600, -300}, {0, 0, -100}, 1.0f};
        s_flushSetting = 16;
        s_observer = s_mission = s_inParty = 0;
        s_displayMode = 1;
        s_picks.clear();
        s_pickIndex = 0;
        s_hideLevel = 0;
        s_interfaceHidden = 0;
        s_fogFlag = 1;
        s_fogColour = 0xFF8090A0u;
        memset(s_guildCounts, 0, sizeof s_guildCounts);
        GmViewSetServices(&kRecorder);
        *GmHelpGuideGetServices() = kQuietHelp;
        GmHelpGuideCreateHistory();
        // The in-game context, as the game makes it before its view (the
        // map window keeps its zoom there); its owners are the fixture's.
        GmSetOwnerHooks(&kQuietOwners);
        GmContextCreate();
        FrGetKeyMap(kFrKeyMapCount, keyMap);
        manager = FrCreate(0, kFrStyleFillParent, 2, FrDefProc, 0, nullptr);
        // The weapon bar reads the item client's weapon sets; the windows of
        // the registry rows read the character and account clients.
        PropSet(kPropSlotItem, ItCliContextCreate());
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotAccount, AcctCliContextCreate());
        // The guild window reads the guild client.
        PropSet(kPropSlotGuild, GuCliContextCreate());
        // The party windows read the party client.
        PropSet(kPropSlotParty, PyCliContextCreate());
    }
    void TearDown() override {
        FrSetKeyMap(kFrKeyMapCount, keyMap);
        FrShutdown();
        ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
        PropSet(kPropSlotItem, nullptr);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        AcctCliContextDestroy(static_cast<AcctCliContext*>(PropGet(kPropSlotAccount)));
        PropSet(kPropSlotAccount, nullptr);
        GuCliContextDestroy(static_cast<GuCliContext*>(PropGet(kPropSlotGuild)));
        PropSet(kPropSlotGuild, nullptr);
        PyCliContextDestroy(static_cast<PyCliContext*>(PropGet(kPropSlotParty)));
        PropSet(kPropSlotParty, nullptr);
        GmViewSetServices(nullptr);
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        GmHelpGuideDestroyHistory();
        *GmHelpGuideGetServices() = GmHelpGuideRealServices();
        live.Finish();
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        TextCacheSetFileOps(nullptr);
        PrFixture::TearDown();
    }
    void Create(uintptr_t createWord = 0) {
        view = FrCreate(manager, kFrStyleFillParent, 6, GmViewProc, createWord, nullptr);
        ASSERT_NE(0u, view);
        s_trail.clear();
    }
    static void Store(uint32_t pref, uint32_t flags) {
        PrWindowPlacement placement = {flags, 10, 20, 30, 40};
        PrSetWindowPlacement(pref, &placement);
    }
    // The framework's own codes reach a procedure only from the framework:
    // the test hands them to the view's procedure as the framework would.
    void Deliver(uint32_t code, uintptr_t wparam) {
        uintptr_t word = 0;
        FrMessage message = {view, code, &word, 0, kFrHandlerCreated, 0};
        GmViewProc(&message, wparam, 0);
    }
    uint32_t Shown(uint32_t id) { return FrIsShown(FrGetChild(view, int32_t(id))); }
    // A party server message built from its format, numbers only, handed
    // to the party client's receive routine.
    static void PartyMessage(MsgRecvHandler routine, const uint32_t* format, uint32_t words,
                             std::initializer_list<uint32_t> fields) {
        std::vector<uint8_t> record(GameMsgRecordSize(format, words));
        memcpy(record.data(), format, 4);
        uint32_t n = 1;
        for (uint32_t value : fields)
            memcpy(record.data() + GameMsgFieldOffset(format, words, n++), &value, 4);
        routine(record.data(), nullptr);
    }
};

// Each HUD child sits at its fixed id; a stored placement without the shown
// bit hides it (reason 3) unless its row is always shown.
TEST_F(GmViewFixture, HudChildrenTakeTheirIdsAndStoredShownBits) {
    static const struct {
        uint32_t id, pref, flags, shown;
    } kCases[] = {
        {11, 3, 0x4, 1},   // "Bundle": always shown
        {85, 15, 0x4, 1},  // "MissionStatus": always shown
        {110, 26, 0x4, 1}, // "StartMenuBar": always shown
        {12, 4, 0x4, 0},   // "Chat"
        {13, 7, 0x5, 1},   // "Compass"
        {101, 20, 0x0, 0}, // "SkillBar"
        {109, 30, 0x1, 1}, // "StatHealth"
    };
    for (const auto& c : kCases)
        Store(c.pref, c.flags);
    Create();
    EXPECT_EQ(view, GmViewGet());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(0u, FrGetChild(view, int32_t(c.id)));
        EXPECT_EQ(c.shown, GmViewIsChildShown(c.id));
        EXPECT_EQ(c.shown, GmViewIsChildFreeOf(c.id, kGmHidePlacement) && Shown(c.id));
    }
    // Observer children are not made in play mode; the trade button starts hidden.
    EXPECT_EQ(0u, FrGetChild(view, 86));
    EXPECT_EQ(0u, Shown(kGmViewChildTrade));
}

TEST_F(GmViewFixture, ObserverMapsMakeTheObserverHudAndAlwaysShowOnlyTheStartMenu) {
    s_observer = 1;
    Store(16, 0x4);  // "MissionStatus" in observer mode
    Store(27, 0x4);  // "StartMenuBar"
    Create();
    EXPECT_NE(0u, FrGetChild(view, 86));
    EXPECT_NE(0u, FrGetChild(view, 88));
    EXPECT_EQ(0u, FrGetChild(view, 11));
    EXPECT_EQ(0u, GmViewIsChildShown(85));
    EXPECT_EQ(1u, GmViewIsChildShown(110));
}

// Stored flags 0x2/0x4/0x8/0x10/0x20 become frame flags 0x1/0x2/0x10/0x8/0x4,
// frame edges 0-3 take stored edges 0, 3, 2, 1.
TEST_F(GmViewFixture, HudPlacementConvertsTheStoredRecord) {
    static const struct {
        uint32_t stored, frame;
    } kCases[] = {{0x3, 0x1}, {0x5, 0x2}, {0x9, 0x10}, {0x11, 0x8}, {0x21, 0x4}, {0x3f, 0x1f}};
    Create();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        PrWindowPlacement stored = {c.stored, 1, 2, 3, 4};
        PrSetWindowPlacement(4, &stored);  // "Chat", row 1 of the play list
        GmViewApplyHudPlacement(view, 1);
        FrPlacement frame{};
        FrGetPlacement(FrGetChild(view, 12), &frame);
        EXPECT_EQ(c.frame, frame.flags);
        EXPECT_EQ(1.0f, frame.e1);
        EXPECT_EQ(4.0f, frame.e2);
        EXPECT_EQ(3.0f, frame.e3);
        EXPECT_EQ(2.0f, frame.e4);
    }
}

// The customisation tab collects the view's HUD windows and lays a handle
// over each, from the first free child id on; the handles go with the tab.
TEST_F(GmViewFixture, CustomisationLaysHandlesOverTheHudWindows) {
    Create();
    HFrame tab = FrCreate(0, 0x300, 0, UiOptionsCustomiseProc, 0, nullptr);
    GmHudPlacementList list{};
    GmViewGetHudPlacementList(&list);
    ASSERT_LT(0u, list.count);
    for (uint32_t row = 0; row < list.count; ++row) {
        SCOPED_TRACE(row);
        HFrame handle = FrGetChild(view, int32_t(list.total + row));
        ASSERT_NE(0u, handle);
        EXPECT_TRUE(FrHasHandler(handle, UiCtlPlaceProc));
    }
    FrDestroy(tab);
    for (uint32_t row = 0; row < list.count; ++row)
        EXPECT_EQ(0u, FrGetChild(view, int32_t(list.total + row)));
}

// All four reasons must be clear for a child to show.
TEST_F(GmViewFixture, HideReasonsEachHoldAChildHidden) {
    Create();
    const uint32_t id = 14;
    for (uint32_t reason = 0; reason < 4; ++reason) {
        SCOPED_TRACE(reason);
        GmViewSetChildHidden(view, id, 0, reason);
        EXPECT_EQ(0u, Shown(id));
        for (uint32_t other = 0; other < 4; ++other)
            if (other != reason) {
                GmViewSetChildHidden(view, id, 0, other);
                GmViewSetChildHidden(view, id, 1, other);
            }
        EXPECT_EQ(0u, Shown(id));
        EXPECT_EQ(1u, GmViewIsChildFreeOf(id, reason));
        GmViewSetChildHidden(view, id, 1, reason);
        EXPECT_EQ(1u, Shown(id));
    }
}

// One turn: time step, frame update with the flush period and the camera,
// before-render, content render.
TEST_F(GmViewFixture, OneTurnRunsTheStepsInOrder) {
    Create();
    s_flushSetting = 40;
    FrTimeStepRecord step = {0.25f, 0.125f, 0};
    FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    FrBroadcastFramework(kFrCodeDrawStart, uintptr_t(&step), 0);
    float t = 0.25f;
    FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&t), 0);
    Deliver(kFrCodeRender.code, 0);
    EXPECT_EQ((Trail{"WalkAdvance", "AgentViewsAdvance", "MissionTick 125", "DnPump", "TextTick 250", "Flush 40",
                     "CamUpdate", "AgentViewsSetEye", "LabelsAdvance", "ModelAdvance", "MapUpdate",
                     "ModelViewChanged", "GatherBegin", "AgentViewsGather", "GatherEnd", "ModelQueue", "AnimPassEnd",
                     "SecondPass 0", "ModelPassEnd", "MapRender", "DeviceFlush", "PostRender 1 FF8090A0"}),
              s_trail);
    EXPECT_TRUE(GmViewGetFlags() & kGmViewRendererFlag);
}

// The world render's fog flag and colour reach the screen's clear: the
// ground past the map's edge meets the fog, not black.
TEST_F(GmViewFixture, ContentRenderClearsToTheWorldsFogColour) {
    Create();
    static const struct { uint32_t flag, colour; const char* render; } kCases[] = {
        {1, 0xFF808080u, "PostRender 1 FF808080"},
        {1, 0xFF102030u, "PostRender 1 FF102030"},
        {0, 0xFF102030u, "PostRender 0 FF102030"},  // no fog: the colour goes unused
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.render);
        s_fogFlag = c.flag;
        s_fogColour = c.colour;
        float t = 0.25f;
        FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&t), 0);
        s_trail.clear();
        Deliver(kFrCodeRender.code, 0);
        EXPECT_EQ(Trail{c.render}, s_trail);
        EXPECT_EQ(c.flag != 0, (GmViewGetFlags() & kGmViewRendererFlag) != 0);
    }
}

// The agent views hand each model they add to the frame's list with a
// reference of the list's own: the view closes the last frame's when the
// next frame gathers and this frame's when it goes, so a model drawn for
// many frames is held by the one frame at most, and by nothing after.
namespace {
class CDrawn : public CRefObject {};
HHandle s_drawn = nullptr;
GmViewServices s_drawing;
}  // namespace

TEST_F(GmViewFixture, TheFramesReferencesToTheAgentViewsModelsGo) {
    auto* drawn = new CDrawn;
    s_drawn = HandleCreate(drawn, "Drawn", 0, nullptr, nullptr);
    s_drawing = kRecorder;
    s_drawing.agentViewsGather = [](float, Array<HGrModel>* models, Array<HHandle>*) {
        models->Add(HandleDuplicate(s_drawn));
    };
    GmViewSetServices(&s_drawing);
    Create();
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        float t = 0.25f;
        FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&t), 0);
        EXPECT_EQ(2, drawn->RefCount());  // the test's and this frame's
    }
    FrDestroy(view);
    EXPECT_EQ(1, drawn->RefCount());
    HandleClose(s_drawn);
    s_drawn = nullptr;
}

TEST_F(GmViewFixture, ObserverMapsDoNotWalk) {
    s_observer = 1;
    Create();
    FrTimeStepRecord step = {0.25f, 0.25f, 0};
    FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    EXPECT_EQ((Trail{"AgentViewsAdvance", "MissionTick 250"}), s_trail);
}

// A map entered during a cinematic: the HUD hidden with reason 1, the
// cinematic effects window made with 4224, everything back at its end, when
// the match window start runs (once).
TEST_F(GmViewFixture, EnteredDuringACinematic) {
    Create(1);
    EXPECT_TRUE(GmViewGetFlags() & kGmViewCinematic);
    EXPECT_TRUE(GmViewGetFlags() & kGmViewEnteredInCinematic);
    EXPECT_FALSE(GmViewGetFlags() & kGmViewMatchStarted);
    HFrame effects = FrGetChild(view, kGmViewChildCinematic);
    ASSERT_NE(0u, effects);
    EXPECT_EQ(4224u, FrTestStyle(effects, 0xffffu & ~uint32_t(kFrStyleHidden)));
    for (uint32_t id : {10u, 12u, 85u, 110u, 133u}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(GmViewIsChildFreeOf(id, kGmHidePlacement));
    }
    EXPECT_TRUE(GmViewIsChildShown(9));
    Deliver(kFrCodeRender.code, 0);
    EXPECT_TRUE(s_trail.empty());  // no post-processed render in cinematic presentation

    FrBroadcast(kCiCliEventEnd.code, 0, 0);
    EXPECT_FALSE(GmViewGetFlags() & (kGmViewCinematic | kGmViewEnteredInCinematic));
    EXPECT_TRUE(GmViewGetFlags() & kGmViewMatchStarted);
    EXPECT_EQ(1u, Shown(12));
    EXPECT_EQ(1u, Shown(110));
    FrBroadcast(kCiCliEventBegin.code, 0, 0);
    EXPECT_EQ(0u, Shown(12));
    EXPECT_EQ(1u, FrIsShown(effects));
}

// Floating texts and bubbles come and go on their events; no new bubbles
// while a cinematic runs. (Labels without text: this fixture decodes none.)
TEST_F(GmViewFixture, LabelEventsMakeAndEndAgentLabels) {
    AtTest::ResetWorld();
    AtSetServices(&AtTest::kFakeServices);
    AtTest::PutAgent(5, 640, 300);
    Create(0);
    AtFloatRecord text{5, 0, nullptr, 0xFFFFFFFFu, 0, 1};
    FrBroadcast(kAvEventPostText.code, uintptr_t(&text), 0);
    FrBroadcast(kAvEventPostText.code, uintptr_t(&text), 0);
    HFrame floating = FrGetChild(view, int32_t(kAtChildFloat + 5));
    ASSERT_NE(0u, floating);
    EXPECT_EQ(-7, FrGetPriority(floating));
    FrBroadcast(kGmEvtFloatTextEnd.code, uintptr_t(&text.agent), 0);
    EXPECT_EQ(0u, FrGetChild(view, int32_t(kAtChildFloat + 5)));  // both went

    AtMonologRecord bubble{5, nullptr, 2000, 0};
    FrBroadcast(kCiCliEventBegin.code, 0, 0);
    FrBroadcast(kChCliEventAgentText.code, uintptr_t(&bubble), 0);
    EXPECT_EQ(0u, FrGetChild(view, int32_t(kAtChildBubble + 5)));
    FrBroadcast(kCiCliEventEnd.code, 0, 0);
    FrBroadcast(kChCliEventAgentText.code, uintptr_t(&bubble), 0);
    EXPECT_NE(0u, FrGetChild(view, int32_t(kAtChildBubble + 5)));
    FrBroadcast(kGmEvtBubbleEnd.code, uintptr_t(&bubble.agent), 0);
    EXPECT_EQ(0u, FrGetChild(view, int32_t(kAtChildBubble + 5)));
    FrDestroy(view);
    AtSetServices(nullptr);
}

TEST_F(GmViewFixture, ANormalEntryMakesTheEffectsWindowWith128) {
    Create(0);
    HFrame effects = FrGetChild(view, kGmViewChildCinematic);
    ASSERT_NE(0u, effects);
    EXPECT_EQ(128u, FrTestStyle(effects, 0xffffu & ~uint32_t(kFrStyleHidden)));
    EXPECT_EQ(1u, GmViewIsChildShown(12));
}

// The windowed or full-screen layout is applied again at every size change.
TEST_F(GmViewFixture, EverySizeChangeAppliesTheScreenLayout) {
    Create();
    static const struct {
        float width, height;
        bool applied;
    } kSizes[] = {{800, 600, true}, {1024, 768, true}, {1024, 768, false}, {800, 600, true}};
    for (const auto& s : kSizes) {
        SCOPED_TRACE(s.width);
        s_trail.clear();
        FrLaidOutRecord laid = {s.width, s.height, {0, 0, s.width, s.height}};
        Deliver(kFrCodeLaidOut.code, uintptr_t(&laid));
        EXPECT_EQ(s.applied ? Trail{"DisplayMode"} : Trail{}, s_trail);
        float size[2];
        GmViewGetSize(size);
        EXPECT_EQ(s.width, size[0]);
        EXPECT_EQ(s.height, size[1]);
    }
}

// A frustum reaching past a million units: thirteen lines and an identity
// view, each time.
TEST_F(GmViewFixture, FarFrustumIsLoggedAndLeavesAnIdentityView) {
    Create();
    const float eye[3] = {3000000, 0, -300}, target[3] = {3000100, 0, -300};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        GmViewSetProjection(view, eye, target, 1.0f);
        EXPECT_TRUE(Logged(L"Invalid frustum:"));
        EXPECT_TRUE(Logged(L"Position = 3000000.000000, 0.000000, -300.000000"));
        EXPECT_TRUE(Logged(L"Target = 3000100.000000"));
        EXPECT_TRUE(Logged(L"Point 7:"));
        const GrXform* x = GrTransformGetCurrent(kGrTransformView);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(r == c ? 1.0f : 0.0f, x->m[r][c]);
    }
    const float nearEye[3] = {0, -600, -300}, nearTarget[3] = {0, 0, -100};
    GmViewSetProjection(view, nearEye, nearTarget, 1.0f);
    EXPECT_FALSE(Logged(L"Invalid frustum:"));
    EXPECT_NE(1.0f, GrTransformGetCurrent(kGrTransformView)->m[1][1]);
}

// The equipment pane's two buttons in the inventory window (row 17): the
// weapon sets open their window (row 21); the PvP items (a PvP
// character's, outside missions) open theirs (row 38) for a character that
// may make them, and close it again.
TEST_F(GmViewFixture, TheEquipmentPanesButtonsOpenTheirWindows) {
    constexpr uint32_t kRowInventory = 17, kRowWeaponSets = 21, kRowPvpItems = 38;
    GmViewInputServices input = *GmViewGetInputServices();
    input.mayCreatePvpItems = [] { return 1u; };
    GmViewSetInputServices(&input);
    InvServices& inv = InvGetServices();
    const InvServices saved = inv;
    struct InvBack {
        InvServices& inv;
        const InvServices& saved;
        ~InvBack() { inv = saved; }
    } back{inv, saved};
    inv.isPvpCharacter = [] { return 1u; };
    inv.missionMap = [] { return 0u; };
    Create();
    auto row = [&](uint32_t r) { return FrGetChild(view, int32_t(kGmViewChildRegistryFirst + r)); };
    HFrame inventory = GmViewOpenWindow(view, kRowInventory, 1, 0);
    ASSERT_TRUE(inventory);
    HFrame pane = FrGetChild(inventory, kInvChildEquipment);
    ASSERT_TRUE(pane);
    FrSend(FrGetChild(pane, kInvEquipChildPvp), kCtlBtnClick);
    EXPECT_TRUE(row(kRowPvpItems));
    FrSend(FrGetChild(pane, kInvEquipChildPvp), kCtlBtnClick);
    EXPECT_FALSE(row(kRowPvpItems));
    EXPECT_FALSE(row(kRowWeaponSets));
    FrSend(FrGetChild(pane, kInvEquipChildSets), kCtlBtnClick);
    EXPECT_TRUE(row(kRowWeaponSets));
    GmViewSetInputServices(nullptr);
}

// A flag dropped on the map window goes through the game view to the
// compass, which places the armed flag at the dropped point of the world;
// a drop outside the loaded map places nothing. The map (game units
// -3072..3072 on both axes) is map 5, whose rectangle is the 64 map-view
// units (600, 300)-(664, 364): map-view point (616, 316) is the world point
// (16 * 96 - 3072, 3072 - 16 * 96).
TEST_F(GmViewFixture, AFlagDroppedOnTheMapWindowReachesTheCompass) {
    constexpr uint32_t kRowMapWindow = 23, kMapFile = 0x2A100;
    // The default archive is set only outside the event context.
    ExeThreadSetSlots(nullptr);
    auto archive = std::make_unique<ScratchArchive>(L"GmViewMapDrop");
    ExeThreadSetSlots(props);
    ArchiveStreamPut(kMapFile, 1, MapMinimalClientFile().Bytes());
    wchar_t name[4];
    FileIdToName(kMapFile, name);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    ASSERT_TRUE(MapLoad(name, 0, 0, 0, &progress));
    std::vector<ConstMission::CMap> rows(16);
    for (ConstMission::CMap& r : rows)
        r.world = 9, r.standsFor = kMapNone;
    rows[5].world = 0;
    const uint32_t rect[4] = {600, 300, 664, 364};
    memcpy(rows[5].rect, rect, sizeof rect);
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    ConstWorld::CWorld world{{4, 2}, {1, 1}, 512, {1, 1}, {0, 0, 2048, 1024}};
    ConstTableSwap<ConstWorld::CWorld> worlds(ConstWorldTable(), std::vector<ConstWorld::CWorld>{world});
    PropSet(kPropSlotMission, MsCliContextCreate());
    auto* mission = static_cast<MsCli::CContext*>(PropGet(kPropSlotMission));
    mission->mapId = 5, mission->missionMap = 1;
    // The compass's world: two heroes, so that it has its flag buttons.
    CompassTest::g_world = CompassTest::World{};
    CompassTest::g_world.heroes = {CompassTest::Hero(1, 40), CompassTest::Hero(2, 41)};
    CompassSetServices(&CompassTest::kDouble);
    // The view and its compass go while the compass's world is still the
    // test's, and the map window while its tables are; the archive goes
    // outside the event context, as it came.
    struct Back {
        HFrame& view;
        std::unique_ptr<ScratchArchive>& archive;
        PropContext* props;
        ~Back() {
            if (view)
                FrDestroy(view);
            view = 0;
            CompassSetServices(nullptr);
            MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
            PropSet(kPropSlotMission, nullptr);
            if (MapIsLoaded())
                MapUnload();
            ExeThreadSetSlots(nullptr);
            archive.reset();
            ExeThreadSetSlots(props);
        }
    } back{view, archive, props};
    Create();
    HFrame compass = FrGetChild(view, kGmViewChildCompass);
    ASSERT_TRUE(compass);
    // The framework's paint builds the compass's parts, its timer ends the
    // double-press wait that arms a flag.
    auto toCompass = [&](uint32_t code, uintptr_t wparam) {
        uintptr_t word = uintptr_t(CompassFromFrame(compass));
        FrMessage message = {compass, code, &word, 0, kFrHandlerCreated, 0};
        CompassFrameProc(&message, wparam, 0);
    };
    FrPaintInfo paint = {0, 200, 220, {0, 0, 200, 220}, {0, 0, 200, 220}, {0, 0}};
    toCompass(kFrCodePaint.code, uintptr_t(&paint));
    auto arm = [&](uint32_t mode) {
        FrSend(compass, kCompassKeyCommand, mode);
        FrTimerMsg timer = {0, 0.2f};
        toCompass(kFrCodeTimer.code, uintptr_t(&timer));
        uint32_t armed = 99;
        FrSend(compass, kCompassGetArmed, {}, &armed);
        ASSERT_EQ(mode, armed);
    };
    HFrame frame = GmViewOpenWindow(view, kRowMapWindow, 1, 0);
    ASSERT_TRUE(frame);
    FrSetRect(frame, {100, 100}, {400, 300});
    FrLayoutAll();
    CMapWindowFrame* w = MapWindowGet(frame);
    ASSERT_TRUE(w);
    auto drop = [&](float x, float y) {
        const CMapCamera* c = w->camera;
        const float zoom = c->Zoom();
        FrDragMsg msg = {(x - c->smooth.current[0]) / (c->frameSize[0] / zoom * 0.5f),
                         (c->smooth.current[1] - y) / (c->frameSize[1] / zoom * 0.5f), 0, nullptr, 0, 0, 0};
        uintptr_t data = uintptr_t(w);
        FrMessage m{frame, kFrCodeDrop.code, &data, 0, kFrHandlerCreated, 0};
        MapWindow(&m, uintptr_t(&msg), 0);
    };
    static const struct {
        const char* name;
        uint32_t mode;
        float x, y;  // map-view units
        bool placed;
        uint32_t message;  // 30 a hero's flag, 31 the flag for all
        AgentId agent;
    } kCases[] = {
        {"all heroes' flag", 0, 616, 316, true, 31, 0},
        {"the second hero's flag", 2, 616, 316, true, 30, 41},
        {"outside the map", 0, 700, 400, false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CompassTest::g_world.sent.clear();
        ASSERT_NO_FATAL_FAILURE(arm(c.mode));
        drop(c.x, c.y);
        uint32_t armed = 99;
        FrSend(compass, kCompassGetArmed, {}, &armed);
        if (!c.placed) {
            EXPECT_TRUE(CompassTest::g_world.sent.empty());
            EXPECT_EQ(c.mode, armed) << "the flag stays armed";
            FrSend(compass, kCompassKeyCommand, uint32_t(kCompassModeNone));
            continue;
        }
        ASSERT_EQ(1u, CompassTest::g_world.sent.size());
        EXPECT_EQ(c.message, CompassTest::g_world.sent[0].message);
        EXPECT_EQ(c.agent, CompassTest::g_world.sent[0].agent);
        EXPECT_NEAR(-1536, CompassTest::g_world.sent[0].point.x, 0.01f);
        EXPECT_NEAR(1536, CompassTest::g_world.sent[0].point.y, 0.01f);
        EXPECT_EQ(uint32_t(kCompassModeNone), armed) << "placing disarms";
    }
}

// The "oldfov" switch of the command line keeps the plain projection a
// cinematic has (the angle as a 4:3 picture's) outside cinematics too;
// without it a wide window's view widens. The window here is 16:6.
TEST_F(GmViewFixture, TheOldFovSwitchKeepsThePlainProjection) {
    int32_t size[2] = {1600, 600};
    EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
    FrOnWindowSize(&info, size);
    Create();
    FrLayoutAll();
    Vec2 shown{};
    FrGetPlacementInfo(view, nullptr, &shown, nullptr, nullptr);
    ASSERT_GT(shown.y, 0.0f);
    ASSERT_NE(4.0f / 3.0f, shown.x / shown.y) << "a 4:3 view widens nothing";
    static uint32_t s_cinematic = 0;
    GmViewServices services = *GmViewGetServices();
    services.cinematicRunning = [] { return s_cinematic; };
    GmViewSetServices(&services);
    struct Back {
        ~Back() {
            ParamParseText(L"");
            GmViewSetServices(&kRecorder);
        }
    } back;
    auto projection = [&](const wchar_t* line, uint32_t cinematic) {
        ParamParseText(line);
        s_cinematic = cinematic;
        const float eye[3] = {0, -600, -300}, target[3] = {0, 0, -100};
        GmViewSetProjection(view, eye, target, 1.0f);
        return *GrTransformGetCurrent(kGrTransformProjection);
    };
    auto same = [](const GrXform& a, const GrXform& b) { return memcmp(a.m, b.m, sizeof a.m) == 0; };
    const GrXform cinematic = projection(L"", 1);
    const GrXform wide = projection(L"", 0);
    const GrXform old = projection(L"-oldfov", 0);
    EXPECT_FALSE(same(cinematic, wide)) << "the view widens";
    EXPECT_TRUE(same(cinematic, old)) << "the switch keeps the plain projection";
}

// The pick runs every fourth before-render; the cursor changes only with
// the picked agent's view type. A character (type 219) of category 3, as
// the allegiance reads it, gets the character cursor, any other the action
// cursor.
TEST_F(GmViewFixture, CursorFollowsTheViewTypeOnly) {
    static uint32_t s_category;
    GmViewInputServices input = *GmViewGetInputServices();
    input.category = [](uint32_t) { return s_category; };
    GmViewSetInputServices(&input);
    Create();
    GmViewGetState()->flags |= kGmViewMouseOverWorld;
    static const struct {
        uint32_t category;
        Trail cursors;
    } kCases[] = {{3, {"Cursor 9077", "Cursor 9075", "Cursor 0"}}, {0, {"Cursor 9075", "Cursor 9075", "Cursor 0"}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.category);
        s_category = c.category;
        s_picks = {219, 219, 7, 7, 0, 0};
        s_pickIndex = 0;
        s_trail.clear();
        float t = 0.0f;
        for (int frame = 0; frame < 24; ++frame)
            FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&t), 0);
        Trail cursors;
        for (const std::string& line : s_trail)
            if (line.rfind("Cursor", 0) == 0)
                cursors.push_back(line);
        EXPECT_EQ(c.cursors, cursors);
    }
    GmViewSetInputServices(nullptr);
}

// The agent under the cursor becomes the hovered one on the pick's frames,
// unless an event forced a hover or the cursor has not moved; off the world
// nothing is under it.
TEST_F(GmViewFixture, PickedAgentBecomesTheHoveredOne) {
    static const struct {
        const char* name;
        uint32_t flags;
        std::vector<uint32_t> hovers;
    } kCases[] = {
        {"moved over the world", kGmViewHoverMoved | kGmViewMouseOverWorld, {5}},
        {"moved off the world", kGmViewHoverMoved, {0}},
        {"forced hover", kGmViewHoverMoved | kGmViewForcedHover | kGmViewMouseOverWorld, {}},
        {"not moved", kGmViewMouseOverWorld, {}},
    };
    static std::vector<uint32_t> s_hovers;
    GmEventServices events = *GmViewGetEventServices();
    events.hoverAgent = [](uint32_t agent) { s_hovers.push_back(agent); };
    GmViewSetEventServices(&events);
    Create();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_hovers.clear();
        s_picks = {5};
        s_pickIndex = 0;
        GmViewGetState()->cursorCalls = 0;
        GmViewGetState()->flags = (GmViewGetState()->flags & ~uint32_t(kGmViewHoverMoved | kGmViewForcedHover |
                                                                          kGmViewMouseOverWorld)) | c.flags;
        float t = 0.0f;
        for (int frame = 0; frame < 4; ++frame)
            FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&t), 0);
        EXPECT_EQ(c.hovers, s_hovers);
    }
    GmViewSetEventServices(nullptr);
}

}  // namespace

namespace {

constexpr uint32_t kRowAttributes = 8, kRowDye = 11, kRowFriends = 13, kRowPartyMinions = 28,
                   kRowQuest = 39, kRowVendor = 54;
// A row with a caption and no preference whose window needs no record.
constexpr uint32_t kRowMercenaries = 24;

HFrame RowChild(HFrame view, uint32_t row) { return FrGetChild(view, int32_t(18 + row)); }

// Toggling twice closes the window again; only rows that keep their shown
// state store it.
TEST_F(GmViewFixture, TogglingTwiceClosesAndStoresShownWhereTheRowKeepsIt) {
    static const struct {
        uint32_t row, pref;
        bool kept;
    } kCases[] = {{kRowFriends, 58, true}, {kRowAttributes, 54, true}, {kRowDye, 57, false}};
    Create();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        PrSetWindowShown(c.pref, 1);
        HFrame window = GmViewToggleWindow(view, c.row);
        ASSERT_NE(0u, window);
        EXPECT_EQ(window, RowChild(view, c.row));
        EXPECT_EQ(1u, PrIsWindowShown(c.pref));
        EXPECT_EQ(0u, GmViewToggleWindow(view, c.row));
        EXPECT_EQ(0u, RowChild(view, c.row));
        EXPECT_EQ(c.kept ? 0u : 1u, PrIsWindowShown(c.pref));
    }
    // A row without a preference opens and closes all the same.
    EXPECT_NE(0u, GmViewToggleWindow(view, kRowMercenaries));
    EXPECT_EQ(0u, GmViewToggleWindow(view, kRowMercenaries));
}

// Row 41 opens the score chart with its graph, plotting the column the
// player chose last.
TEST_F(GmViewFixture, TheScoreChartRowOpensTheChart) {
    Create();
    ScoreChartResetColumn();
    HFrame window = GmViewOpenWindow(view, 41, 1, 0);
    ASSERT_NE(0u, window);
    HFrame graph = FrGetChild(window, kScoreChartHistory);
    ScoreHistoryInfo info;
    ASSERT_EQ(1u, ScoreHistoryGetInfo(graph, &info));
    EXPECT_EQ(2u, info.column);
    EXPECT_TRUE(FrGetChild(window, kScoreChartDropList) && FrGetChild(window, kScoreChartScroll));
}

// Without user data an open window is only brought forward; with user data
// it is made again with the new data.
TEST_F(GmViewFixture, OpeningAnOpenWindow) {
    Create();
    // Opening an open window without data brings it forward; with data it
    // is made anew from that data.
    constexpr uint32_t kRowSkillCapture = 43;
    ASSERT_EQ(std::wstring(L"DlgSkillCapture"), GmViewGetRow(kRowSkillCapture)->name);
    static const GmSkCaptureRecord first = {0, nullptr, 0, nullptr}, second = {0, nullptr, 0, nullptr};
    HFrame window = GmViewOpenWindow(view, kRowSkillCapture, 1, uintptr_t(&first));
    ASSERT_NE(0u, window);
    EXPECT_EQ(window, GmViewOpenWindow(view, kRowSkillCapture, 1, 0));
    EXPECT_EQ(window, RowChild(view, kRowSkillCapture));
    HFrame again = GmViewOpenWindow(view, kRowSkillCapture, 1, uintptr_t(&second));
    ASSERT_NE(0u, again);
    EXPECT_FALSE(FrIsValid(window) && window != again);
    EXPECT_EQ(again, RowChild(view, kRowSkillCapture));
}

// A dye dropped on an item opens the dye window with the pair.
TEST_F(GmViewFixture, DroppedDyeOpensTheDyeWindow) {
    Create();
    const uint32_t pair[2] = {21, 50};
    FrBroadcast(kInvEvtDyeItem.code, uintptr_t(pair), 0);
    HFrame window = RowChild(view, kRowDye);
    ASSERT_NE(0u, window);
    EXPECT_EQ(1, FrHasHandler(window, GmDyeProc));
    uint32_t item = 0;
    FrSendMessage(FrGetChild(window, kGmDyeChildSlot1), kItemImageGetItem.code, 0, uintptr_t(&item));
    EXPECT_EQ(21u, item);
}

// A window whose child id carries a hide reason is made hidden.
TEST_F(GmViewFixture, WindowsOpenHiddenWhileTheirIdIsHidden) {
    Create();
    GmViewHideGroup(view, kGmHideCinematic, 1);
    HFrame window = GmViewOpenWindow(view, kRowQuest, 1, 0);
    ASSERT_NE(0u, window);
    EXPECT_EQ(0, FrIsShown(window));
    GmViewHideGroup(view, kGmHideCinematic, 0);
    EXPECT_EQ(1, FrIsShown(window));
}

// At entry: remembered rows with a panel, or with keep bit 1, reopen when
// their stored shown bit is set.
TEST_F(GmViewFixture, RememberedWindowsReopenAtEntry) {
    static const struct {
        const char* name;
        uint32_t row, pref, shown;
        bool reopened;
    } kCases[] = {
        {"PartyMinions: keep 3, no panel", kRowPartyMinions, 93, 1, true},
        {"Quest: keep 1, panel 15", kRowQuest, 79, 1, true},
        {"Friends: not shown", kRowFriends, 58, 0, false},
        {"Dye: keep 0", kRowDye, 57, 1, false},
        {"AgentCommander0: keep 1, no panel", 0, 51, 1, false},
    };
    for (const auto& c : kCases)
        PrSetWindowShown(c.pref, c.shown);
    Create();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reopened, RowChild(view, c.row) != 0);
    }
}

// The party window opens when the server names the own party, and opens
// again on each change; the party window button opens it on mission maps.
TEST_F(GmViewFixture, PartyWindowFollowsTheOwnParty) {
    // The hero commanders hear the own party's change too, in the in-game
    // context the fixture made. The start menu offers the party window
    // button on the maps the view is told of.
    GmStartMenuServices menu = *GmStartMenuGetServices();
    menu.missionMap = [] { return s_mission; };
    GmStartMenuSetServices(&menu);
    struct Restore {
        ~Restore() { GmStartMenuSetServices(nullptr); }
    } restore;
    Create();
    const FrKeyMsg button = {191, 0, 0};
    s_mission = 1;
    GmViewKeyAction(view, &button);
    EXPECT_EQ(0u, FrGetChild(view, kGmViewChildParty));  // no party yet
    s_mission = 0;
    PartyMessage(PyCliOnMsg1D7, PartyMsg::kS1D7, 2, {9});
    PartyMessage(PyCliOnMsg1D0, PartyMsg::kS1D0, 4, {9, 1, 1});
    PartyMessage(PyCliOnMsg1D8, PartyMsg::kS1D8, 2, {9});
    PartyMessage(PyCliOnMsg1B7, PartyMsg::kS1B7, 3, {9, 1});
    HFrame window = FrGetChild(view, kGmViewChildParty);
    ASSERT_NE(0u, window);
    EXPECT_TRUE(FrHasHandler(window, PtFrameProc));
    PartyMessage(PyCliOnMsg1B7, PartyMsg::kS1B7, 3, {9, 0});
    HFrame again = FrGetChild(view, kGmViewChildParty);
    ASSERT_NE(0u, again);
    FrDestroy(again);
    s_mission = 1;
    GmViewKeyAction(view, &button);
    EXPECT_NE(0u, FrGetChild(view, kGmViewChildParty));
    s_mission = 0;
    FrDestroy(view);
}

// On observer maps the party window's menu opens one more window per
// observed party, up to their number.
TEST_F(GmViewFixture, ObservedPartiesOpenExtraWindows) {
    static PtServices s_observing;
    s_observing = *PtGetServices();
    s_observing.observerEntry = [] { return 1u; };
    s_observing.listObserved = [](Array<uint32_t>* ids) {
        ids->Add(1);
        ids->Add(2);
    };
    s_observing.observedParty = [](uint32_t id) { return id + 100; };
    s_observing.observedNumber = [](uint32_t) { return 0u; };
    s_observing.observedName = [](uint32_t) { return TextEncodeString(3); };
    PtSetServices(&s_observing);
    s_observer = 1;
    Create();
    GmViewTogglePartyWindow(view, true);
    HFrame main = FrGetChild(view, kGmViewChildParty);
    ASSERT_NE(0u, main);
    ASSERT_NE(0u, FrGetChild(main, kPtFrameObserver));
    FrSetRect(main, {250, 400}, {240, 120});
    FrLayoutAll();
    // The menu button's rect on the screen {x, y, right, bottom}: 24 units
    // square, its top 20 below the window's.
    Vec2 corner = {0, 0}, opposite = {0, 0};
    FrScreenToFrame(&corner, main, {50, 100}, 0);
    FrScreenToFrame(&opposite, main, {74, 76}, 0);
    const PtObserveMenu record = {uint32_t(corner.x), uint32_t(std::min(corner.y, opposite.y)), uint32_t(opposite.x),
                                  uint32_t(std::max(corner.y, opposite.y)), 102};
    FrNotify(main, kPtFrameNotifyObserve, &record);
    HFrame extra = FrGetChild(view, kGmViewChildPartyExtra);
    ASSERT_NE(0u, extra);
    EXPECT_EQ(102u, FrAsk(FrGetChild(FrGetChild(extra, kPtFrameObserver), 0), kPtObserveGetCurrent));
    // Centred under the menu button; below the asker's bottom by as much as
    // the button's top lies below the asker's top.
    FrLayoutAll();
    Vec2 at = {0, 0}, size = {0, 0}, from = {0, 0}, fromSize = {0, 0}, button = {0, 0};
    FrGetPlacementInfo(extra, &at, &size, nullptr, nullptr);
    FrGetPlacementInfo(main, &from, &fromSize, nullptr, nullptr);
    FrScreenToFrame(&button, 0, {float(record.x + record.right) / 2, float(record.y)}, view);
    EXPECT_NEAR(button.x, at.x + size.x / 2, 0.5f);
    // At its default size, whatever the asker's: 200 wide, and as high as
    // the panel without its roster (a row of buttons 24 high and a gap of
    // 8) plus 100.
    Vec2 least = {0, 0};
    FrGetMinSize(&least, extra);
    EXPECT_EQ(200.0f, least.x);
    EXPECT_EQ(132.0f, least.y);
    EXPECT_EQ(least.x, size.x);
    EXPECT_EQ(least.y, size.y);
    EXPECT_NEAR(from.y - (from.y + fromSize.y - button.y), at.y + size.y, 0.5f);
    // Two parties: the main window and one more.
    FrNotify(main, kPtFrameNotifyObserve, &record);
    uint32_t extras = 0;
    for (HFrame c = FrGetChildByOrder(view, kFrFirstChild, 0); c; c = FrGetChildByOrder(view, kFrNextChild, c))
        extras += FrGetChildId(c) == int32_t(kGmViewChildPartyExtra) ? 1 : 0;
    EXPECT_EQ(1u, extras);
    FrDestroy(view);
    s_observer = 0;
    PtSetServices(nullptr);
}

// The party window's requests: the battle guide opens and closes in
// battle outposts only; the search button toggles the party search; the
// heroes button asks nothing of the view.
TEST_F(GmViewFixture, PartyWindowRequestsOpenTheirWindows) {
    static PtServices s_outpost;
    static uint32_t s_type;
    s_outpost = *PtGetServices();
    s_outpost.mapType = [] { return s_type; };
    s_outpost.missionMap = [] { return 0u; };
    PtSetServices(&s_outpost);
    Create();
    constexpr uint32_t kRowBattle = 27, kRowSearch = 29;
    for (uint32_t type : {4u, 15u, 1u}) {
        SCOPED_TRACE(type);
        s_type = type;
        FrBroadcast(kPtEvtBattleWindow.code, 1, 0);
        EXPECT_EQ(type != 1, RowChild(view, kRowBattle) != 0);
        FrBroadcast(kPtEvtBattleWindow.code, 0, 0);
        EXPECT_EQ(0u, RowChild(view, kRowBattle));
    }
    FrBroadcast(kPtEvtPartySearch.code, 0, 0);
    EXPECT_NE(0u, RowChild(view, kRowSearch));
    FrBroadcast(kPtEvtPartySearch.code, 0, 0);
    EXPECT_EQ(0u, RowChild(view, kRowSearch));
    // A lock of the party closes the search; the party's departure closes
    // the battle guide in battle outposts.
    const uint32_t off = 0, on = 1;
    GmViewOpenWindow(view, kRowSearch, 1, 0);
    FrBroadcast(kPyCliEventLock.code, uintptr_t(&off), 0);
    EXPECT_NE(0u, RowChild(view, kRowSearch));
    FrBroadcast(kPyCliEventLock.code, uintptr_t(&on), 0);
    EXPECT_EQ(0u, RowChild(view, kRowSearch));
    s_type = 4;
    FrBroadcast(kPtEvtBattleWindow.code, 1, 0);
    FrBroadcast(kPyCliEventEntering.code, uintptr_t(&on), 0);
    EXPECT_NE(0u, RowChild(view, kRowBattle));
    FrBroadcast(kPyCliEventEntering.code, uintptr_t(&off), 0);
    EXPECT_EQ(0u, RowChild(view, kRowBattle));
    uint32_t before = 0, after = 0;
    for (HFrame c = FrGetChildByOrder(view, kFrFirstChild, 0); c; c = FrGetChildByOrder(view, kFrNextChild, c))
        ++before;
    FrBroadcast(kPtEvtHeroesWindow.code, 0, 0);
    for (HFrame c = FrGetChildByOrder(view, kFrFirstChild, 0); c; c = FrGetChildByOrder(view, kFrNextChild, c))
        ++after;
    EXPECT_EQ(before, after);
    FrDestroy(view);
    PtSetServices(nullptr);
}

// A redirect offer opens the redirect popup, anew each time.
TEST_F(GmViewFixture, RedirectOfferOpensThePopup) {
    Create();
    FrBroadcast(kPyCliEventRedirect.code, 0, 0);
    HFrame first = FrGetChild(view, 90);
    ASSERT_NE(0u, first);
    EXPECT_TRUE(FrHasHandler(first, PtRedirectProc));
    FrBroadcast(kPyCliEventRedirect.code, 0, 0);
    EXPECT_FALSE(FrIsValid(first));
    EXPECT_NE(0u, FrGetChild(view, 90));
}

// A moved vendor window stores its placement under 92, the party window
// under 72; a frame that is not the view's child stores nothing.
TEST_F(GmViewFixture, MovedWindowsStoreTheirPlacement) {
    Create();
    HFrame vendor = GmViewOpenWindow(view, kRowVendor, 1, 0);
    HFrame party = FrCreate(view, 32, kGmViewChildParty, GmPlaceholderProc, 0, nullptr);
    HFrame stranger = FrCreate(manager, 0, 40, FrDefProc, 0, nullptr);
    static const struct {
        const char* name;
        uint32_t pref;
        float left;
    } kCases[] = {{"vendor", 92, 111}, {"party", 72, 222}};
    const HFrame frames[] = {vendor, party};
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        FrPlacement placement = {kFrAnchorLeft | kFrAnchorTop, kCases[i].left, 10, 300, 200};
        FrSetPlacement(frames[i], &placement);
        FrBroadcast(kUiEvtDialogMoved.code, uintptr_t(frames[i]), 0);
        PrWindowPlacement stored{};
        PrGetWindowPlacement(kCases[i].pref, &stored);
        EXPECT_EQ(kCases[i].left, stored.left);
    }
    PrWindowPlacement before{}, after{};
    PrGetWindowPlacement(92, &before);
    FrPlacement placement = {kFrAnchorLeft | kFrAnchorTop, 333, 10, 300, 200};
    FrSetPlacement(stranger, &placement);
    FrBroadcast(kUiEvtDialogMoved.code, uintptr_t(stranger), 0);
    PrGetWindowPlacement(92, &after);
    EXPECT_EQ(before.left, after.left);
}

// The caption and the name of the key bound to the row's action; no key,
// no name.
TEST_F(GmViewFixture, CaptionsNameTheBoundKeyOnly) {
    uint32_t map[kFrKeyMapCount] = {};
    for (uint32_t& action : map)
        action = 0;
    map[5] = 185;  // the Friends window's action
    FrSetKeyMap(kFrKeyMapCount, map);
    Create();
    static const struct {
        uint32_t row;
        Trail said;
    } kCases[] = {
        {kRowFriends, {"Caption 1343", "Shortcut 5"}},
        {kRowAttributes, {"Caption 706"}},  // action 138 has no key
        {kRowMercenaries, {"Caption 93655"}},
        {0, {}},                            // no caption, action 220 unbound
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        s_trail.clear();
        GmViewOpenWindow(view, c.row, 1, 0);
        EXPECT_EQ(c.said, s_trail);
    }
    // A key map change names the keys again.
    map[5] = 0;
    map[9] = 138;
    s_trail.clear();
    FrSetKeyMap(kFrKeyMapCount, map);
    EXPECT_EQ((Trail{"Caption 706", "Shortcut 9", "Caption 1343", "Caption 93655"}), s_trail);
}

// Each panel toggles its row; the party search needs a party. The start
// menu offers every item: outside an instance, with a score entry.
TEST_F(GmViewFixture, PanelsToggleTheirRows) {
    GmStartMenuServices menu = *GmStartMenuGetServices();
    menu.missionMap = menu.mapEntryFlag = menu.mapType = menu.mapFlags = menu.mapKindFive = [] { return 0u; };
    menu.hasScoreEntry = [] { return 1u; };
    menu.ownPartyId = [] { return s_inParty; };
    GmStartMenuSetServices(&menu);
    // The observer window (row 26) reads the map client's matches.
    PropSet(kPropSlotMission, MsCliContextCreate());
    struct Restore {
        ~Restore() {
            GmStartMenuSetServices(nullptr);
            MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
            PropSet(kPropSlotMission, nullptr);
        }
    } restore;
    static const struct {
        uint32_t panel, row, inParty;
        bool opens;
    } kCases[] = {
        {0, 19, 0, true},  {1, 8, 0, true},   {2, 10, 0, true},  {4, 13, 0, true},  {5, 14, 0, true},
        {6, 16, 0, true},  {7, 17, 0, true},  {9, 23, 0, true},  {10, 26, 0, true}, {14, 29, 1, true},
        {14, 29, 0, false}, {15, 39, 0, true}, {16, 41, 0, true},
    };
    Create();
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "panel " << c.panel << " in party " << c.inParty);
        s_inParty = c.inParty;
        GmViewOpenPanel(view, c.panel);
        EXPECT_EQ(c.opens, RowChild(view, c.row) != 0);
        GmViewOpenPanel(view, c.panel);
        EXPECT_EQ(0u, RowChild(view, c.row));
    }
}

// A panel button's notification 6 and the start-menu bar's 10 open panels.
TEST_F(GmViewFixture, StartMenuNotificationsOpenPanels) {
    Create();
    HFrame button = FrCreate(view, 0, kGmViewChildPanelFirst + 4, FrDefProc, 0, nullptr);
    FrNotifyParent(button, kGmStartMenuIconNotifyClicked.code, 0, 0);
    EXPECT_NE(0u, RowChild(view, kRowFriends));
    FrNotifyParent(FrGetChild(view, kGmViewChildStartMenu), kGmStartMenuNotifyChosen.code, 15, 0);
    EXPECT_NE(0u, RowChild(view, kRowQuest));
    FrNotifyParent(button, 7, 0, 0);  // not a press
    EXPECT_NE(0u, RowChild(view, kRowFriends));
}

TEST_F(GmViewFixture, TemplateIndexesMapToTheirRows) {
    for (uint32_t index = 0; index <= 6; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(46 + index, GmViewTemplateRow(index));
    }
    EXPECT_EQ(std::wstring(L"TempltCodeEquip"), GmViewGetRow(GmViewTemplateRow(0))->name);
    EXPECT_EQ(std::wstring(L"TempltSaveSkill"), GmViewGetRow(GmViewTemplateRow(6))->name);
}

// The chat's help command opens the help guide in its row.
TEST_F(GmViewFixture, HelpCommandOpensTheHelpGuide) {
    Create();
    EXPECT_EQ(GmHelpGuideProc, GmViewGetRow(16)->proc);
    FrBroadcast(kGmChatEvtHelp);
    HFrame window = RowChild(view, 16);
    ASSERT_NE(0u, window);
    EXPECT_TRUE(FrHasHandler(window, GmHelpGuideProc));
    EXPECT_NE(0u, FrGetChild(window, kGmHelpChildView));
    FrBroadcast(kGmChatEvtHelp);
    EXPECT_EQ(window, RowChild(view, 16)) << "an open guide is only brought forward";
}

// Each view made notes its map, with the mission-map flag, in the help
// guide's recent maps; maps of type 14 and no map at all are left out.
TEST_F(GmViewFixture, EnteringAMapNotesItForTheHelpGuide) {
    static const struct {
        const char* name;
        uint32_t type, mission, rows;
        bool noted;
    } kCases[] = {
        {"outpost", 0, 0, 101, true},
        {"explorable", 2, 1, 101, true},
        {"type 14", 14, 1, 101, false},
        {"no such map", 0, 0, 100, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<ConstMission::CMap> rows(c.rows);
        rows.back().type = c.type;
        ConstTableSwap maps(ConstMissionTable(), rows);
        GmHelpGuideClearHistory();
        s_mission = c.mission;
        Create();
        uint32_t cursor = 0;
        GmHelpRecentMap map{};
        ASSERT_EQ(c.noted, GmHelpGuideNextMap(&cursor, &map));
        if (c.noted) {
            EXPECT_EQ(100u, map.map);  // the fixture's map
            EXPECT_EQ(c.mission, map.flag);
        }
        FrDestroy(view);
        view = 0;
    }
}

using GmViewDeathTest = ::testing::Test;
TEST_F(GmViewDeathTest, RowsPastTheTableAssert) { EXPECT_DEATH(GmViewGetRow(57), "GmViewRegistry.cpp"); }
TEST_F(GmViewDeathTest, HideReasonsPastThreeAssert) { EXPECT_DEATH(GmViewSetChildHidden(0, 12, 0, 4), "GmView.cpp"); }

// ---- Input ---------------------------------------------------------------------

// The walking control and the selection, recorded.
struct InputDouble {
    static inline std::vector<std::string> calls;
    static inline uint32_t walkingKey, selected, hovered;
    static inline uint32_t defaultAction = 6;
    static inline std::vector<uint32_t> names;  // every name mask handed over
    static inline std::vector<uint32_t> nearest;  // the masks of nearest-agent selections
    // The own party: {kind, id} by position; player n's agent is 1000 + n.
    static inline std::vector<std::pair<uint32_t, uint32_t>> party;
    static inline std::vector<uint32_t> noView;  // agents without a view
    static inline uint32_t partyTarget, mapClass, controlled, charState, pvpCharacter;
    static const GmViewInputServices* Services() {
        static const GmViewInputServices kDouble = {
            [](uint32_t action) -> uint32_t {
                calls.push_back("WalkKey " + std::to_string(action));
                return action == walkingKey;
            },
            [](uint32_t action) { calls.push_back("WalkKeyUp " + std::to_string(action)); },
            [](uint32_t flags) { calls.push_back("WalkDown " + std::to_string(flags)); },
            [](uint32_t flags) { calls.push_back("WalkUp " + std::to_string(flags)); },
            [](const float*) { calls.push_back("WalkMove"); },
            [] { calls.push_back("WalkStart"); },
            [] { calls.push_back("WalkStop"); },
            [](uint32_t button) { calls.push_back("Capture " + std::to_string(button)); },
            [] { return selected; },
            [] { return hovered; },
            [](uint32_t agent) {
                selected = agent;
                calls.push_back("Select " + std::to_string(agent));
            },
            [] { return controlled; },
            [](uint32_t item) { return item == 50 ? 3u : 1u; },
            [](uint32_t item) { return item == 60 ? 0x100u : 0u; },
            [](uint32_t item) { return item == 70 ? 0u : 1u; },
            [](uint32_t) -> const uint16_t* { return nullptr; },
            [] { return 1u; },
            [](uint32_t item) { calls.push_back("DropItem " + std::to_string(item)); },
            [](uint32_t amount) { calls.push_back("DropGold " + std::to_string(amount)); },
            [](uint32_t agent, uint32_t item) {
                calls.push_back("Use " + std::to_string(item) + " on " + std::to_string(agent));
            },
            [](uint32_t) { return defaultAction; },
            [](uint32_t action, uint32_t agent) {
                calls.push_back("Do " + std::to_string(action) + " " + std::to_string(agent));
            },
            [](uint32_t) { return 7u; },
            [](uint32_t) { return charState; },
            [] { return 0u; },
            [](uint32_t kind, uint32_t agent) {
                calls.push_back("Callout " + std::to_string(kind) + " " + std::to_string(agent));
            },
            [] { return 0u; },
            [](const float*) { calls.push_back("WalkTo"); },
            [](uint32_t mask) { names.push_back(mask); },
            [](uint32_t mask) { nearest.push_back(mask); },
            [](uint32_t mask, uint32_t forward) {
                calls.push_back((forward ? "Next " : "Previous ") + std::to_string(mask));
            },
            [](uint32_t agent, uint32_t) { return agent >= 100 ? 1u : 0u; },
            [] { return uint32_t(party.size()); },
            [](uint32_t position, uint32_t* kind, uint32_t* id) {
                if (position >= party.size())
                    return 0u;
                *kind = party[position].first, *id = party[position].second;
                return 1u;
            },
            [] { return partyTarget; },
            [](uint32_t player) { return 1000 + player; },
            [](uint32_t agent) { return agent > 1000 ? agent - 1000 : 0u; },
            [](uint32_t agent) {
                return agent && std::find(noView.begin(), noView.end(), agent) == noView.end() ? 1u : 0u;
            },
            [](uint32_t player) { return player == 4 ? L"Aren Vale" : static_cast<const wchar_t*>(nullptr); },
            [] { return L"Mira Holt"; },
            [](uint32_t slot) { calls.push_back("UseSlot " + std::to_string(slot)); },
            [] { return mapClass; },
            [] { return 1u; },
            [] { calls.push_back("CancelAction"); },
            [] { calls.push_back("ActOnReferenced"); },
            [] { return pvpCharacter; },
            [](uint32_t item, uint32_t count) {
                calls.push_back("DropItems " + std::to_string(item) + " " + std::to_string(count));
            },
        };
        return &kDouble;
    }
};

struct GmViewInputFixture : GmViewFixture {
    void SetUp() override {
        GmViewFixture::SetUp();
        InputDouble::calls.clear();
        InputDouble::walkingKey = 0;
        InputDouble::selected = InputDouble::hovered = 0;
        InputDouble::defaultAction = 6;
        InputDouble::party.clear();
        InputDouble::noView.clear();
        InputDouble::partyTarget = InputDouble::mapClass = InputDouble::controlled = InputDouble::charState = 0;
        InputDouble::pvpCharacter = 0;
        GmViewSetInputServices(InputDouble::Services());
        Create();
    }
    void TearDown() override {
        GmViewSetInputServices(nullptr);
        GmCamResetRequests();
        GmViewFixture::TearDown();
    }
    // The view's questions show texts: a string file of as many empty
    // strings serves them, and the property set frees the text context.
    static void ServeEmptyTexts(uint32_t count) {
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        TestTextFile::ServeOneFile(7103, count);
        StringFileWriter writer;
        writer.Empty(count);
        TestTextFile::s_file = {writer.Bytes(), true};
        TextCacheTick(32);
    }
    void Key(uint32_t code, uint32_t action) {
        FrKeyMsg key = {action, 0, 0};
        Deliver(code, reinterpret_cast<uintptr_t>(&key));
    }
    void Mouse(uint32_t code, uint32_t button, uint32_t pressed) {
        FrMouseMsg mouse = {button, 0, 0.5f, 0.5f, 1, pressed, 0};
        Deliver(code, reinterpret_cast<uintptr_t>(&mouse));
    }
    uint32_t RowOpen(uint32_t row) { return FrGetChild(view, int32_t(kGmViewChildRegistryFirst + row)) != 0; }
    static float Distance() { return GmCamGetRig()->desiredDistance; }
};

// Fully open, the world map overlay lets no key action through (the fly
// camera's keys have their turn first); releases still arrive.
// Key 218 toggles the PvP equipment window (row 38), but only off mission
// maps and for a character that may make PvP items.
TEST_F(GmViewInputFixture, ThePvpItemsKeyOnlyForAPvpCharacterOffMissions) {
    static const struct {
        uint32_t pvp, mission, open;
    } kCases[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pvp << " " << c.mission);
        InputDouble::pvpCharacter = c.pvp;
        s_mission = c.mission;
        Key(kFrCodeKeyDown.code, 218);
        EXPECT_EQ(c.open, RowOpen(38));
        if (RowOpen(38)) {
            Key(kFrCodeKeyDown.code, 218);
            EXPECT_EQ(0u, RowOpen(38)) << "a second press closes it";
        }
    }
    s_mission = 0;
}

TEST_F(GmViewInputFixture, TheOpenWorldMapHoldsKeyActionsButNotReleases) {
    Key(30, 176);
    ASSERT_EQ(1u, GmCamIsFreeLook());
    InputDouble::selected = 7;
    GmViewGetState()->flags |= kGmViewWorldMapFull;
    float distance = Distance();
    for (uint32_t action : {206u, 207u, 302u, 133u, 139u, 144u}) {
        SCOPED_TRACE(action);
        Key(30, action);
        EXPECT_EQ(distance, Distance());
        EXPECT_EQ(7u, InputDouble::selected);
        EXPECT_FALSE(RowOpen(17));
    }
    Key(32, 176);
    EXPECT_EQ(0u, GmCamIsFreeLook());
    GmCamSetModeRequest(2, 1);
    Key(30, 87);
    EXPECT_EQ(0x1u, GmCamGetShared()->flyKeys);
    Key(32, 87);
    EXPECT_EQ(0u, GmCamGetShared()->flyKeys);
}

TEST_F(GmViewInputFixture, AWalkingKeyClosesTheNpcWindows) {
    InputDouble::walkingKey = 500;
    static const uint16_t kLine[] = {0x101, 0};  // string 1
    const NpcDialogRecord talk = {1, 0, kLine};  // the dialogue window needs its record
    GmViewOpenWindow(view, 25, 1, uintptr_t(&talk));
    GmViewOpenWindow(view, 55, 1, 0);
    GmViewOpenWindow(view, 17, 1, 0);
    Key(30, 501);
    EXPECT_TRUE(RowOpen(25));
    Key(30, 500);
    EXPECT_FALSE(RowOpen(25));
    EXPECT_FALSE(RowOpen(55));
    EXPECT_TRUE(RowOpen(17));
}

TEST_F(GmViewInputFixture, TheFirstEscapeLetsGoOfTheTargetTheSecondClosesWindows) {
    GmViewOpenWindow(view, 17, 1, 0);
    InputDouble::selected = 9;
    Key(30, 302);
    EXPECT_EQ(0u, InputDouble::selected);
    EXPECT_TRUE(RowOpen(17));
    Key(30, 302);
    EXPECT_FALSE(RowOpen(17));
}

TEST_F(GmViewInputFixture, ActionsWithoutAnEntryDoNothing) {
    GmViewOpenWindow(view, 17, 1, 0);
    InputDouble::selected = 9;
    float distance = Distance();
    for (uint32_t action : {0u, 141u, 999u, 307u}) {
        SCOPED_TRACE(action);
        InputDouble::calls.clear();
        Key(30, action);
        EXPECT_EQ(std::vector<std::string>{"WalkKey " + std::to_string(action)}, InputDouble::calls);
        EXPECT_EQ(distance, Distance());
        EXPECT_EQ(9u, InputDouble::selected);
        EXPECT_TRUE(RowOpen(17));
    }
}

// Right and middle buttons turn the camera while held, unless the other of
// the two is held already; the walking control gets its own numbering.
TEST_F(GmViewInputFixture, RightAndMiddleButtonsHoldTheCameraRequest) {
    static const struct {
        uint32_t button, pressed;
        std::vector<std::string> calls;
        uint32_t request;
    } kCases[] = {
        {1, 2, {"Capture 1", "WalkDown 4"}, 1},
        {1, 6, {"WalkDown 6"}, 0},
        {2, 4, {"Capture 2", "WalkDown 2"}, 1},
        {2, 6, {"WalkDown 6"}, 0},
        {0, 1, {"WalkTo", "WalkDown 1"}, 0},  // a plain click on the ground
        {0, 3, {"WalkStart", "WalkDown 5"}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " pressed " << c.pressed);
        GmCamSetModeRequest(5, 0);
        InputDouble::calls.clear();
        Mouse(34, c.button, c.pressed);
        EXPECT_EQ(c.calls, InputDouble::calls);
        EXPECT_EQ(c.request, GmCamGetModeRequest(5));
    }
    GmCamSetModeRequest(5, 1);
    InputDouble::calls.clear();
    Mouse(44, 1, 0);
    EXPECT_EQ(0u, GmCamGetModeRequest(5));
    EXPECT_EQ(std::vector<std::string>{"WalkUp 0"}, InputDouble::calls);
}

TEST_F(GmViewInputFixture, WalkClickFlagsSwapRightAndMiddle) {
    static const uint32_t kCases[][2] = {{0, 0}, {1, 1}, {2, 4}, {4, 2}, {3, 5}, {5, 3}, {6, 6}, {7, 7}, {9, 9}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(c[1], GmViewWalkClickFlags(c[0]));
    }
}

TEST_F(GmViewInputFixture, TheWheelZoomsByNotches) {
    float start = Distance();
    Mouse(45, uint32_t(-240), 0);  // two notches away
    EXPECT_EQ(start + 187.5f, Distance());
    Mouse(45, 120, 0);
    EXPECT_EQ(start + 93.75f, Distance());
    GmViewGetState()->flags |= kGmViewWorldMapFull;
    Mouse(45, 120, 0);
    EXPECT_EQ(start + 93.75f, Distance());
}


// The world takes gold and items only on mission maps.
TEST_F(GmViewInputFixture, DragsAskTheWorldWhetherItTakesThem) {
    static const struct {
        uint32_t mission, type, item, answer;
    } kCases[] = {
        {1, 0, 0, 1},  {0, 0, 0, 1},  {1, 3, 0, 5},   {0, 3, 0, 0},  {1, 5, 40, 5}, {1, 5, 60, 0},
        {0, 5, 40, 0}, {1, 6, 40, 5}, {1, 6, 70, 0},  {0, 6, 40, 0}, {1, 7, 0, 5},  {0, 7, 0, 5},
        {1, 8, 0, 0},  {0, 8, 0, 5},  {1, 9, 0, 9},   {0, 10, 0, 10}, {1, 11, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mission " << c.mission << " type " << c.type << " item " << c.item);
        s_mission = c.mission;
        uint32_t answer = 0;
        // An item drag's data word is the item id itself.
        FrDragMsg drag = {0.5f, 0.5f, c.type, reinterpret_cast<const void*>(uintptr_t(c.item)),
                          reinterpret_cast<uintptr_t>(&answer), 0, 0};
        Deliver(40, reinterpret_cast<uintptr_t>(&drag));
        EXPECT_EQ(c.answer, answer);
    }
}

// A single item goes down at once, unless a trade is open or ended less
// than a minute ago: then the player is asked, and only the answer drops it.
TEST_F(GmViewInputFixture, ASingleItemDropsAtOnceUnlessATradeIsNear) {
    s_mission = 1;
    ServeEmptyTexts(110000);
    struct FileOpsBack {
        ~FileOpsBack() { TextCacheSetFileOps(nullptr); }
    } fileOpsBack;
    static const struct {
        const char* name;
        uint32_t tradeOpen;
        uint32_t sinceTradeMs;
        uint32_t asks;
    } kCases[] = {
        {"no trade", 0, 60000, 0},
        {"trade window open", 1, 60000, 1},
        {"trade ended 30 s ago", 0, 30000, 1},
        {"trade ended 59.9 s ago", 0, 59900, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame trade = c.tradeOpen ? FrCreate(view, 0, 71, FrDefProc, 0, nullptr) : 0;  // the trade window
        GmViewGetState()->lastTradeMs = TimeGetMs() - c.sinceTradeMs;
        InputDouble::calls.clear();
        FrDragMsg drag = {0.5f, 0.5f, kInvDragItem.type, reinterpret_cast<const void*>(uintptr_t(40)), 5, 0, 0};
        Deliver(38, reinterpret_cast<uintptr_t>(&drag));
        HFrame box = FrGetChild(view, int32_t(kGmViewChildDropConfirm));
        if (!c.asks) {
            EXPECT_EQ(std::vector<std::string>{"DropItem 40"}, InputDouble::calls);
            EXPECT_EQ(0u, box);
        } else {
            EXPECT_TRUE(InputDouble::calls.empty());
            ASSERT_NE(0u, box);
            FrNotifyRecord notify = {box, int32_t(kGmViewChildDropConfirm), 11, 0, 0, 0};
            GmViewOnChildNotify(view, &notify);
            EXPECT_EQ(std::vector<std::string>{"DropItem 40"}, InputDouble::calls);
            FrDestroy(box);
        }
        if (trade)
            FrDestroy(trade);
    }
}



// A trade window the trade client's own receive rows drive, inside the game
// view: viewing the partner's request brings the inventory and hides the
// trade button; the trade's end shows the button again for the player
// still hovered, and a drop within the minute after it asks first. The
// hovered player's agent is 1005 (player 5).
TEST_F(GmViewInputFixture, ATradeTheWindowEndsMakesTheNextDropAsk) {
    constexpr uint32_t kRowInventory = 17, kRowTrade = 53, kPartner = 1005;
    s_mission = 1;
    ServeEmptyTexts(131072);
    PropSet(kPropSlotTrade, TrdCliContextCreate());
    GmNpcServices npc = *GmViewGetNpcServices();
    npc.agentPlayer = [](uint32_t agent) { return agent > 1000 ? agent - 1000 : 0u; };
    npc.hoveredAgent = [] { return kPartner; };
    GmViewSetNpcServices(&npc);
    AtTest::ResetWorld();
    AtSetServices(&AtTest::kFakeServices);
    AtTest::PutAgent(kPartner, 400, 300);
    // A window left by a failed check goes before the client it reads.
    struct Back {
        HFrame view;
        ~Back() {
            if (HFrame window = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + kRowTrade)))
                FrDestroy(window);
            TrdCliContextDestroy(static_cast<TrdCliSess*>(PropGet(kPropSlotTrade)));
            PropSet(kPropSlotTrade, nullptr);
            AtSetServices(nullptr);
            AtTest::ResetWorld();
            GmViewSetNpcServices(nullptr);
            TextCacheSetFileOps(nullptr);
            // The trade remembers its partner as traded with.
            FriendClear();
        }
    } back{view};
    ChCliRecvPlayerName(5, L"Ilsa Brook");
    auto receive = [](uint32_t id, std::initializer_list<uint32_t> fields) {
        const MsgRecvRow* row = GameMsgFindRecvRow("TradeMsg", id);
        ASSERT_TRUE(row);
        PartyMessage(row->handler, row->format, row->wordCount, fields);
    };
    auto drop = [&] {
        InputDouble::calls.clear();
        FrDragMsg drag = {0.5f, 0.5f, kInvDragItem.type, reinterpret_cast<const void*>(uintptr_t(40)), 5, 0, 0};
        Deliver(38, reinterpret_cast<uintptr_t>(&drag));
        HFrame box = FrGetChild(view, int32_t(kGmViewChildDropConfirm));
        const bool asked = box != 0;
        if (box)
            FrDestroy(box);
        return asked;
    };
    const AvSelectionEvent hover = {kPartner, 1, 0, 0, kPartner, 1};
    FrBroadcast(kAvEventSelection.code, uintptr_t(&hover), 0);
    ASSERT_TRUE(Shown(kGmViewChildTrade));
    EXPECT_FALSE(drop()) << "no trade yet";
    EXPECT_EQ(std::vector<std::string>{"DropItem 40"}, InputDouble::calls);

    ASSERT_NO_FATAL_FAILURE(receive(0x00, {kPartner}));  // the partner asks
    HFrame trade = RowOpen(kRowTrade) ? FrGetChild(view, int32_t(kGmViewChildRegistryFirst + kRowTrade)) : 0;
    ASSERT_TRUE(trade);
    EXPECT_FALSE(RowOpen(kRowInventory));
    FrNotifyParent(FrGetChild(trade, kGmTradeChildView), kCtlBtnNotifyClicked.code, 0, 0);
    EXPECT_TRUE(RowOpen(kRowInventory)) << "the full view brings the inventory";
    EXPECT_FALSE(Shown(kGmViewChildTrade)) << "no trade button beside the trade";

    ASSERT_NO_FATAL_FAILURE(receive(0x09, {}));  // the trade is done
    EXPECT_FALSE(RowOpen(kRowTrade));
    EXPECT_TRUE(Shown(kGmViewChildTrade)) << "the hovered player may be asked again";
    At(59999);
    EXPECT_TRUE(drop()) << "a trade ended less than a minute ago";
    EXPECT_TRUE(InputDouble::calls.empty());
    At(60000);
    EXPECT_FALSE(drop());
    EXPECT_EQ(std::vector<std::string>{"DropItem 40"}, InputDouble::calls);
}

// Hint broadcasts, written down by a frame registered for them.
struct HintSeen {
    GmViewHintRecord record;
    std::u16string text;  // the encoded text as it was when broadcast
};
std::vector<HintSeen> s_hints;
uintptr_t HintProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code == kChCliEventHint.code) {
        auto* hint = reinterpret_cast<const GmViewHintRecord*>(wparam);
        std::u16string text;
        for (const uint16_t* p = hint->text; p && *p; ++p)
            text += char16_t(*p);
        s_hints.push_back({*hint, text});
    }
    return FrDefProc(message, wparam, lparam);
}

// On the maps where players learn to click, five clicks on agents with
// nothing to offer, each within a second of the last, earn the hint.
TEST_F(GmViewInputFixture, ClickingAgentsWithNothingToDoEarnsTheHint) {
    static const struct {
        const char* name;
        uint32_t region, flags, hidden;
        float pause;  // seconds between clicks
        std::vector<uint32_t> hintsAfter;  // clicks after which a hint comes
    } kCases[] = {
        {"region 7", 7, 0, 0, 0.0f, {5, 10}},
        {"region 7, half a second apart", 7, 0, 0, 0.5f, {9}},  // 1 + 8 x 0.5
        {"region 11", 11, 0, 0, 0.0f, {5, 10}},
        {"region 7, no hints", 7, 0x40000, 0, 0.0f, {}},
        {"region 3", 3, 0, 0, 0.0f, {}},
        {"hint window placed away", 7, 0, 1, 0.0f, {}},
        {"slow clicks", 7, 0, 0, 1.0f, {}},
    };
    HFrame listener = FrCreate(manager, 0, 77, HintProc, 0, nullptr);
    FrRegisterBroadcast(listener, kChCliEventHint.code);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<ConstMission::CMap> rows(101);
        rows[100].backdrop = c.region;  // the fixture's map is 100
        rows[100].flags = c.flags;
        ConstTableSwap maps(ConstMissionTable(), rows);
        GmViewSetChildHidden(view, kGmViewChildHint, !c.hidden, kGmHidePlacement);
        GmViewGetState()->interactRepeat = 0;
        s_hints.clear();
        std::vector<uint32_t> hintsAfter;
        for (uint32_t click = 1; click <= 10; ++click) {
            size_t before = s_hints.size();
            EXPECT_EQ(0u, GmViewInteract(view, 300, 0, 3));
            if (s_hints.size() != before)
                hintsAfter.push_back(click);
            FrTimeStepRecord step = {c.pause, c.pause, 0};
            Deliver(kFrCodeTimeStep, reinterpret_cast<uintptr_t>(&step));
        }
        EXPECT_EQ(c.hintsAfter, hintsAfter);
        std::u16string clickHint;
        for (const uint16_t* p = TextEncodeString(2243); *p; ++p)
            clickHint += char16_t(*p);
        for (const auto& seen : s_hints) {
            const GmViewHintRecord& hint = seen.record;
            EXPECT_EQ(0x10000000u, hint.id);
            EXPECT_EQ(clickHint, seen.text);
            EXPECT_EQ(0u, hint.texture);
            EXPECT_EQ(15000u, hint.ms);
            EXPECT_EQ(18u, hint.kind);
        }
    }
    GmViewSetChildHidden(view, kGmViewChildHint, 1, kGmHidePlacement);
    FrDestroy(listener);
}

// An agent with something to offer gets its action and counts nothing.
TEST_F(GmViewInputFixture, AgentsWithAnActionGetItAndCountNothing) {
    std::vector<ConstMission::CMap> rows(101);
    rows[100].backdrop = 7;
    ConstTableSwap maps(ConstMissionTable(), rows);
    static const struct {
        uint32_t action, interact, done;
    } kCases[] = {{0, 0, 0}, {0, 1, 1}, {2, 1, 1}, {3, 1, 1}, {5, 1, 1}, {4, 1, 4}, {1, 0, 1}, {5, 0, 5}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " interact " << c.interact);
        InputDouble::defaultAction = c.action;
        InputDouble::calls.clear();
        GmViewGetState()->interactRepeat = 0;
        EXPECT_EQ(0u, GmViewInteract(view, 300, c.interact, 0));
        EXPECT_EQ(std::vector<std::string>{"Do " + std::to_string(c.done) + " 300"}, InputDouble::calls);
        EXPECT_EQ(0.0f, GmViewGetState()->interactRepeat);
    }
    // A query starts nothing and answers the action.
    InputDouble::calls.clear();
    InputDouble::defaultAction = 2;
    EXPECT_EQ(2u, GmViewInteract(view, 300, 0, 2));
    EXPECT_TRUE(InputDouble::calls.empty());
    // An agent without a view is nothing to interact with.
    EXPECT_EQ(0u, GmViewInteract(view, 0, 1, 0));
    EXPECT_TRUE(InputDouble::calls.empty());
}


std::vector<std::vector<uint32_t>> s_clicked;
uintptr_t ClickProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code == kGmEvtSelect.code) {
        const auto* record = reinterpret_cast<const uint32_t*>(wparam);
        s_clicked.push_back({record[0], record[1]});
    }
    return FrDefProc(message, wparam, lparam);
}

// A plain left click picks the agent under the point, or walks there.
TEST_F(GmViewInputFixture, ALeftClickPicksAnAgentOrWalks) {
    HFrame listener = FrCreate(manager, 0, 78, ClickProc, 0, nullptr);
    FrRegisterBroadcast(listener, kGmEvtSelect.code);
    static const struct {
        const char* name;
        uint32_t pick, doubleClick, viewFlags;
        std::vector<std::vector<uint32_t>> clicked;
        std::vector<std::string> calls;
    } kCases[] = {
        {"an agent", 300, 0, 0, {{2, 300}}, {"WalkDown 1"}},
        {"a double click", 300, 1, 0, {{3, 300}}, {"WalkDown 1"}},
        {"the ground", 0, 0, 0, {}, {"WalkTo", "WalkDown 1"}},
        {"the ground, no ground walks", 0, 0, kGmViewNoGroundWalk, {}, {"WalkDown 1"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_picks = {c.pick};
        s_pickIndex = 0;
        s_clicked.clear();
        InputDouble::calls.clear();
        GmViewGetState()->flags = (GmViewGetState()->flags & ~kGmViewNoGroundWalk) | c.viewFlags;
        FrMouseMsg mouse = {0, c.doubleClick, 0.5f, 0.5f, 1, 1, 0};
        Deliver(34, reinterpret_cast<uintptr_t>(&mouse));
        EXPECT_EQ(c.clicked, s_clicked);
        EXPECT_EQ(c.calls, InputDouble::calls);
    }
    FrDestroy(listener);
}


// Holding 137 turns name group A the other way from its preference until
// the key is let go; 304 shows every name while held.
TEST_F(GmViewInputFixture, HeldKeysTurnNameGroupsAround) {
    static const struct {
        uint32_t mission, prefA, prefB, action;
        uint32_t held, released;
    } kCases[] = {
        {1, 1, 0, 137, 0x0, 0xa000693},
        {1, 0, 0, 137, 0xa000693, 0x0},
        {0, 1, 0, 137, 0x0, 0x6a0},
        {1, 0, 1, 148, 0x0, 0x2008},
        {0, 0, 0, 148, 0x2000001, 0x0},
        {1, 0, 0, 304, 0xa00269b, 0x0},
        {0, 1, 0, 304, 0x20006a1, 0x6a0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " mission " << c.mission << " prefs " << c.prefA
                                        << c.prefB);
        s_mission = c.mission;
        PrSetFlag(89, c.prefA);
        PrSetFlag(90, c.prefB);
        GmViewGetState()->flags &= ~(kGmViewNamesA | kGmViewNamesB);
        GmViewGetState()->flags |= (c.prefA ? kGmViewNamesA : 0) | (c.prefB ? kGmViewNamesB : 0);
        InputDouble::names.clear();
        Key(30, c.action);
        Key(32, c.action);
        EXPECT_EQ((std::vector<uint32_t>{c.held, c.released}), InputDouble::names);
    }
}

TEST_F(GmViewInputFixture, NameMasksByMapAndTargeting) {
    static const struct {
        uint32_t mission, observer, bits, targeting, mask;
    } kCases[] = {
        {0, 0, 0x0, 0, 0x0},        {1, 0, 0x8000, 0, 0x2008},     {0, 0, 0x8000, 0, 0x2000001},
        {0, 0, 0x4000, 0, 0x6a0},   {0, 0, 0x4000, 1, 0x0a0},      {1, 1, 0x4000, 0, 0x8000693},
        {1, 0, 0x4000, 0, 0xa000693}, {1, 0, 0x4000, 1, 0xa000093}, {0, 0, 0x2000, 0, 0x1000600},
        {1, 0, 0xe000, 1, 0xb00269b},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bits << " mission " << c.mission << " observer "
                                        << c.observer << " targeting " << c.targeting);
        s_mission = c.mission;
        s_observer = c.observer;
        EXPECT_EQ(c.mask, GmViewNameMask(c.bits, c.targeting));
    }
    s_observer = 0;
}


// What the HUD children were sent: {child id, code, wparam}.
std::vector<std::vector<uint32_t>> s_sent;
// Records the codes and keeps them from the windows below: the weapon bar,
// compass and chat act on them with clients this fixture does not make.
uintptr_t SentProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code >= 70 && message->code <= 75) {
        s_sent.push_back({uint32_t(FrGetChildId(message->frame)), message->code, uint32_t(wparam)});
        return 0;
    }
    return FrDefProc(message, wparam, lparam);
}

TEST_F(GmViewInputFixture, KeysPassCodesToTheWeaponBarCompassAndChat) {
    for (uint32_t id : {13u, 113u, 12u}) {
        HFrame child = FrGetChild(view, int32_t(id));
        ASSERT_NE(0u, child) << id;
        FrAddHandler(child, SentProc, 0);
    }
    static const struct {
        uint32_t action, modifiers;
        std::vector<std::vector<uint32_t>> sent;
    } kCases[] = {
        {129, 0, {{113, 70, 0}}}, {132, 0, {{113, 70, 3}}}, {134, 0, {{113, 71, 1}}}, {134, 4, {{113, 71, 0}}},
        {214, 0, {{13, 74, 0}}},  {217, 0, {{13, 74, 3}}},  {258, 0, {{13, 74, 4}}},  {261, 0, {{13, 74, 7}}},
        {219, 0, {{13, 75, 0}}},  {136, 0, {{12, 74, 0}, {12, 71, 0}}},              {161, 0, {{12, 72, 0}, {12, 70, 0}}},
        {141, 0, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " modifiers " << c.modifiers);
        s_sent.clear();
        FrKeyMsg key = {c.action, 0, c.modifiers};
        Deliver(30, reinterpret_cast<uintptr_t>(&key));
        EXPECT_EQ(c.sent, s_sent);
    }
}

TEST_F(GmViewInputFixture, SelectNearestTakesTheTargetingMaskOfItsGroup) {
    s_mission = 1;
    static const struct {
        uint32_t action, mask;
    } kCases[] = {{147, 0x2008}, {188, 0xa000093}, {195, 0x1000600}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.action);
        InputDouble::nearest.clear();
        Key(30, c.action);
        EXPECT_EQ(std::vector<uint32_t>{c.mask}, InputDouble::nearest);
    }
}


// 128 acts on the target (or the agent under the pointer), 204 interacts.
TEST_F(GmViewInputFixture, InteractKeysActOnTheTarget) {
    static const struct {
        uint32_t action, selected, hovered, kind;
        std::vector<std::string> calls;
    } kCases[] = {
        {128, 300, 0, 2, {"WalkKey 128", "Do 2 300"}},  // the walking control sees every key first
        {204, 300, 0, 2, {"WalkKey 204", "Do 1 300"}},
        {128, 0, 301, 0, {"WalkKey 128", "Do 0 301"}},
        {204, 0, 0, 0, {"WalkKey 204"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action);
        InputDouble::selected = c.selected;
        InputDouble::hovered = c.hovered;
        InputDouble::defaultAction = c.kind;
        InputDouble::calls.clear();
        Key(30, c.action);
        EXPECT_EQ(c.calls, InputDouble::calls);
    }
}


}  // namespace

namespace {

// The controlled character's player number turns walking on; the view's end
// turns it off again.
TEST_F(GmViewFixture, ControlledPlayerNumberTurnsWalkingOnUntilTheViewGoes) {
    Create();
    EXPECT_EQ(0u, GmWalkGetState()->player);
    FrBroadcast(kChCliEventControlled.code, 5, 0);
    EXPECT_EQ(5u, GmWalkGetState()->player);
    FrDestroy(view);
    view = 0;
    EXPECT_EQ(0u, GmWalkGetState()->player);
}

}  // namespace

namespace {

// A new view hands the walk its double-tap option and keeps the ground and
// left-button walking preferences as its bits, each way round.
TEST_F(GmViewFixture, CreationTakesTheWalkingPreferences) {
    static const struct {
        uint32_t doubleTap, groundWalk, leftWalk;
    } kCases[] = {{1, 0, 1}, {0, 1, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.doubleTap << c.groundWalk << c.leftWalk);
        PrSetFlag(66, c.doubleTap);
        PrSetFlag(23, c.groundWalk);
        PrSetFlag(21, c.leftWalk);
        Create();
        EXPECT_EQ(c.doubleTap, GmWalkGetState()->options & kGmWalkOptionDoubleTap);
        EXPECT_EQ(!c.groundWalk, bool(GmViewGetFlags() & kGmViewNoGroundWalk));
        EXPECT_EQ(!c.leftWalk, bool(GmViewGetFlags() & kGmViewNoLeftWalkPref));
        FrDestroy(view);
        view = 0;
    }
}

// Code 16 hands the walking axes to the walk, ending a walk to a point.
TEST_F(GmViewFixture, AxesReachTheWalkAndTheCamera) {
    Create();
    GmWalkGetState()->options |= kGmWalkOptionPoint;
    const GmViewAxes axes = {{0.5f, -1}, {0.25f, 0.75f}};
    Deliver(kGmViewCodeAxes.code, uintptr_t(&axes));
    EXPECT_EQ(0.5f, GmWalkGetState()->analog[0]);
    EXPECT_EQ(-1.0f, GmWalkGetState()->analog[1]);
    EXPECT_FALSE(GmWalkGetState()->options & kGmWalkOptionPoint);
}

}  // namespace

namespace {

// The performance display is made only with the "perf" switch, as child 7
// in front of the HUD.
TEST_F(GmViewFixture, PerfDisplayOnlyWithItsSwitch) {
    static const GmPerfServices kQuiet = {
        [](EvtHandler, uint32_t, float) {},
        [](EvtHandler, uint32_t) {},
        [](uint32_t, uint32_t) { return 0u; },
        [](uint32_t) { return 0u; },
        [] { return 0.0f; },
        [](uint32_t) { return 0u; },
        [](const wchar_t*, uint32_t, const wchar_t* const*, const uint32_t*, const float*) {
            return reinterpret_cast<HGrPerfGraph>(uintptr_t(0x6770));
        },
        [](HGrPerfGraph, const float*) {},
        [](HGrPerfGraph) {},
    };
    GmPerfSetServices(&kQuiet);
    for (uint32_t on : {0u, 1u}) {
        SCOPED_TRACE(on);
        ParamSetFlag(kParamPerf, on);
        Create();
        HFrame perf = FrGetChild(view, 7);
        EXPECT_EQ(bool(on), bool(perf));
        if (perf)
            EXPECT_EQ(8, FrGetPriority(perf));
        EXPECT_EQ(on, GmPerfDisplayCount());
        FrDestroy(view);
        view = 0;
    }
    ParamSetFlag(kParamPerf, 0);
    GmPerfSetServices(nullptr);
}

}  // namespace

namespace {

// A screen flash makes the overlay over the view, half opaque; the
// overlay's own test follows its fade.
TEST_F(GmViewFixture, ScreenFlashMakesTheOverlay) {
    Create();
    const uint32_t flash[2] = {0xFFFF2020u, 1};
    FrBroadcast(kAvEventDamageUnseen.code, uintptr_t(flash), 0);
    HFrame overlay = FrGetChild(view, kGmOverlayChild);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(1, FrGetPriority(overlay));
    EXPECT_FLOAT_EQ(0.5f, FrGetAlpha(overlay));
}

// The unlock notices reach the unlock blurb's queue, made on the first;
// a map bit whose word is 0 announces nothing.
TEST_F(GmViewFixture, UnlockNoticesQueueTheirBlurbs) {
    std::vector<ConstMission::CMap> rows(10);
    rows[7].nameId = 8;
    rows[7].descriptionId = 8;
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    Create();
    const uint32_t quiet[2] = {7, 0}, told[2] = {7, 1};
    FrBroadcast(kChCliEventExtraMapBit.code, uintptr_t(quiet), 0);
    EXPECT_FALSE(FrGetChild(view, 97));
    FrBroadcast(kChCliEventExtraMapBit.code, uintptr_t(told), 0);
    HFrame queue = FrGetChild(view, 97);
    ASSERT_TRUE(queue);
    HFrame item = 0;
    FrSend(queue, kUiFrameQueueGetChild, {}, &item);
    ASSERT_TRUE(item);
    EXPECT_TRUE(FrGetChild(item, kGmUnlockChildMission));
    FrDestroy(queue);
}

// Friends and guild members coming online (kind 0) or going offline
// (kind 1) become person notices in the chat; the status before the change
// decides. A friend's first status after the login comes from "not set"
// and tells nothing, nor does a change of another list's entry.
std::vector<Words> s_personLines;
void RecordPerson(uint32_t, const uint16_t* text) { s_personLines.push_back(WordsOf(text)); }

TEST_F(GmViewFixture, FriendsAndGuildMembersComingAndGoingAreTold) {
    Create();
    ASSERT_TRUE(GmPersonExists());
    s_personLines.clear();
    GmPersonSetShowProc(RecordPerson);
    struct ShowBack {
        ~ShowBack() { GmPersonSetShowProc(nullptr); }
    } showBack;
    auto friendChange = [](uint32_t kind, uint32_t before, uint32_t now, const wchar_t* character) {
        FriendEntry entry = {};
        entry.kind = kind;
        entry.status = now;
        wcscpy(entry.name, L"Ada");
        wcscpy(entry.characterName, character);
        const FriendChangeEvent e = {&entry, kind, before};
        FrBroadcast(kFriendEventChanged.code, uintptr_t(&e), 0);
        GmPersonUpdate(kGmPersonDelay);
    };
    static const struct {
        uint32_t kind, before, now;
        const wchar_t* character;
        int told;  // the line's kind, -1 for none
    } kCases[] = {
        {kFriendKindFriend, 0, 1, L"Ada Vale", 0},
        {kFriendKindFriend, 0, 3, L"Ada Vale", 0},
        {kFriendKindFriend, 0, 1, L"", -1},  // no character seen yet
        {kFriendKindFriend, 2, 0, L"Ada Vale", 1},
        {kFriendKindFriend, kFriendStatusNotSet, 1, L"Ada Vale", -1},
        {kFriendKindFriend, kFriendStatusNotSet, 0, L"Ada Vale", -1},
        {kFriendKindFriend, 1, 2, L"Ada Vale", -1},
        {kFriendKindIgnored, 0, 1, L"Ada Vale", -1},
    };
    for (const auto& c : kCases) {
        s_personLines.clear();
        friendChange(c.kind, c.before, c.now, c.character);
        if (c.told < 0) {
            EXPECT_TRUE(s_personLines.empty()) << c.kind << " " << c.before << " to " << c.now;
        } else {
            ASSERT_EQ(1u, s_personLines.size()) << c.before << " to " << c.now;
            EXPECT_EQ(WordsOf(GmPersonLineText(uint32_t(c.told), L"Ada", c.character, L"")), s_personLines[0]);
        }
    }

    // A guild member: {name as the guild client hands it out, time and
    // status before}.
    GuildClient::Member member = {};
    member.self = member.name;
    wcscpy(member.name, L"Bo");
    wcscpy(member.displayName, L"Bo Holt");
    for (const auto& c : {std::array<uint32_t, 3>{0, 1, 0}, {1, 0, 1}, {1, 2, 2}, {0, 0, 2}}) {
        s_personLines.clear();
        member.valueC = c[1];
        const GuCliMemberUpdateEvent record = {member.self, 0, c[0]};
        FrBroadcast(kGuCliEventMemberUpdate, &record);
        GmPersonUpdate(kGmPersonDelay);
        if (c[2] == 2) {
            EXPECT_TRUE(s_personLines.empty()) << c[0] << " to " << c[1];
        } else {
            ASSERT_EQ(1u, s_personLines.size()) << c[0] << " to " << c[1];
            EXPECT_EQ(WordsOf(GmPersonLineText(c[2], L"Bo", L"", L"Bo Holt")), s_personLines[0]);
        }
    }
}

}  // namespace

namespace {

// The banners over the view, child 0: the map-name banner at map entry,
// held back on guild halls and alliance-held maps until the guild data
// arrives and, for a map entered during a cinematic, until its end; the
// server's banner event shows its own.
struct GmViewBannerFixture : GmViewFixture {
    static inline uint32_t s_labelMission = 0;
    std::vector<ConstMission::CMap> rows = std::vector<ConstMission::CMap>(101);
    std::optional<ConstTableSwap<ConstMission::CMap>> swap;
    static inline const GmLabelServices kLabelMap = {
        [] { return 100u; },
        GmApiGetMapType,
        [] { return s_labelMission; },
        [](uint32_t map) { return ConstMissionGet(map)->nameId; },
        [] { return 9u; },
        [](uint32_t) { return L"Ashen Guard"; },
        [](uint32_t) { return L"ASH"; },
        [](uint32_t map) { return ConstMissionGet(map)->allianceControl; },
        [](uint32_t, const wchar_t**, const wchar_t**) { return false; },
    };

    void Map(uint32_t type, uint32_t allianceControl) {
        rows[100].type = type;
        rows[100].allianceControl = allianceControl;
        rows[100].nameId = 5;
        swap.emplace(ConstMissionTable(), rows);
        GmLabelSetServices(&kLabelMap);
    }
    void TearDown() override {
        GmLabelSetServices(nullptr);
        s_labelMission = 0;
        GmViewFixture::TearDown();
        swap.reset();
    }
    // Banners alive under the view, and the display seconds of the newest.
    uint32_t Banners(uint32_t* display = nullptr) {
        uint32_t n = 0;
        for (HFrame c = FrGetChildByOrder(view, kFrFirstChild, 0); c; c = FrGetChildByOrder(view, kFrNextChild, c))
            if (FrGetChildId(c) == 0 && FrTestStyle(c, 0x80)) {
                ++n;
                uint32_t fade = 0;
                if (display)
                    GmLabelGetSeconds(c, display, &fade);
            }
        return n;
    }
};

TEST_F(GmViewBannerFixture, MapNameBannerWaitsForGuildDataAndForTheCinematic) {
    static const struct {
        const char* name;
        uint32_t type, alliance, createWord;
        uint32_t atEntry, afterGuild, afterCinematic;
    } kCases[] = {
        {"town", 2, 0, 0, 1, 1, 1},
        {"guild hall", 4, 0, 0, 0, 1, 1},
        {"alliance-held town", 2, 1, 0, 0, 1, 1},
        {"entered in a cinematic", 2, 0, 1, 0, 0, 1},
        {"guild hall entered in a cinematic", 4, 0, 1, 0, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Map(c.type, c.alliance);
        Create(c.createWord);
        uint32_t display = 0;
        EXPECT_EQ(c.atEntry, Banners(&display));
        if (c.atEntry)
            EXPECT_EQ(6u, display) << "the map-name banner's own display time";
        FrBroadcast(kGuCliEventOwnGuild.code, 0, 0);
        EXPECT_EQ(c.afterGuild, Banners());
        FrBroadcast(kGuCliEventLeft.code, 0, 0);
        EXPECT_EQ(c.afterGuild, Banners()) << "the banner waits for the guild data once";
        FrBroadcast(kCiCliEventEnd.code, 0, 0);
        EXPECT_EQ(c.afterCinematic, Banners());
        EXPECT_FALSE(GmViewGetFlags() & (kGmViewBannerHeld | kGmViewEnteredInCinematic));
        FrDestroy(view);
        view = 0;
    }
}

// The server's banner: the default display time for 0, its own otherwise;
// a cinematic's start fades out the banners that show.
TEST_F(GmViewBannerFixture, BannerEventShowsItsOwnBanner) {
    s_labelMission = 1;  // no map-name banner here: type 7 on a mission instance
    Map(7, 0);
    Create();
    ASSERT_EQ(0u, Banners());
    const ChCliBannerEvent shortOne = {reinterpret_cast<const wchar_t*>(TextEncodeString(5)), nullptr, 0, 0.0f, 0xFF00FF00u};
    FrBroadcast(kChCliEventBanner, &shortOne);
    uint32_t display = 0;
    ASSERT_EQ(1u, Banners(&display));
    EXPECT_EQ(4u, display);
    const ChCliBannerEvent longOne = {reinterpret_cast<const wchar_t*>(TextEncodeString(6)), nullptr, 0, 12.4f, 0xFFFF0000u};
    FrBroadcast(kChCliEventBanner, &longOne);
    EXPECT_EQ(2u, Banners(&display)) << "the first one fades out";
    EXPECT_EQ(12u, display);
    FrBroadcast(kChCliEventBanner.code, 0, 0);  // an event without its record shows nothing
    EXPECT_EQ(2u, Banners());
    FrBroadcast(kCiCliEventBegin.code, 0, 0);
    for (int i = 0; i < 6; ++i) {
        FrTimerRun(0.25f);
        FrContentUpdate(0.25f);
    }
    EXPECT_EQ(0u, Banners()) << "faded out within a second";
}

}  // namespace

namespace {

int32_t s_stat;
uint32_t s_mapFlagsWorld, s_quitRequests;
const GmWorldEventServices kWorldRecorder = {
    [] { return 0u; },
    [](uint32_t) { return s_stat; },
    [](uint32_t) { return static_cast<const wchar_t*>(nullptr); },
    [](uint32_t, const uint16_t*) {},
    [](float, float) {},
    [](float, float, float) {},
    [] { ++s_quitRequests; },
    [](uint32_t) {},
    [](uint32_t*) { return static_cast<const ActiveHero*>(nullptr); },
    [](uint32_t) { return int32_t(0); },
    [](uint32_t) { return int32_t(0); },
    [](uint32_t, uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return static_cast<const uint16_t*>(nullptr); },
    [](uint32_t, ChCliQuestInfo*) { return false; },
};
GmEventServices s_worldEvents;

struct GmViewWorldFixture : GmViewFixture {
    void SetUp() override {
        GmViewFixture::SetUp();
        s_stat = 0;
        s_mapFlagsWorld = 0;
        s_quitRequests = 0;
        s_worldEvents = *GmViewGetEventServices();
        s_worldEvents.mapFlags = [] { return s_mapFlagsWorld; };
        GmViewSetEventServices(&s_worldEvents);
        GmViewSetWorldEventServices(&kWorldRecorder);
        AtnContextCreate();  // the tournament window's
    }
    void TearDown() override {
        GmViewSetWorldEventServices(nullptr);
        GmViewSetEventServices(nullptr);
        GmViewFixture::TearDown();  // the windows go first
        AtnContextDestroy();
    }
    void Notify(int32_t childId, uint32_t code) {
        FrNotifyRecord notify = {};
        notify.frame = FrGetChild(view, childId);
        notify.childId = childId;
        notify.code = code;
        Deliver(kFrCodeChildNotify.code, uintptr_t(&notify));
    }
};

constexpr uint32_t kRowAutoTournament = 9, kRowDeckBuilder = 10;

// The deck builder opens itself when stat 9 reaches 2, except on maps that
// keep it closed.
TEST_F(GmViewWorldFixture, StatNineAtTwoOpensTheDeckBuilder) {
    static const struct {
        uint32_t stat;
        int32_t value;
        uint32_t mapFlags;
        bool opens;
    } kCases[] = {
        {9, 2, 0, true}, {9, 1, 0, false}, {8, 2, 0, false}, {9, 2, 0x40000, false}, {9, 2, 0x20000, true},
    };
    Create();
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.stat << " " << c.value << " " << c.mapFlags);
        s_stat = c.value;
        s_mapFlagsWorld = c.mapFlags;
        FrBroadcast(kChCliEventStat.code, c.stat, 0);
        EXPECT_EQ(c.opens, RowChild(view, kRowDeckBuilder) != 0);
        GmViewOpenWindow(view, kRowDeckBuilder, 0, 0);
    }
}

// The tournament window toggles on its event and opens for a record; the
// skill bar's request toggles the deck builder; the level bar's notification
// opens it, the notice queue's asks the program to end.
TEST_F(GmViewWorldFixture, EventsAndNotificationsOpenTheirRows) {
    Create();
    FrBroadcast(kGmEvtAutoTournToggle.code, 0, 0);
    EXPECT_NE(0u, RowChild(view, kRowAutoTournament));
    FrBroadcast(kGmEvtAutoTournToggle.code, 0, 0);
    EXPECT_EQ(0u, RowChild(view, kRowAutoTournament));
    const uint32_t line = 3;
    FrBroadcast(kGmMissionEventAnswer.code, uintptr_t(&line), 0);
    EXPECT_NE(0u, RowChild(view, kRowAutoTournament));

    FrBroadcast(kGmSkEvtOpenSkills.code, 0, 0);
    EXPECT_NE(0u, RowChild(view, kRowDeckBuilder));
    FrBroadcast(kGmSkEvtOpenSkills.code, 0, 0);
    EXPECT_EQ(0u, RowChild(view, kRowDeckBuilder));

    Notify(79, kGmLevelNotifyDismissed.code);
    EXPECT_NE(0u, RowChild(view, kRowDeckBuilder));
    EXPECT_EQ(0u, s_quitRequests);
    Notify(96, 7);
    EXPECT_EQ(0u, s_quitRequests);
    Notify(96, kUiFrameQueueNotifyQuit.code);
    EXPECT_EQ(1u, s_quitRequests);
}

// A click on an unlocked skill bar names its agent by value; the deck
// builder it opens is made for that agent, and a second click closes it.
TEST_F(GmViewWorldFixture, AnUnlockedBarsClickOpensTheSkillsForItsAgent) {
    TemplateWindowContexts contexts;  // the posse roster reads the agents
    Create();
    const uint32_t agent = 10;
    FrBroadcast(kGmSkEvtOpenSkills, agent);
    ASSERT_NE(0u, RowChild(view, kRowDeckBuilder));
    uint32_t shown = 0;
    FrBroadcast(kGmSkEvtDimQuery, &shown);
    EXPECT_EQ(agent, shown);
    FrBroadcast(kGmSkEvtOpenSkills, agent);
    EXPECT_EQ(0u, RowChild(view, kRowDeckBuilder));
}

}  // namespace

namespace {

// What the key actions broadcast for selections: {kind bits, agent or player}.
std::vector<std::string> s_heard;
uintptr_t ListenerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code) {
        for (uint32_t code : {uint32_t(kGmEvtSelect.code), uint32_t(kGmEvtSelectPlayer.code), 0x10000178u, 0x100001b6u, 0x100001b7u, 0x100001b8u})
            FrRegisterBroadcast(m->frame, code);
        return 0;
    }
    if (m->code >= 0x10000000u) {
        const auto* r = reinterpret_cast<const uint32_t*>(w);
        char line[64];
        snprintf(line, sizeof line, "%x %u %u", m->code & 0xfff, r ? r[0] : 0, r ? r[1] : 0);
        s_heard.push_back(line);
        return 0;
    }
    return FrDefProc(m, w, l);
}

struct GmViewKeysFixture : GmViewInputFixture {
    HFrame listener = 0;
    void SetUp() override {
        GmViewInputFixture::SetUp();
        s_heard.clear();
        listener = FrCreate(manager, 0, 9, ListenerProc, 0, nullptr);
    }
    void Key(uint32_t action, uint32_t modifiers = 0) {
        FrKeyMsg key = {action, 0, modifiers};
        Deliver(kFrCodeKeyDown.code, reinterpret_cast<uintptr_t>(&key));
    }
};

// Party members by position: a player selects through the player event, a
// hero or henchman through the agent event; a missing entry selects nothing.
TEST_F(GmViewKeysFixture, PartyMemberKeysSelectTheirEntry) {
    InputDouble::party = {{0, 4}, {1, 500}, {0, 7}, {1, 501}, {1, 502}, {1, 503}, {1, 504}, {1, 505}, {1, 506}};
    static const struct {
        uint32_t action;
        const char* heard;  // null: nothing
    } kCases[] = {
        {150, "b2 4 4"}, {151, "b1 4 500"}, {152, "b2 4 7"}, {157, "b1 4 505"}, {198, "b1 4 506"}, {199, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.action);
        s_heard.clear();
        Key(c.action);
        EXPECT_EQ(c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{}, s_heard);
    }
}

// Cycling steps through the party from the selection's entry to the next
// one that can be seen; while the character cannot act any entry counts.
TEST_F(GmViewKeysFixture, PartyCycleSkipsEntriesWithoutAView) {
    InputDouble::party = {{0, 4}, {1, 500}, {0, 7}, {1, 501}};
    InputDouble::controlled = 1004;
    InputDouble::noView = {500};
    static const struct {
        uint32_t action, modifiers, selected, charState;
        const char* heard;
    } kCases[] = {
        {202, 0, 1004, 0, "b2 4 7"},     // from player 4 past the unseen hero
        {202, 4, 1004, 0, "b1 4 501"},   // backward, wrapping
        {203, 0, 1007, 0, "b2 4 4"},     // 203 goes backward without modifier 4
        {203, 4, 501, 0, "b2 4 4"},      // and forward with it, wrapping
        {202, 0, 1004, 0x10, "b1 4 500"},  // cannot act: from the own entry, any entry counts
        {202, 0, 999, 0, "b2 4 4"},      // not in the party: from the end
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.modifiers << " " << c.selected);
        s_heard.clear();
        InputDouble::selected = c.selected;
        InputDouble::charState = c.charState;
        Key(c.action, c.modifiers);
        EXPECT_EQ(std::vector<std::string>{c.heard}, s_heard);
    }
    InputDouble::party.clear();
    s_heard.clear();
    Key(202);
    EXPECT_TRUE(s_heard.empty());
}

// Cycling keys step through their name group, modifier 4 turning 149 and
// 196 back and 158 and 197 forward; the party's target is selected quietly.
TEST_F(GmViewKeysFixture, CycleKeysStepTheirGroup) {
    const std::string b = std::to_string(GmViewNameMask(kGmViewNamesB, 1));
    const std::string extra = std::to_string(GmViewNameMask(0x2000, 1));
    static const struct {
        uint32_t action, modifiers;
        bool forward, groupB;
    } kCases[] = {
        {149, 0, true, true},  {149, 4, false, true}, {158, 0, false, true}, {158, 4, true, true},
        {196, 0, true, false}, {196, 4, false, false}, {197, 0, false, false}, {197, 4, true, false},
        {305, 0, true, true},  {306, 0, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.modifiers);
        InputDouble::calls.clear();
        Key(c.action, c.modifiers);
        const std::string want = (c.forward ? "Next " : "Previous ") + (c.groupB ? b : extra);
        EXPECT_EQ((std::vector<std::string>{"WalkKey " + std::to_string(c.action), want}), InputDouble::calls);
    }
    InputDouble::partyTarget = 640;
    Key(159);
    EXPECT_EQ(std::vector<std::string>{"b1 4 640"}, s_heard);
}

// Action 300 goes on from a selection of the group, else takes the hovered
// agent of the group, else the nearest.
TEST_F(GmViewKeysFixture, GroupSelectionPrefersTheSelectionThenTheHover) {
    const uint32_t mask = GmViewNameMask(kGmViewNamesB, 1);
    InputDouble::selected = 120, InputDouble::hovered = 130;  // both of the group (100 and up)
    InputDouble::calls.clear();
    Key(300);
    EXPECT_EQ((std::vector<std::string>{"WalkKey 300", "Next " + std::to_string(mask)}), InputDouble::calls);
    InputDouble::selected = 20;
    InputDouble::calls.clear();
    Key(300);
    EXPECT_EQ((std::vector<std::string>{"WalkKey 300", "Select 130"}), InputDouble::calls);
    InputDouble::selected = 20, InputDouble::hovered = 30;
    InputDouble::nearest.clear();
    Key(300);
    EXPECT_EQ(std::vector<uint32_t>{mask}, InputDouble::nearest);
}

TEST_F(GmViewKeysFixture, SkillAndActionKeysReachTheCharacter) {
    InputDouble::calls.clear();
    for (uint32_t action : {164u, 167u, 171u, 175u, 205u})
        Key(action);
    EXPECT_EQ((std::vector<std::string>{"WalkKey 164", "UseSlot 0", "WalkKey 167", "UseSlot 3", "WalkKey 171",
                                        "UseSlot 7", "WalkKey 175", "CancelAction", "WalkKey 205",
                                        "ActOnReferenced"}),
              InputDouble::calls);
}

// With modifier 2 the target's player name goes into the chat line; the
// whisper key opens the line for the last whisper partner.
TEST_F(GmViewKeysFixture, ChatKeysHandTheChatItsNames) {
    static std::vector<std::wstring> s_chatNames;
    s_chatNames.clear();
    HFrame chat = FrGetChild(view, kGmViewChildChat);
    ASSERT_NE(0u, chat);
    FrDestroy(chat);
    FrCreate(view, 0, kGmViewChildChat, [](const FrMessage* m, uintptr_t w, uintptr_t l) -> uintptr_t {
        if (m->code == 74)
            s_chatNames.push_back(L"open");
        if (m->code == 75)
            s_chatNames.push_back(w ? reinterpret_cast<const wchar_t*>(w) : L"none");
        return FrDefProc(m, w, l);
    }, 0, nullptr);
    InputDouble::selected = 1004;  // player 4's agent
    Key(136, 2);
    InputDouble::selected = 1009;  // a player without a known name
    Key(136, 2);
    InputDouble::selected = 0, InputDouble::hovered = 300;  // no player
    Key(136, 2);
    Key(190);
    EXPECT_EQ((std::vector<std::wstring>{L"Aren Vale", L"open", L"Mira Holt"}), s_chatNames);
}

// The chat toggle key asks the view's real chat window whether it shows the
// log alone, in a word the view owns, and expands it from there; from the
// full window or the input line it goes back to the log.
TEST_F(GmViewKeysFixture, ChatToggleKeyAsksTheRealChatWindow) {
    // The real chat window in the view's chat place, over the chat's own
    // doubles of preferences and map state.
    FrDestroy(FrGetChild(view, kGmViewChildChat));
    GmChatSetServices(&GmChatTest::kServices);
    CtApiInit();
    struct Restore {
        ~Restore() {
            CtApiShutdown();
            GmChatSetServices(nullptr);
        }
    } restore;
    const HFrame chat = FrCreate(view, 0, kGmViewChildChat, GmChatProc, 0, L"Chat");
    ASSERT_NE(0u, chat);
    static const struct {
        FrCode<> before;
        int32_t after;
    } kCases[] = {{kGmChatCollapse, kGmChatStateFull}, {kGmChatOpenInput, kGmChatStateLog}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.after);
        FrSend(chat, kGmChatCollapse);
        FrSend(chat, c.before);
        Key(161);
        EXPECT_EQ(c.after, GmChatFromFrame(chat)->state);
        EXPECT_EQ(c.after == kGmChatStateLog ? 1u : 0u, FrAsk(chat, kGmChatIsLogOnly));
    }
    Key(161);  // from the log alone once more
    EXPECT_EQ(kGmChatStateFull, GmChatFromFrame(chat)->state);
    FrDestroy(chat);
}

// The bag keys open the inventory unless it is open or the map has no bags.
TEST_F(GmViewKeysFixture, BagKeysOpenTheInventory) {
    InputDouble::mapClass = 5;
    Key(179);
    EXPECT_FALSE(RowOpen(17));
    InputDouble::mapClass = 0;
    Key(179);
    HFrame inventory = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 17));
    ASSERT_NE(0u, inventory);
    Key(181);  // open already: left as it is
    EXPECT_EQ(inventory, FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 17)));
}

// A template key opens its window, and closes it when pressed again; the
// loaders need a map outside instances.
TEST_F(GmViewKeysFixture, TemplateKeysToggleTheirWindow) {
    TemplateWindowContexts contexts;
    InputDouble::controlled = 1004;
    static const struct {
        uint32_t action, row;
    } kCases[] = {{209, 48}, {210, 49}, {212, 51}, {213, 52}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.action);
        Key(c.action);
        EXPECT_TRUE(RowOpen(c.row));
        Key(c.action);
        EXPECT_FALSE(RowOpen(c.row));
    }
    s_mission = 1;
    s_heard.clear();
    Key(210);
    EXPECT_FALSE(RowOpen(49));
    EXPECT_EQ(std::vector<std::string>{"1b6 0 1004"}, s_heard);  // asked, and refused on this map
}

// The key that closes an open template window tells the storage menus too:
// the game view broadcasts the window's type as a record, and a skill
// menu's open list closes on the skill loader's type.
TEST_F(GmViewKeysFixture, TemplateKeyClosingAWindowClosesTheMenuOfItsKind) {
    TemplateWindowContexts contexts;
    InputDouble::controlled = 1004;
    HFrame menu = FrCreate(manager, 0, 10, TemplatesStorageMenuProc, 0, nullptr);
    FrSetRect(menu, {10, 10}, {23, 23});
    FrSend(menu, kTemplatesMenuSetKind, uint32_t(kTemplateKindSkill));
    const HFrame drop = FrGetChild(menu, kTemplatesMenuChildDrop);
    auto openList = [&] {
        // A list closed in this frame keeps its button from opening it
        // again until the next draw starts.
        FrTimeStepRecord step{};
        FrBroadcastFramework(kFrCodeDrawStart, uintptr_t(&step), 0);
        HFrame button = 0;
        FrSend(drop, kUiDropMenuGetButton, {}, &button);
        ASSERT_TRUE(button);
        FrNotify(button, kUiDropButtonNotifyOpened);
    };
    Key(210);  // opens the skill loader
    ASSERT_TRUE(RowOpen(49));
    openList();
    ASSERT_TRUE(FrGetChild(drop, 1));
    Key(210);  // and closes it again
    EXPECT_FALSE(RowOpen(49));
    EXPECT_FALSE(FrGetChild(drop, 1)) << "the menu missed the closed window's type";
    FrDestroy(menu);
}

// On observer maps 194 asks whether to leave, and the yes broadcasts the
// leave; where the start menu offers none of the key's items, the key does
// nothing.
TEST_F(GmViewKeysFixture, ObserverKeyAsksBeforeLeaving) {
    static uint32_t s_menuObserver;
    GmStartMenuServices menu = *GmStartMenuGetServices();
    menu.missionMap = [] { return 1u; };
    menu.mapEntryFlag = [] { return s_menuObserver; };
    GmStartMenuSetServices(&menu);
    struct Restore {
        ~Restore() { GmStartMenuSetServices(nullptr); }
    } restore;
    s_observer = 1;
    s_menuObserver = 0;  // the observer items are neither shown nor enabled
    Key(194);
    EXPECT_EQ(0u, FrGetChild(view, 87));
    s_menuObserver = 1;
    Key(194);
    HFrame box = FrGetChild(view, 87);
    ASSERT_NE(0u, box);
    FrNotifyParent(box, kDlgMsgNotifyButton4.code, 0, 0);  // no
    EXPECT_TRUE(s_heard.empty());
    FrNotifyParent(box, kDlgMsgNotifyButton6.code, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"178 0 0"}, s_heard);
}

}  // namespace

namespace {

// Every HUD child gets its caption, in creation order.
TEST_F(GmViewFixture, HudChildrenTakeTheirCaptions) {
    view = FrCreate(manager, kFrStyleFillParent, 6, GmViewProc, 0, nullptr);
    ASSERT_NE(0u, view);
    std::vector<uint32_t> captions;
    for (const std::string& line : s_trail)
        if (line.rfind("Caption ", 0) == 0)
            captions.push_back(uint32_t(std::stoul(line.substr(8))));
    const std::vector<uint32_t> want = {731, 732,   734, 735,   737,   741,   739,   742, 745, 747, 748, 738, 740,
                                        39368, 752, 733, 845, 51742, 57883, 78872, 59866, 51771, 746, 749, 750};
    EXPECT_EQ(want, captions);
}

// The district drop-down comes outside instances while the player is in a
// numbered district; the weapon bar stays away from instances of class 5.
TEST_F(GmViewFixture, DistrictAndWeaponBarFollowTheMap) {
    PropSet(kPropSlotMission, MsCliContextCreate());
    UiDistrictCountsCreate();  // the drop-down asks for the districts' counts
    struct Restore {
        ~Restore() {
            UiDistrictCountsDestroy();
            MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
            PropSet(kPropSlotMission, nullptr);
        }
    } restore;
    static const struct {
        int32_t district;
        uint32_t mission;
        bool drop;
    } kCases[] = {{3, 0, true}, {0, 0, false}, {-1, 0, false}, {3, 1, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.district << " " << c.mission);
        MsCliFind()->district = c.district;
        s_mission = c.mission;
        Create();
        HFrame drop = FrGetChild(view, 76);
        EXPECT_EQ(c.drop, drop != 0);
        if (drop)
            EXPECT_TRUE(FrHasHandler(drop, UiCtlDistrictDropProc));
        EXPECT_NE(0u, FrGetChild(view, 113));
        FrDestroy(view);
    }
}

// A district number from the server that the district list cannot number
// is refused by the map client: the drop-down keeps showing the district
// the player is in, and no item stands for another number.
TEST_F(GmViewFixture, ADistrictNumberPastTheListsIsNotShown) {
    PropSet(kPropSlotMission, MsCliContextCreate());
    UiDistrictCountsCreate();
    struct Restore {
        ~Restore() {
            UiDistrictCountsDestroy();
            MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
            PropSet(kPropSlotMission, nullptr);
        }
    } restore;
    MsCliFind()->district = 3;
    s_mission = 0;
    Create();
    HFrame drop = FrGetChild(view, 76);
    ASSERT_TRUE(drop);
    HFrame list = FrGetChild(drop, kUiDistrictDropList);
    ASSERT_TRUE(list);
    // 0x1B5 {district number} through its row, as the game connection
    // hands it on.
    const MsgRecvRow* row = GameMsgFindRecvRow("MissionMsg", 0x1B5);
    ASSERT_TRUE(row);
    for (uint32_t number : {5000u, 4096u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(number);
        LogLines log;
        std::vector<uint8_t> record(GameMsgRecordSize(row->format, row->wordCount));
        const uint32_t words[2] = {0x1B5, number};
        memcpy(record.data(), words, 4);
        memcpy(record.data() + GameMsgFieldOffset(row->format, row->wordCount, 1), &words[1], 4);
        row->handler(record.data(), nullptr);
        EXPECT_EQ(1, log.Count(L"MsCliOnMsg1B5(): district number", 2));
        EXPECT_EQ(3, MsCliGetDistrictNumber());
        const int32_t selected = int32_t(FrAsk(list, kCtlDropListGetSelection));
        ASSERT_GE(selected, 0);
        uint32_t kind = 0;
        int32_t territory = 0, language = 0, district = 0;
        UiDistrictItemDecode(CtlDropListGetValue(list, uint32_t(selected)), &kind, &territory, &language, &district);
        EXPECT_EQ(uint32_t(kUiDistrictItemNumbered), kind);
        EXPECT_EQ(3, district);
        // No numbered item stands for the number the list would wrap it to.
        for (uint32_t i = 0, n = FrAsk(list, kCtlDropListGetCount); i < n; ++i) {
            UiDistrictItemDecode(CtlDropListGetValue(list, i), &kind, &territory, &language, &district);
            if (kind == kUiDistrictItemNumbered)
                EXPECT_NE(int32_t(number & 0xFFF), district) << i;
        }
    }
    FrDestroy(view);
}

// Leaving the map plays the farewell sound, except on observer maps.
TEST_F(GmViewFixture, LeavingTheMapSaysFarewell) {
    wchar_t name[16] = {};
    FileIdToName(265626, name);
    for (uint32_t observer : {0u, 1u}) {
        SCOPED_TRACE(observer);
        s_observer = observer;
        Create();
        SndTestClearPlays();
        FrDestroy(view);
        EXPECT_EQ(observer == 0, SndTestFindPlay(name) != nullptr);
    }
    SndTestClearPlays();
}

// ---- What the view asks of the chat, the agent views and the guild ----------

bool Said(const std::string& what) { return std::find(s_trail.begin(), s_trail.end(), what) != s_trail.end(); }

// The chat edit is on while a view lives; the view's mouse takes all three
// buttons, drops and the wheel; the player's target and skill-text options
// reach the agent views at entry and on every change.
TEST_F(GmViewFixture, EntryAndExitSwitchTheChatEditAndPassTheOptions) {
    PrSetFlag(57, 1);
    PrSetFlag(58, 0);
    PrSetFlag(17, 1);
    s_trail.clear();
    view = FrCreate(manager, kFrStyleFillParent, 6, GmViewProc, 0, nullptr);
    ASSERT_FALSE(s_trail.empty());
    EXPECT_EQ("ChatEditOn", s_trail.front());
    EXPECT_TRUE(Said("AgentOptions 101"));
    EXPECT_EQ(47u, FrMouseGetFlags(view) & 47u);
    static const struct {
        uint32_t pref, value;
        const char* said;
    } kChanges[] = {{58, 1, "AgentOptions 111"}, {17, 0, "AgentOptions 110"}, {57, 0, "AgentOptions 010"}};
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.pref);
        s_trail.clear();
        PrSetFlag(c.pref, c.value);
        EXPECT_EQ((Trail{c.said}), s_trail);
    }
    s_trail.clear();
    FrDestroy(view);
    EXPECT_TRUE(Said("ChatEditOff"));
    EXPECT_FALSE(Said("ChatEditOn"));
}

// The label mask: the wide masks only with preference 59 on a mission map
// whose flags hold 0x40000, else 1028; handed over at entry and when
// preference 59 changes.
TEST_F(GmViewFixture, LabelMaskFollowsThePreferenceAndTheMap) {
    static uint32_t mapFlags;
    GmEventServices events = *GmViewGetEventServices();
    events.mapFlags = [] { return mapFlags; };
    GmViewSetEventServices(&events);
    static const struct {
        uint32_t pref, mission, observer, flags, mask, toggled;
    } kCases[] = {
        {1, 1, 0, 0x40000, 0xa00249f, 1028}, {1, 1, 1, 0x40001, 0x800249f, 1028},
        {0, 1, 0, 0x40000, 1028, 0xa00249f}, {1, 0, 0, 0x40000, 1028, 1028},
        {1, 1, 0, 0x20000, 1028, 1028},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pref << c.mission << c.observer << " " << c.flags);
        PrSetFlag(59, c.pref);
        s_mission = c.mission, s_observer = c.observer, mapFlags = c.flags;
        s_trail.clear();
        view = FrCreate(manager, kFrStyleFillParent, 6, GmViewProc, 0, nullptr);
        EXPECT_TRUE(Said("LabelMask " + std::to_string(c.mask)));
        EXPECT_EQ(c.mask, GmViewLabelMask());
        s_trail.clear();
        PrSetFlag(59, 1 - c.pref);
        EXPECT_EQ((Trail{"LabelMask " + std::to_string(c.toggled)}), s_trail);
        FrDestroy(view);
    }
    GmViewSetEventServices(nullptr);
}

// Entry ends a hiding of the agents left from before the view (a cinematic
// the map was entered in) unless the whole interface is hidden; the
// cinematic's own events end it and begin it again.
TEST_F(GmViewFixture, AgentHidingEndsAtEntryAndFollowsTheCinematic) {
    static const struct {
        int32_t level;
        uint32_t interfaceHidden;
        size_t ends;
    } kCases[] = {{-1, 0, 1}, {-2, 0, 2}, {0, 0, 0}, {-1, 1, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.interfaceHidden);
        s_hideLevel = c.level;
        s_interfaceHidden = c.interfaceHidden;
        s_trail.clear();
        view = FrCreate(manager, kFrStyleFillParent, 6, GmViewProc, 0, nullptr);
        EXPECT_EQ(c.ends, size_t(std::count(s_trail.begin(), s_trail.end(), "HideEnd")));
        EXPECT_FALSE(Said("HideBegin"));
        FrDestroy(view);
    }
    s_hideLevel = 0;
    s_interfaceHidden = 0;
    Create();
    FrBroadcast(kCiCliEventBegin.code, 0, 0);
    FrBroadcast(kCiCliEventEnd.code, 0, 0);
    Trail hiding;
    for (const std::string& w : s_trail)
        if (w.rfind("Hide", 0) == 0)
            hiding.push_back(w);
    EXPECT_EQ((Trail{"HideEnd", "HideBegin"}), hiding);
    EXPECT_EQ(0, s_hideLevel);
}

// On observer maps the camera's following of the action is switched off
// at entry unless preference 24 keeps it.
TEST_F(GmViewFixture, ObserverAutoFollowOffWithoutItsPreference) {
    static const struct {
        uint32_t observer, pref;
        bool off;
    } kCases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.observer << c.pref);
        s_observer = c.observer;
        PrSetFlag(24, c.pref);
        s_trail.clear();
        view = FrCreate(manager, kFrStyleFillParent, 6, GmViewProc, 0, nullptr);
        EXPECT_EQ(c.off, Said("AutoFollow 0"));
        EXPECT_FALSE(Said("AutoFollow 1"));
        FrDestroy(view);
    }
}

std::vector<std::pair<uint32_t, Words>> s_chatLines;
void HearChatLine(uint32_t, uintptr_t w, uintptr_t) {
    const auto* line = reinterpret_cast<const CommCliChatLine*>(w);
    s_chatLines.push_back({line->channel, WordsOf(line->text)});
}

// Outside mission maps the waiting guild invitations are told at entry on
// channel 10, kind 2 first, kinds without any left out.
TEST_F(GmViewFixture, GuildInvitationsAreToldAtEntry) {
    FrRegisterBroadcast(HearChatLine, kCommCliEventChatLine.code);
    s_guildCounts[0] = 0, s_guildCounts[1] = 5, s_guildCounts[2] = 3;
    for (uint32_t mission : {0u, 1u}) {
        SCOPED_TRACE(mission);
        s_mission = mission;
        s_chatLines.clear();
        view = FrCreate(manager, kFrStyleFillParent, 6, GmViewProc, 0, nullptr);
        std::vector<std::pair<uint32_t, Words>> told;
        for (const auto& line : s_chatLines)
            if (line.first == 10)
                told.push_back(line);
        if (mission) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(2u, told.size());
            EXPECT_EQ(WordsOf(TextEncodeStringArgs(32923, 1, 3u, 0)), told[0].second);
            EXPECT_EQ(WordsOf(TextEncodeStringArgs(32922, 1, 5u, 0)), told[1].second);
        }
        FrDestroy(view);
    }
    FrUnregisterBroadcast(HearChatLine, kCommCliEventChatLine.code);
    s_chatLines.clear();
}

// An agent followed by its info record alone (0x1000006F) is watched by
// the camera under the record's agent; the screens' record-less use of the
// code changes nothing.
TEST_F(GmViewFixture, AWatchedRecordTurnsTheCameraToIt) {
    s_observer = 1;  // the camera watches on observer maps
    Create();
    GmCamFollowAgent(5);
    FrBroadcast(kAvEventObserveAgent.code, 0, 0);
    EXPECT_EQ(5u, GmCamGetFollowedAgent());
    const struct {
        uint32_t agent;
        float x, y;
        uint32_t plane, word;
    } record = {12, 100, 200, 0, 0};
    LogWatch log;
    FrBroadcast(kAvEventObserveAgent.code, uintptr_t(&record), 0);
    EXPECT_EQ(0u, GmCamGetFollowedAgent());
    EXPECT_EQ(1, log.Count(L"GmCamWatchPlayer(): watched player 12 is not known"));
}

// The party's results, its state word and the battle guide's refusals.
TEST_F(GmViewFixture, PartyResultsStateAndRefusals) {
    static PtServices s_outpost;
    static uint32_t s_type, s_flags;
    s_outpost = *PtGetServices();
    s_outpost.mapType = [] { return s_type; };
    s_outpost.missionMap = [] { return 0u; };
    PtSetServices(&s_outpost);
    GmEventServices events = *GmViewGetEventServices();
    events.mapFlags = [] { return s_flags; };
    GmViewSetEventServices(&events);
    FrRegisterBroadcast(HearChatLine, kCommCliEventChatLine.code);
    Create();
    constexpr uint32_t kRowBattle = 27;
    const uint16_t* text = TextEncodeString(600);

    // 0x10000117 {code, text}: the text on channel 7; without one, or
    // without a record (the travel's use of the code), nothing.
    static const struct {
        const char* name;
        bool record, withText;
    } kResults[] = {{"text", true, true}, {"no text", true, false}, {"no record", false, false}};
    for (const auto& c : kResults) {
        SCOPED_TRACE(c.name);
        s_chatLines.clear();
        const PyCliResultEvent result = {42, c.withText ? text : nullptr};
        FrBroadcast(kPyCliEventResult, c.record ? &result : nullptr);
        if (c.withText) {
            ASSERT_EQ(1u, s_chatLines.size());
            EXPECT_EQ(7u, s_chatLines[0].first);
            EXPECT_EQ(WordsOf(text), s_chatLines[0].second);
        } else {
            EXPECT_TRUE(s_chatLines.empty());
        }
    }

    // 0x1000012E {state}: the party window's own hide reason follows the
    // state where the map says so; back at 0 the battle guide opens in a
    // battle outpost unless a party error is up.
    static const struct {
        uint32_t type, flags, state;
        bool errorUp, hidden, guide;
    } kStates[] = {
        {4, 0x80000, 1, false, true, false},  {4, 0x80000, 0, false, false, true},
        {4, 0, 1, false, false, false},       {1, 0x80000, 0, false, false, false},
        {15, 0x80000, 0, true, false, false},
    };
    for (const auto& c : kStates) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.flags << " " << c.state << c.errorUp);
        s_type = c.type, s_flags = c.flags;
        GmViewSetChildHidden(view, kGmViewChildParty, 1, kGmHideOwnRules);
        GmViewOpenWindow(view, kRowBattle, 0, 0);
        if (c.errorUp)
            FrCreate(view, 0, 6, FrDefProc, 0, nullptr);
        const uint32_t state = c.state;
        FrBroadcast(kPyCliEventState, &state);
        EXPECT_EQ(c.hidden, !GmViewIsChildFreeOf(kGmViewChildParty, kGmHidePlacement));
        EXPECT_EQ(c.guide, RowChild(view, kRowBattle) != 0);
        if (HFrame error = FrGetChild(view, 6))
            FrDestroy(error);
    }
    GmViewSetChildHidden(view, kGmViewChildParty, 1, kGmHideOwnRules);

    // 0x10000138 {code, sub-result, text}: the error dialog (child 6) only
    // in a battle outpost, for sub-result 8 and a text.
    static const struct {
        uint32_t type, subResult;
        bool withText, shown;
    } kRefusals[] = {{4, 8, true, true}, {4, 3, true, false}, {1, 8, true, false}, {4, 8, false, false}};
    for (const auto& c : kRefusals) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.subResult << c.withText);
        s_type = c.type;
        const PyCliGuideResultEvent answer = {5, c.subResult, c.withText ? text : nullptr};
        FrBroadcast(kPyCliEventGuideResult, &answer);
        EXPECT_EQ(c.shown, FrGetChild(view, 6) != 0);
        if (HFrame error = FrGetChild(view, 6))
            FrDestroy(error);
    }

    // Its close (notification 6) opens the battle guide and the mission
    // status's party leader line.
    s_type = 4;
    GmViewOpenWindow(view, kRowBattle, 0, 0);
    const PyCliGuideResultEvent answer = {5, 8, text};
    FrBroadcast(kPyCliEventGuideResult, &answer);
    HFrame error = FrGetChild(view, 6);
    ASSERT_NE(0u, error);
    HFrame status = UiPlacementGetChild(FrGetChild(view, 85), 0);
    ASSERT_NE(0u, status);
    EXPECT_EQ(0u, FrGetChild(status, kGmMissionChildParty));
    FrNotifyParent(error, kUiErrNotifyOk.code, 0, 0);
    EXPECT_NE(0u, RowChild(view, kRowBattle));
    EXPECT_NE(0u, FrGetChild(status, kGmMissionChildParty));

    FrUnregisterBroadcast(HearChatLine, kCommCliEventChatLine.code);
    s_chatLines.clear();
    GmViewSetEventServices(nullptr);
    FrDestroy(view);
    PtSetServices(nullptr);
}

// A window that does not keep its stored width or height takes its own
// size again on that axis: an anchored edge stays, the other moves to it;
// both anchored, nothing changes; neither, both move about the centre.
TEST_F(GmViewFixture, PlacingAWindowResetsTheSizesItDoesNotKeep) {
    Create();
    HFrame window = FrCreate(view, 0, 40, FrDefProc, 0, nullptr);
    // Stored {flags, 10, 20, 30, 40} gives frame edges e1 10, e2 40, e3 30, e4 20.
    static const struct {
        const char* name;
        uint32_t keepWidth, keepHeight, stored;
        float e1, e2, e3, e4;
    } kCases[] = {
        {"left, width reset", 0, 1, kPrPlacementLeft, 10, 40, 10, 20},
        {"right, width reset", 0, 1, 0x10, 30, 40, 30, 20},
        {"both sides, width kept as it is", 0, 1, kPrPlacementLeft | 0x10, 10, 40, 30, 20},
        {"centred, width reset about the centre", 0, 1, 0, -10, 40, 10, 20},
        {"top, height reset", 1, 0, 0x8, 10, 20, 30, 20},
        {"bottom, height reset", 1, 0, 0x20, 10, 40, 30, 40},
        {"centred, height reset about the centre", 1, 0, 0, 10, 10, 30, -10},
        {"both kept", 1, 1, 0, 10, 40, 30, 20},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Store(92, c.stored);
        GmViewPlaceWindow(window, c.keepWidth, c.keepHeight, 92);
        FrPlacement placement{};
        FrGetPlacement(window, &placement);
        EXPECT_EQ(c.e1, placement.e1);
        EXPECT_EQ(c.e2, placement.e2);
        EXPECT_EQ(c.e3, placement.e3);
        EXPECT_EQ(c.e4, placement.e4);
    }
}

// The trade button shows while another player's character is the target.
TEST_F(GmViewKeysFixture, TradeButtonFollowsTheTarget) {
    EXPECT_EQ(0u, Shown(kGmViewChildTrade));
    static const struct {
        uint32_t agent;
        bool shown;
    } kCases[] = {{1004, true}, {300, false}, {1007, true}, {0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.agent);
        const AvSelectionEvent e = {c.agent, 1, 0, 0, c.agent, 1};
        FrBroadcast(kAvEventSelection.code, uintptr_t(&e), 0);
        EXPECT_EQ(c.shown, Shown(kGmViewChildTrade) != 0);
    }
    InputDouble::controlled = 1004;  // the own character is no trader
    const AvSelectionEvent own = {1004, 1, 0, 0, 1004, 1};
    FrBroadcast(kAvEventSelection.code, uintptr_t(&own), 0);
    EXPECT_EQ(0u, Shown(kGmViewChildTrade));
}

}  // namespace

namespace {

std::vector<std::string> s_heroCalls;
uint32_t s_heroActivating;

// Developer keys 33, 35 and 40 from the framework's key routing: with
// developer commands on (the map message's bit 4, through the real map
// client), Ctrl+Shift and the key reach the game view, which flips the
// map's path overlay, the models' animation debug display and the graphics
// scene's dynamic geometry; a second press flips each back. Without both
// modifiers the keys do nothing.
TEST_F(GmViewFixture, DeveloperKeysFlipTheirModulesSwitches) {
    PropSet(kPropSlotMission, MsCliContextCreate());
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetDefault(device);
    struct Restore {
        HGrDevice device;
        ~Restore() {
            MapSetCurrent(nullptr);
            GrDeviceSetDefault(nullptr);
            HandleClose(device);
            MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
            PropSet(kPropSlotMission, nullptr);
            GmViewDevReset();
            GrSetDynamicGeometry(1);
            if (ModelIsAnimDebugShown())
                ModelToggleAnimDebug();
        }
    } restore{device};
    uint32_t record[GameMsgRecordSize(MissionMsg::k173) / 4 + 1] = {MissionMsg::k173[0]};
    reinterpret_cast<uint8_t*>(record)[GameMsgFieldOffset(MissionMsg::k173, 1)] = 4;
    MsCliOnMsg173(record, nullptr);
    ASSERT_EQ(1u, MsCliIsDebugEnabled());
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const MapSize size = {6144, 6144};
    MapRecord* map = MapCreateDefault(kMapContextClient, &size, &progress);
    ASSERT_TRUE(map && map->terrain && map->path);
    MapSetCurrent(map);
    Create();
    auto press = [](uint32_t key, uint32_t modifiers) {
        for (uint32_t kind : {uint32_t(kEvtKeyDown), uint32_t(kEvtKeyUp)}) {
            EvtKeyInfo k = {key, 0, modifiers};
            uint32_t stop = 0;
            EvtInfo info = {0, kind, sizeof k, &stop, nullptr};
            FrOnInputEvent(&info, &k);
        }
    };
    const uint32_t kCtrlShift = kEvtModCtrl | kEvtModShift;
    for (uint32_t engaged : {1u, 0u}) {
        SCOPED_TRACE(engaged);
        press(33, kCtrlShift);
        EXPECT_EQ(engaged, map->pathOverlayShown);
        press(35, kCtrlShift);
        EXPECT_EQ(engaged != 0, ModelIsAnimDebugShown());
        press(40, kCtrlShift);
        EXPECT_EQ(1 - engaged, GrIsDynamicGeometryOn());
        for (uint32_t key : {33u, 35u, 40u})
            EXPECT_EQ(engaged, GmViewDevSwitchState(key)) << key;
    }
    for (uint32_t modifiers : {0u, uint32_t(kEvtModCtrl), uint32_t(kEvtModShift)}) {
        SCOPED_TRACE(modifiers);
        for (uint32_t key : {33u, 35u, 40u})
            press(key, modifiers);
        EXPECT_EQ(0u, map->pathOverlayShown);
        EXPECT_FALSE(ModelIsAnimDebugShown());
        EXPECT_EQ(1u, GrIsDynamicGeometryOn());
    }
}

// Hero skill keys act on the hero in their commander slot: a toggle while
// key action 208 is held, else on mission maps a use on the target or the
// stop of a use under way; empty skill slots and free commander slots do
// nothing.
TEST_F(GmViewKeysFixture, HeroSkillKeysActOnTheHeroOfTheirSlot) {
    static GmHeroServices s_heroes;
    s_heroes = *GmHeroGetServices();
    s_heroes.heroAgent = [](uint32_t heroId) { return 700 + heroId; };
    GmHeroSetServices(&s_heroes);
    const GmSkBarServices saved = *GmSkBarGetServices();
    GmSkBarServices* bar = GmSkBarGetServices();
    bar->getSlot = [](uint32_t, uint32_t slot, uint32_t* skill, uint32_t* copy) {
        *skill = slot == 7 ? 0u : 40 + slot;  // slot 7 is empty
        *copy = 0;
    };
    bar->activating = [](uint32_t, uint32_t) { return s_heroActivating; };
    bar->heroToggle = [](uint32_t agent, uint32_t slot) {
        s_heroCalls.push_back("toggle " + std::to_string(agent) + " " + std::to_string(slot));
    };
    bar->heroCancel = [](uint32_t agent, uint32_t slot) {
        s_heroCalls.push_back("cancel " + std::to_string(agent) + " " + std::to_string(slot));
    };
    bar->heroUse = [](uint32_t agent, uint32_t slot, uint32_t target) {
        s_heroCalls.push_back("use " + std::to_string(agent) + " " + std::to_string(slot) + " on " +
                              std::to_string(target));
    };
    struct Restore {
        GmSkBarServices saved;
        ~Restore() {
            *GmSkBarGetServices() = saved;
            GmHeroSetServices(nullptr);
        }
    } restore{saved};
    for (uint32_t hero : {11u, 12u, 13u, 14u, 15u})  // commander slots 0-4
        GmHeroSlotAdd(hero);
    InputDouble::selected = 555;
    static const struct {
        uint32_t action, mission, held, activating;
        const char* call;  // null: nothing
    } kCases[] = {
        {229, 1, 0, 0, "use 711 0 on 555"},   // slot 0, skill slot 0
        {236, 1, 0, 0, nullptr},              // skill slot 7 is empty
        {245, 1, 0, 0, "use 713 0 on 555"},   // slot 2
        {264, 1, 0, 0, "use 714 2 on 555"},   // slot 3, skill slot 2
        {273, 1, 0, 1, "cancel 715 3"},       // slot 4 warming up
        {278, 1, 0, 0, nullptr},              // slot 5 is free
        {230, 0, 0, 0, nullptr},              // off mission maps
        {230, 0, 1, 0, "toggle 711 1"},       // 208 held: anywhere
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.action);
        s_heroCalls.clear();
        s_mission = c.mission;
        s_heroActivating = c.activating;
        GmViewGetState()->flags = c.held ? GmViewGetState()->flags | kGmViewSkillToggle
                                         : GmViewGetState()->flags & ~uint32_t(kGmViewSkillToggle);
        Key(c.action);
        EXPECT_EQ(c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}, s_heroCalls);
    }
    GmViewGetState()->flags &= ~uint32_t(kGmViewSkillToggle);
    s_mission = 0;
}

}  // namespace

namespace {

// A click on a party entry reaches the real game view with the party's
// first player: that player's agent becomes the view's selection and the
// party hears of the player. (The click's record once went out as two
// pointer-wide words that the view read as two 32-bit ones: on the 64-bit
// build a click selected agent 0.)
TEST_F(GmViewFixture, PartyEntryClickSelectsItsFirstPlayersAgent) {
    AtTest::ResetWorld();
    AtSetServices(&AtTest::kFakeServices);
    AtTest::PutAgent(1007, 640, 300);  // player 7's agent
    static std::vector<std::string> s_done;
    s_done.clear();
    GmEventServices events = *GmViewGetEventServices();
    events.selectAgent = [](uint32_t agent) { s_done.push_back("agent " + std::to_string(agent)); };
    events.isPartyPlayer = [](uint32_t player) { return player == 7 ? 1u : 0u; };
    events.isPartyAgent = [](uint32_t) { return 0u; };
    events.selectPartyPlayer = [](uint32_t player) { s_done.push_back("party player " + std::to_string(player)); };
    GmViewSetEventServices(&events);
    Create();
    // Party 12 as the server makes it: player 7 first, then player 8.
    PartyMessage(PyCliOnMsg1D7, PartyMsg::kS1D7, 2, {12});
    PartyMessage(PyCliOnMsg1D0, PartyMsg::kS1D0, 4, {12, 7, 1});
    PartyMessage(PyCliOnMsg1D0, PartyMsg::kS1D0, 4, {12, 8, 1});
    PartyMessage(PyCliOnMsg1D8, PartyMsg::kS1D8, 2, {12});
    HFrame entry = FrCreate(manager, 0, 40, PtPartyEntryProc, 12, nullptr);
    ASSERT_NE(0u, entry);
    FrSetPriority(entry, 100);
    FrSetRect(entry, {100, 100}, {200, 30});
    FrLayoutAll();
    // A single click in the entry's middle, as the player's mouse gives it.
    for (uint32_t kind : {uint32_t(kEvtMouseDown), uint32_t(kEvtMouseUp)}) {
        EvtMouseInfo mouse = {0, 0, 200.0f / 1280, 115.0f / 960, kind == kEvtMouseDown ? 1u : 0u, 0};
        EvtInfo info = {0, kind, sizeof mouse, nullptr, nullptr};
        FrOnInputEvent(&info, &mouse);
    }
    EXPECT_EQ((std::vector<std::string>{"agent 1007", "party player 7"}), s_done);
    FrDestroy(entry);
    FrDestroy(view);
    GmViewSetEventServices(nullptr);
    AtSetServices(nullptr);
}

}  // namespace
