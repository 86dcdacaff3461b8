#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ChCli.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "ExeTime.h"
#include "GmGold.h"
#include "GmItemSplit.h"
#include "GmTrade.h"
#include "GmTradeCart.h"
#include "ItCliLocal.h"
#include "ItemMsgRecord.h"
#include "Mem.h"
#include "Prop.h"
#include "ScratchArchive.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "TrdCli.h"
#include "UiIcon.h"
#include <memory>
#include <new>
#include <string>

// The trade's amount controls drawn on Wine's Direct3D with a seeded item
// client, saved as "GmTradeOnScreen-<step>.png" to be looked at; the checks
// compare regions and colours.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7131, kStrings = 100300;
constexpr uint32_t kInv = 1, kBag0 = 101;
// The item image's plate and digit sheets.
constexpr uint32_t kPlateFile = 108152, kDigitFile = 107278;
constexpr uint32_t kGold = 0xFFEAB8, kRed = 0xFC423B;

class GmTradeOnScreen : public CtlScreen {
protected:
    PropContext* full = nullptr;
    std::vector<uint32_t> borrowed;
    // The cart's item images read the default archive.
    std::unique_ptr<ScratchArchive> archive;

    void SetUp() override {
        archive = std::make_unique<ScratchArchive>(L"GmTradeOnScreen");
        CtlScreen::SetUp();
        // The item images' art: a mid-grey plate, and digits as light
        // blocks, so that a drawn quantity shows as light pixels.
        archive->PutReadyTexture(kPlateFile, 128, 128, [](uint32_t, uint32_t) { return 0xFF505050u; });
        archive->PutReadyTexture(kDigitFile, 128, 64, [](uint32_t x, uint32_t y) {
            return x % 20 > 4 && x % 20 < 15 && y % 20 > 2 && y % 20 < 17 ? 0xFFF0F0F0u : 0u;
        });
        // The client libraries come from a full set made beside the test's.
        full = PropContextCreate(kPropInteractive);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(own);
        for (uint32_t i : {kPropSlotAgents, kPropSlotCharacter, kPropSlotItem, kPropSlotTrade, kPropSlotMission})
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        StartStrings();
        ItCliDownload& d = ItCliGetDownload();
        d.request = [](uint32_t, const uint32_t*, uint32_t) {};
        d.callWhenIdle = [](void (*)(), uint32_t) {};
        d.cancel = [](void (*)()) {};
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        ItCliOnMsg142(ItemMsgRecord(ItemMsgFormat::kRecv142, {kInv, 1, 0, kBag0, 10, 0}).Data(), nullptr);
        ItCliOnMsg143(ItemMsgRecord(ItemMsgFormat::kRecv143, {kInv, 5000}).Data(), nullptr);
        for (uint32_t id : {10u, 11u}) {
            ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, 1, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
            ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, id == 11 ? 5u : 1u});
            r.Text(4, TextEncodeString(9000));
            ItCliOnMsg164(r.Data(), nullptr);
        }
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 10, kBag0, 0}).Data(), nullptr);
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 11, kBag0, 1}).Data(), nullptr);
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        UiIconExit();
        archive->ReleaseTextures();
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        // The borrowed contexts go with the set that made them.
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        ItCliResetDownload();
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(own);
        archive.reset();
    }
    void StartStrings() {
        TestTextFile::StartStrings(kStringFile, {{4, L"%num1%"},
                                                   {8, L"%str1%"},
                                                   {24, L"Cancel"},
                                                   {35, L"Accept"},
                                                   {962, L"Max %num1%"},
                                                   {1099, L"Trade with %str1%"},
                                                   {1104, L"Offered"},
                                                   {1106, L"Your offer"},
                                                   {1107, L"Submit"},
                                                   {9000, L"Stone"},
                                                   {73528, L"%str1% is choosing"}},
                                   kStrings);
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(16);
            FrLayoutAll();
        }
    }
    // The frame's rect in screen units, {x0, y0, x1, y1}.
    static FrRect RectOf(HFrame frame) {
        Vec2 size{}, low{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, frame, {0, 0}, 0);
        return {low.x, low.y, low.x + size.x, low.y + size.y};
    }
    uint32_t CountIn(const FrRect& r, uint32_t colour) const {
        uint32_t n = 0;
        for (uint32_t y = uint32_t(r.y0); y < uint32_t(r.y1) && y < kScreenHeight; ++y)
            for (uint32_t x = uint32_t(r.x0); x < uint32_t(r.x1) && x < kScreenWidth; ++x)
                n += Near(colour, At(x, y), 40);
        return n;
    }
};

// The split dialog over a stack of 5 after the max button, and a gold
// display red for an amount the character cannot pay.
TEST_F(GmTradeOnScreen, SplitDialogAndAnAmountThatCannotBePaid) {
    const GmItemSplitCreate create = {11, TextEncodeString(1097), TextEncodeString(1098)};
    HFrame split = FrCreate(parent, 0, 2, GmItemSplitProc, uintptr_t(&create), nullptr);
    FrSetRect(split, {40, 400}, {400, 200});
    FrNotifyParent(FrGetChild(split, kGmItemSplitChildMax), kCtlBtnNotifyClicked.code, 0, 0);
    HFrame paid = FrCreate(parent, kGmGoldRedCarried, 3, GmGoldProc, 0, nullptr);
    FrSetRect(paid, {40, 100}, {300, 32});
    FrSend(paid, kGmGoldShow, 4000);
    HFrame unpaid = FrCreate(parent, kGmGoldRedCarried, 4, GmGoldProc, 0, nullptr);
    FrSetRect(unpaid, {40, 200}, {300, 32});
    FrSend(unpaid, kGmGoldShow, 6000);
    Settle();
    Draw("GmTradeOnScreen-Split");
    wchar_t text[8] = {};
    CtlEditGetText(FrGetChild(split, kGmItemSplitChildEdit), text, 8);
    EXPECT_EQ(std::wstring(L"5"), text);
    EXPECT_GT(CountIn(RectOf(FrGetChild(split, kGmItemSplitChildEdit)), 0xF0F0F0), 3u) << "the 5 is drawn";
    EXPECT_GT(CountIn(RectOf(unpaid), kRed), 10u);
    EXPECT_EQ(0u, CountIn(RectOf(unpaid), kGold));
    EXPECT_GT(CountIn(RectOf(paid), kGold), 10u);
    EXPECT_EQ(0u, CountIn(RectOf(paid), kRed));
}

// The trade window's full view with the partner's submitted offer: a
// stack of 5 and 700 gold above the player's empty cart. The partner's
// items and gold show only once the offer is submitted.
TEST_F(GmTradeOnScreen, TheWindowShowsThePartnersOffer) {
    constexpr uint32_t kPartner = 4, kAgent = 77;
    ChCliRecvPlayerName(kPartner, L"Wren");
    TrdCliOnOpenAck(TrdCliGetContext(), kAgent);
    ASSERT_TRUE(TrdCliGetContext()->flags & kTrdCliOpen);
    const GmTradeCreate create = {0, kPartner};
    HFrame window = FrCreate(parent, 0x20, 5, GmTradeProc, uintptr_t(&create), L"DlgTrade");
    FrSetRect(window, {200, 100}, {420, 520});
    Settle();
    HFrame cart = FrGetChild(window, kGmTradeChildCartPartner);
    HFrame gold = FrGetChild(window, kGmTradeChildGoldPartner);
    EXPECT_FALSE(FrIsShown(cart)) << "nothing offered yet";
    EXPECT_TRUE(FrIsShown(FrGetChild(window, kGmTradeChildPartnerModifying)));
    Draw("GmTradeOnScreen-Waiting");

    TrdCliOnPartnerItem(TrdCliGetContext(), 11, 5);
    TrdCliOnPartnerGold(TrdCliGetContext(), 700);
    Settle();
    Draw("GmTradeOnScreen-Offered");
    ASSERT_TRUE(FrIsShown(cart));
    ASSERT_TRUE(FrIsShown(gold));
    EXPECT_FALSE(FrIsShown(FrGetChild(window, kGmTradeChildPartnerModifying)));
    EXPECT_GT(CountIn(RectOf(gold), kGold), 10u) << "the partner's 700 gold is drawn";
    // The offered stack is in the first slot, its 5 drawn there; the
    // second slot stays empty background.
    const GmTradeCartEntry first = GmTradeCartGetEntry(cart, 0);
    EXPECT_EQ(11u, first.item);
    EXPECT_EQ(5u, first.quantity);
    EXPECT_GT(CountIn(RectOf(GmTradeCartGetSlot(cart, 0)), 0xF0F0F0), 3u) << "the stack's 5 is drawn";
    EXPECT_EQ(0u, CountIn(RectOf(GmTradeCartGetSlot(cart, 1)), 0xF0F0F0));
    TrdCliClose();
}

}  // namespace
