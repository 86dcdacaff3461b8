/*
 * Builds the account storage window: a page control whose tabs cover up to kPages storage bags
 * plus an optional material page, the storage gold display, and Deposit and Withdraw buttons. Tabs
 * ask their page control by notification for their page number and the extra page flag, and from
 * those and the usable page count pick tooltip, icon and dimming. Gold moves directly when exactly
 * one coin may move, else through a gold amount dialog whose choice MoveAmount checks again before
 * ItCliMoveGold. Gold broadcasts keep each button enabled only while its direction can move
 * something, and drags onto tabs or the window deposit.
 */
#include "InvAccount.h"
#include "CtlButton.h"
#include "CtlPage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "FrTip.h"
#include "GmGold.h"
#include "GmGoldSplit.h"
#include "InvBag.h"
#include "InvLocal.h"
#include "InvSlot.h"
#include "ItCli.h"
#include "Log.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiCtlTip.h"
#include "UiTip.h"
#include <algorithm>
#include <bit>

// The account storage window: a page control with one tab per storage bag
// (a bag pane each) and the material page, the storage gold, and the
// buttons that move gold between the character and the storage.

namespace {

// The tooltip and icon tables hold kPages + 1 entries; column kPages is reached only by page
// kPages.
constexpr uint32_t kPages = 14;
constexpr uint32_t kTabNoCaptions = 0x1000;
constexpr uint32_t kPageCaption = 18434;
constexpr uint32_t kDepositText = 796, kWithdrawText = 799;
// The amount dialogs' prompt and confirm caption, deposit and withdraw.
constexpr uint32_t kDepositPrompt = 797, kDepositOk = 798, kWithdrawPrompt = 800, kWithdrawOk = 801;
constexpr uint32_t kResultDeposit = 5;
constexpr uint32_t kTabIconFile = 277149;
constexpr uint32_t kMaterialIcon = 17;
constexpr uint32_t kTabTimer = 0;
constexpr float kTabHoverSeconds = 0.5f;

// The notifications a storage tab sends the page control it sits in.

const uint32_t kTooltips[15] = {47760, 47761, 47762, 47763, 87534,  87535,  87536, 87537,
                                87538, 100282, 100283, 100284, 100285, 100279, 18435};
const uint32_t kIcons[15] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 16, 17};

// Shared by every tab: made on the tab class's first use and closed with its last frame.
HFrameImageList s_tabIcons = 0;

struct Name {
    wchar_t text[4];
};
// FileIdToName writes into the four wide characters of Name, returned by value so callers can use
// .text at once.
Name NameOf(uint32_t fileId) {
    Name n;
    FileIdToName(fileId, n.text);
    return n;
}

// Byte size of a zero-terminated 16-bit string including its terminator: three units give 8 bytes.
uint32_t EncodedBytes(const uint16_t* text) {
    uint32_t n = 0;
    while (text[n])
        ++n;
    return (n + 1) * sizeof(uint16_t);
}

// The pages the account can use now, from the services' access bits and bought pages; see
// InvAccountUsablePages.
uint32_t Usable(uint32_t extraPage) {
    const InvServices& s = InvGetServices();
    return InvAccountUsablePages(s.accessBits(), s.extraPages(), extraPage);
}

bool HasInventory() { return InvHasInventory() != 0; }
// Without an inventory both gold counts read 0, which leaves both buttons disabled.
uint32_t Carried() { return HasInventory() ? ItCliGetGoldCharacter() : 0; }
uint32_t Stored() { return HasInventory() ? ItCliGetGoldStorage() : 0; }

// The pages of bags the account does not have: a tab that stays locked
// over an empty page.
uintptr_t LockedPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return FrDefProc(m, w, l); }

// ---- The tabs --------------------------------------------------------------

int32_t TabPage(HFrame tab) { return int32_t(FrNotify(tab, kInvTabNotifyAskPage)) - 1; }

// Each storage tab runs here on top of the product's page tab procedure.
uintptr_t TabProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        s_tabIcons = FrImageListCreateFromTexture(19, 7, 0, {32, 32}, {256, 256}, NameOf(kTabIconFile).text, 64);
        return 0;
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_tabIcons);
        s_tabIcons = 0;
        return 0;
    case kFrCodeCreate.code: {
        FrDefProc(m, w, l);
        // The page control answers page + 1, so a tab whose question goes unanswered (0) reads as
        // -1 and gets no tooltip.
        const int32_t page = TabPage(m->frame);
        if (page >= 0 && uint32_t(page) <= kPages) {
            const uint32_t extra = uint32_t(FrNotify(m->frame, kInvTabNotifyAskExtra));
            // The column, not the page, picks tooltip and icon, since the extra page moves one
            // tab's column; see InvAccountTabColumn.
            const uint32_t column = InvAccountTabColumn(uint32_t(page), Usable(extra), extra);
            const uint16_t* text = TextEncodeString(InvAccountTabTooltip(column));
            FrSetTip(m->frame, 0, UiTipTextProc, text, EncodedBytes(text));
            FrSetTipPlacement(m->frame, 10, 5, {0, 0});
            // Pages beyond the usable count are drawn at half alpha.
            if (InvAccountTabDimmed(uint32_t(page), Usable(extra), extra))
                FrSetAlpha(m->frame, 0.5f);
        }
        // Tabs are drop targets, so an item can be deposited into a page that isn't showing.
        FrMouseSetFlags(m->frame, kFrMouseDropTarget, 0);
        return 0;
    }
    case kFrCodePaint.code: {
        const auto* paint = FrWParam(kFrCodePaint, w);
        const int32_t page = TabPage(m->frame);
        if (page >= 0 && uint32_t(page) <= kPages && (paint->layers & 0x20)) {
            const uint32_t extra = uint32_t(FrNotify(m->frame, kInvTabNotifyAskExtra));
            const uint32_t column = InvAccountTabColumn(uint32_t(page), Usable(extra), extra);
            // The 32-pixel icon is centred across the tab's width at the top; on a 43-wide tab x
            // is 5.5.
            const float x = (paint->width - 32) / 2;
            FrAddImageListImage(m->frame, {x, 0, x + 32, 32}, s_tabIcons, InvAccountTabIcon(column), 5, nullptr);
        }
        return UiCtlPageTabProc(m, w, l);
    }
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        std::fill(insets, insets + 4, 0.0f);
        return 0;
    }
    case kFrCodeDrop.code: {
        const auto* drag = FrWParam(kFrCodeDrop, w);
        // With modifier bit 4 set the drop asks for a split, and the tab is clicked first so its
        // page is selected before the bag gets the drop.
        const uint32_t split = (drag->modifiers & 4) ? 1 : 0;
        if (split)
            FrSend(m->frame, kCtlBtnClick);
        // Only an item drag is accepted over a tab (0 for any other).
        const InvSlotDrop drop = {FrDragData(kInvDragItem, drag).value_or(0), split};
        FrNotify(m->frame, kInvTabNotifyDrop, &drop);
        // The hover timer stops so the tab isn't clicked again after the drop.
        FrTimerKill(m->frame, kTabTimer);
        return FrDefProc(m, w, l);
    }
    case kFrCodeDropTarget.code:
        // Holding a drag over a tab for kTabHoverSeconds clicks it through the timer case, opening
        // its page; leaving the tab stops the timer.
        if (w)
            FrTimerSet(m->frame, kTabTimer, kTabHoverSeconds);
        else
            FrTimerKill(m->frame, kTabTimer);
        return FrDefProc(m, w, l);
    case kFrCodeDragOver.code: {
        const auto* drag = FrWParam(kFrCodeDragOver, w);
        const std::optional<uint32_t> item = FrDragData(kInvDragItem, drag);
        if (item && FrIsEnabled(m->frame)) {
            // Any item may go onto a bag tab; the material tab answers only for items that have a
            // material.
            if (TabPage(m->frame) != kInvAccountMaterialPage || InvItemMaterial(*item) != kInvNoMaterial)
                FrDragAnswer(drag, kResultDeposit);
        }
        return FrDefProc(m, w, l);
    }
    // Every tab measures a fixed 43 by 32.
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {43, 32};
        return 0;
    case kFrCodeTimer.code:
        if (FrWParam(kFrCodeTimer, w)->id == kTabTimer)
            FrSend(m->frame, kCtlBtnClick);
        return FrDefProc(m, w, l);
    default:
        break;
    }
    return UiCtlPageTabProc(m, w, l);
}

// The page control of the storage: the product's page control with the
// storage tabs, answering what they ask. Its user data is the extra page
// flag.
uintptr_t PagesProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* r = FrWParam(kFrCodePreCreate, w);
        *r->style |= 0x8000;
        *r->base = UiCtlPageProc;
        return 0;
    }
    case kCtlPageMetrics.code: {
        const uintptr_t r = FrDefProc(m, w, l);
        auto* metrics = FrLParam(kCtlPageMetrics, l);
        // Only when w is 0 does the tab procedure become TabProc; otherwise the default metrics
        // stand.
        if (!w)
            metrics->tabProc = TabProc;
        return r;
    }
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        // Tabs notify with negative child ids; the pages' own notifications go to the default
        // procedure.
        if (n->childId >= 0)
            break;
        int32_t page = -1;
        // page stays -1 when the control does not answer for the tab.
        FrSend(m->frame, kCtlPageGetTabPage, uint32_t(n->childId), &page);
        switch (n->code) {
        case kInvTabNotifyDrop.code: {
            HFrame target = 0;
            FrSend(m->frame, kCtlPageGetFrame, uint32_t(page), &target);
            // The drop goes to the page's frame as a bag deposit; a page without a frame ignores
            // it.
            if (target)
                FrSend(target, kInvBagDeposit, FrWParam(kInvTabNotifyDrop, n));
            return 0;
        }
        case kInvTabNotifyAskPage.code:
            // Plus one so 0 can mean no answer; TabPage takes it off again.
            return uintptr_t(page + 1);
        case kInvTabNotifyAskExtra.code:
            // The user data holds the extra page flag set in MakePages.
            return FrGetUserData(m->frame);
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// ---- The window --------------------------------------------------------------

class CStorage : public UiClassWindow {
public:
    // 0 or 1, set in OnCreate before the pages are made and copied into the page control's user
    // data for the tabs to ask.
    uint32_t extraPage = 0;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    void UpdateButtons() {
        const uint32_t carried = Carried(), stored = Stored();
        // Deposit needs carried gold and room in storage; Withdraw needs stored gold and room on
        // the character.
        FrEnable(Child(kInvAccountChildDeposit), carried && stored < kInvStorageGoldMax);
        FrEnable(Child(kInvAccountChildWithdraw), stored && carried < kInvCarriedGoldMax);
    }
    // The dialog's gold edit follows what may move in its direction
    // (its style), and tells the amount chosen as notification 6.
    void AskAmount(int32_t id, uint32_t style, uint32_t prompt, uint32_t ok) {
        // A dialog open under the same id is closed first, so at most one exists per direction.
        if (HFrame old = Child(id))
            FrDestroy(old);
        const GmGoldSplitCreate create = {TextEncodeString(prompt), TextEncodeString(ok)};
        HFrame dialog = FrCreate(frame, style, id, GmGoldSplitProc, uintptr_t(&create), nullptr);
        if (FrIsValid(dialog))
            FrAddHandler(dialog, UiCtlDialogProc, 0);
    }
    void Deposit() {
        const uint32_t a = InvAccountDepositable();
        if (!a)
            return;
        // With exactly one coin to move no dialog opens and the move happens at once.
        if (a == 1)
            ItCliMoveGold(Carried() - 1, Stored() + 1);
        else
            AskAmount(kInvAccountChildDepositAmount, kGmGoldEditDeposit, kDepositPrompt, kDepositOk);
    }
    void Withdraw() {
        const uint32_t a = InvAccountWithdrawable();
        if (!a)
            return;
        if (a == 1)
            ItCliMoveGold(Carried() + 1, Stored() - 1);
        else
            AskAmount(kInvAccountChildWithdrawAmount, kGmGoldEditWithdraw, kWithdrawPrompt, kWithdrawOk);
    }
    // The amount comes from the player's entry: more than may move is
    // refused.
    void MoveAmount(bool deposit, uint32_t amount) {
        // The limit is worked out again since the gold may have changed while the dialog was open.
        // Example: carrying 100 with room for 30 in storage gives 30, so 50 is refused and logged.
        const uint32_t most = deposit ? InvAccountDepositable() : InvAccountWithdrawable();
        if (!amount || amount > most) {
            LogPrintfA(2, "InvAccountProc(): %s of %u gold refused, at most %u may move",
                       deposit ? "deposit" : "withdrawal", amount, most);
            return;
        }
        // ItCliMoveGold is passed both totals as they stand after the move.
        if (deposit)
            ItCliMoveGold(Carried() - amount, Stored() + amount);
        else
            ItCliMoveGold(Carried() + amount, Stored() - amount);
    }
    void MakePages(const InvAccountParam* param) {
        HFrame pages = FrCreate(frame, 0x22300, kInvAccountChildPages, PagesProc, 0, nullptr);
        FrSetUserData(pages, extraPage);
        // At most kPages bag pages, and none without an inventory.
        const uint32_t count = HasInventory() ? std::min(ItCliGetStorageBagCount(), kPages) : 0;
        if (!count)
            LogPrintfA(2, "InvAccountProc(): the storage has no bags; only locked pages are shown");
        const uint32_t d = Usable(extraPage);
        // Tabs lose their captions when there is a material page or more than one bag; only a lone
        // bag page shows kPageCaption.
        const uint32_t style = (param->materialPage || count > 1) ? kTabNoCaptions : 0;
        const uint16_t* caption = style ? nullptr : TextEncodeString(kPageCaption);
        // The page selected last time, as stored in OnChildNotify.
        const uint32_t preferred = PrGetNumber(kInvPrefStoragePage);
        for (uint32_t i = 0; i < count; ++i) {
            // A bag with no slots gets no page.
            if (!ItCliGetBagSlotCount(kInvStorageBagFirst + i))
                continue;
            CtlPageAddPage(pages, caption, style, int32_t(i), InvBagProc, kInvStorageBagFirst + i);
            // Pages at or past the usable count keep a disabled tab, and the saved page is
            // selected only when usable. Example: with 5 usable pages, tabs 5 and up are disabled.
            if (i >= d)
                FrSend(pages, kCtlPageDisableTab, i);
            else if (i == preferred)
                FrSend(pages, kCtlPageSelect, i);
        }
        // The pages the account has no bags for keep their tabs, locked.
        for (uint32_t i = count; i < kPages; ++i) {
            // Locked pages have no bag (user data 0) and only the default procedure.
            CtlPageAddPage(pages, caption, style, int32_t(i), LockedPageProc, 0);
            FrSend(pages, kCtlPageDisableTab, i);
        }
        if (param->materialPage) {
            // The material page is added after all kPages bag and locked pages.
            CtlPageAddPage(pages, nullptr, kTabNoCaptions, kInvAccountMaterialPage, InvElementBagProc, kInvMaterialBag);
            if (preferred == uint32_t(kInvAccountMaterialPage))
                FrSend(pages, kCtlPageSelect, uint32_t(kInvAccountMaterialPage));
        }
    }

    void OnCreate(const uintptr_t* create) override {
        const auto* param = reinterpret_cast<const InvAccountParam*>(create[0]);
        // A null parameter means no material page and no extra page.
        const InvAccountParam none = {0, 0, 0};
        if (!param)
            param = &none;
        extraPage = param->extraPage ? 1 : 0;
        MakePages(param);
        // The storage's gold, on the product panel; its icons drag the
        // storage's gold out (the end comes back as notification 6).
        HFrame gold = FrCreate(frame, 0x300 | kGmGoldStored, kInvAccountChildGold, GmGoldProc, 0, nullptr);
        if (FrIsValid(gold))
            FrAddHandler(gold, UiCtlPanelProc, 0);
        FrCreate(frame, 0, kInvAccountChildDeposit, UiCtlButtonProc, uintptr_t(TextEncodeString(kDepositText)),
                 nullptr);
        FrCreate(frame, 0, kInvAccountChildWithdraw, UiCtlButtonProc, uintptr_t(TextEncodeString(kWithdrawText)),
                 nullptr);
        FrMouseSetFlags(frame, kFrMouseDropTarget, 0);
        // These broadcasts reach InvAccountProc, which refreshes the buttons.
        FrRegisterBroadcast(frame, kItCliEventGoldCarried.code);
        FrRegisterBroadcast(frame, kItCliEventGoldStored.code);
        UpdateButtons();
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kInvAccountChildPages:
            // The selected page is saved so the next storage window opens on it.
            if (n->code == kCtlPageNotifySelected.code)
                PrSetNumber(kInvPrefStoragePage, FrWParam(kCtlPageNotifySelected, n));
            break;
        case kInvAccountChildDeposit:
            if (n->code == kCtlBtnNotifyClicked.code)
                Deposit();
            break;
        case kInvAccountChildWithdraw:
            if (n->code == kCtlBtnNotifyClicked.code)
                Withdraw();
            break;
        case kInvAccountChildDepositAmount:
        case kInvAccountChildWithdrawAmount:
            if (n->code == kGmGoldSplitNotifyChosen.code)
                MoveAmount(n->childId == kInvAccountChildDepositAmount, FrWParam(kGmGoldSplitNotifyChosen, n));
            break;
        case kInvAccountChildGold:
            // A gold drag from the display ended; a target that took it
            // withdraws.
            if (n->code == kGmGoldNotifyDragEnded.code) {
                const FrDragMsg* end = FrWParam(kGmGoldNotifyDragEnded, n);
                // Clicking Withdraw runs Withdraw(), so one coin moves at once or the withdraw
                // amount dialog opens.
                if (end && end->answer)
                    FrSend(Child(kInvAccountChildWithdraw), kCtlBtnClick);
            }
            break;
        default:
            break;
        }
    }
    // One sequence serves both passes: with total it measures and adds up, without it docks, so
    // layout and measure agree. Gold gets a fixed height of 24, then a half-font gap, the two
    // buttons at least 120 wide, a full-font gap, and the pages take what is left.
    void Stack(FrRect* rect, Vec2* total) {
        const float f = FrGetFontHeight(frame);
        FrDockSize gold = {kFrDockHeightFixed, 0, 24, 0, 0, 0, 0};
        FrDockSize button = {kFrDockWidthAtLeast, 120, 0, 0, 0, 0, 0};
        auto dock = [&](int32_t id, FrDockSize* size) {
            if (total)
                FrDockMeasure(Child(id), 0x112, rect, total, size);
            else
                FrDock(Child(id), 0x112, rect, size);
        };
        auto gap = [&](float amount) {
            if (total)
                FrRectInsetAccumulate(0x10, rect, amount, total);
            else
                FrRectInset(0x10, rect, amount);
        };
        dock(kInvAccountChildGold, &gold);
        gap(f / 2);
        dock(kInvAccountChildDeposit, &button);
        FrDockSize button2 = button;
        dock(kInvAccountChildWithdraw, &button2);
        gap(f);
        dock(kInvAccountChildPages, nullptr);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Stack(&rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* r) override {
        // A side given as 0 or less measures as 100000, so nothing is cut short.
        FrRect rect = {0, 0, r->availableWidth > 0 ? r->availableWidth : 100000.0f,
                       r->availableHeight > 0 ? r->availableHeight : 100000.0f};
        Vec2 total = {0, 0};
        Stack(&rect, &total);
        *r->size = total;
    }
};

}  // namespace

// Example: access bits 0b101 give min(1 + 2, 4) = 3, twelve bought pages count as 9, and the extra
// page adds 1, so 13. The largest result is 4 + 9 + 1 = 14, kPages.
uint32_t InvAccountUsablePages(uint32_t accessBits, uint32_t boughtPages, uint32_t extraPage) {
    return std::min(1u + uint32_t(std::popcount(accessBits)), 4u) + std::min(boughtPages, 9u) + (extraPage ? 1 : 0);
}

// Without the extra page, and for page kPages, the column is the page. With it, the last usable
// page takes column 13 and later pages shift back one. Example, 5 usable: page 4 gives 13, page 6
// gives 5, page 2 stays 2.
uint32_t InvAccountTabColumn(uint32_t page, uint32_t usable, uint32_t extraPage) {
    ASSERT(page <= kPages);
    if (!extraPage || page == kPages)
        return page;
    if (usable && page == usable - 1)
        return 13;
    if (page >= usable)
        return page - 1;
    return page;
}

uint32_t InvAccountTabTooltip(uint32_t column) {
    ASSERT(column < std::size(kTooltips));
    return kTooltips[column];
}

uint32_t InvAccountTabIcon(uint32_t column) {
    ASSERT(column < std::size(kIcons));
    return kIcons[column];
}

// Only pages at or beyond the usable count and below kPages can be dimmed.
bool InvAccountTabDimmed(uint32_t page, uint32_t usable, uint32_t extraPage) {
    return page >= usable && page < kPages && InvAccountTabIcon(InvAccountTabColumn(page, usable, extraPage)) !=
                                                  kMaterialIcon;
}

// Example: room for 30 more in storage while 100 are carried gives 30; a full storage gives 0.
uint32_t InvAccountDepositable() {
    const uint32_t stored = Stored();
    if (stored >= kInvStorageGoldMax)
        return 0;
    return std::min(Carried(), kInvStorageGoldMax - stored);
}

// The room left on the character, capped by what is stored.
uint32_t InvAccountWithdrawable() {
    const uint32_t carried = Carried();
    if (carried >= kInvCarriedGoldMax)
        return 0;
    return std::min(Stored(), kInvCarriedGoldMax - carried);
}

uintptr_t InvAccountProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // A gold drag is accepted over the window only while something can be deposited.
    case kFrCodeDragOver.code: {
        const auto* drag = FrWParam(kFrCodeDragOver, w);
        if (FrDragIs(kInvDragGold, drag) && InvAccountDepositable())
            FrDragAnswer(drag, kResultDeposit);
        return UiCtlInstance<CStorage>(m, w, l);
    }
    case kFrCodeDrop.code: {
        const auto* drag = FrWParam(kFrCodeDrop, w);
        // Dropping gold clicks Deposit, which makes the same one-coin-or-dialog choice as a click.
        if (FrDragIs(kInvDragGold, drag))
            FrSend(FrGetChild(m->frame, kInvAccountChildDeposit), kCtlBtnClick);
        return UiCtlInstance<CStorage>(m, w, l);
    }
    case kItCliEventGoldCarried.code:
    case kItCliEventGoldStored.code:
        // The gold broadcasts end here and reach no other handler.
        UiCtlInstanceGetObject<CStorage>(m)->UpdateButtons();
        return 0;
    default:
        break;
    }
    // Codes from kFrFirstControlCode up end here with 0; the rest go to the CStorage instance.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CStorage>(m, w, l);
}
