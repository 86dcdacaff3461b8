/*
 * Builds and runs the account login dialog: a host frame holding one login page, a login button, a
 * territory drop list, and links to account creation, password help, support and network
 * diagnostics. The host forwards the login codes to its current page and passes the page's
 * completeness up, which enables the login button. Submitting fills a record from the page, checks
 * the account name, shows a wait dialog and starts the portal login. The result arrives as a
 * posted event; it removes the wait dialog and then notifies success, re-enables the dialog, or
 * shows an error. Each dialog keeps one heap-allocated status word, set by account status events
 * and handed along with a successful result.
 */
#include "ActDlgLogin.h"
#include "ActLocal.h"
#include "CtlDef.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "DlgMsg.h"
#include "CtlPage.h"
#include "CtlText.h"
#include "CtlTextButton.h"
#include "Diag.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GmName.h"
#include "Log.h"
#include "Mem.h"
#include "OsPath.h"
#include "Param.h"
#include "Path.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlLook.h"
#include "UiShellCodes.h"
#include "UiError.h"
#include <cstring>

static constexpr const char* kSource = "../Ui/ActDlgLogin";

namespace {

constexpr uint32_t kPrefRemember = 45;
constexpr uint32_t kStringAccount = 0;
constexpr uint32_t kStringCharacter = 2;


constexpr uint32_t kTextLogin = 173;
constexpr uint32_t kTextCreate = 174;
constexpr uint32_t kTextForgot = 177;
constexpr uint32_t kTextNetDiag = 82770;
constexpr uint32_t kTextTerritory = 47364;
constexpr uint32_t kTextBadAccount = 1276;
constexpr uint32_t kTextPage = 89218;
constexpr uint32_t kTerritoryItemTexts[3] = {47369, 47368, 47759};
// Drop list item i stands for territory kTerritoryOfItem[i] and sets the page's suffix mode to
// kSuffixModeOfItem[i].
constexpr uint32_t kTerritoryOfItem[3] = {7, 5, 6};
constexpr uint32_t kSuffixModeOfItem[3] = {0, 1, 2};

// The forgotten-password page is a web address, opened as it is; the
// support link is a row of the web-link buttons' table, which gives both
// its caption and its address.
constexpr uint32_t kLinkForgot = 11;
constexpr uint32_t kLinkSupport = 13;

constexpr uint32_t kTextButtonColour = 0xFFFFEAB8u;
constexpr uint32_t kTextButtonHighlight = 0xFFFFF5DFu;

// Login results handled apart in ActDlgLoginOnResult; any other nonzero result shows the generic
// error dialog.
constexpr uint32_t kResultCancelled = 1;
constexpr uint32_t kResultSessionGone = 8;
constexpr uint32_t kResultShownAs247 = 3039;

const ActLoginServices& S() { return *ActGetServices(); }

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Writes through a volatile pointer so that zeroing a record about to go out of scope is not
// dropped as a dead store.
void Wipe(void* p, size_t size) {
    volatile auto* b = static_cast<volatile uint8_t*>(p);
    while (size--)
        *b++ = 0;
}

HFrame Host(HFrame dialog) { return Live(dialog, kActDlgLoginChildHost); }

// Gives 0 when the host is missing or being destroyed, which leaves the login button disabled.
uint32_t HostComplete(HFrame dialog) {
    uint32_t complete = 0;
    if (HFrame host = Host(dialog))
        FrSend(host, kActLoginIsComplete, {}, &complete);
    return complete;
}

// type_identity_t keeps wparam from being deduced from the argument, so it always takes the type
// the code declares and a literal converts to it.
template <class W>
void SendHost(HFrame dialog, FrCode<W> code, std::type_identity_t<W> wparam = {}) {
    if (HFrame host = Host(dialog))
        FrSend(host, code, wparam);
}

void RefreshLoginButton(HFrame dialog) {
    if (HFrame button = Live(dialog, kActDlgLoginChildLogin))
        FrEnable(button, int(HostComplete(dialog)));
}

// The dialog usable again after a refusal: the password cleared and the
// focus where the player types next.
void Reenable(HFrame dialog) {
    FrEnable(dialog, 1);
    if (HFrame host = Host(dialog))
        FrEnable(host, 1);
    // The password is cleared before the button is refreshed, so the button follows the page's
    // completeness as it is after the clear.
    SendHost(dialog, kActLoginClearPassword);
    SendHost(dialog, kActLoginFocus);
    RefreshLoginButton(dialog);
}

HFrame TextButton(HFrame dialog, int32_t id, uint32_t textId, const wchar_t* name) {
    HFrame b = FrCreate(dialog, 0, id, CtlTextBtnProc, uintptr_t(TextEncodeString(textId)), name);
    FrSend(b, kCtlTextBtnSetColour, &kTextButtonColour);
    FrSend(b, kCtlTextBtnSetHoverColour, &kTextButtonHighlight);
    return b;
}

// Picks the drop list item from the text language and the server region; a failed region query
// counts as region -1. The drop list and its label are shown only when the install territory is 5
// or 6 or the language is 7. When they are hidden, the selection and suffix mode are still set.
void ActDlgLoginSetTerritory(HFrame dialog, uint32_t language) {
    int32_t region = -1;
    if (S().queryRegion(&region) != 0)
        region = -1;
    // Language 7 gives territory 5, which is item 1. Another language with region 6 gives
    // territory 6, item 2. Anything else gives territory 7, item 0.
    const uint32_t item = ActDlgLoginTerritoryItem(ActDlgLoginTerritoryFor(language, region));
    HFrame drop = Live(dialog, kActDlgLoginChildTerritory);
    if (drop)
        FrSend(drop, kCtlDropListSelect, item);
    SendHost(dialog, kActLoginSetSuffixMode, kSuffixModeOfItem[item]);
    const int32_t install = S().installTerritory();
    const int show = install == 5 || install == 6 || language == 7;
    if (drop)
        FrShow(drop, show);
    if (HFrame text = Live(dialog, kActDlgLoginChildTerritoryText))
        FrShow(text, show);
}

void ActDlgLoginBuild(HFrame dialog) {
    LoginDefaults defaults = LoginDefaultsLoad();
    // The host sits behind the other children and builds its page from the remembered or
    // command-line defaults.
    HFrame host = FrCreate(dialog, 0, kActDlgLoginChildHost, ActCtlLoginHostProc, uintptr_t(&defaults), L"Login");
    FrSetPriority(host, -1);
    HFrame login = FrCreate(dialog, 0x224002, kActDlgLoginChildLogin, UiCtlButtonProc,
                            uintptr_t(TextEncodeString(kTextLogin)), L"BtnLogin");
    FrSetFont(login, 1);
    TextButton(dialog, kActDlgLoginChildCreate, kTextCreate, L"BtnCreate");
    HFrame drop = FrCreate(dialog, 0, kActDlgLoginChildTerritory, UiCtlDropListProc, 0, L"DrpTerritory");
    FrSetPriority(drop, 1);
    const float dropWidth = 100.0f;
    FrSend(drop, kCtlDropListSetHeight, &dropWidth);
    // Items get ids 0 to 2, so a chosen id indexes kSuffixModeOfItem directly.
    for (uint32_t i = 0; i < 3; ++i)
        CtlDropListAddItem(drop, TextEncodeString(kTerritoryItemTexts[i]), i);
    HFrame text = FrCreate(dialog, 0, kActDlgLoginChildTerritoryText, CtlTextProc,
                           uintptr_t(TextEncodeString(kTextTerritory)), L"TxtTerritory");
    FrSetPriority(text, 1);
    TextButton(dialog, kActDlgLoginChildForgot, kTextForgot, L"BtnForgot");
    FrCreate(dialog, 0, kActDlgLoginChildSupport, UiCtlWebLinkButtonProc, kLinkSupport, L"UrlSupport");
    TextButton(dialog, kActDlgLoginChildNetDiag, kTextNetDiag, L"BtnNetDiag");
    // Territory and button state are set only after every child exists, since both look children
    // up by id.
    ActDlgLoginSetTerritory(dialog, S().textLanguage());
    RefreshLoginButton(dialog);
    FrSetLayoutName(dialog, L"ActDlgLogin");
}

void ActDlgLoginSubmit(HFrame dialog, const wchar_t* password) {
    LoginRecord record;
    // Zeroing first leaves empty any fields the page does not fill.
    memset(&record, 0, sizeof record);
    SendHost(dialog, kActLoginFillRecord, &record);
    // A null password keeps the one the page wrote. Any other password replaces it, copied up to
    // 100 characters and then terminated.
    if (password) {
        // The same bound as the page's own copy: 100 characters.
        size_t n = 0;
        for (; n < 100 && password[n]; ++n)
            record.password[n] = password[n];
        record.password[n] = 0;
    }
    // The dialog and host stay disabled until a result, or an error dialog's OK, enables them
    // again.
    FrEnable(dialog, 0);
    if (HFrame host = Host(dialog))
        FrEnable(host, 0);

    wchar_t checked[64];
    // A nonzero answer from the name check rejects the account: the record is wiped, any old error
    // dialog is replaced, and the message shows the checked name. The dialog stays disabled until
    // that error's OK.
    if (NameCheckEmail(checked, record.account, 64, kNameEmailNoDot | kNameEmailBackslash) != 0) {
        Wipe(&record, sizeof record);
        if (HFrame old = Live(dialog, kActDlgLoginChildError12))
            FrDestroy(old);
        HFrame error = UiShowErrorDialog(dialog, kActDlgLoginChildError12,
                                         TextEncodeStringArgs(kTextBadAccount, 7, checked, 0), 0, 1);
        if (error)
            FrSetSize(error, {500, 500});
        return;
    }

    // Any earlier wait dialog is replaced. The posted broadcast is registered only while a request
    // is out, so the login result reaches ActDlgLoginProc.
    if (HFrame old = Live(dialog, kActDlgLoginChildWait))
        FrDestroy(old);
    FrCreate(dialog, 0, kActDlgLoginChildWait, S().waitDialog, 0, nullptr);
    FrRegisterBroadcast(dialog, kFrCodePosted);
    S().friendReset();
    // The character parameter goes to the login only when it is non-empty; otherwise null is
    // passed.
    const wchar_t* character = ParamGetString(kParamCharacter);
    S().portalLoginStart(record.account, record.password, character && character[0] ? character : nullptr,
                         record.security);
    // The account client keeps what it needs: the dialog's copy goes.
    Wipe(&record, sizeof record);
}

// An unreadable login event is dropped, leaving the wait dialog and the broadcast in place.
// Otherwise both go first and the result decides the rest: 0 stores the names if remembering is on
// and notifies success; cancelled re-enables; 3039 shows error 247 and re-enables. Any other
// result, after a session reset for 8, shows an error whose OK re-enables the dialog.
void ActDlgLoginOnResult(HFrame dialog, uint32_t validationStatus, const FrPostedRecord* posted) {
    LoginReply reply;
    if (!GcLoginEventRead("ActDlgLoginProc()", posted->code, static_cast<const uint8_t*>(posted->data),
                          posted->size, &reply))
        return;
    if (HFrame wait = Live(dialog, kActDlgLoginChildWait))
        FrDestroy(wait);
    FrUnregisterBroadcast(dialog, kFrCodePosted);
    LogPrintfA(0, "OnAccountLogin err=%u", reply.result);
    switch (reply.result) {
        case 0: {
            wchar_t account[64], character[20];
            // Each name is copied with a forced terminator, so an unterminated reply field still
            // gives strings of at most 63 and 19 characters.
            memcpy(account, reply.accountName, sizeof account);
            account[63] = 0;
            memcpy(character, reply.characterName, sizeof character);
            character[19] = 0;
            const bool remember = PrGetFlag(kPrefRemember) != 0;
            // With remembering off, the stored names are overwritten with empty strings rather
            // than left as they were.
            PrSetString(kStringAccount, remember ? account : L"");
            PrSetString(kStringCharacter, remember ? character : L"");
            S().resetChapterMasks();
            // success points at the local reply, so the parent can use it only during the
            // notification.
            ActLoginSuccess success = {&reply, validationStatus};
            FrNotify(dialog, kActDlgLoginNotifyDone, &success);
            return;
        }
        case kResultCancelled:
            Reenable(dialog);
            return;
        case kResultShownAs247: {
            // The error is shown from a copy with result 247. Its dialog is not the one whose OK
            // re-enables, so the dialog is re-enabled here at once.
            LoginReply shown = reply;
            shown.result = 247;
            if (HFrame old = Live(dialog, kActDlgLoginChildError10))
                FrDestroy(old);
            S().showEventError(dialog, kActDlgLoginChildError10, kGcEvtLogin, &shown);
            Reenable(dialog);
            return;
        }
        case kResultSessionGone:
            S().sessionReset();
            [[fallthrough]];
        default:
            if (HFrame old = Live(dialog, kActDlgLoginChildError12))
                FrDestroy(old);
            S().showEventError(dialog, kActDlgLoginChildError12, kGcEvtLogin, &reply);
            return;
    }
}

// Stops sounds, makes sure the documents folder exists and starts the diagnostic with a report
// path inside it; both paths are bounded to 260 characters.
void ActDlgLoginStartNetDiag() {
    S().stopSounds(100);
    wchar_t folder[260], path[260];
    S().documentsDir(folder, 260);
    PathCreateDirectory(folder, 0);
    PathJoin(path, folder, DiagReportName(), 260);
    S().startNetDiag(path);
}

void ActDlgLoginOnChild(HFrame dialog, const FrNotifyRecord* n) {
    switch (n->childId) {
        case kActDlgLoginChildHost:
            if (n->code == kActLoginNotifyComplete.code)
                if (HFrame button = Live(dialog, kActDlgLoginChildLogin))
                    FrEnable(button, FrWParam(kActLoginNotifyComplete, n) ? 1 : 0);
            return;
        case kActDlgLoginChildLogin:
            // A null password submits whatever the page holds.
            if (n->code == kCtlBtnNotifyClicked.code)
                ActDlgLoginSubmit(dialog, nullptr);
            return;
        case kActDlgLoginChildCreate:
            if (n->code == kCtlTextBtnNotifyClicked.code)
                FrNotify(dialog, kActDlgLoginNotifyCreate);
            return;
        case kActDlgLoginChildTerritory:
            if (n->code == kCtlDropListNotifyChosen.code) {
                const uint32_t item = FrWParam(kCtlDropListNotifyChosen, n);
                // Ids of 3 and up are ignored, so only the three added items change the suffix
                // mode.
                if (item < 3)
                    SendHost(dialog, kActLoginSetSuffixMode, kSuffixModeOfItem[item]);
            }
            return;
        case kActDlgLoginChildForgot:
            if (n->code == kCtlTextBtnNotifyClicked.code)
                S().openUrl(kLinkForgot);
            return;
        case kActDlgLoginChildNetDiag:
            if (n->code == kCtlTextBtnNotifyClicked.code)
                ActDlgLoginStartNetDiag();
            return;
        case kActDlgLoginChildWait:
            // Cancelling asks for the outstanding requests to be cancelled and disables the wait
            // dialog so it cannot be pressed again; the wait dialog itself goes only when the
            // login result arrives.
            if (n->code == kDlgMsgNotifyButton2.code) {
                S().cancelRequests(1);
                FrEnable(n->frame, 0);
            }
            return;
        case kActDlgLoginChildError12:
            if (n->code == kUiErrNotifyOk.code) {
                if (HFrame error = Live(dialog, kActDlgLoginChildError12))
                    FrDestroy(error);
                Reenable(dialog);
            }
            return;
        default:
            return;
    }
}

}  // namespace

// Language 7 always gives territory 5. Otherwise region 5 or 6 is used as it is, and any other
// region, including -1, gives 7.
uint32_t ActDlgLoginTerritoryFor(uint32_t language, int32_t serverRegion) {
    if (language == 7)
        return 5;
    if (serverRegion == 5 || serverRegion == 6)
        return uint32_t(serverRegion);
    return 7;
}

// Territories with no item map to item 0.
uint32_t ActDlgLoginTerritoryItem(uint32_t territory) {
    for (uint32_t i = 0; i < 3; ++i)
        if (kTerritoryOfItem[i] == territory)
            return i;
    return 0;
}

// Remembered names are used only when the remember preference is on. Non-empty email and character
// parameters then override them one at a time.
LoginDefaults LoginDefaultsLoad() {
    LoginDefaults d = {nullptr, nullptr};
    if (PrGetFlag(kPrefRemember)) {
        d.account = PrGetString(kStringAccount);
        d.security = PrGetString(kStringCharacter);
    }
    const wchar_t* email = ParamGetString(kParamEmail);
    if (email && email[0])
        d.account = email;
    const wchar_t* character = ParamGetString(kParamCharacter);
    if (character && character[0])
        d.security = character;
    return d;
}

uintptr_t ActDlgLoginProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The per-dialog status word lives in the frame's user data; it is null before creation and
    // after destruction.
    uint32_t* status = m->userData ? reinterpret_cast<uint32_t*>(*m->userData) : nullptr;
    switch (m->code) {
        case kFrCodePreCreate.code:
            *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
            return 0;
        case kFrCodeCreate.code: {
            if (status)
                AssertFail("the login dialog has no state yet", kSource, __LINE__);
            // The word is allocated zeroed, so a login result that comes before any account status
            // event reports status 0.
            status = static_cast<uint32_t*>(MemAlloc(sizeof(uint32_t), kMemZero, kSource, __LINE__));
            *m->userData = uintptr_t(status);
            ActDlgLoginBuild(m->frame);
            break;
        }
        // The user data is cleared before the word is freed, so no later message sees the freed
        // pointer.
        case kFrCodeDestroy.code:
            if (!status)
                AssertFail("the login dialog has its state", kSource, __LINE__);
            *m->userData = 0;
            MemFree(status);
            break;
        case kFrCodeFocus.code:
        case kFrCodeShow.code: {
            // The dialog library first puts the focus on the first tab stop;
            // the login's own rule then chooses the field.
            uintptr_t result = FrDefProc(m, w, l);
            // While a wait dialog exists, focus changes leave the page alone. Otherwise, gaining
            // focus or being shown (w nonzero) moves focus into the page and refreshes the login
            // button, and losing it clears the password.
            if (!Live(m->frame, kActDlgLoginChildWait)) {
                if (w) {
                    SendHost(m->frame, kActLoginFocus);
                    RefreshLoginButton(m->frame);
                } else {
                    SendHost(m->frame, kActLoginClearPassword);
                }
            }
            return result;
        }
        case kFrCodeChildNotify.code:
            ActDlgLoginOnChild(m->frame, FrWParam(kFrCodeChildNotify, w));
            break;
        case kFrCodeLanguage:
            if (const FrLanguageRecord* language = FrWParam(kFrEvtLanguage, w))
                ActDlgLoginSetTerritory(m->frame, language->language);
            break;
        case kFrCodePosted: {
            const FrPostedRecord* posted = FrWParam(kFrEvtPosted, w);
            const uint8_t* data = static_cast<const uint8_t*>(posted->data);
            uint32_t word = 0;
            switch (posted->code) {
                case kGcEvtLogin:
                    ActDlgLoginOnResult(m->frame, status ? *status : 0, posted);
                    break;
                case kGcEvtAccountStatus:
                    // The word is kept only when it reads correctly and the state exists; the next
                    // login result carries it.
                    if (status && GcLoginEventRead("ActDlgLoginProc()", posted->code, data, posted->size, &word))
                        *status = word;
                    break;
                case kGcEvtPortalSecondStep:
                    if (GcLoginEventRead("ActDlgLoginProc()", posted->code, data, posted->size, &word))
                        FrNotify(m->frame, kActDlgLoginNotifyCodeEntry, word);
                    break;
                default:
                    break;
            }
            break;
        }
        case kActDlgLoginWithPassword.code:
            // A null wparam is submitted as an empty password, not as the page's own.
            if (const wchar_t* password = FrWParam(kActDlgLoginWithPassword, w))
                ActDlgLoginSubmit(m->frame, password);
            else
                ActDlgLoginSubmit(m->frame, L"");
            return 0;
        case kActDlgLoginClear.code:
            SendHost(m->frame, kActLoginClear);
            return 0;
        case kActDlgLoginClearPassword.code:
            SendHost(m->frame, kActLoginClearPassword);
            return 0;
        case kActDlgLoginFillRecord.code:
            SendHost(m->frame, kActLoginFillRecord, FrWParam(kActDlgLoginFillRecord, w));
            return 0;
        default:
            // Other control codes return 0; every other message reaches FrDefProc.
            if (m->code >= kFrFirstControlCode)
                return 0;
            break;
    }
    return FrDefProc(m, w, l);
}

// The host: a page control with the one login page.
HFrame ActCtlLoginHostGetPage(HFrame host) {
    // The host's child 0 is its page control. This returns 0 when that control is missing or no
    // current page frame comes back.
    HFrame pages = Live(host, 0);
    if (!pages)
        return 0;
    int32_t current = -1;
    FrSend(pages, kCtlPageGetCurrent, {}, &current);
    HFrame page = 0;
    FrSend(pages, kCtlPageGetFrame, current, &page);
    return page;
}

// The host's codes are its page's: read through the code's declaration
// and sent on with it.
template <class W, class L>
static uintptr_t HostToPage(HFrame host, FrCode<W, L> code, uintptr_t w, uintptr_t l) {
    // Without a page, every forwarded code returns 0.
    HFrame page = ActCtlLoginHostGetPage(host);
    return page ? FrSend(page, code, FrWParam(code, w), FrLParam(code, l)) : 0;
}

uintptr_t ActCtlLoginHostProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodeCreate.code: {
            const LoginDefaults* defaults = FrCreateData<const LoginDefaults*>(w);
            // The one page gets the host's style bits under mask 0x17000, with the defaults
            // pointer as its creation value.
            HFrame pages = FrCreate(m->frame, 0x22300, 0, UiCtlPageProc, 0, nullptr);
            CtlPageAddPage(pages, TextEncodeString(kTextPage), m->style & 0x17000, 0, ActCtlLoginProc,
                           uintptr_t(defaults));
            break;
        }
        case kFrCodeLaidOut.code:
            if (HFrame pages = Live(m->frame, 0)) {
                const FrLaidOutRecord* r = FrWParam(kFrCodeLaidOut, w);
                FrSetRect(pages, {0, 0}, {r->clientWidth, r->clientHeight});
            }
            break;
        case kFrCodeMeasure.code:
            if (HFrame pages = Live(m->frame, 0)) {
                const FrMeasureRecord* r = FrWParam(kFrCodeMeasure, w);
                // Measuring defers to the pages; without them the default handler measures.
                FrMeasure(r->size, pages, {r->availableWidth, r->availableHeight});
                return 0;
            }
            break;
        case kFrCodeChildNotify.code: {
            const FrNotifyRecord* n = FrWParam(kFrCodeChildNotify, w);
            // Only notifications from the page control, child 0, are handled.
            if (n->childId != 0)
                break;
            if (n->code == kCtlPageNotifySelected.code) {
                HFrame page = 0;
                // A newly selected page has its password cleared and then reports its
                // completeness; without a page frame the completeness sent is 0.
                FrSend(n->frame, kCtlPageGetFrame, FrWParam(kCtlPageNotifySelected, n), &page);
                uint32_t complete = 0;
                if (page) {
                    FrSend(page, kActLoginClearPassword);
                    FrSend(page, kActLoginIsComplete, {}, &complete);
                }
                FrNotify(m->frame, kActLoginNotifyComplete, complete);
            } else if (n->code == kCtlPageNotifyPage.code) {
                // The page's one notification, its completeness, goes on
                // to the dialog.
                const CtlPageNote* note = FrWParam(kCtlPageNotifyPage, n);
                if (note && note->code == kActLoginNotifyComplete.code)
                    FrNotify(m->frame, kActLoginNotifyComplete, FrWParam(kActLoginNotifyComplete, note));
            }
            break;
        }
        case kActLoginFillRecord.code: return HostToPage(m->frame, kActLoginFillRecord, w, l);
        case kActLoginClear.code: return HostToPage(m->frame, kActLoginClear, w, l);
        case kActLoginClearPassword.code: return HostToPage(m->frame, kActLoginClearPassword, w, l);
        case kActLoginIsComplete.code: return HostToPage(m->frame, kActLoginIsComplete, w, l);
        case kActLoginFocusAccount.code: return HostToPage(m->frame, kActLoginFocusAccount, w, l);
        case kActLoginFocus.code: return HostToPage(m->frame, kActLoginFocus, w, l);
        case kActLoginSetSuffixMode.code: return HostToPage(m->frame, kActLoginSetSuffixMode, w, l);
        default:
            if (m->code >= kFrFirstControlCode)
                return 0;
            break;
    }
    return FrDefProc(m, w, l);
}
