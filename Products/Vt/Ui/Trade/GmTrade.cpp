/*
 * Runs the trade window between the player and one partner as a UI class window over the trade
 * client (TrdCli). A window opened from a request first shows a prompt with View and Decline
 * buttons, and builds the full offer view only once it is viewed; otherwise the full view is built
 * at once. Player actions that change the offer ask the trade client for one request, record it in
 * transaction and disable the controls. The Done or Refused broadcast then reaches
 * GmTradeRequestDone through GmTradeProc and OnEvent, which moves state, drains queued cart
 * removals one request at a time and enables the controls again. Partner changes, the server's
 * lock and the trade's end arrive as further broadcasts handled in OnEvent.
 */
#include "GmTrade.h"
#include "Array.h"
#include "ChCliQuery.h"
#include "CommCli.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlText.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmGold.h"
#include "GmTradeCart.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "TrdCli.h"
#include "UiApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiGroup.h"

namespace {

// Channel that every SystemLine message is written to.
constexpr uint32_t kChannelSystem = 10;
// kTextNone is the Modify button's caption in any state other than Editing, Submitted or Accepted,
// which is the locked trade; see RefreshControls.
constexpr uint32_t kTextEmpty = 1, kTextSeparator = 2, kTextListSeparator = 9, kTextNone = 100298;
enum : uint32_t {
    kTextCaption = 1099,
    kTextCompletedPartner = 1100,
    kTextCompletedPlayer = 1101,
    kTextWithdraw = 1102,
    kTextPartnerLine = 1103,
    kTextPartnerOffer = 1104,
    kTextPartnerChanged = 1105,
    kTextPlayerOffer = 1106,
    kTextSubmit = 1107,
    kTextPromptLine = 1108,
    kTextView = 1109,
    kTextMarkedItems = 1110,
    kTextClosed = 1113,
    kTextDecline = 19,
    kTextCancel = 24,
    kTextYes = 25,
    kTextNo = 26,
    kTextAccept = 35,
    kTextWarnModified = 40466,
    kTextPartnerModifying = 73528,
    kTextBoundItems = 77619,
    kTextConfirmAccept = 77620,
};
constexpr uint32_t kSoundClosed = 134907, kSoundCompleted = 134909;
// Item model flags. A bound item is named in the accept confirmation, and a counted item is listed
// with its quantity in the completion lines.
constexpr uint32_t kClassBound = 0x40000000, kClassCounted = 0x80000;
// Colour sent to the partner-changed warning text in BuildFullView.
constexpr uint32_t kWarnColour = 0xFFFC423Bu;
// Least width of every docked button, and least height of the partner's offer row, in both layout
// and measuring.
constexpr float kButtonMinWidth = 100, kRowLeast = 14;

enum : uint32_t {
};
// Trade client broadcasts registered on the window in OnCreate; GmTradeProc passes their codes on
// to OnEvent.
constexpr uint32_t kEvents[] = {kTrdCliEventClosed.code,          kTrdCliEventPartnerGold.code, kTrdCliEventEnded.code,
                                kTrdCliEventPartnerSignal.code,     kTrdCliEventPartnerCleared.code,  kTrdCliEventLocked.code,
                                kTrdCliEventNotice.code,    kTrdCliEventRefused.code,          kTrdCliEventDone.code};

// Plays the sound stored under a file id. The name buffer is zeroed first, so characters
// FileIdToName leaves unwritten are terminators.
void PlaySound(uint32_t fileId) {
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}

// Writes a line to the system channel; used for the partner's signal, the closed notice and the
// completion lists.
void SystemLine(const uint16_t* text) { CommCliShowMessage(kChannelSystem, text); }

// State machine for one trade. state moves from Prompt to Editing when viewed, and from Editing to
// Submitted to Accepted as requests succeed. It goes back to Editing on withdraw or unaccept, to
// Locked on the server's lock, and to Closing on a successful cancel. transaction holds the one
// request in flight, kGmTradeNone when idle.
class CTradeWindow : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override;
    // Frees the removal queue's storage when the window goes.
    void OnDestroy() override { removals.Free(); }
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnMayClose(uint32_t* veto) override;
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override;
    void OnMeasure(const FrMeasureRecord* measure) override;

    // GmTradeProc routes every message code at or above its event bound here.
    void OnEvent(uint32_t code, uintptr_t wparam);
    void GmTradeClose(bool tellParent);

    // Bits kGmTradePartnerSubmitted and kGmTradePartnerChanged, set by the partner gold and
    // partner cleared events. They are kept even while the prompt shows, so the full view starts
    // with them.
    uint32_t partnerFlags = 0;
    // Number carried by the trade client's notice event, shown in the partner status text.
    uint32_t partnerValue = 0;
    uint32_t partner = 0;
    // Item ids from the player's cart whose removal from the offer is still to be asked, oldest
    // first. A 0 entry is queued by GmTradeGoldChanged only to force a submitted or accepted offer
    // back to Editing, where it is dropped.
    Array<uint32_t> removals{64};
    int32_t state = kGmTradePrompt;
    // The request whose Done or Refused broadcast is awaited. At most one is in flight; each
    // sender checks it first.
    int32_t transaction = kGmTradeNone;
    bool lockedUnseen = false;  // the server locked the trade while the prompt showed

private:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    // Returns an empty string rather than null when the client holds no name, so text building and
    // TrdCliSetPartnerName always get a string.
    const wchar_t* PartnerName() const {
        const wchar_t* name = ChCliGetPlayerRawName(partner);
        return name ? name : L"";
    }
    void CancelWithoutName();
    void BuildPrompt();
    void BuildFullView();
    void GmTradeView();
    void GmTradeLock();
    void GmTradeStartRequest(int32_t t);
    void GmTradePrimary();
    void GmTradeAddItem(const GmTradeCartEntry* entry);
    void GmTradeGoldChanged(uint32_t gold);
    void GmTradeProcessRemovals();
    void GmTradeAcceptPressed();
    void GmTradeAccept();
    void GmTradeRequestDone(bool success);
    void RefreshControls();
    void GmTradeUpdateAcceptButton();
    void GmTradeRefreshPartner();
    void GmTradeUpdatePartnerStatus();
    void GmTradeCompleted();
    const uint16_t* OfferList(uint32_t gold, uint32_t count, const TrdCliEntry* items);
};

// The partner's name comes from the server's player records: a partner
// the client holds no name for cannot be shown, so the window asks to
// call the trade off and closes when the server agrees.
void CTradeWindow::CancelWithoutName() {
    // A non-empty name ends the check; both a null and an empty name go on to the cancel.
    const wchar_t* name = ChCliGetPlayerRawName(partner);
    if (name && name[0])
        return;
    LogPrintfA(2, "GmTradeProc(): partner %u has no name; the trade is cancelled", partner);
    if (TrdCliIsBusy() || transaction != kGmTradeNone)
        return;
    ASSERT(TrdCliCancel());
    // Once the cancel succeeds, GmTradeRequestDone moves to Closing and closes the window with the
    // parent told.
    GmTradeStartRequest(kGmTradeCancel);
}

void CTradeWindow::OnCreate(const uintptr_t* create) {
    // The create data's first word points at a GmTradeCreate holding the partner and whether this
    // window answers a request.
    const auto* c = reinterpret_cast<const GmTradeCreate*>(create[0]);
    ASSERT(c);
    partner = c->partner;
    // Every broadcast is registered before any view is built, so events such as the lock are
    // recorded even while the prompt shows.
    for (uint32_t code : kEvents)
        FrRegisterBroadcast(frame, code);
    if (c->request) {
        state = kGmTradePrompt;
        BuildPrompt();
    } else {
        state = kGmTradeEditing;
        // The trade client gets the partner's name only once the full view exists; the prompt path
        // sets it in GmTradeView.
        TrdCliSetPartnerName(PartnerName());
        BuildFullView();
    }
    FrSetCaption(frame, TextEncodeStringArgs(kTextCaption, 7, PartnerName(), 0));
    // Runs last, after the children and caption exist, since its cancel request disables children
    // through GmTradeStartRequest.
    CancelWithoutName();
}

void CTradeWindow::BuildPrompt() {
    // Prompt text, then View and Decline buttons; OnSizeChanged and OnMeasure lay out these three
    // children in the prompt state.
    FrCreate(frame, 0x40300, kGmTradeChildPrompt, CtlTextProc,
             uintptr_t(TextEncodeStringArgs(kTextPromptLine, 7, PartnerName(), 0)), L"TxtPrompt");
    FrCreate(frame, 0x20300, kGmTradeChildView, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextView)), L"BtnView");
    FrCreate(frame, 0x20300, kGmTradeChildDecline, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextDecline)),
             L"BtnDecline");
}

void CTradeWindow::BuildFullView() {
    const wchar_t* name = PartnerName();
    // Builds every child of the offer view. GmTradeRefreshPartner then sets which partner children
    // show from partnerFlags, which may already hold flags gathered while the prompt showed.
    FrCreate(frame, 0x20300, kGmTradeChildModify, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextSubmit)),
             L"BtnModify");
    FrCreate(frame, 0x20300, kGmTradeChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
             L"BtnCancel");
    FrCreate(frame, 0x20300, kGmTradeChildAccept, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextAccept)),
             L"BtnAccept");
    FrCreate(frame, 0x20300, kGmTradeChildPartnerOffer, CtlTextProc,
             uintptr_t(TextEncodeStringArgs(kTextPartnerOffer, 7, name, 0)), L"TxtPartnerOffer");
    FrCreate(frame, 0x80300, kGmTradeChildGoldPartner, GmGoldProc, 0, L"GoldPartner");
    HFrame modifying =
        FrCreate(frame, 0x24300, kGmTradeChildPartnerModifying, CtlTextProc,
                 uintptr_t(TextEncodeStringArgs(kTextPartnerModifying, 7, name, 1, partnerValue, 0)),
                 L"TxtPartnerModifying");
    FrAddHandler(modifying, UiCtlTipProc, 0);
    // This warning is shown only when the partner has both submitted and changed the offer, and
    // its shy text watches the partner cart child.
    HFrame warn = FrCreate(frame, 0x24300, kGmTradeChildWarnModified, UiCtlTextShyProc,
                           uintptr_t(TextEncodeString(kTextWarnModified)), L"TxtWarnModified");
    FrAddHandler(warn, UiCtlTipProc, 0);
    const uint32_t red = kWarnColour;
    FrSend(warn, kCtlTextSetColour, &red);
    FrSend(warn, kCtlTextSetEffects, 8);
    FrSend(warn, kUiTextShyWatch, kGmTradeChildCartPartner);
    FrSetPriority(warn, 1);
    FrCreate(frame, 0x20300, kGmTradeChildPlayerOffer, CtlTextProc, uintptr_t(TextEncodeString(kTextPlayerOffer)),
             L"TxtPlayerOffer");
    FrCreate(frame, 0x4300, kGmTradeChildGoldPlayer, GmGoldEditCtlProc, 0, L"GoldEditPlayer");
    FrCreate(frame, 0x1300, kGmTradeChildCartPartner, GmTradeCartProc, 0, L"CartPartner");
    FrCreate(frame, 0x300, kGmTradeChildCartPlayer, GmTradeCartProc, 0, L"CartPlayer");
    GmTradeUpdateAcceptButton();
    GmTradeRefreshPartner();
    // With the partner not yet submitted, the status line is rewritten at once, so a changed
    // partner gets the changed text rather than the creation text.
    if (!(partnerFlags & kGmTradePartnerSubmitted))
        GmTradeUpdatePartnerStatus();
}

void CTradeWindow::GmTradeLock() {
    // Freezes the player's cart and sends the gold edit its follow message. Locked then survives
    // later request answers; see GmTradeRequestDone.
    state = kGmTradeLocked;
    FrSend(Child(kGmTradeChildCartPlayer), kGmTradeCartFreeze, 1);
    FrSend(Child(kGmTradeChildGoldPlayer), kGmGoldEditFollow, 0);
}

void CTradeWindow::GmTradeView() {
    ASSERT(state == kGmTradePrompt);
    state = kGmTradeEditing;
    // The prompt's three children go before the full view is built in their place.
    for (int32_t id : {kGmTradeChildPrompt, kGmTradeChildDecline, kGmTradeChildView})
        if (HFrame child = Child(id))
            FrDestroy(child);
    BuildFullView();
    // A lock that came while the prompt showed is applied now that the cart and gold edit exist.
    if (lockedUnseen)
        GmTradeLock();
    TrdCliSetPartnerName(PartnerName());
    // The parent told of the viewing may destroy this window, so the handle is kept in a local and
    // checked before the object is used again.
    const HFrame self = frame;
    FrNotify(self, kGmTradeNotifyViewed);
    if (FrIsValid(self))
        CancelWithoutName();
}

void CTradeWindow::GmTradeStartRequest(int32_t t) {
    // Only one request may be in flight; callers check transaction, and mostly TrdCliIsBusy,
    // first.
    ASSERT(transaction == kGmTradeNone);
    transaction = t;
    // In the prompt only View and Decline exist to disable; RefreshControls enables them again.
    if (state == kGmTradePrompt) {
        FrEnable(Child(kGmTradeChildView), 0);
        FrEnable(Child(kGmTradeChildDecline), 0);
        return;
    }
    // In the full view the player's offer controls stay disabled until RefreshControls runs. That
    // happens once the answer is in and no removal is queued.
    FrSend(Child(kGmTradeChildCartPlayer), kGmTradeCartSetReadOnly, 1);
    for (int32_t id : {kGmTradeChildGoldPlayer, kGmTradeChildAccept, kGmTradeChildCancel, kGmTradeChildModify})
        FrEnable(Child(id), 0);
}

// Every request below is asked only when the state allows it, so the
// trade client's refusal at the moment of asking is a broken invariant.
void CTradeWindow::GmTradePrimary() {
    // A busy trade client ignores the press.
    if (TrdCliIsBusy())
        return;
    switch (state) {
    case kGmTradeEditing: {
        // The submitted gold is read from the player's gold edit at the moment of submitting.
        const uint32_t gold = FrAsk(Child(kGmTradeChildGoldPlayer), kGmGoldEditGetValue);
        ASSERT(TrdCliSubmitOffer(gold));
        GmTradeStartRequest(kGmTradeSubmit);
        return;
    }
    case kGmTradeSubmitted:
        ASSERT(TrdCliWithdrawOffer());
        GmTradeStartRequest(kGmTradeWithdraw);
        return;
    case kGmTradeAccepted:
        ASSERT(TrdCliUnaccept());
        GmTradeStartRequest(kGmTradeUnaccept);
        return;
    case kGmTradeLocked:
        // The server locked the trade meanwhile: nothing may change now.
        LogPrintfA(2, "GmTradeProc(): the trade is locked; the offer stays as it is");
        return;
    default:
        AssertFail("No valid case for switch variable 'm_tradeState'", "GmTrade", __LINE__);
    }
}

void CTradeWindow::GmTradeAddItem(const GmTradeCartEntry* entry) {
    // An add while a request is in flight is refused back to the cart rather than queued, unlike
    // removals.
    if (TrdCliIsBusy() || transaction != kGmTradeNone) {
        FrSend(Child(kGmTradeChildCartPlayer), kGmTradeCartRefuse);
        return;
    }
    // The trade client refuses, with a line, a stack it cannot offer (none,
    // or more than a trade takes): the item goes back out of the cart.
    if (!TrdCliAddItem(entry->item, entry->quantity)) {
        FrSend(Child(kGmTradeChildCartPlayer), kGmTradeCartRefuse);
        return;
    }
    // The cart learns the outcome in GmTradeRequestDone: the item is confirmed on Done and refused
    // on Refused.
    GmTradeStartRequest(kGmTradeAddItem);
}

void CTradeWindow::GmTradeGoldChanged(uint32_t gold) {
    // Editing and Locked offers ignore the value. A nonempty queue means the offer is already
    // being taken back, so only one 0 is ever queued at a time.
    if (state == kGmTradeEditing || state == kGmTradeLocked || removals.Count())
        return;
    uint32_t offered = 0, count = 0;
    const TrdCliEntry* items = nullptr;
    TrdCliGetOwnOffer(&offered, &count, &items);
    // Example: 500 gold submitted and the edit reports 300. A 0 is queued, which withdraws a
    // Submitted offer or unaccepts an Accepted one, and the 0 is then dropped in Editing. A report
    // of 500 or more changes nothing.
    if (gold >= offered)
        return;
    removals.Add(0);
    GmTradeProcessRemovals();
}

void CTradeWindow::GmTradeProcessRemovals() {
    // GmTradeRequestDone calls this again after each answer, so the queue drains one request at a
    // time.
    if (!removals.Count() || TrdCliIsBusy() || transaction != kGmTradeNone)
        return;
    switch (state) {
    case kGmTradeEditing:
        for (;;) {
            // Zero entries only served to leave Submitted or Accepted; in Editing they are
            // discarded.
            while (removals.Count() && !removals[0])
                removals.RemoveAt(0);
            if (!removals.Count())
                return;
            // The head stays queued until its answer; GmTradeRequestDone removes it on Done and on
            // Refused alike.
            if (TrdCliRemoveItem(removals[0]))
                break;
            // Taken out of the cart while its add waited, and the add was
            // refused: the offer never held it.
            LogPrintfA(2, "GmTradeProc(): item %u is not in the offer; its removal is dropped", removals[0]);
            removals.RemoveAt(0);
        }
        GmTradeStartRequest(kGmTradeRemoveItem);
        return;
    case kGmTradeSubmitted:
        // A submitted offer is withdrawn first; the queued removals are asked once the answer has
        // moved state to Editing.
        ASSERT(TrdCliWithdrawOffer());
        GmTradeStartRequest(kGmTradeWithdraw);
        return;
    case kGmTradeAccepted:
        // An accepted offer is likewise unaccepted first, and its removals wait for Editing.
        ASSERT(TrdCliUnaccept());
        GmTradeStartRequest(kGmTradeUnaccept);
        return;
    case kGmTradeLocked:
        // Locked by the server: what was queued can no longer be taken out.
        LogPrintfA(2, "GmTradeProc(): the trade is locked; %u queued removals dropped", removals.Count());
        removals.Free();
        return;
    default:
        AssertFail("No valid case for switch variable 'm_tradeState'", "GmTrade", __LINE__);
    }
}

// A list of names, separated. An item's name stays in the item client's
// name builder only until the next name is built there, so the list starts
// with a copy of its first name, never the builder's words.
const uint16_t* JoinName(const uint16_t* list, uint32_t separator, const uint16_t* name) {
    static const uint16_t kNothing[] = {0};
    if (!list)
        return TextEncodeConcat(kNothing, name);
    // Each later name follows the given separator text, so a list of three names holds two
    // separators.
    return TextEncodeConcat(TextEncodeConcat(list, TextEncodeString(separator)), name);
}

const uint16_t* AppendName(const uint16_t* list, uint32_t item) {
    // Joins with the plain name form and kTextSeparator, for the accept confirmation.
    return JoinName(list, kTextSeparator, ItCliGetItemName(item, 1, 0));
}

// Items the player may regret taking are named before the trade is
// accepted: those bound to their owner, and those carrying the owner's
// mark.
void CTradeWindow::GmTradeAcceptPressed() {
    uint32_t gold = 0, count = 0;
    const TrdCliEntry* items = nullptr;
    // Reads the partner's offer: the items this player would receive.
    TrdCliGetPartnerOffer(&gold, &count, &items);
    const uint16_t *bound = nullptr, *marked = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t item = items[i].item;
        // Items the item client has not completed are left out of the warning.
        if (!ItCliItemIsComplete(item))
            continue;
        // A bound item goes only into the bound list, even if it also carries custom text.
        if (ItCliGetItemModel(item).flags & kClassBound)
            bound = AppendName(bound, item);
        else if (ItCliHasCustomText(item))
            marked = AppendName(marked, item);
    }
    // With nothing to warn about, the accept is asked straight away.
    if (!bound && !marked) {
        GmTradeAccept();
        return;
    }
    const uint16_t* text = TextEncodeString(kTextEmpty);
    // A gap is two separators, written after each list paragraph. Marked items come before bound
    // ones, and the text ends with the confirm question.
    const uint16_t* gap = TextEncodeConcat(TextEncodeString(kTextSeparator), TextEncodeString(kTextSeparator));
    if (marked)
        text = TextEncodeConcat(TextEncodeConcat(text, TextEncodeStringArgs(kTextMarkedItems, 10, marked, 0)), gap);
    if (bound)
        text = TextEncodeConcat(TextEncodeConcat(text, TextEncodeStringArgs(kTextBoundItems, 10, bound, 0)), gap);
    text = TextEncodeConcat(text, TextEncodeString(kTextConfirmAccept));
    // Only one confirmation box exists at a time; an older one is destroyed first.
    if (HFrame old = Child(kGmTradeChildConfirm))
        FrDestroy(old);
    HFrame box = FrCreate(frame, 0x294030, kGmTradeChildConfirm, UiCtlMsgBoxProc, uintptr_t(text), nullptr);
    FrAddHandler(box, UiCtlDialogProc, 0);
    // Button 6 is captioned Yes and is the one OnChildNotify treats as the accept; button 4 is No.
    FrSend(box, kDlgMsgSetCaption6, TextEncodeString(kTextYes));
    FrSend(box, kDlgMsgSetCaption4, TextEncodeString(kTextNo));
}

void CTradeWindow::GmTradeAccept() {
    // Checked again because the confirmation box may be answered after another request has
    // started.
    if (TrdCliIsBusy() || transaction != kGmTradeNone)
        return;
    ASSERT(TrdCliAccept());
    GmTradeStartRequest(kGmTradeAccept);
}

void CTradeWindow::GmTradeRequestDone(bool success) {
    if (transaction == kGmTradeNone)
        return;
    // Only the end of the trade leaves the lock: an answer that comes
    // after it changes no state.
    const int32_t locked = state == kGmTradeLocked;
    switch (transaction) {
    case kGmTradeCancel:
        if (success)
            state = kGmTradeClosing;
        break;
    case kGmTradeAccept:
        if (success)
            state = kGmTradeAccepted;
        break;
    case kGmTradeUnaccept:
        if (success)
            state = kGmTradeEditing;
        break;
    case kGmTradeAddItem:
        // The cart confirms the pending item on Done and takes it back on Refused.
        FrSend(Child(kGmTradeChildCartPlayer), success ? kGmTradeCartConfirm : kGmTradeCartRefuse);
        break;
    case kGmTradeRemoveItem:
        // The removal answered is always the queue head; it is dropped whether it succeeded or
        // not.
        ASSERT(removals.Count());
        removals.RemoveAt(0);
        break;
    case kGmTradeSubmit:
        if (success)
            state = kGmTradeSubmitted;
        break;
    case kGmTradeWithdraw:
        if (success)
            state = kGmTradeEditing;
        break;
    default:
        AssertFail("No valid case for switch variable 'm_tradeTransaction'", "GmTrade", __LINE__);
    }
    // Cleared before closing or draining, so the next request may start.
    transaction = kGmTradeNone;
    if (locked && state != kGmTradeClosing)
        state = kGmTradeLocked;
    if (state == kGmTradeClosing) {
        GmTradeClose(true);
        return;
    }
    // The next queued removal is asked before controls come back. RefreshControls runs only once
    // the queue is empty and nothing is in flight.
    GmTradeProcessRemovals();
    if (!removals.Count() && transaction == kGmTradeNone)
        RefreshControls();
}

void CTradeWindow::RefreshControls() {
    // The prompt enables View and Decline only.
    if (state == kGmTradePrompt) {
        FrEnable(Child(kGmTradeChildView), 1);
        FrEnable(Child(kGmTradeChildDecline), 1);
        return;
    }
    // Caption follows state: Editing shows Submit, Submitted and Accepted show Withdraw, and
    // Locked shows kTextNone.
    uint32_t caption = kTextNone;
    if (state == kGmTradeEditing)
        caption = kTextSubmit;
    else if (state == kGmTradeSubmitted || state == kGmTradeAccepted)
        caption = kTextWithdraw;
    FrSend(Child(kGmTradeChildModify), kCtlBtnSetEncoded, TextEncodeString(caption));
    // The player's cart is writable and the gold edit enabled only in Editing; Cancel and Modify
    // are always enabled again.
    FrSend(Child(kGmTradeChildCartPlayer), kGmTradeCartSetReadOnly, state != kGmTradeEditing);
    FrEnable(Child(kGmTradeChildGoldPlayer), state == kGmTradeEditing);
    FrEnable(Child(kGmTradeChildCancel), 1);
    FrEnable(Child(kGmTradeChildModify), 1);
    GmTradeUpdateAcceptButton();
}

void CTradeWindow::GmTradeUpdateAcceptButton() {
    if (HFrame accept = Child(kGmTradeChildAccept))
        FrEnable(accept, state == kGmTradeSubmitted && (partnerFlags & kGmTradePartnerSubmitted));
}

void CTradeWindow::GmTradeRefreshPartner() {
    ASSERT(state != kGmTradePrompt);
    const bool submitted = partnerFlags & kGmTradePartnerSubmitted;
    // Until the partner submits, only the status line shows. After that, the offer label, gold and
    // cart show, and the warning joins them if the partner had cleared an earlier offer.
    FrShow(Child(kGmTradeChildPartnerModifying), !submitted);
    FrShow(Child(kGmTradeChildPartnerOffer), submitted);
    FrShow(Child(kGmTradeChildGoldPartner), submitted);
    FrShow(Child(kGmTradeChildCartPartner), submitted);
    FrShow(Child(kGmTradeChildWarnModified), submitted && (partnerFlags & kGmTradePartnerChanged));
    uint32_t gold = 0, count = 0;
    const TrdCliEntry* items = nullptr;
    TrdCliGetPartnerOffer(&gold, &count, &items);
    FrSend(Child(kGmTradeChildGoldPartner), kGmGoldShow, gold);
    HFrame cart = Child(kGmTradeChildCartPartner);
    // The partner cart is emptied and refilled from the trade client each time, so it mirrors the
    // current partner offer.
    FrSend(cart, kGmTradeCartEmpty);
    ASSERT(!count || items);
    for (uint32_t i = 0; i < count; ++i) {
        const GmTradeCartEntry entry = {items[i].item, items[i].quantity};
        FrSend(cart, kGmTradeCartPut, &entry);
    }
    // Visibility changes move the docking, hence the new layout.
    FrRequestLayout(frame);
}

void CTradeWindow::GmTradeUpdatePartnerStatus() {
    // The changed text is used once the partner has cleared a submitted offer; both texts take the
    // partner's name and partnerValue.
    const uint32_t text = (partnerFlags & kGmTradePartnerChanged) ? kTextPartnerChanged : kTextPartnerModifying;
    CtlTextSetText(Child(kGmTradeChildPartnerModifying),
                   TextEncodeStringArgs(text, 7, PartnerName(), 1, partnerValue, 0));
}

void CTradeWindow::GmTradeClose(bool tellParent) {
    const HFrame self = frame;
    // The closed event passes false while the prompt shows, when no partner name was handed to the
    // trade client.
    if (tellParent) {
        TrdCliSetPartnerName(nullptr);
        FrNotify(self, kGmTradeNotifyEnded);
    }
    SystemLine(TextEncodeString(kTextClosed));
    // The notify may already have destroyed the window, hence the check. The sound plays last and
    // uses nothing of this object.
    if (FrIsValid(self))
        FrDestroy(self);
    PlaySound(kSoundClosed);
}

// Item names separated by text 9, counted items with their quantity, then
// the gold.
const uint16_t* CTradeWindow::OfferList(uint32_t gold, uint32_t count, const TrdCliEntry* items) {
    // Stays null when no item is complete and the gold is zero; GmTradeCompleted then writes no
    // line.
    const uint16_t* list = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t item = items[i].item;
        if (!ItCliItemIsComplete(item))
            continue;
        const bool counted = ItCliGetItemModel(item).flags & kClassCounted;
        // Counted items are named with their quantity; others use the plain name form also used in
        // the accept warning.
        const uint16_t* name = counted ? ItCliGetItemName(item, 0x403, items[i].quantity) : ItCliGetItemName(item, 1, 0);
        list = JoinName(list, kTextListSeparator, name);
    }
    // Gold, if any, is the last entry, formatted by the item client.
    if (gold)
        list = JoinName(list, kTextListSeparator, ItCliFormatGold(gold, 0));
    return list;
}

void CTradeWindow::GmTradeCompleted() {
    uint32_t gold = 0, count = 0;
    const TrdCliEntry* items = nullptr;
    TrdCliGetPartnerOffer(&gold, &count, &items);
    // Both lines name the partner first and the offer second: the offer
    // in the first text's place would leave the partner's name standing
    // in for it.
    if (count || gold)
        if (const uint16_t* list = OfferList(gold, count, items))
            SystemLine(TextEncodeStringArgs(kTextCompletedPartner, 7, PartnerName(), 11, list, 0));
    // The same kind of list is built from this player's own offer for the second line.
    TrdCliGetOwnOffer(&gold, &count, &items);
    if (count || gold)
        if (const uint16_t* list = OfferList(gold, count, items))
            SystemLine(TextEncodeStringArgs(kTextCompletedPlayer, 7, PartnerName(), 11, list, 0));
    // Unlike GmTradeClose, no closed line is written, and the parent is told in every case.
    TrdCliSetPartnerName(nullptr);
    const HFrame self = frame;
    FrNotify(self, kGmTradeNotifyEnded);
    if (FrIsValid(self))
        FrDestroy(self);
    PlaySound(kSoundCompleted);
}

void CTradeWindow::OnEvent(uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kTrdCliEventClosed.code:
        // While the prompt shows, the parent is not told and the partner name is left alone.
        GmTradeClose(state != kGmTradePrompt);
        return;
    case kTrdCliEventPartnerGold.code:
        // The flag is recorded even in the prompt, so BuildFullView later shows the partner's
        // offer.
        partnerFlags |= kGmTradePartnerSubmitted;
        if (state != kGmTradePrompt) {
            GmTradeUpdateAcceptButton();
            GmTradeRefreshPartner();
        }
        return;
    case kTrdCliEventEnded.code:
        GmTradeCompleted();
        return;
    case kTrdCliEventPartnerSignal.code:
        SystemLine(TextEncodeStringArgs(kTextPartnerLine, 7, PartnerName(), 0));
        return;
    case kTrdCliEventPartnerCleared.code:
        // A cleared partner offer is no longer submitted and is marked changed, which shows the
        // warning once it is submitted again.
        partnerFlags = (partnerFlags & ~kGmTradePartnerSubmitted) | kGmTradePartnerChanged;
        if (state != kGmTradePrompt) {
            // An accepted offer falls back to Submitted, so Accept has to be pressed again after
            // the partner resubmits.
            if (state == kGmTradeAccepted)
                state = kGmTradeSubmitted;
            GmTradeRefreshPartner();
            GmTradeUpdateAcceptButton();
        }
        return;
    case kTrdCliEventLocked.code:
        // The server's lock may come before the player looked at the trade:
        // the offer's controls do not exist yet, and it waits for them.
        if (state == kGmTradePrompt) {
            LogPrintfA(2, "GmTradeProc(): the trade is locked while its request prompt shows; locked once viewed");
            lockedUnseen = true;
            return;
        }
        GmTradeLock();
        return;
    case kTrdCliEventNotice.code:
        // The notice record's first word becomes partnerValue. The status line is rewritten only
        // while it shows, before the partner submits.
        if (const uint32_t* record = FrWParam(kTrdCliEventNotice, wparam))
            partnerValue = record[0];
        if (state != kGmTradePrompt && !(partnerFlags & kGmTradePartnerSubmitted))
            GmTradeUpdatePartnerStatus();
        return;
    case kTrdCliEventRefused.code:
    case kTrdCliEventDone.code:
        // Done means the request succeeded and Refused that it failed; both end it.
        GmTradeRequestDone(code == kTrdCliEventDone.code);
        return;
    default:
        return;
    }
}

void CTradeWindow::OnChildNotify(FrNotifyRecord* n) {
    switch (n->childId) {
    case kGmTradeChildModify:
        if (n->code == kCtlBtnNotifyClicked.code)
            GmTradePrimary();
        return;
    case kGmTradeChildCancel:
    case kGmTradeChildDecline:
        if (n->code == kCtlBtnNotifyClicked.code)
            FrClose(frame);
        return;
    case kGmTradeChildAccept:
        // With the trade client busy, the press is ignored before any confirmation is built.
        if (n->code == kCtlBtnNotifyClicked.code && !TrdCliIsBusy())
            GmTradeAcceptPressed();
        return;
    case kGmTradeChildCartPlayer: {
        // Both notifications carry the entry alike.
        const GmTradeCartEntry* entry = FrWParam(kGmTradeCartNotifyAdded, n);
        if (!entry)
            return;
        if (n->code == kGmTradeCartNotifyAdded.code) {
            GmTradeAddItem(entry);
        } else if (n->code == kGmTradeCartNotifyRemoved.code && state != kGmTradeLocked) {
            removals.Add(entry->item);
            GmTradeProcessRemovals();
        }
        return;
    }
    case kGmTradeChildGoldPlayer:
        if (n->code == kGmGoldEditNotifyValue.code)
            GmTradeGoldChanged(FrWParam(kGmGoldEditNotifyValue, n));
        return;
    case kGmTradeChildConfirm:
        // Only the Yes button accepts; No does nothing here.
        if (n->code == kDlgMsgNotifyButton6.code)
            GmTradeAccept();
        return;
    case kGmTradeChildView:
        if (n->code == kCtlBtnNotifyClicked.code)
            GmTradeView();
        return;
    default:
        return;
    }
}

void CTradeWindow::OnMayClose(uint32_t* veto) {
    ASSERT(veto);
    *veto = 0;
    // veto is set to 0 in every case; the cancel is asked only when the trade client is idle and
    // no request is pending.
    if (TrdCliIsBusy() || transaction != kGmTradeNone)
        return;
    ASSERT(TrdCliCancel());
    // The transaction is set directly, without disabling controls through GmTradeStartRequest. Its
    // answer still goes through GmTradeRequestDone, where a successful cancel closes with the
    // parent told.
    transaction = kGmTradeCancel;
}

void CTradeWindow::OnSizeChanged(const FrLaidOutRecord* r) {
    // s, half the font height, is the gap between blocks.
    const float s = FrGetFontHeight(frame) / 2;
    FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
    if (state == kGmTradePrompt) {
        // Prompt layout: the text at the top, a gap, then Decline and View, each at least
        // kButtonMinWidth wide.
        FrDock(Child(kGmTradeChildPrompt), 0x130, &rest, nullptr);
        FrRectInset(kFrDockTop, &rest, s);
        for (int32_t id : {kGmTradeChildDecline, kGmTradeChildView}) {
            FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
            FrDock(Child(id), 0x98, &rest, &size);
        }
        return;
    }
    if (FrIsShown(Child(kGmTradeChildPartnerOffer))) {
        Vec2 text{};
        FrMeasure(&text, Child(kGmTradeChildPartnerOffer), {r->clientWidth, 0});
        // The partner offer row is at least kRowLeast high: a label measuring 10 gives 14, and one
        // measuring 20 gives 20. Gold and label dock into a copy of rest, and rest is cut once by
        // h plus the gap.
        const float h = text.y > kRowLeast ? text.y : kRowLeast;
        FrRect row = rest;
        FrDockSize gold = {kFrDockHeightFixed, 0, kRowLeast, 0, 0, 0, 0};
        FrDock(Child(kGmTradeChildGoldPartner), 0x118, &row, &gold);
        FrDockSize offer = {kFrDockHeightFixed, 0, h, 0, 0, 0, 0};
        FrDock(Child(kGmTradeChildPartnerOffer), 0x14, &row, &offer);
        FrRectInset(kFrDockTop, &rest, h + s);
    }
    if (FrIsShown(Child(kGmTradeChildPartnerModifying)))
        FrDock(Child(kGmTradeChildPartnerModifying), 0x130, &rest, nullptr);
    if (FrIsShown(Child(kGmTradeChildCartPartner))) {
        // top is rest's y1 before the partner cart is docked, so the warning covers exactly the
        // band the cart took.
        const float top = rest.y1;
        FrDock(Child(kGmTradeChildCartPartner), 0x114 | kFrDockFullWidth, &rest, nullptr);
        if (FrIsShown(Child(kGmTradeChildWarnModified)))
            FrSetRect(Child(kGmTradeChildWarnModified), {rest.x0, rest.y1}, {rest.x1 - rest.x0, top - rest.y1});
    }
    FrRectInset(kFrDockTop, &rest, s);
    Vec2 label{}, edit{};
    FrMeasure(&label, Child(kGmTradeChildPlayerOffer), {r->clientWidth, 0});
    FrMeasure(&edit, Child(kGmTradeChildGoldPlayer), {r->clientWidth, 0});
    // The player's label and gold edit share one row as tall as the taller of the two.
    const float rowHeight = label.y > edit.y ? label.y : edit.y;
    FrRect row = rest;
    FrDockSize fixed = {kFrDockHeightFixed, 0, rowHeight, 0, 0, 0, 0};
    FrDock(Child(kGmTradeChildGoldPlayer), 0x18, &row, &fixed);
    FrDock(Child(kGmTradeChildPlayerOffer), 0x14, &row, &fixed);
    FrRectInset(kFrDockTop, &rest, rowHeight + s);
    if (FrIsShown(Child(kGmTradeChildCartPlayer)))
        FrDock(Child(kGmTradeChildCartPlayer), 0x114 | kFrDockFullWidth, &rest, nullptr);
    // Cancel and Modify take only width at the bottom right; Accept, docked last, also takes the
    // height, which ends the button row.
    for (int32_t id : {kGmTradeChildCancel, kGmTradeChildModify}) {
        FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
        FrDock(Child(id), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &rest, &size);
    }
    FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
    FrDock(Child(kGmTradeChildAccept), kFrDockBottom | kFrDockRight | kFrDockCutWidth | kFrDockCutHeight, &rest,
           &size);
}

void CTradeWindow::OnMeasure(const FrMeasureRecord* m) {
    const float s = FrGetFontHeight(frame) / 2;
    // Without an available width, 420 is used.
    const float width = m->availableWidth > 0 ? m->availableWidth : 420;
    float height = 0, widest = 0;
    // Adds a shown child's height, at least least, and tracks the widest child; absent or hidden
    // children add nothing.
    auto add = [&](int32_t id, float least) {
        HFrame child = Child(id);
        if (!child || !FrIsShown(child))
            return;
        Vec2 size{};
        FrMeasure(&size, child, {width, 0});
        height += size.y > least ? size.y : least;
        widest = size.x > widest ? size.x : widest;
    };
    if (state == kGmTradePrompt) {
        add(kGmTradeChildPrompt, 0);
        height += s;
        // Only View is counted for the button row, which it shares with Decline.
        add(kGmTradeChildView, 0);
    } else {
        // The gap after the partner offer row is added only when that row shows, matching
        // OnSizeChanged.
        if (Child(kGmTradeChildPartnerOffer) && FrIsShown(Child(kGmTradeChildPartnerOffer))) {
            add(kGmTradeChildPartnerOffer, kRowLeast);
            height += s;
        }
        add(kGmTradeChildPartnerModifying, 0);
        add(kGmTradeChildCartPartner, 0);
        height += s;
        Vec2 label{}, edit{};
        FrMeasure(&label, Child(kGmTradeChildPlayerOffer), {width, 0});
        FrMeasure(&edit, Child(kGmTradeChildGoldPlayer), {width, 0});
        // The player row counts the taller of label and gold edit plus a gap, as in OnSizeChanged.
        height += (label.y > edit.y ? label.y : edit.y) + s;
        add(kGmTradeChildCartPlayer, 0);
        // The Accept button's height stands for the bottom button row.
        add(kGmTradeChildAccept, 0);
    }
    // The result is never narrower than the width measured against.
    m->size->x = widest > width ? widest : width;
    m->size->y = height;
}

}  // namespace

// Answers the window's own queries from its CTradeWindow object, forwards trade client broadcasts
// to OnEvent, and leaves the remaining frame codes to UiCtlInstance.
uintptr_t GmTradeProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    case kFrCodeActivate.code:
        return 0;
    case kGmTradeShowView.code:
        // Clicks View as if pressed; this has an effect only while the prompt shows.
        if (HFrame view = FrGetChild(m->frame, kGmTradeChildView))
            FrSend(view, kCtlBtnClick);
        return 0;
    case kGmTradeAskFullView.code: {
        // Full view means any state past the prompt. The answer is written to the out word, if
        // given, and also returned.
        const uint32_t full = UiCtlInstanceGetObject<CTradeWindow>(m)->state != kGmTradePrompt;
        if (uint32_t* out = FrLParam(kGmTradeAskFullView, l))
            *out = full;
        return full;
    }
    case kGmTradeAskPartner.code: {
        // The game view reads the answer, other callers the word.
        const uint32_t partner = UiCtlInstanceGetObject<CTradeWindow>(m)->partner;
        if (uint32_t* out = FrLParam(kGmTradeAskPartner, l))
            *out = partner;
        return partner;
    }
    case kGmTradeAskState.code: {
        const CTradeWindow* t = UiCtlInstanceGetObject<CTradeWindow>(m);
        // The state, the request in flight and the queued removal count are copied out; 0 is
        // returned either way.
        if (GmTradeStateAnswer* out = FrLParam(kGmTradeAskState, l)) {
            out->state = t->state;
            out->request = t->transaction;
            out->removals = int32_t(t->removals.Count());
        }
        return 0;
    }
    default:
        break;
    }
    // Codes at or above this bound are trade client broadcasts for OnEvent.
    if (m->code >= 0x10000000u) {
        UiCtlInstanceGetObject<CTradeWindow>(m)->OnEvent(m->code, w);
        return 0;
    }
    // Other control codes are swallowed; only codes below kFrFirstControlCode reach UiCtlInstance.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CTradeWindow>(m, w, l);
}
