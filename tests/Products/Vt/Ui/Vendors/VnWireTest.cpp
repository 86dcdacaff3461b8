#include "CtlButton.h"
#include "FrCodes.h"
#include "VnGuildTestSupport.h"
#include "Agent.h"
#include "AvApi.h"
#include "AvManager.h"
#include "ChCliCommand.h"
#include "ChCliQuery.h"
#include "CtlEdit.h"
#include "FrLocal.h"
#include "FrText.h"
#include <functional>

// The merchant's pages through the character client as it is: with an own
// character in the world, Buy and Sell go out as the vendor messages, a
// whole stack without its quantity (0x50), anything else with the
// quantities (0x53).

namespace {

constexpr uint32_t kPlayer = 4, kGroup = 0x77;
constexpr AgentId kAgent = 6;
constexpr uint32_t kBagId0 = 201;

uint32_t PlayerNumber() { return kPlayer; }
uint32_t MissionMap() { return 1; }

class VnWire : public VnTest {
protected:
    ChCliLinks links{};
    VnServices services{};
    HFrame parent = 0, window = 0, page = 0;
    std::vector<uint32_t> stock;
    VnBuyRecord buy{};

    void SetUp() override {
        VnTest::SetUp();
        services = kRecorder;
        services.transact = ChCliVendorTransact;
        services.requestQuote = ChCliVendorTradeSend52;
        services.cancelQuote = ChCliVendorTradeSend51;
        VnSetServices(&services);
        links.missionMap = MissionMap;
        links.playerNumber = PlayerNumber;
        links.itemQuantity = ItCliGetItemQuantity;
        ChCliSetLinks(&links);
        // The own character: the player's record names its agent, which
        // enters in the own group.
        const float rect[4] = {-3072, -3072, 3072, 3072};
        ASSERT_TRUE(AgSetMapBounds(rect));
        ASSERT_TRUE(ChCliRecvValueF3(kGroup));
        ASSERT_TRUE(ChCliRecvPlayer(kPlayer, kAgent, 0, 0, 0, 0, L"Kestrel"));
        AgCreateInfo info{};
        info.id = kAgent;
        info.dataWord = kChCliRefPlayer + kPlayer;
        info.type = 1;
        info.facing[1] = 1;
        info.facingMode = 1;
        info.speed = 200;
        info.speedFactor = 1;
        info.collisionRadius = 20;
        info.allegiance = kGroup;
        info.allyRadius = 10;
        info.baseTime = AgGetTime();
        info.goal = info.destination = kAgNoPos;
        ASSERT_TRUE(AgCreateAgent(&info));
        AgNotifyFlush();
        ASSERT_NE(nullptr, ChCliGetOwnCharacter());
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        AddBag(kInv, 2, 0, kEquipBag, 9);
        PutValued(900, 0, 1, 3);
        InstallBag(kInv, 900, 0, kBagId0);
        prefs[61] = 1;
        GoldCarried(kInv, 1000);
        parent = MakeParent();
        TakeSent();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        AgRemoveAgent(kAgent);
        AgNotifyFlush();
        AvSetControlledAgent(0);
        AgentViewShutdown();
        ChCliSetLinks(nullptr);
        VnSetGuildServices(nullptr);
        CtlEditSetImeOps(nullptr);
        VnTest::TearDown();
    }
    // A page's record starts with the open record.
    template <class R>
    HFrame Open(const R* record) {
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 400});
        if constexpr (std::is_same_v<R, VnOpenRecord>)
            FrSend(window, kVnFrameAddPage, record);
        else
            FrSend(window, kVnFrameAddPage, &record->head);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        return page;
    }
    static void Press(HFrame button) { FrSend(button, kCtlBtnClick); }
};

}  // namespace

TEST_F(VnWire, SalesAndPurchasesGoOutAsTheVendorMessages) {
    const struct {
        const char* what;
        uint32_t stack, value;
        const wchar_t* typed;  // the quantity typed, or null for the proposed one
        uint32_t message;
    } kSales[] = {
        {"a whole stack", 20, 7, nullptr, 0x50},
        {"part of a stack", 20, 7, L"6", 0x53},
        {"a single item", 1, 9, nullptr, 0x50},
    };
    uint32_t id = 30;
    for (const auto& c : kSales) {
        SCOPED_TRACE(c.what);
        PutValued(++id, c.value, c.stack);
        Place(kInv, id, kBagId0, 0);
        const VnOpenRecord sell = {kVnSell, 77, 0, 1};
        Open(&sell);
        HFrame edit = FrGetChild(FrGetChild(FrGetChild(page, kVnSellChildDetail), kVnSellItemChildQuantity),
                                 kVnQuantityChildEdit);
        if (c.typed)
            Type(edit, c.typed);
        Press(FrGetChild(page, kVnSellChildSell));
        EXPECT_EQ(std::vector<uint32_t>{c.message}, SentIds());
        FrDestroy(window);
        ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, id}).Data(), nullptr);
    }
    // A purchase names what it receives with its count.
    PutValued(40, 10);
    stock = {40};
    buy = {{kVnBuy, 77, 0, 1}, 1.0f, 1, stock.data()};
    Open(&buy);
    Press(FrGetChild(page, kVnBuyChildBuy));
    EXPECT_EQ(std::vector<uint32_t>{0x53}, SentIds());
}

// The trader's quote cycle: a quote asked (0x52), given back on a tab
// change (0x51), asked again and bought at (0x50); the sell page's price
// checks go out as 0x52 too.
TEST_F(VnWire, TraderRequestsGoOutAsTheTradeMessages) {
    PutValued(40, 10);
    const VnTradeRecord buyRecord = {{kVnTradeBuy, 77, 0, 1}, 10, 1};
    Open(&buyRecord);
    uint32_t items[] = {40}, prices[] = {25};
    const VnPriceList list = {kVnTradeBuy, 1, items, prices};
    FrBroadcast(kChCliEventPriceList.code, uintptr_t(&list), 0);
    Press(FrGetChild(page, kVnTradeBuyChildQuote));
    EXPECT_EQ(std::vector<uint32_t>{0x52}, SentIds());
    FrSend(page, kVnPageTabChanged);
    EXPECT_EQ(std::vector<uint32_t>{0x51}, SentIds());
    Press(FrGetChild(page, kVnTradeBuyChildQuote));
    const uint32_t quote[2] = {40, 25};
    FrBroadcast(kChCliEventTradeValue.code, uintptr_t(quote), 0);
    Press(FrGetChild(page, kVnTradeBuyChildBuy));
    EXPECT_EQ((std::vector<uint32_t>{0x52, 0x50}), SentIds());
    FrDestroy(window);
    PutValued(41, 5, 3, 11, 0x20);
    Place(kInv, 41, kBagId0, 0);
    const VnTradeRecord sellRecord = {{kVnTradeSell, 77, 0, 1}, 11, 1};
    Open(&sellRecord);
    EXPECT_EQ(std::vector<uint32_t>{0x52}, SentIds());
}

// The guild service and account name pages through the character client:
// the cape bought (0x3E, the price and the design's small fields), the
// guild registered (0x3C), the faction adjusted (0x3B {0, side, 5000}), a
// hall service bought (0x3A) and the account's name sent (0x54).
TEST_F(VnWire, GuildAndAccountRequestsGoOutAsTheirMessages) {
    CtlEditSetImeOps(&kVnNoIme);
    GuCliContext* made = nullptr;
    if (!PropGet(kPropSlotGuild))
        PropSet(kPropSlotGuild, made = GuCliContextCreate());
    GuCliDeliver(GuCliOnMsg124, GuildMsg::kS124,
                 {5, GuCliId(5), L"Wardens", L"WRD", 30, 3, 0x3A, 0x7E, 0x52, 2, 7, 150, 1, 0, 0, 0, 0, 0, 0});
    GuCliDeliver(GuCliOnMsg11B, GuildMsg::kS11B, {5, GuCliId(5), 5});
    const VnOpenRecord cape = {kVnGuildTabard, 77, 100, 1};
    Open(&cape);
    Press(FrGetChild(FrGetChild(page, kVnTabardChildPattern), kTabardPatternChildRight));
    ASSERT_TRUE(FrIsEnabled(FrGetChild(page, kVnTabardChildAccept)));
    Press(FrGetChild(page, kVnTabardChildAccept));
    std::vector<GmSent> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x3Eu, sent[0].id);
    ASSERT_GE(sent[0].words.size(), 8u);
    EXPECT_EQ((std::vector<uint32_t>{100, 0x3A, 0x7E, 0x52, 2, 8, 150, 1}),
              std::vector<uint32_t>(sent[0].words.begin(), sent[0].words.begin() + 8));
    FrDestroy(window);

    const VnWordsRecord faction = {{kVnGuildAdjustFaction, 77, 0, 1}, {0, 0, 0}};
    stats[1] = 5000;
    Open(&faction);
    const FrDecodedText decoded = {0, L"Kestrel"};
    FrSendToFrame(FrGetRecord(page), kFrCodeTextDecoded.code, uintptr_t(&decoded), 0);
    HFrame edit = FrGetChild(FrGetChild(page, kVnFactionChildPanel), kFactionPanelChildEdit);
    CtlEditSetText(edit, L"Kestrel");
    FrNotify(edit, kCtlEditNotifyChanged);
    Press(FrGetChild(page, kVnFactionChildAdjust));
    EXPECT_EQ((std::vector<GmSent>{{0x3B, {0, 0, 5000}}}), TakeSent());
    FrDestroy(window);

    const VnWordsRecord hall = {{kVnGuildAddService, 77, 0, 1}, {1u << 6, 0, 0}};
    GoldCarried(kInv, 24000);  // 25000 in all, the service's price
    Open(&hall);
    Press(FrGetChild(page, kVnServicesChildBuy));
    sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x3Au, sent[0].id);
    ASSERT_GE(sent[0].words.size(), 3u);
    EXPECT_EQ(6u, sent[0].words[0]) << "the service";
    EXPECT_EQ(0u, sent[0].words[2]) << "no values";
    FrDestroy(window);

    VnGuildServices accounts = *VnGetGuildServices();
    accounts.playerCharacterName = [] { return L"Kestrel"; };
    VnSetGuildServices(&accounts);
    const VnOpenRecord name = {kVnAcctNameSet, 77, 0, 1};
    Open(&name);
    Press(FrGetChild(page, kVnAcctNameChildSet));
    HFrame dialog = FrGetChild(page, kVnAcctNameChildConfirm);
    ASSERT_TRUE(dialog);
    HFrame typed = FrGetChild(dialog, kAcctNameConfirmChildEdit);
    CtlEditSetText(typed, L"Kestrel");
    FrNotify(typed, kCtlEditNotifyChanged);
    Press(FrGetChild(dialog, kAcctNameConfirmChildConfirm));
    sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x54u, sent[0].id);
    ASSERT_GE(sent[0].words.size(), 5u);
    EXPECT_EQ(0u, sent[0].words[0]);
    EXPECT_EQ(uint32_t('K' | 'e' << 16), sent[0].words[1]) << "the name as wide characters";
    FrDestroy(window);
    if (made) {
        PropSet(kPropSlotGuild, nullptr);
        GuCliContextDestroy(made);
    }
}

namespace {

// The view's part of a dialog event: the record goes to the vendor window
// as the character client built it.
HFrame s_dialogWindow = 0;
void AddDialogPage(uint32_t, uintptr_t wparam, uintptr_t) {
    FrSend(s_dialogWindow, kVnFrameAddPage, FrWParam(kChCliEventDialog, wparam));
}

}  // namespace

// The character client's dialog messages fill the pages: each page reads
// its kind's words after the head, where the client wrote them (the
// merchant's stock and the collector's rewards after the first entry, the
// collector's wanted item in the first, the crafter's offer whole).
TEST_F(VnWire, DialogMessagesFillThePagesTheyOpen) {
    for (uint32_t id : {40u, 41u, 42u, 43u})
        PutValued(id, 10);
    const wchar_t* description = reinterpret_cast<const wchar_t*>(TextEncodeString(5));
    static const uint32_t kBuyEntries[] = {0, 40, 41}, kCollectEntries[] = {42, 43}, kCraftEntries[] = {40, 41};
    const struct {
        const char* what;
        int32_t list;
        std::function<bool()> send;
        std::vector<uint32_t> rows;
        bool wantedImage;
    } kCases[] = {
        {"merchant", kVnBuyChildList,
         [] { return ChCliRecvEntryValues(3, kBuyEntries) && ChCliRecvDialogText(kVnBuy, L""); }, {40, 41}, false},
        {"collector", kVnCollectChildRewards,
         [&] { return ChCliRecvEntryValues(2, kCollectEntries) && ChCliRecvDialogText(kVnCollect, description); },
         {43}, true},
        {"crafter", kVnCraftChildList,
         [] { return ChCliRecvEntryValues(2, kCraftEntries) && ChCliRecvDialogEntries(kVnCraft, 0); }, {40, 41},
         false},
    };
    FrRegisterBroadcast(AddDialogPage, kChCliEventDialog.code);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_dialogWindow = window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 400});
        ASSERT_TRUE(ChCliRecvDialogSpeaker(77));
        ASSERT_TRUE(c.send());
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        ASSERT_TRUE(page);
        HFrame list = CtlViewGetContent(FrGetChild(page, c.list));
        std::vector<uint32_t> rows;
        for (uint32_t id = 1; id < 50; ++id)
            if (CtlFrameListGetItem(list, int32_t(id)))
                rows.push_back(id);
        EXPECT_EQ(c.rows, rows);
        if (c.list == kVnCollectChildRewards)
            EXPECT_EQ(c.wantedImage, FrGetChild(page, kVnCollectChildWantedImage) != 0);
        FrDestroy(window);
    }
    FrUnregisterBroadcast(AddDialogPage, kChCliEventDialog.code);
    s_dialogWindow = 0;
}
