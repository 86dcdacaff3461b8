/*
 * Builds the login form: an account edit box that shows a fixed domain suffix after the typed
 * name, a password edit, an optional remember check box and a security-code edit.
 * ActCtlLoginAccountProc runs the account box as a platform edit with a CAccountEdit instance on
 * top. ActCtlLoginProc sends framework messages to CLoginPage and answers the form's own requests:
 * fill a LoginRecord, clear, focus, report completeness and set the suffix mode. The suffix
 * label's existence and its user data, which holds the suffix kind, are the only state that
 * UpdateSuffix, Place and GetText share.
 */
#include "ActDlgLogin.h"
#include "ActCodes.h"
#include "ActLocal.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmName.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include <cstring>

static constexpr const char* kSource = "../Ui/ActCtlLogin";

namespace {

constexpr uint32_t kPrefRemember = 45;
constexpr uint32_t kLinkSecurity = 15;
constexpr uint32_t kSuffixColour = 0x60FFFFFFu;
constexpr uint32_t kEncodedStringId = 8;  // the text of its one string argument

// Buffer sizes in wide characters, terminator included.
constexpr uint32_t kAccountChars = 64;
// The password is read with far more room than the record keeps, so setPasswordLength in Fill sees
// the full typed length even when the copy is cut to 100 characters.
constexpr uint32_t kPasswordReadChars = 404;
constexpr uint32_t kPasswordCopyChars = 101;
constexpr uint32_t kSecurityChars = 20;

// Dereferences the service table without a check, so ActGetServices must return one before any
// page exists.
const ActLoginServices& S() { return *ActGetServices(); }

// A child that is being destroyed counts as absent, so no caller sends to a dying frame.
HFrame Child(HFrame page, int32_t id) {
    HFrame child = FrGetChild(page, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Volatile writes keep the zeroing of password copies from being dropped as dead stores after
// their last use.
void Wipe(void* p, size_t size) {
    volatile auto* b = static_cast<volatile uint8_t*>(p);
    while (size--)
        *b++ = 0;
}

// A null edit counts as empty; only the length is asked for, so no copy of the text is made.
bool HasText(HFrame edit) {
    if (!edit)
        return false;
    uint32_t length = 0;
    FrSend(edit, kCtlEditGetLength, {}, &length);
    return length != 0;
}

bool Usable(HFrame f) { return f && FrIsEnabled(f); }

// The account field: the edit box with the suffix label as its child 0.
class CAccountEdit : public UiClassWindow {
public:
    // Only modes 1 and 2 force a suffix kind. The starting 3 matches neither, so text language and
    // server region decide until kActAccountSetMode stores 0 to 2.
    uint32_t mode = 3;

    void OnCreate(const uintptr_t*) override {
        FrSend(frame, kCtlEditSetMaximum, kAccountChars);
        UpdateSuffix(false);
        // The language broadcast is handled in ActCtlLoginAccountProc, which redoes the suffix
        // text with force.
        FrRegisterBroadcast(frame, kFrCodeLanguage);
    }
    void OnOwnNotify(FrNotifyRecord* n, uintptr_t*) override {
        if (n->code == kCtlEditNotifyChanged.code)
            OnTextChanged();
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override { Place(r->clientHeight); }

    // Each typed character gets a mark, 1 when its lowercase form is not an allowed e-mail
    // character. The marks go to the edit as a highlight. The suffix is then rechecked, since
    // typing '@' removes it, and a layout is requested so Place moves the label.
    void OnTextChanged() {
        wchar_t text[kAccountChars];
        CtlEditGetText(frame, text, kAccountChars);
        uint32_t marks[kAccountChars] = {};
        uint32_t count = 0;
        for (; count < kAccountChars && text[count]; ++count)
            marks[count] = ActLoginAccountMark(text[count]);
        const CtlEditHighlight highlight = {count, marks};
        FrSend(frame, kCtlEditSetHighlight, &highlight);
        UpdateSuffix(false);
        FrRequestLayout(frame);
    }
    // With '@' in the text there is no suffix. Otherwise a failed region query gives -1, which
    // matches no region case in ActLoginSuffixKind. Kind 0 destroys the label; a nonzero kind
    // creates it if needed.
    void UpdateSuffix(bool force) {
        wchar_t text[kAccountChars];
        CtlEditGetText(frame, text, kAccountChars);
        HFrame label = Child(frame, 0);
        uint32_t kind = 0;
        if (!wcschr(text, L'@')) {
            int32_t region = -1;
            if (S().queryRegion(&region) != 0)
                region = -1;
            kind = ActLoginSuffixKind(mode, S().textLanguage(), region);
        }
        if (!kind) {
            if (label)
                FrDestroy(label);
            return;
        }
        if (!label) {
            // Starting the user data at 0, which is never a kind, makes the check below always set
            // the text of a new label.
            label = FrCreate(frame, 0, 0, CtlTextProc, 0, nullptr);
            FrSetUserData(label, 0);
            FrMouseSetFlags(label, 0, 0xFFFFFFFFu);
            FrSend(label, kCtlTextSetColour, &kSuffixColour);
        }
        // The text is re-encoded only when the kind changes or when force is set by a language
        // change.
        if (FrGetUserData(label) != kind || force) {
            CtlTextSetText(label, TextEncodeStringArgs(kEncodedStringId, 7, ActLoginSuffixText(kind), 0));
            FrSetUserData(label, kind);
        }
    }
    // Example: typed text measured 120 wide and suffix 80 wide put the label at x 124 with width
    // 84. With no text, the measuring is skipped and the label sits at x 4.
    void Place(float height) {
        HFrame label = Child(frame, 0);
        if (!label)
            return;
        wchar_t text[kAccountChars];
        CtlEditGetText(frame, text, kAccountChars);
        // One endless line, as the edit box draws its text.
        const FrRect line = {0, 0, 1e6f, height > 0 ? height : 1e6f};
        Vec2 size = {0, 0};
        if (text[0])
            FrMeasureText(&size, frame, text, -1, &line, kFrAlignOneLine, -1, 0, nullptr);
        const wchar_t* suffix = ActLoginSuffixText(uint32_t(FrGetUserData(label)));
        Vec2 suffixSize = {0, 0};
        FrMeasureText(&suffixSize, frame, suffix, -1, &line, kFrAlignOneLine, -1, 0, nullptr);
        FrSetRect(label, {size.x + 4, 0}, {suffixSize.x + 4, height});
    }
    // The typed text and the suffix, together at most capacity characters
    // with the terminator.
    void GetText(uint32_t capacity, wchar_t* out) {
        if (!capacity)
            return;
        CtlEditGetText(frame, out, capacity);
        HFrame label = Child(frame, 0);
        if (!label)
            return;
        size_t at = wcslen(out);
        for (const wchar_t* s = ActLoginSuffixText(uint32_t(FrGetUserData(label))); *s && at + 1 < capacity; ++s)
            out[at++] = *s;
        out[at] = 0;
    }
};

// The form itself. Its style bits pick which fields exist or stay disabled, and it reports
// completeness to its parent after every field edit.
class CLoginPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // create[0] may be null; a non-null LoginDefaults may still leave account or security
        // null.
        const LoginDefaults* d = reinterpret_cast<const LoginDefaults*>(create[0]);
        const uint32_t style = FrTestStyle(frame, 0xFFFFFFFFu);
        Text(kActLoginChildAccountText, 171, L"TxtAccount");
        HFrame account = FrCreate(frame, (style & kActLoginAccountFixed) ? kFrStyleDisabled : 0,
                                  kActLoginChildAccount, ActCtlLoginAccountProc, 0, L"EditAccount");
        // Set through kCtlEditSetTextCode so ActCtlLoginAccountProc recomputes the suffix.
        if (d && d->account)
            FrSend(account, kCtlEditSetTextCode, d->account);
        if (!(style & kActLoginNoRemember)) {
            HFrame remember = FrCreate(frame, kCtlBtnCheckBox, kActLoginChildRemember, UiCtlButtonProc,
                                       uintptr_t(TextEncodeString(89051)), L"BtnRemember");
            // Starts from the stored preference; OnChildNotify writes each change back.
            FrSend(remember, kCtlBtnSetChecked, PrGetFlag(kPrefRemember));
        }
        Text(kActLoginChildPasswordText, 172, L"TxtPassword");
        HFrame password = FrCreate(frame, kCtlEditPassword, kActLoginChildPassword, UiCtlEditProc, 0, L"EditPassword");
        FrSend(password, kCtlEditSetMaximum, kPasswordReadChars);
        Text(kActLoginChildSecurityTitle, 89049, L"TxtSecurityTitle");
        HFrame desc = FrCreate(frame, 0x20000, kActLoginChildSecurityDesc, CtlTextMlProc,
                               uintptr_t(TextEncodeString(89050)), L"TxtSecurityDesc");
        FrSetFont(desc, 0);
        HFrame security = FrCreate(frame, 0x92E000 | ((style & kActLoginNoSecurity) ? kFrStyleDisabled : 0),
                                   kActLoginChildSecurity, UiCtlEditProc, 0, L"EditSecurity");
        FrSend(security, kCtlEditSetMaximum, kSecurityChars);
        if (d && d->security)
            CtlEditSetText(security, d->security);
        FrSetLayoutName(frame, L"ActCtlLogin");
        // With a default account the player only has to type the password.
        FrSetFocus(d && d->account ? password : account);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    // Children follow the form's enable state, except that the fixed-account and no-security
    // styles keep their fields disabled. On enabling, focus goes to the password if the account
    // already holds text.
    void OnEnableChanged(int32_t enabled) override {
        const uint32_t style = FrTestStyle(frame, 0xFFFFFFFFu);
        HFrame account = Child(frame, kActLoginChildAccount), password = Child(frame, kActLoginChildPassword);
        HFrame security = Child(frame, kActLoginChildSecurity);
        if (account)
            FrEnable(account, enabled && !(style & kActLoginAccountFixed));
        if (password)
            FrEnable(password, int(enabled != 0));
        if (security)
            FrEnable(security, enabled && !(style & kActLoginNoSecurity));
        if (!enabled)
            return;
        if (Usable(password) && HasText(account))
            FrSetFocus(password);
        else if (Usable(account))
            FrSetFocus(account);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
            case kActLoginChildAccount:
            case kActLoginChildPassword:
            case kActLoginChildSecurity:
                if (n->code == kCtlEditNotifyChanged.code)
                    ReportComplete();
                else if (n->code == kCtlEditNotifyEnter.code)
                    ActCtlLoginEnterKey(n->childId);
                return;
            case kActLoginChildRemember:
                if (n->code == kCtlBtnNotifyChecked.code || n->code == kCtlBtnNotifyUnchecked.code)
                    PrSetFlag(kPrefRemember, n->code == kCtlBtnNotifyChecked.code ? 1 : 0);
                return;
            case kActLoginChildSecurityDesc:
                // Only link index 1 of the description opens the security page.
                if (n->code == kCtlTextMlNotifyLink.code && FrWParam(kCtlTextMlNotifyLink, n) == 1)
                    S().openUrl(kLinkSecurity);
                return;
            default:
                return;
        }
    }
    // Account and password must both hold text; the security code is never required.
    uint32_t Complete() {
        return HasText(Child(frame, kActLoginChildAccount)) && HasText(Child(frame, kActLoginChildPassword)) ? 1
                                                                                                                : 0;
    }
    void ReportComplete() { FrNotify(frame, kActLoginNotifyComplete, Complete()); }
    // Enter moves on through the fields that take input.
    void ActCtlLoginEnterKey(int32_t from) {
        HFrame account = Child(frame, kActLoginChildAccount), password = Child(frame, kActLoginChildPassword);
        HFrame security = Child(frame, kActLoginChildSecurity);
        HFrame to = 0;
        if (from == kActLoginChildAccount)
            to = password;
        else if (from == kActLoginChildPassword)
            to = Usable(security) ? security : Usable(account) ? account : 0;
        else
            to = Usable(account) ? account : password;
        if (to)
            FrSetFocus(to);
    }
    // Zeroing first leaves absent fields empty. The account comes through kActAccountGetText, so
    // it includes the suffix. The password is cut to 100 characters plus terminator, and the full
    // read buffer is wiped.
    void Fill(LoginRecord* record) {
        memset(record, 0, sizeof *record);
        if (HFrame account = Child(frame, kActLoginChildAccount))
            FrSend(account, kActAccountGetText, kAccountChars, record->account);
        if (HFrame password = Child(frame, kActLoginChildPassword)) {
            wchar_t typed[kPasswordReadChars];
            CtlEditGetText(password, typed, kPasswordReadChars);
            S().setPasswordLength(uint32_t(wcslen(typed)));
            size_t n = 0;
            for (; n + 1 < kPasswordCopyChars && typed[n]; ++n)
                record->password[n] = typed[n];
            record->password[n] = 0;
            Wipe(typed, sizeof typed);
        }
        if (HFrame security = Child(frame, kActLoginChildSecurity))
            CtlEditGetText(security, record->security, kSecurityChars);
    }
    // Completeness is re-sent because it is now always 0.
    void ClearPassword() {
        if (HFrame password = Child(frame, kActLoginChildPassword))
            CtlEditSetText(password, L"");
        ReportComplete();
    }
    // The account is cleared through kActAccountSetTextCode's path, kCtlEditSetTextCode, so its
    // suffix is recomputed.
    void Clear() {
        HFrame account = Child(frame, kActLoginChildAccount);
        if (account)
            FrSend(account, kCtlEditSetTextCode, L"");
        if (HFrame password = Child(frame, kActLoginChildPassword))
            CtlEditSetText(password, L"");
        if (account)
            FrSetFocus(account);
        ReportComplete();
    }
    // The account gets focus when asked for it, or when it is usable and empty; otherwise the
    // password gets it.
    void Focus(bool accountOnly) {
        HFrame account = Child(frame, kActLoginChildAccount), password = Child(frame, kActLoginChildPassword);
        if (accountOnly || (Usable(account) && !HasText(account)))
            FrSetFocus(account);
        else
            FrSetFocus(password);
    }

private:
    void Text(int32_t id, uint32_t textId, const wchar_t* name) {
        HFrame t = FrCreate(frame, 0x20000, id, CtlTextProc, uintptr_t(TextEncodeString(textId)), name);
        FrSetFont(t, 8);
    }
};

}  // namespace

// Kinds 1, 3, 4, 5 and 6 each have a fixed suffix. Any other kind, 0 included, asserts and returns
// an empty string.
const wchar_t* ActLoginSuffixText(uint32_t kind) {
    switch (kind) {
        case 1: return L"@veltrane.co.kr";
        case 3: return L"@veltrane.com.tw";
        case 4: return L"@veltrane.jp";
        case 5: return L"@veltrane.cn";
        case 6: return L"@play.veltrane.cn";
        default: AssertFail("a suffix kind with a text", kSource, __LINE__); return L"";
    }
}

// The mode decides first: 2 gives 6 and 1 gives 5. Then text language 1, 6 or 8 gives 1, 3 or 4.
// Then regions 1, 3 and 4 map to themselves. Example: mode 3, language 2 and region 3 give 3.
// Anything else gives 0, no suffix.
uint32_t ActLoginSuffixKind(uint32_t mode, uint32_t textLanguage, int32_t serverRegion) {
    if (mode == 2)
        return 6;
    if (mode == 1)
        return 5;
    switch (textLanguage) {
        case 1: return 1;
        case 6: return 3;
        case 8: return 4;
        default: break;
    }
    if (serverRegion == 1 || serverRegion == 3 || serverRegion == 4)
        return uint32_t(serverRegion);
    return 0;
}

uint32_t ActLoginAccountMark(wchar_t c) {
    // Only A–Z are folded; all other characters are checked as they are.
    const uint32_t folded = c >= L'A' && c <= L'Z' ? uint32_t(c - L'A' + L'a') : uint32_t(c);
    return NameIsEmailChar(folded, kNameEmailBackslash) ? 0 : 1;
}

// Wraps the platform edit: pre-create makes UiCtlEditProc the base and adds no-space input.
uintptr_t ActCtlLoginAccountProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodePreCreate.code: {
            FrCreateRecord* r = FrWParam(kFrCodePreCreate, w);
            *r->base = UiCtlEditProc;
            *r->style |= kCtlEditNoSpace;
            return 0;
        }
        case kFrCodeLanguage:
            // Skipped until the instance exists, since the broadcast can arrive before it is
            // attached.
            if (m->userData && *m->userData) {
                UiCtlInstanceGetObject<CAccountEdit>(m)->UpdateSuffix(true);
                FrRequestLayout(m->frame);
            }
            break;
        case kCtlEditSetTextCode.code: {
            // The default procedure stores the text first, because UpdateSuffix reads it back.
            uintptr_t result = FrDefProc(m, w, l);
            UiCtlInstanceGetObject<CAccountEdit>(m)->UpdateSuffix(false);
            FrRequestLayout(m->frame);
            return result;
        }
        case kActAccountGetText.code:
            UiCtlInstanceGetObject<CAccountEdit>(m)->GetText(FrWParam(kActAccountGetText, w), FrLParam(kActAccountGetText, l));
            return 0;
        case kActAccountSetMode.code:
            // A mode above 2 asserts but is still stored.
            if (FrWParam(kActAccountSetMode, w) > 2)
                AssertFail("suffix mode <= 2", kSource, __LINE__);
            UiCtlInstanceGetObject<CAccountEdit>(m)->mode = FrWParam(kActAccountSetMode, w);
            UiCtlInstanceGetObject<CAccountEdit>(m)->UpdateSuffix(false);
            FrRequestLayout(m->frame);
            return 0;
        default:
            // Control codes not handled here go straight to the base edit, bypassing the instance.
            if (m->code >= kFrFirstControlCode)
                return FrDefProc(m, w, l);
            break;
    }
    return UiCtlInstance<CAccountEdit>(m, w, l);
}

// Framework codes go to CLoginPage; the form's own control codes are dispatched here, and unknown
// ones return 0.
uintptr_t ActCtlLoginProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CLoginPage>(m, w, l);
    CLoginPage* page = UiCtlInstanceGetObject<CLoginPage>(m);
    switch (m->code) {
        case kActLoginFillRecord.code:
            page->Fill(FrWParam(kActLoginFillRecord, w));
            return 0;
        case kActLoginClear.code: page->Clear(); return 0;
        case kActLoginClearPassword.code: page->ClearPassword(); return 0;
        case kActLoginIsComplete.code:
            // A null result pointer is allowed and simply skipped.
            if (uint32_t* complete = FrLParam(kActLoginIsComplete, l))
                *complete = page->Complete();
            return 0;
        case kActLoginFocusAccount.code: page->Focus(true); return 0;
        case kActLoginFocus.code: page->Focus(false); return 0;
        case kActLoginSetSuffixMode.code:
            if (HFrame account = Child(m->frame, kActLoginChildAccount))
                FrSend(account, kActAccountSetMode, FrWParam(kActLoginSetSuffixMode, w));
            return 0;
        default:
            return 0;
    }
}
