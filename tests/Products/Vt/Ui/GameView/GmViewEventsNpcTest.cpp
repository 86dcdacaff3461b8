#include "CtlEdit.h"
#include "FrCodes.h"
#include "InvBag.h"
#include "ItemMsgRecord.h"
#include "GmSkDialogs.h"
#include "GuCli.h"
#include "PrTestSupport.h"
#include "AtTestSupport.h"
#include "Mem.h"
#include "StringFileWriter.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <new>
#include "GmViewLocal.h"
#include "DlgMsg.h"
#include "GmTrade.h"
#include "GmCoreAction.h"
#include "GmWalk.h"
#include "LiveObjectCheck.h"
#include "ChCli.h"
#include "ItCli.h"
#include "Prop.h"
#include "TrdCli.h"
#include "Vn.h"
#include "AcctCliLocal.h"
#include "Templates.h"
#include "Mem.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "StringFileWriter.h"
#include <new>
#include "LogLines.h"
#include "FriendApi.h"
#include "SndTest.h"
#include "File.h"
#include "GmTemplateTestSupport.h"
#include "TextMemoryFile.h"
#include <string>
#include <vector>

// Vendors, trade, items, pets and templates as the view handles them, on
// a stand-in view with the preferences real and the rest recorded.
namespace {

std::vector<std::string> s_calls;

const CtlEditImeOps kNpcNoIme = {
    [](uint32_t, uint32_t) {}, [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {}, [](uint32_t) {},
};

// A vendor record whose kind's own words are all zero: no items, no texts.
struct BareVendorRecord {
    VnOpenRecord head;
    uintptr_t words[8];
};
uint32_t s_bag = 21, s_selected = 0, s_world = 0, s_type = 0, s_flags = 0, s_value = 0, s_partner = 0, s_pref48 = 1;

void Say(const std::string& what) { s_calls.push_back(what); }

const GmNpcServices kRecorder = {
    [] { return s_world; },
    [](uint32_t) { return 1u; },
    [](uint32_t) { return s_type; },
    [](uint32_t) { return s_bag; },
    [](uint32_t agent) { Say("requestTrade " + std::to_string(agent)); },
    [] {
        Say("cancelTrade");
        return 0u;
    },
    [](uint32_t agent) { return agent - 1000; },  // agent 1000 + n is player n's
    [](HFrame) { return s_partner; },
    [](uint32_t i) { return i == 48 ? s_pref48 : 0u; },
    [](uint32_t i, uint32_t v) {
        if (i == 48)
            s_pref48 = v;
        Say("pref " + std::to_string(i) + " " + std::to_string(v));
    },
    [] { return s_selected; },
    [] { return 0u; },
};

uint32_t s_kitType = 46;
const GmKitServices kKitRecorder = {
    [](uint32_t item) { return item ? 1u : 0u; },
    [](uint32_t) { return s_flags; },
    [](uint32_t) { return s_value; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t kit) { return kit == 45 ? s_kitType : 46u; },
    [](uint32_t item) { return item == 44 ? 900u : 0u; },
    [] { Say("kitConfirm"); },
    [] { Say("kitConfirmB"); },
    [] { Say("kitCancel"); },
    [](uint32_t inventory, uint32_t item) { Say("upgradeStart " + std::to_string(inventory) + " " + std::to_string(item)); },
    [](uint32_t grade, uint32_t kit) { Say("upgradeApply " + std::to_string(grade) + " " + std::to_string(kit)); },
    [](uint32_t channel, uint32_t text) { Say("line " + std::to_string(channel) + " " + std::to_string(text)); },
};

uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (GmViewOnNpcEvent(m->frame, m->code, w))
        return 0;
    if (m->code == kFrCodeChildNotify.code && GmViewKitNotify(reinterpret_cast<const FrNotifyRecord*>(w)))
        return 0;
    return FrDefProc(m, w, l);
}

struct GmViewNpc : PrFixture {
    static constexpr uint32_t kStrings = 100352, kStringFile = 7102;
    LiveObjectCheck live;
    HFrame view = 0;
    GmViewServices services{};
    void SetUp() override {
        PrFixture::SetUp();
        // The inventory that opens beside a trade shows its caption: every
        // string the product uses, all empty.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id)
            writer.Empty();
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(kStringFile, kStrings);
        TextCacheTick(32);
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        PrInit();
        // The trade window the trade events open reads the character,
        // item and trade clients and encodes its texts; the set frees the
        // text context with itself.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        TestTextFile::ServeEmptyFile(7103, 131072);
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotItem, ItCliContextCreate());
        PropSet(kPropSlotTrade, TrdCliContextCreate());
        // The guild service pages read the guild client, and their edit
        // boxes take the focus without the system's input method.
        PropSet(kPropSlotGuild, GuCliContextCreate());
        CtlEditSetImeOps(&kNpcNoIme);
        s_calls.clear();
        s_world = s_type = s_flags = s_value = s_partner = 0;
        s_pref48 = 1;
        s_selected = 0;
        services = *GmViewGetServices();
        services.setCaption = [](HFrame, uint32_t) {};
        services.setShortcut = [](HFrame, uint32_t) {};
        GmViewSetServices(&services);
        GmViewSetNpcServices(&kRecorder);
        GmViewSetKitServices(&kKitRecorder);
        s_kitType = 46;
        AtTest::ResetWorld();
        AtSetServices(&AtTest::kFakeServices);
        view = FrCreate(0, kFrStyleFillParent, 6, ViewProc, 0, nullptr);
        GmViewRegisterNpcEvents(view);
    }
    void TearDown() override {
        FrShutdown();
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
        TrdCliContextDestroy(static_cast<TrdCliSess*>(PropGet(kPropSlotTrade)));
        GuCliContextDestroy(static_cast<GuCliContext*>(PropGet(kPropSlotGuild)));
        CtlEditSetImeOps(nullptr);
        for (uint32_t slot : {kPropSlotCharacter, kPropSlotItem, kPropSlotTrade, kPropSlotGuild})
            PropSet(slot, nullptr);
        TextCacheSetFileOps(nullptr);
        GmViewGetState()->npcAgent = 0;
        GmViewGetState()->flags = 0;
        AtSetServices(nullptr);
        GmViewSetNpcServices(nullptr);
        GmViewSetKitServices(nullptr);
        GmViewSetServices(nullptr);
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        live.Finish();
        PrFixture::TearDown();
        TextCacheSetFileOps(nullptr);
    }
    HFrame Row(uint32_t row) { return FrGetChild(view, int32_t(kGmViewChildRegistryFirst + row)); }
};

}  // namespace

TEST_F(GmViewNpc, BigVendorEventSwitchesAnOpenSmallVendor) {
    const BareVendorRecord small = {{kVnCollect, 77, 0, 1}, {}};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&small), 0);
    HFrame vendor = Row(54);
    ASSERT_TRUE(vendor);
    EXPECT_EQ(0u, FrGetUserData(vendor));
    EXPECT_EQ(77u, GmViewGetState()->npcAgent);
    const BareVendorRecord big = {{kVnGuildRegister, 77, 0, 0}, {}};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&big), 0);
    EXPECT_EQ(vendor, Row(54));  // the same window, now big
    EXPECT_EQ(1u, FrGetUserData(vendor));
    // A small event for the big window leaves it big.
    const BareVendorRecord again = {{kVnCraft, 77, 0, 0}, {}};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&again), 0);
    EXPECT_EQ(vendor, Row(54));
    EXPECT_EQ(1u, FrGetUserData(vendor));
    // One tab per record.
    HFrame pages = FrGetChild(vendor, kVnFrameChildPages);
    EXPECT_TRUE(FrHasHandler(FrGetChild(pages, 0), VnCollectProc));
    EXPECT_TRUE(FrHasHandler(FrGetChild(pages, 1), VnGuildRegisterProc));
    EXPECT_TRUE(FrHasHandler(FrGetChild(pages, 2), VnCraftProc));
    // Kind 6 is the NPC's own window.
    const BareVendorRecord own = {{kVnGuildAdjustFaction, 78, 0, 0}, {}};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&own), 0);
    ASSERT_TRUE(Row(55));
    EXPECT_TRUE(FrHasHandler(FrGetChild(FrGetChild(Row(55), kVnFrameChildPages), 0), VnGuildAdjustFactionProc));
}

// A merchant with two services: the first record names the new vendor, the
// second adds its tab to the same window; the caption is the vendor's name.
TEST_F(GmViewNpc, TwoVendorServicesOpenOneWindowWithTwoTabs) {
    static std::vector<uint32_t> asked;
    asked.clear();
    GmNpcServices named = kRecorder;
    named.agentName = [](uint32_t agent) -> const uint16_t* {
        asked.push_back(agent);
        return agent == 77 ? TextEncodeString(12) : nullptr;
    };
    GmViewSetNpcServices(&named);
    const VnBuyRecord buy = {{kVnBuy, 77, 0, 1}, 1.0f, 0, nullptr};
    const VnOpenRecord sell = {kVnSell, 77, 0, 0};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&buy), 0);
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&sell), 0);
    HFrame vendor = Row(54);
    ASSERT_TRUE(vendor);
    EXPECT_EQ(vendor, FrGetChild(view, 72));
    HFrame pages = FrGetChild(vendor, kVnFrameChildPages);
    EXPECT_TRUE(FrHasHandler(FrGetChild(pages, 0), VnBuyProc));
    EXPECT_TRUE(FrHasHandler(FrGetChild(pages, 1), VnSellProc));
    EXPECT_FALSE(FrGetChild(pages, 2));
    EXPECT_TRUE(FrGetChild(pages, ~0));
    EXPECT_TRUE(FrGetChild(pages, ~1));
    EXPECT_EQ(std::vector<uint32_t>{77}, asked);  // the new window only
    // A new vendor replaces the window (an unknown one is captioned text 3).
    const BareVendorRecord other = {{kVnCraft, 90, 0, 1}, {}};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&other), 0);
    ASSERT_TRUE(Row(54));
    EXPECT_FALSE(FrIsValid(vendor));
    EXPECT_EQ(90u, GmViewGetState()->npcAgent);
    EXPECT_FALSE(FrGetChild(FrGetChild(Row(54), kVnFrameChildPages), 1));
    EXPECT_EQ((std::vector<uint32_t>{77, 90}), asked);
}

// The kind comes from the server: a kind without a page opens nothing and
// leaves an open window as it is.
TEST_F(GmViewNpc, VendorKindsWithoutAPageOpenNothing) {
    for (uint32_t kind : {7u, 17u, 255u}) {
        SCOPED_TRACE(kind);
        LogLines log;
        const VnOpenRecord bad = {kind, 77, 0, 1};
        FrBroadcast(kChCliEventDialog.code, uintptr_t(&bad), 0);
        EXPECT_FALSE(Row(54));
        EXPECT_FALSE(Row(55));
        EXPECT_EQ(1, log.Count(L"GmViewOnNpcEvent(): vendor kind", 2));
    }
    const BareVendorRecord good = {{kVnCraft, 77, 0, 1}, {}};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&good), 0);
    HFrame vendor = Row(54);
    ASSERT_TRUE(vendor);
    const VnOpenRecord bad = {7, 91, 0, 1};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&bad), 0);
    EXPECT_EQ(vendor, Row(54));
    EXPECT_EQ(77u, GmViewGetState()->npcAgent);
}

TEST_F(GmViewNpc, TradeRequestForThePartnerOnlyBringsTheWindowForward) {
    AtTest::PutAgent(1005, 400, 300);
    AtTest::PutAgent(1009, 500, 300);
    const uint32_t start[2] = {0, 1005};  // the trade client's {request flag, partner agent}
    FrBroadcast(kTrdCliEventOpened.code, uintptr_t(start), 0);
    HFrame trade = Row(53);
    ASSERT_TRUE(trade);
    EXPECT_TRUE(Row(17));  // the inventory opens beside it
    EXPECT_EQ(5u, FrSend(trade, kGmTradeAskPartner)) << "the window takes the agent's player";
    s_partner = 5;
    const uint32_t partner = 1005;
    FrBroadcast(kGmEvtTradeRequest, &partner);
    EXPECT_EQ(trade, Row(53));
    EXPECT_TRUE(s_calls.empty());  // no cancel, no new request

    const uint32_t other = 1009;
    FrBroadcast(kGmEvtTradeRequest, &other);
    EXPECT_FALSE(FrIsValid(trade));
    std::vector<std::string> want = {"cancelTrade", "requestTrade 1009"};
    EXPECT_EQ(want, s_calls);
}

// The action menu's trade reaches the view as a request to trade with
// that agent. The action asks the world only whether the agent has a view
// and whether the call-out key is held.
TEST_F(GmViewNpc, TheActionMenusTradeAsksTheTradeClientForThatAgent) {
    GmCoreActionServices actions = *GmCoreActionGetServices();
    actions.viewType = [](AgentId) { return 219u; };
    actions.calloutHeld = [] { return 0u; };
    GmCoreActionSetServices(&actions);
    AtTest::PutAgent(1009, 500, 300);
    GmCoreActionDo(kGmCoreTrade, 1009, 1);
    GmCoreActionSetServices(nullptr);
    EXPECT_EQ(std::vector<std::string>{"requestTrade 1009"}, s_calls);
}

TEST_F(GmViewNpc, TradeStartWithAWindowOpenIsLoggedAndIgnored) {
    AtTest::PutAgent(1005, 400, 300);
    LogLines log;
    const uint32_t stranger[2] = {1, 1000};  // an agent of no player
    FrBroadcast(kTrdCliEventOpened.code, uintptr_t(stranger), 0);
    EXPECT_FALSE(Row(53));
    EXPECT_EQ(1, log.Count(L"GmViewOnNpcEvent(): trade started with agent 1000, which is no player's here", 2));
    ChCliRecvPlayerName(5, L"Ilsa Brook");
    SndTestClearPlays();
    ASSERT_EQ(0u, FriendCount(kFriendKindLocal4));
    const uint32_t start[2] = {1, 1005};  // the trade client's {request flag, partner agent}
    FrBroadcast(kTrdCliEventOpened.code, uintptr_t(start), 0);
    HFrame trade = Row(53);
    ASSERT_TRUE(trade);
    // The partner asked: a chime, and the partner is remembered by name as
    // traded with.
    wchar_t chime[16] = {};
    FileIdToName(134899, chime);
    EXPECT_TRUE(SndTestFindPlay(chime));
    EXPECT_EQ(1u, FriendCount(kFriendKindLocal4));
    const FriendEntry* remembered = FriendFindByName(L"Ilsa Brook");
    ASSERT_TRUE(remembered);
    EXPECT_EQ(uint32_t(kFriendKindLocal4), remembered->kind);
    FriendClear();
    FrBroadcast(kTrdCliEventOpened.code, uintptr_t(start), 0);
    EXPECT_EQ(trade, Row(53));
    EXPECT_EQ(1, log.Count(L"GmViewOnNpcEvent(): trade with player 5 started while a trade window is open", 2));
}

TEST_F(GmViewNpc, TemplateKeyClosesAnOpenTemplateWindow) {
    TemplateWindowContexts contexts;
    GmViewOpenWindow(view, GmViewTemplateRow(4), 1, 0);
    TemplatesWindowQuery ask = {4, 0};
    FrBroadcast(kTemplatesEvtIsOpen.code, uintptr_t(&ask), 0);
    ASSERT_EQ(1u, ask.open);
    const uint32_t index[1] = {4};
    FrBroadcast(kTemplatesEvtClosed.code, uintptr_t(index), 0);
    ask.open = 7;
    FrBroadcast(kTemplatesEvtIsOpen.code, uintptr_t(&ask), 0);
    EXPECT_EQ(0u, ask.open);
}

TEST_F(GmViewNpc, FirstPickedUpItemOpensTheInventoryOnce) {
    static const struct {
        uint32_t world, type;
        bool opens;
    } kCases[] = {{0, 6, true}, {1, 6, false}, {1, 20, false}, {1, 3, true}, {2, 20, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.world << " " << c.type);
        s_world = c.world, s_type = c.type, s_pref48 = 1;
        const uint32_t item[1] = {55};
        FrBroadcast(kAvEventItemPickedUp.code, uintptr_t(item), 0);
        EXPECT_EQ(c.opens, Row(17) != 0);
        EXPECT_EQ(c.opens ? 0u : 1u, s_pref48);
        if (HFrame inventory = Row(17))
            FrDestroy(inventory);
        // Once cleared, later items open nothing.
        FrBroadcast(kAvEventItemPickedUp.code, uintptr_t(item), 0);
        EXPECT_FALSE(Row(17));
    }
}

// The first item picked up opens the real inventory on the bag that holds
// it: the view sends the bag's index, not the item, so an item id above 4
// still opens bag 2.
TEST_F(GmViewNpc, FirstPickedUpItemOpensItsBagInTheRealInventory) {
    constexpr uint32_t kInv = 1, kBagItem = 90, kItem = 55;
    ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
    for (uint32_t position = 0; position < 3; ++position) {
        // The bag item first (item type 3, a bag), then the bag it makes.
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {kBagItem + position, 100, 3, 0, 0, 0, 0, 0, 0}).Data(),
                      nullptr);
        ItCliOnMsg142(ItemMsgRecord(ItemMsgFormat::kRecv142, {kInv, 1, position, 101 + position, 10, kBagItem + position})
                          .Data(),
                      nullptr);
    }
    s_world = 0, s_type = 3, s_pref48 = 1, s_bag = 2;
    const uint32_t item[1] = {kItem};
    FrBroadcast(kAvEventItemPickedUp.code, uintptr_t(item), 0);
    HFrame inventory = Row(17);
    ASSERT_TRUE(inventory);
    const uint32_t open = FrAsk(inventory, kInvGetOpenBag);
    EXPECT_EQ(2u, open);
    FrDestroy(inventory);
    s_bag = 21;
}

// The server asks to confirm a kit's use on item 44 (components 51 and
// 52); kit 45 was paired with it last. Protected items are refused,
// ordinary ones confirmed, the rest asked about or salvaged by choice.
TEST_F(GmViewNpc, KitUseIsRefusedConfirmedAskedOrSalvaged) {
    static const struct {
        const char* what;
        uint32_t value, flags, kitType;
        std::vector<std::string> calls;
        int32_t box;   // the message box that asks, -1 none
        bool salvage;  // the salvage window opens
    } kCases[] = {
        {"value 1498 is protected", 1498, 0, 46, {"line 7 2516", "kitCancel"}, -1, false},
        {"flag 0x100 is protected", 10, 0x100, 46, {"line 7 2516", "kitCancel"}, -1, false},
        {"flag 0x1000 is protected", 10, 0x1000, 46, {"line 7 2516", "kitCancel"}, -1, false},
        {"protected but cleared: salvage", 10, 0x1100 | 0x10000, 46, {}, -1, true},
        {"an upgraded item: salvage", 10, 0x20000, 46, {}, -1, true},
        {"a rare item is asked about", 10, 0x800000, 46, {}, 99, false},
        {"an ordinary item", 10, 0, 46, {"kitConfirm"}, -1, false},
        {"an identification kit on an ordinary item", 10, 0x10000, 3, {"kitConfirm"}, -1, false},
        {"an identification kit on an item to look at", 10, 0x400000, 3, {}, 98, false},
    };
    const uint32_t pair[2] = {44, 45};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A salvage window that closes makes the view forget the pair.
        FrBroadcast(kInvEvtUpgradePair.code, uintptr_t(pair), 0);
        s_calls.clear();
        s_value = c.value, s_flags = c.flags, s_kitType = c.kitType;
        const uint32_t use[5] = {1, 44, 51, 52, 0};
        FrBroadcast(kItCliEventKitUse.code, uintptr_t(use), 0);
        EXPECT_EQ(c.calls, s_calls);
        EXPECT_EQ(c.box == 98, FrGetChild(view, 98) != 0);
        EXPECT_EQ(c.box == 99, FrGetChild(view, 99) != 0);
        EXPECT_EQ(c.salvage, Row(40) != 0);
        for (int32_t child : {98, 99})
            if (HFrame box = FrGetChild(view, child))
                FrDestroy(box);
        FrBroadcast(kItCliEventSalvageClosed.code, 0, 0);
        EXPECT_FALSE(Row(40));
    }
}

// The boxes' answers: 98 confirms with message 128, 99 with 127; either
// dismissed cancels.
TEST_F(GmViewNpc, KitBoxesConfirmOrCancel) {
    const uint32_t pair[2] = {44, 45};
    FrBroadcast(kInvEvtUpgradePair.code, uintptr_t(pair), 0);
    const uint32_t use[5] = {1, 44, 0, 0, 0};
    static const struct {
        uint32_t flags, kitType;
        int32_t box;
        uint32_t code;
        const char* call;
    } kCases[] = {
        {0x400000, 3, 98, kDlgMsgNotifyButton6.code, "kitConfirm"},
        {0x400000, 3, 98, kDlgMsgNotifyButton4.code, "kitCancel"},
        {0x800000, 46, 99, kDlgMsgNotifyButton6.code, "kitConfirmB"},
        {0x800000, 46, 99, kDlgMsgNotifyButton4.code, "kitCancel"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.box << " " << c.code);
        s_flags = c.flags, s_kitType = c.kitType;
        FrBroadcast(kItCliEventKitUse.code, uintptr_t(use), 0);
        HFrame box = FrGetChild(view, c.box);
        ASSERT_TRUE(box);
        s_calls.clear();
        FrNotifyParent(box, c.code, 0, 0);
        EXPECT_EQ(std::vector<std::string>{c.call}, s_calls);
        if (FrIsValid(box))
            FrDestroy(box);
    }
    s_calls.clear();
    FrBroadcast(kItCliEventKitConfirm.code, 0, 0);
    FrBroadcast(kItCliEventKitConfirmValue.code, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"kitConfirmB", "kitConfirmB"}), s_calls);
}

// A kit dropped on item 44 starts its upgrade; the server's result sends
// the kit with the grade, and the server opens and closes the question.
TEST_F(GmViewNpc, UpgradeStartsAppliesAndOpensTheQuestion) {
    s_calls.clear();
    const uint32_t start[4] = {0, 2, 44, 45};
    FrBroadcast(kInvEvtKitUse.code, uintptr_t(start), 0);
    const uint32_t result[5] = {1, 77, 0, 0, 0};
    FrBroadcast(kItCliEventUpgradeResult.code, uintptr_t(result), 0);
    EXPECT_EQ((std::vector<std::string>{"upgradeStart 900 44", "upgradeApply 2 45"}), s_calls);
    FrBroadcast(kItCliEventUpgradeOpened.code, 0, 0);
    EXPECT_TRUE(Row(22));
    FrBroadcast(kItCliEventUpgradeClosed.code, 0, 0);
    EXPECT_FALSE(Row(22));

    // An item that is not held starts nothing, and no kit applies nothing.
    s_calls.clear();
    const uint32_t gone[4] = {0, 2, 43, 0};
    FrBroadcast(kInvEvtKitUse.code, uintptr_t(gone), 0);
    FrBroadcast(kItCliEventUpgradeResult.code, uintptr_t(result), 0);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(GmViewNpc, CustomiseTabGetsTheCollectedWindowsAndTheSkillBarTheKey) {
    GmHudPlacementList list{};
    FrBroadcast(kUiEvtCollectWindows.code, uintptr_t(&list), 0);
    EXPECT_EQ(135u, list.total);
    ASSERT_TRUE(list.childIds);
    uint32_t held = 7;
    FrBroadcast(kGmSkEvtHeroToggleQuery.code, uintptr_t(&held), 0);
    EXPECT_EQ(0u, held);
    GmViewGetState()->flags |= 0x10000;
    FrBroadcast(kGmSkEvtHeroToggleQuery.code, uintptr_t(&held), 0);
    EXPECT_EQ(1u, held);
    GmViewGetState()->flags = 0;
}

TEST_F(GmViewNpc, TemplateEventsOpenTheirWindows) {
    TemplateWindowContexts contexts;
    // Each event's record as its senders make it: {kind, agent} for the
    // loaders, a save record, a code record {agent, kind, code, name}, a
    // kind for the manager.
    struct Record {
        uint32_t words[2];
        const wchar_t* code;
        const wchar_t* name;
        uint32_t rest[48];
    };
    static const struct {
        uint32_t code;
        Record record;
        uint32_t index;
    } kCases[] = {
        {kTemplatesEvtLoad.code, {{1, 9}, nullptr, nullptr, {}}, 2},
        {kTemplatesEvtLoad.code, {{0, 9}, nullptr, nullptr, {}}, 3},
        {kTemplatesEvtSave.code, {{1, 9}, nullptr, nullptr, {}}, 5},
        {kTemplatesEvtSave.code, {{0, 9}, nullptr, nullptr, {}}, 6},
        {kTemplatesEvtCode.code, {{0, 1}, L"", nullptr, {}}, 0},
        {kTemplatesEvtCode.code, {{0, 0}, L"", nullptr, {}}, 1},
        {kTemplatesEvtManage.code, {{2, 0}, nullptr, nullptr, {}}, 4},
    };
    static_assert(sizeof(Record) >= sizeof(TemplatesSaveRecord));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        FrBroadcast(c.code, uintptr_t(&c.record), 0);
        HFrame window = Row(GmViewTemplateRow(c.index));
        ASSERT_TRUE(window);
        if (c.code == kTemplatesEvtCode.code) {
            // The code windows are made anew; the others stay.
            FrBroadcast(c.code, uintptr_t(&c.record), 0);
            EXPECT_FALSE(FrIsValid(window));
        } else {
            // Asked again while open (a menu left open still offers the
            // manager after a key opened it): the window stays.
            FrBroadcast(c.code, uintptr_t(&c.record), 0);
            EXPECT_EQ(window, Row(GmViewTemplateRow(c.index)));
        }
        FrDestroy(Row(GmViewTemplateRow(c.index)));
    }
}

TEST_F(GmViewNpc, FlagPreferencesSetTheViewsBits) {
    static const struct {
        uint32_t pref, value, bit;
        bool set;
    } kCases[] = {
        {21, 0, kGmViewNoLeftWalkPref, true}, {21, 1, kGmViewNoLeftWalkPref, false},
        {23, 0, kGmViewNoGroundWalk, true},   {23, 1, kGmViewNoGroundWalk, false},
        {89, 1, 0x4000, true},                {89, 0, 0x4000, false},
        {90, 1, 0x8000, true},                {90, 0, 0x8000, false},
    };
    // The record as the preferences send it: the value a pointer-sized word
    // after the index.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pref << " " << c.value);
        PrChange change = {c.pref, c.value};
        FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(&change), 0);
        EXPECT_EQ(c.set, bool(GmViewGetFlags() & c.bit));
    }
    GmViewGetState()->flags = 0;
    // Preference 66 is the walk's double-tap option.
    for (uint32_t value : {1u, 0u}) {
        PrChange change = {66, value};
        FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(&change), 0);
        EXPECT_EQ(value, GmWalkGetState()->options & kGmWalkOptionDoubleTap);
    }
}

TEST_F(GmViewNpc, NpcDialogueOpensAndStoppingAwayClosesIt) {
    // The dialogue's text is checked and shown: strings of the test's own.
    TestTextFile::StartStrings(7102, {{1, L"Well met"}});
    struct StopStrings {
        ~StopStrings() { TextCacheSetFileOps(nullptr); }
    } stop;
    const uint16_t line[] = {0x101, 0};  // string 1
    const ChCliDialogueLineEvent talk = {1, 61, line};
    FrBroadcast(kChCliEventDialogueLine.code, uintptr_t(&talk), 0);
    ASSERT_TRUE(Row(25));
    EXPECT_EQ(61u, GmViewGetState()->npcAgent);
    // Stopping while the NPC is selected keeps the window.
    s_selected = 61;
    FrBroadcast(kChCliEventCharStopped.code, 0, 0);
    EXPECT_TRUE(Row(25));
    s_selected = 62;
    FrBroadcast(kChCliEventCharStopped.code, 0, 0);
    EXPECT_FALSE(Row(25));
    // An empty text closes the dialogue.
    FrBroadcast(kChCliEventDialogueLine.code, uintptr_t(&talk), 0);
    const uint16_t empty[] = {0};
    const ChCliDialogueLineEvent done = {1, 61, empty};
    FrBroadcast(kChCliEventDialogueLine.code, uintptr_t(&done), 0);
    EXPECT_FALSE(Row(25));
}

// A bag that appears switches its vendor pane preference on; positions
// without one are skipped.
TEST_F(GmViewNpc, ABagThatAppearsSwitchesItsPreferenceOn) {
    const uint32_t bag2[3] = {1, 2, 900}, bag4[3] = {1, 4, 901}, storage[3] = {1, 7, 902};
    FrBroadcast(kItCliEventBagAdded.code, uintptr_t(bag2), 0);
    FrBroadcast(kItCliEventBagAdded.code, uintptr_t(storage), 0);
    FrBroadcast(kItCliEventBagAdded.code, uintptr_t(bag4), 0);
    EXPECT_EQ((std::vector<std::string>{"pref 63 1", "pref 79 1"}), s_calls);
}

// A trainer's lesson {trainer, skill, owned} opens the placing dialog for
// the skill and makes the trainer the last NPC; a skill without a row
// opens nothing.
TEST_F(GmViewNpc, ATaughtSkillOpensThePlacingDialog) {
    constexpr uint32_t kRowSkillPlace = 44;
    const uint32_t taught[3] = {61, 12, 1};
    FrBroadcast(kChCliEventSkillBit.code, uintptr_t(taught), 0);
    HFrame dialog = Row(kRowSkillPlace);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrGetChild(dialog, kGmSkPlaceChildLater)) << "already owned: the later text";
    EXPECT_EQ(61u, GmViewGetState()->npcAgent);
    GmViewOpenWindow(view, kRowSkillPlace, 0, 0);
    LogLines log;
    const uint32_t bad[3] = {62, 99999, 0};
    FrBroadcast(kChCliEventSkillBit.code, uintptr_t(bad), 0);
    EXPECT_FALSE(Row(kRowSkillPlace));
    EXPECT_EQ(1, log.Count(L"GmViewOnNpcEvent(): taught skill 99999 has no row", 2));
}
