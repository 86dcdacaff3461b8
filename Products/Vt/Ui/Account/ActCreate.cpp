/*
 * Runs the account-creation wizard: one frame whose children are created on demand from a row
 * table and shown or hidden per page. A UiInterfaceState tracks the page order. Page notifications
 * set or clear the next page, the Next and Back buttons move through it, and Create reads the
 * e-mail record and asks the account services to create the account. The result arrives as a
 * posted event. Success shows an info dialog and sends the address. Closing that dialog or
 * pressing Cancel fades the wizard, notifies the parent and resets the session. ActCreateProc also
 * answers state queries, which ActCreateGetState sends after checking the frame.
 */
#include "ActCreate.h"
#include "ActCodes.h"
#include "CtlButton.h"
#include "DlgMsg.h"
#include "UiShellCodes.h"
#include "ActAccountLocal.h"
#include "ActFrLogin.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrText.h"
#include "FrKey.h"
#include "FrTime.h"
#include "GcApi.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiError.h"
#include "UiInterfaceState.h"
#include "UiOptions.h"
#include <iterator>

static constexpr const char* kSource = "../Ui/ActCreate";

namespace {

// With every bit set, the row exists and shows on every page.
constexpr uint32_t kAllPages = 0xFFFFFFFFu;
constexpr uint32_t kDoneText = 298;
constexpr float kFadeSeconds = 0.25f;

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Dereferences the services pointer without a check, so it must be set before the wizard handles
// any message.
const ActAccountServices& S() { return *ActAccountGetServices(); }


// The wizard's child table: the child id is the row's id; a child exists
// from the first page whose bit is in its mask and shows only on such
// pages.
struct CRow {
    int32_t id;
    const wchar_t* layout;
    FrProc proc;
    // Bit p is set for each page p the row shows on.
    uint32_t pages;
    int32_t priority;
    // focus means the child takes focus when shown, needsNext means it is enabled only when a next
    // page exists, and dialog means it gets the dialog handler.
    bool focus;
    bool needsNext;
    bool dialog;
    uint32_t style;
    uint32_t textId;  // the caption, 0 for none
};
// P({2, 3}) sets bits 2 and 3, giving 12. Page numbers must be below 32.
constexpr uint32_t P(std::initializer_list<int> pages) {
    uint32_t mask = 0;
    for (int p : pages)
        mask |= 1u << p;
    return mask;
}
const CRow kRows[] = {
    {kActCreateChildAddress, L"Address", ActCrAddressProc, P({3}), 0, true, false, true, 0, 0},
    {kActCreateChildBottomBar, L"BottomBar", ActFrLoginBottomBarProc, kAllPages, -1, false, false, false, 0, 0},
    {kActCreateChildEmail, L"Email", ActCrEmailProc, P({4, 5}), 0, true, false, true, 0, 0},
    {kActCreateChildCancel, L"BtnCancel", UiCtlButtonProc, P({2, 6, 7, 9}), 1, false, false, false, 0x22000, 24},
    {kActCreateChildCreate, L"BtnCreate", UiCtlButtonProc, P({4, 5}), 1, false, true, false, 0x24000, 447},
    {kActCreateChildFirst, L"Login", ActCreateFirstPageProc, P({2, 9}), 0, false, false, true, 0, 0},
    {kActCreateChildNext, L"BtnNext", UiCtlButtonProc, P({2, 3}), 1, false, true, false, 0x24000, 28},
    {kActCreateChildPrev, L"BtnPrev", UiCtlButtonProc, P({3, 4, 5}), 1, false, false, false, 0x22000, 27},
    {kActCreateChildTitle, L"TopBarText", CtlTextProc, kAllPages, 1, false, false, false, 0x24000, 348},
};

// 0 means the title text is left as it was.
int32_t TitleOf(int32_t page) {
    switch (page) {
        case 2: return 78;
        case 3: return 75;
        case 4:
        case 5: return 76;
        default: return 0;
    }
}

class CAccountCreateWizard : public UiClassWindow {
public:
    UiInterfaceState pages;
    ActCreateState state = {};

    void OnCreate(const uintptr_t* create) override {
        // The login screen hands over the address of its region; the
        // direct entry gives none.
        const int32_t* region = reinterpret_cast<const int32_t*>(create[0]);
        // A null pointer or -1 gives region 0.
        state.region = region && *region != -1 ? *region : 0;
        // Posted events reach OnPostedEvent through this registration.
        FrRegisterBroadcast(frame, kFrCodePosted);
        FrRegisterBroadcast(frame, kFrCodeLanguage);
        UiInterfaceStateInitAt(&pages, kActCreatePageCount, kActCreatePageFirst);
        ShowPage();
    }
    // Called before every page show and every state query, so state never lags behind pages.
    void Sync() {
        state.page = pages.current;
        state.next = UiInterfaceStateCurrentNext(&pages);
    }
    // On page 3 (bit 8) the address page, the bottom bar, Next, Prev and the title show, and
    // Cancel hides. Next is enabled only while the current page has a next one, which the address
    // page sets through its complete notification.
    void ShowPage() {
        Sync();
        const uint32_t bit = 1u << pages.current;
        const bool hasNext = state.next != -1;
        for (const CRow& row : kRows) {
            HFrame child = Live(frame, row.id);
            if (!(row.pages & bit)) {
                if (child)
                    FrShow(child, 0);
                continue;
            }
            if (!child) {
                const uintptr_t caption = row.textId ? uintptr_t(TextEncodeString(row.textId)) : 0;
                child = FrCreate(frame, row.style, row.id, row.proc, caption, row.layout);
                if (row.dialog)
                    FrAddHandler(child, UiCtlDialogProc, 0);
                FrSetPriority(child, row.priority);
            }
            FrShow(child, 1);
            // Focus moves only when it is not already inside the child, so a repeated ShowPage
            // does not pull focus out of a field being typed in.
            if (row.focus && !FrIsDescendant(child, FrGetFocus()))
                FrSetFocus(child);
            if (row.needsNext)
                FrEnable(child, hasNext ? 1 : 0);
        }
        if (HFrame title = Live(frame, kActCreateChildTitle))
            if (const int32_t id = TitleOf(pages.current))
                CtlTextSetText(title, TextEncodeString(uint32_t(id)));
        FrSetLayoutName(frame, L"ActCreate-Base");
    }
    void SetNext(int32_t page) {
        UiInterfaceStateSetCurrentNext(&pages, page);
        ShowPage();
    }
    // Ignored when the current page has no next one.
    void GoNext() {
        if (UiInterfaceStateCurrentNext(&pages) == -1)
            return;
        UiInterfaceStateGoNext(&pages);
        ShowPage();
    }
    void GoBack() {
        if (UiInterfaceStateCurrentBack(&pages) == -1)
            return;
        UiInterfaceStateGoBack(&pages);
        ShowPage();
    }
    void EnableAll(int enable) {
        for (const CRow& row : kRows)
            if (HFrame child = Live(frame, row.id))
                FrEnable(child, enable);
        // Re-enabling runs ShowPage, so needsNext buttons return to their page-dependent state
        // instead of staying enabled.
        if (enable)
            ShowPage();
    }
    void SubmitCreate() {
        EnableAll(0);
        if (!Live(frame, kActCreateChildWait))
            FrCreate(frame, 0, kActCreateChildWait, UiNetWaitProc, 0, nullptr);
        HFrame email = Live(frame, kActCreateChildEmail);
        if (!email)
            AssertFail("the e-mail page exists", kSource, __LINE__);
        ActCrEmailRecord record = {};
        FrSend(email, kActCrEmailGetRecord, {}, &record);
        // busy blocks a second request while one is pending; OnCreateResult clears it. The
        // password copy is zeroed whether or not a request was sent.
        if (!state.busy) {
            state.busy = 1;
            S().createAccount(record.email, record.password);
        }
        volatile wchar_t* wipe = record.password;
        for (uint32_t k = 0; k < std::size(record.password); ++k)
            wipe[k] = 0;
    }
    void SubmitAddress() {
        HFrame address = Live(frame, kActCreateChildAddress);
        if (!address)
            AssertFail("the address page exists", kSource, __LINE__);
        AddressRecord r = {};
        FrSend(address, kActCrAddressGetRecord, {}, &r);
        // The seven fields go out in this order, with the country code last.
        const wchar_t* fields[7] = {r.firstName, r.lastName, r.address1, r.address2, r.postalCode, r.city,
                                    r.countryCode};
        S().setAccountAddress(fields);
    }
    // 0 is success: the info dialog shows, and the address is sent only if the wizard is still on
    // the e-mail page. 1 just re-enables the controls. Any other result shows the request error,
    // and the controls stay disabled until that error is dismissed.
    void OnCreateResult(uint32_t result) {
        state.busy = 0;
        if (HFrame wait = Live(frame, kActCreateChildWait))
            FrDestroy(wait);
        if (result == 0) {
            UiShowErrorDialog(frame, kActCreateChildInfo, TextEncodeString(kDoneText), 1, 0);
            if (pages.current == kActCreatePageEmail)
                SubmitAddress();
        } else if (result == 1) {
            EnableAll(1);
        } else {
            S().showRequestError(frame, kActCreateChildError, kGcEvtCreateAccount, result);
        }
    }
    void Finish() {
        FrFade(frame, 1, 0, kFadeSeconds, kFrFadeFromStart);
        FrNotify(frame, kActCreateNotifyFinished);
        S().sessionReset();
    }
    void OnPostedEvent(const FrPostedRecord* posted) override {
        // Only the create-account event is handled; a payload that does not read leaves the state
        // unchanged.
        if (posted->code != kGcEvtCreateAccount)
            return;
        uint32_t result = 0;
        if (!GcLoginEventRead("ActCreateProc()", posted->code, static_cast<const uint8_t*>(posted->data),
                              posted->size, &result))
            return;
        OnCreateResult(result);
    }
    void OnUiScaleChanged(uintptr_t) override { ShowPage(); }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
            case kActCreateChildFirst:
                if (n->code == kActCrFirstNotifyCreate.code) {
                    // Points the first page's next at the address page before moving, so Create
                    // always leads there.
                    state.createMode = 1;
                    UiInterfaceStateSetCurrentNext(&pages, kActCreatePageAddress);
                    GoNext();
                }
                return;
            case kActCreateChildAddress:
                // Notifications count only while the page is current. Complete makes the next page
                // reachable; incomplete sets -1, which disables Next and Create.
                if (pages.current == kActCreatePageAddress &&
                    (n->code == kActCrPageNotifyComplete.code || n->code == kActCrPageNotifyIncomplete.code))
                    SetNext(n->code == kActCrPageNotifyComplete.code ? kActCreatePageEmail : -1);
                return;
            case kActCreateChildEmail:
                if (pages.current == kActCreatePageEmail &&
                    (n->code == kActCrPageNotifyComplete.code || n->code == kActCrPageNotifyIncomplete.code))
                    SetNext(n->code == kActCrPageNotifyComplete.code ? kActCreatePageDone : -1);
                return;
            case kActCreateChildNext:
                if (n->code == kCtlBtnNotifyClicked.code)
                    GoNext();
                return;
            case kActCreateChildPrev:
                if (n->code == kCtlBtnNotifyClicked.code)
                    GoBack();
                return;
            case kActCreateChildCreate:
                if (n->code == kCtlBtnNotifyClicked.code)
                    SubmitCreate();
                return;
            case kActCreateChildCancel:
                if (n->code == kCtlBtnNotifyClicked.code)
                    Finish();
                return;
            case kActCreateChildInfo:
                if (n->code == kUiErrNotifyOk.code || n->code == kUiErrNotifyCancel.code) {
                    if (HFrame info = Live(frame, kActCreateChildInfo))
                        FrDestroy(info);
                    Finish();
                }
                return;
            case kActCreateChildError:
                if (n->code == kUiErrNotifyOk.code || n->code == kUiErrNotifyCancel.code) {
                    if (HFrame error = Live(frame, kActCreateChildError))
                        FrDestroy(error);
                    EnableAll(1);
                }
                return;
            case kActCreateChildWait:
                // The wait dialog's second button cancels outstanding requests.
                if (n->code == kDlgMsgNotifyButton2.code)
                    S().cancelRequests(0);
                return;
            default: return;
        }
    }
};

}  // namespace

uintptr_t ActCreateProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The state query is handled before the control-code cutoff, so the cutoff never answers it
    // with 0.
    if (m->code == kActCreateGetState.code) {
        auto* wizard = UiCtlInstanceGetObject<CAccountCreateWizard>(m);
        wizard->Sync();
        *FrLParam(kActCreateGetState, l) = wizard->state;
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAccountCreateWizard>(m, w, l);
}

bool ActCreateGetState(HFrame wizard, ActCreateState* out) {
    // Unlike the page getters, this one also refuses a wizard that is being destroyed.
    if (!wizard || !FrIsValid(wizard) || FrIsDestroying(wizard) || !FrHasHandler(wizard, ActCreateProc))
        return false;
    FrSend(wizard, kActCreateGetState, {}, out);
    return true;
}
