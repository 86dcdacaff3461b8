/*
 * Builds a hero unlock page whose children are help text, a balance line, a price line that starts
 * hidden, Unlock and Exit buttons and the hero list, and then listens for stat, service-value,
 * service-close and trade-items broadcasts. Hero records from a trade-items event are checked and
 * passed to the list. The list reports the selected hero back, and that choice drives the price
 * line and whether Unlock is enabled. Unlock stores the hero in pendingHero and sends a dialog
 * choice. The matching result clears pendingHero and, on success, marks the hero unlocked in both
 * the page's bit array and the list row. The refresh methods read three pieces of state: the
 * current points, selected and the unlocked bits.
 */
#include "VnLocal.h"
#include <algorithm>
#include <initializer_list>
#include <optional>
#include "Array.h"
#include "ChCli.h"
#include "ConstChar.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrText.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiError.h"

// The hero unlock page (vendor kind 14): the balance, the heroes the vendor
// offers, the price or the unlocked line of the selected one and the
// Unlock request, sent as a dialog choice naming the hero.

namespace {

// Text ids passed to TextEncodeString and TextEncodeStringArgs. kTextPrice and kTextOwned fill the
// price line; the others label the fixed children.
constexpr uint32_t kTextHelp = 54517, kTextBalance = 1070, kTextUnlock = 35046, kTextExit = 967;
constexpr uint32_t kTextPrice = 54516, kTextOwned = 54559;
// kColourShort marks a price above the current points, kColourOwned a hero already unlocked, and
// kColourGold the balance.
constexpr uint32_t kColourGold = 0xFFFFEAB8u, kColourPlain = 0xFFF0F0F0u, kColourOwned = 0xFFA0A0A0u,
                   kColourShort = 0xFFFC423Bu;
// Unlock ORs this with the hero id, so hero 5 is sent as 0x0E000005.
constexpr uint32_t kChoiceHero = 0x0E000000;
constexpr uint32_t kBitsStep = 64;

void SetColour(HFrame text, uint32_t colour) { FrSend(text, kCtlTextSetColour, &colour); }

class CVnUnlockHeroPage : public UiClassWindow {
public:
    // create[0] carries the page's open record, and only its kind is checked. Every child is
    // created before the three refreshes because Child() asserts that each id exists.
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnOpenRecord*>(create[0]);
        ASSERT(record && record->kind == kVnUnlockHero);
        HFrame help = FrCreate(frame, 0x100, kVnUnlockHeroChildHelp, CtlTextMlProc, 0, L"TxtHelp");
        CtlTextMlSetText(help, TextEncodeString(kTextHelp));
        FrCreate(frame, 0x100, kVnUnlockHeroChildBalance, CtlTextProc, 0, L"TxtBalance");
        // The price line starts hidden; RefreshPrice shows it only once a hero is selected.
        HFrame price = FrCreate(frame, 0x100 | kFrStyleHidden, kVnUnlockHeroChildPrice, CtlTextProc, 0, L"TxtPrice");
        FrSetPriority(price, 1);
        FrCreate(frame, 0x20100, kVnUnlockHeroChildUnlock, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextUnlock)),
                 L"BtnUnlock");
        FrCreate(frame, 0x20100, kVnUnlockHeroChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        FrCreate(frame, 0, kVnUnlockHeroChildList, VnUnlockHeroListProc, 0, L"Heroes");
        RefreshBalance();
        RefreshPrice();
        RefreshButton();
        for (uint32_t code : std::initializer_list<uint32_t>{kChCliEventStat.code, kChCliEventServiceValue.code, kChCliEventTradeItems.code, kChCliEventServiceClose.code})
            FrRegisterBroadcast(frame, code);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kVnUnlockHeroChildList:
            // A double-click is turned into a click on the Unlock button, so both paths end in the
            // same button notification.
            if (n->code == kVnHeroListNotifyDoubleClick.code) {
                FrSend(Child(kVnUnlockHeroChildUnlock), kCtlBtnClick);
            } else if (n->code == kVnHeroListNotifySelected.code) {
                // The list also sends this notification with no hero when its selection is
                // cleared. RefreshPrice and RefreshButton treat a selected value of 0 as nothing
                // chosen.
                selected = FrWParam(kVnHeroListNotifySelected, n);
                RefreshButton();
                RefreshPrice();
            }
            break;
        case kVnUnlockHeroChildUnlock:
            if (n->code == kCtlBtnNotifyClicked.code)
                Unlock();
            break;
        case kVnUnlockHeroChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kVnPageNotifyClose);
            break;
        default:
            break;
        }
    }

    bool IsUnlocked(uint32_t hero) const { return ArrayBitsTest(unlocked, hero); }
    // Grows the word array to hero / 32 + 1 words before setting the bit. For example, hero 70
    // needs 3 words, which cover bits 0 to 95.
    void SetUnlocked(uint32_t hero) {
        const uint32_t words = hero / 32 + 1;
        if (unlocked.Count() < words) {
            const uint32_t old = unlocked.Count();
            unlocked.Resize(words);
            // New words are zeroed so that no hero past the old size reads as unlocked.
            std::fill(unlocked.begin() + old, unlocked.end(), 0u);
        }
        ArrayBitsSetField(&unlocked, hero, 1, 1);
    }

    void RefreshBalance() {
        HFrame balance = Child(kVnUnlockHeroChildBalance);
        // The balance is read from VnUnlockPoints on every call, so a stat broadcast only has to
        // call this again.
        CtlTextSetText(balance, TextEncodeStringArgs(kTextBalance, 1, VnUnlockPoints(), 0));
        SetColour(balance, kColourGold);
    }
    void RefreshPrice() {
        HFrame line = Child(kVnUnlockHeroChildPrice);
        if (!selected) {
            FrShow(line, 0);
            return;
        }
        const ConstChar::CHero* hero = ConstHeroGet(selected);
        // An unlocked hero shows its name in the owned line in grey. Any other hero shows its
        // price, in red when the points fall short: 300 points against a price of 500 gives
        // kColourShort.
        if (IsUnlocked(selected)) {
            CtlTextSetText(line, TextEncodeStringArgs(kTextOwned, 10, TextEncodeString(hero->nameId), 0));
            SetColour(line, kColourOwned);
        } else {
            CtlTextSetText(line, TextEncodeStringArgs(kTextPrice, 1, hero->value, 0));
            SetColour(line, VnUnlockPoints() < hero->value ? kColourShort : kColourPlain);
        }
        FrShow(line, 1);
    }
    void RefreshButton() {
        // The button needs a selection, no request in flight, a hero not yet unlocked and enough
        // points: a balance of 500 against a price of 500 enables it. Short-circuiting means
        // ConstHeroGet is never called with 0.
        const bool enable = selected && !pendingHero && !IsUnlocked(selected) &&
                            VnUnlockPoints() >= ConstHeroGet(selected)->value;
        FrEnable(Child(kVnUnlockHeroChildUnlock), enable ? 1 : 0);
    }

    void Unlock() {
        // Reached through the Unlock button's click, which RefreshButton enables only when both
        // conditions hold.
        ASSERT(!pendingHero && selected);
        // Setting pendingHero first lets RefreshButton disable the button, and lets OnResult later
        // accept the answer for this hero.
        pendingHero = selected;
        VnSendDialogChoice(pendingHero | kChoiceHero);
        RefreshButton();
    }

    // The records come from the server: a hero the tables do not know, or
    // one listed twice, gets no row.
    void AddHeroes(const ChCliTradeItemsEvent* heroes) {
        if (!heroes)
            return;
        if (heroes->count && !heroes->items) {
            LogPrintfA(2, "VnUnlockHeroProc(): %u heroes without their records", heroes->count);
            return;
        }
        for (uint32_t i = 0; i < heroes->count; ++i) {
            const uint32_t* record = heroes->items[i].words;
            const uint32_t hero = record[kVnHeroWordId];
            // Id 0 and ids past the hero table get no row, since ConstHeroGet and the row would
            // both index that table.
            if (!hero || hero >= ConstHeroTable().Count()) {
                LogPrintfA(2, "VnUnlockHeroProc(): hero %u is unknown; left out", hero);
                continue;
            }
            VnHeroDetail known{};
            // Asks the list for this hero's row detail. The list leaves the zeroed record
            // untouched when no row exists, so a non-zero known.hero means a duplicate.
            FrSend(Child(kVnUnlockHeroChildList), kVnHeroListGetDetail, hero, &known);
            if (known.hero) {
                LogPrintfA(2, "VnUnlockHeroProc(): hero %u listed twice; listed once", hero);
                continue;
            }
            // The page's bit is set before the row is added, so the page and the row agree about
            // the unlocked state from the start.
            if (record[kVnHeroWordFlags] & kVnHeroUnlocked)
                SetUnlocked(hero);
            FrSend(Child(kVnUnlockHeroChildList), kVnHeroListAdd, record);
        }
    }

    // The answer to a vendor request of the kind: the server's error code
    // when it failed, none when it succeeded.
    void OnResult(uint32_t kind, std::optional<uint32_t> error) {
        // Answers for other vendor kinds, and answers that arrive when no request is pending, are
        // ignored.
        if (kind != kVnUnlockHero || !pendingHero)
            return;
        const uint32_t hero = pendingHero;
        // Cleared before any refresh so that RefreshButton can enable Unlock again.
        pendingHero = 0;
        if (error) {
            RefreshButton();
            // Any earlier error dialog is destroyed first, so only one child carries
            // kVnUnlockHeroChildError.
            if (HFrame old = FrGetChild(frame, kVnUnlockHeroChildError))
                FrDestroy(old);
            UiShowErrorDialog(frame, kVnUnlockHeroChildError,
                              TextEncodeString(VnErrorTextId(kVnUnlockHero, *error)), 0, 0);
            return;
        }
        SetUnlocked(hero);
        FrSend(Child(kVnUnlockHeroChildList), kVnHeroListMarkUnlocked, hero);
        RefreshPrice();
        RefreshButton();
    }

    // Lays out the children from the top down: help, balance on the right, Exit and Unlock at the
    // bottom right, the price line above them, and the list in what is left.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (r->clientWidth <= 0 || r->clientHeight <= 0)
            return;
        const float h = FrGetFontHeight(frame);
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(Child(kVnUnlockHeroChildHelp), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, h);
        FrDock(Child(kVnUnlockHeroChildBalance), kFrDockTop | kFrDockRight | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, h);
        // The buttons are docked in a copy of rect, so their strip does not cut rect. Exit cuts
        // width, so Unlock lands to its left in the same strip.
        FrRect buttons = rect;
        FrDockSize exit = {kFrDockWidthAtMost, 100, 0, 0, 0, 0, 0};
        FrDock(Child(kVnUnlockHeroChildExit), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &buttons, &exit);
        FrDockSize unlock = {kFrDockWidthAtMost, 100, 0, 0, 0, 0, 0};
        FrDock(Child(kVnUnlockHeroChildUnlock), kFrDockBottom | kFrDockRight, &buttons, &unlock);
        // Leaves room for the taller button plus half a line: with h = 16 and buttons 24 and 28
        // high, rect loses 36.
        FrRectInset(kFrDockBottom, &rect, h / 2 + std::max(exit.outHeight, unlock.outHeight));
        FrDock(Child(kVnUnlockHeroChildPrice), kFrDockBottom | kFrDockRight | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockBottom, &rect, h);
        FrDock(Child(kVnUnlockHeroChildList), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {600, 420}; }

    // Every child id used by the page exists after OnCreate; the assert catches a missing one.
    HFrame Child(int32_t id) const {
        HFrame child = FrGetChild(frame, id);
        ASSERT(child);
        return child;
    }

    // Non-zero only between Unlock and the matching OnResult.
    uint32_t pendingHero = 0;
    uint32_t selected = 0;
    // One bit per hero id, set by SetUnlocked from server flags or a successful unlock.
    ArrayBits unlocked{kBitsStep};
};

}  // namespace

// Messages below kFrFirstControlCode go to the window wrapper. Broadcasts are handled here and
// then still passed to FrDefProc.
uintptr_t VnUnlockHeroProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CVnUnlockHeroPage>(m, w, l);
    auto* page = UiCtlInstanceGetObject<CVnUnlockHeroPage>(m);
    switch (m->code) {
    case kChCliEventStat.code:
        // Only a change in unlock points matters here. The price colour and the button both depend
        // on the balance, so all three refreshes run.
        if (w == kVnStatUnlockPoints) {
            page->RefreshBalance();
            page->RefreshPrice();
            page->RefreshButton();
        }
        break;
    case kChCliEventServiceValue.code:
        if (const ChCliServiceValueEvent* e = FrWParam(kChCliEventServiceValue, w))
            page->OnResult(e->kind, e->value);
        break;
    case kChCliEventServiceClose.code:
        if (const uint32_t* kind = FrWParam(kChCliEventServiceClose, w))
            page->OnResult(*kind, std::nullopt);
        break;
    case kChCliEventTradeItems.code:
        page->AddHeroes(FrWParam(kChCliEventTradeItems, w));
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
