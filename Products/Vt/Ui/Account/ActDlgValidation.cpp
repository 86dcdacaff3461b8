/*
 * Two forms reached after a login: a dialog built from a login reply whose status is 2 or 3, and a
 * form for typing a new e-mail address twice with the password. The dialog offers three link texts
 * (change the address, resend the mail, continue) and a cancel button, and mostly just tells its
 * parent which one was chosen. Before a request, each form disables itself, shows the services'
 * wait dialog as a child and registers for posted broadcasts. The login event that answers the
 * request unregisters that, then notifies the parent, re-enables the form or shows the request
 * error in the form's error slot. Every click on the change form's submit button goes through a
 * message the form sends to itself.
 */
#include "ActDlgValidation.h"
#include "ActCodes.h"
#include "DlgMsg.h"
#include "UiShellCodes.h"
#include "ActLocal.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GcApi.h"
#include "GmName.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiError.h"
#include <algorithm>
#include <cstring>
#include <cwchar>

// The source name that ASSERT_AS reports when the creation record is bad.
static constexpr const char* kSource = "../Ui/ActDlgValidation";

namespace {

constexpr uint32_t kTextAccount = 334, kTextChange = 335, kTextResend = 336, kTextContinue = 337, kTextCancel = 24;
constexpr uint32_t kTextTitle = 310, kTextEmail1 = 312, kTextEmail2 = 313, kTextPassword = 172, kTextSubmit = 33;
constexpr uint32_t kTextBadAddress = 1276, kTextSameAddress = 317, kTextAddressesDiffer = 316;
constexpr uint32_t kPlainColour = 0xFFF0F0F0u, kLinkColour = 0xFFFFEAB8u, kLinkHover = 0xFFFFF5DFu;
constexpr uint32_t kAddressChars = 64, kPasswordChars = 101;
constexpr uint32_t kValidationRequests = 4, kChangeRequests = 2;
constexpr float kButtonWidth = 120, kButtonHeight = 28;

// The services are reached through this pointer on every use and are never cached, so a missing
// service table fails at the first call.
const ActLoginServices& S() { return *ActGetServices(); }

// A child that is still being torn down counts as absent, so callers neither resize nor destroy it
// a second time.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

void DestroyChild(HFrame parent, int32_t id) {
    if (HFrame child = Live(parent, id))
        FrDestroy(child);
}

// Any earlier dialog in the slot is destroyed first, so each id holds at most one error dialog.
void ShowText(HFrame parent, int32_t id, const uint16_t* text) {
    DestroyChild(parent, id);
    UiShowErrorDialog(parent, id, text, 1, 0);
}

// The text of an edit box.
void FieldText(HFrame field, wchar_t* out, uint32_t capacity) {
    // The buffer is left empty when the field is missing, so callers can read a field without
    // checking it exists.
    out[0] = 0;
    if (field)
        CtlEditGetText(field, out, capacity);
}

void Wipe(wchar_t* text, uint32_t capacity) {
    // Writing through a volatile pointer stops the compiler from dropping these stores as dead,
    // because nothing reads the buffer after the wipe.
    volatile wchar_t* p = text;
    for (uint32_t i = 0; i < capacity; ++i)
        p[i] = 0;
}

// Length without trailing white space.
size_t TrimmedLength(const wchar_t* text) {
    // For example, L"ab \t" gives 2, and text made only of white space gives 0, which counts as
    // empty.
    size_t n = wcslen(text);
    while (n && iswspace(text[n - 1]))
        --n;
    return n;
}

class CValidationDialog : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // The creation value's first word carries the record's address. The assertion requires a
        // reply and status 2 or 3.
        const auto* record = reinterpret_cast<const ActValidationCreate*>(create[0]);
        ASSERT_AS(record && record->reply && (record->status == 2 || record->status == 3), kSource);
        wchar_t name[64];
        // A full 64 characters are copied and then cut at the last one, so a reply name with no
        // terminator still ends inside the buffer.
        memcpy(name, record->reply->accountName, sizeof name);
        name[63] = 0;
        FrCreate(frame, 0x20300, kActValidChildAccount, CtlTextProc,
                 uintptr_t(TextEncodeStringArgs(kTextAccount, 7, name, 0)), nullptr);
        const uint32_t texts[3] = {kTextChange, kTextResend, kTextContinue};
        for (uint32_t i = 0; i < 3; ++i) {
            // The three choices take consecutive ids starting at the change id, in the order of
            // texts. The layout loops depend on that order.
            HFrame text = FrCreate(frame, 768, kActValidChildChange + int32_t(i), CtlTextMlProc,
                                   uintptr_t(TextEncodeString(texts[i])), nullptr);
            FrSend(text, kCtlTextMlSetColour, &kPlainColour);
            FrSend(text, kCtlTextMlSetLinkColour, &kLinkColour);
            FrSend(text, kCtlTextMlSetLinkHover, &kLinkHover);
        }
        FrCreate(frame, 0x222300, kActValidChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
                 nullptr);
    }
    void Resend() {
        // The dialog stays disabled until the validation event arrives, or until a cancelled
        // request leaves it disabled, and it receives posted events only after this registration.
        FrEnable(frame, 0);
        DestroyChild(frame, kActValidChildWait);
        FrCreate(frame, 0, kActValidChildWait, S().waitDialog, 0, nullptr);
        FrRegisterBroadcast(frame, kFrCodePosted);
        S().resendValidation();
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
            case kActValidChildChange:
                // The whole choice is a link: its click, or the text's own
                // notification, asks for the change.
                if (n->code == kCtlTextMlNotifyLinks.code || n->code == kCtlTextMlNotifyLink.code)
                    FrNotify(frame, kActValidNotifyChange);
                return;
            case kActValidChildResend:
                if (n->code == kCtlTextMlNotifyLink.code)
                    Resend();
                return;
            case kActValidChildContinue:
                if (n->code == kCtlTextMlNotifyLink.code)
                    FrNotify(frame, kActValidNotifyContinue);
                return;
            case kActValidChildCancel:
                if (n->code == kCtlBtnNotifyClicked.code)
                    FrNotify(frame, kActValidNotifyCancel);
                return;
            case kActValidChildError:
                // A refusal that offers a retry comes as the choice dialog,
                // whose first button (yes) answers 7 and its second 6.
                if (n->code == kUiErrNotifyOk.code) {
                    DestroyChild(frame, kActValidChildError);
                    FrEnable(frame, 1);
                } else if (n->code == kUiErrNotifyCancel.code) {
                    DestroyChild(frame, kActValidChildError);
                    Resend();
                }
                return;
            case kActValidChildWait:
                if (n->code == kDlgMsgNotifyButton2.code) {
                    // Only the wait dialog is disabled here. The validation dialog stays disabled
                    // and the broadcast stays registered, so the event that follows the cancel
                    // still clears both.
                    FrEnable(n->frame, 0);
                    S().cancelRequests(kValidationRequests);
                }
                return;
            default:
                return;
        }
    }
    void OnPostedEvent(const FrPostedRecord* posted) override {
        if (posted->code != kGcEvtValidation)
            return;
        FrUnregisterBroadcast(frame, kFrCodePosted);
        DestroyChild(frame, kActValidChildWait);
        uint32_t result = 0;
        // If the event cannot be read, the dialog is simply re-enabled and nothing is shown.
        if (!GcLoginEventRead("ActDlgValidationError()", posted->code, static_cast<const uint8_t*>(posted->data),
                              posted->size, &result)) {
            FrEnable(frame, 1);
            return;
        }
        if (result == 0) {
            // The dialog is left disabled, and the parent decides what follows after the mail was
            // sent.
            FrNotify(frame, kActValidNotifyMailSent);
        } else if (result == 1) {
            FrEnable(frame, 1);
        } else {
            DestroyChild(frame, kActValidChildError);
            S().showRequestError(frame, kActValidChildError, posted->code, result);
        }
    }
    // Returns the child's height when laid out at that width, or 0 when the child is absent. The
    // layout loops therefore skip a missing child without knowing about it.
    float Measured(int32_t id, float width) const {
        Vec2 size = {0, 0};
        if (HFrame child = Live(frame, id))
            FrMeasure(&size, child, {width, 0});
        return size.y;
    }
    // Text 0 at the top, the three choices below it a line apart, the
    // button at the right a line below them.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Y grows upward, and top begins at the client's full height. For example, with height
        // 200, font 16 and text heights 16, 32, 16 and 16, the texts fill 184–200, 136–168,
        // 104–120 and 72–88, and the button sits at 28–56 at x = w − 120.
        const float w = r->clientWidth, f = FrGetFontHeight(frame);
        float top = r->clientHeight;
        // The loop walks every id from the account text through continue, so those ids must stay
        // contiguous.
        for (int32_t id = kActValidChildAccount; id <= kActValidChildContinue; ++id) {
            const float h = Measured(id, w);
            if (HFrame child = Live(frame, id))
                FrSetRect(child, {0, top - h}, {w, h});
            top -= h + f;
        }
        if (HFrame button = Live(frame, kActValidChildCancel))
            FrSetRect(button, {w - kButtonWidth, top - kButtonHeight}, {kButtonWidth, kButtonHeight});
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // When no width is offered, 420 is used. The height adds one font line after the account
        // text and one above the button.
        const float w = m->size->x > 0 ? m->size->x : 420, f = FrGetFontHeight(frame);
        float h = Measured(kActValidChildAccount, w) + f;
        for (int32_t id = kActValidChildChange; id <= kActValidChildContinue; ++id)
            h += Measured(id, w);
        *m->size = {w, h + f + kButtonHeight};
    }
};

class CChangeEmailForm : public UiClassWindow {
public:
    // The current account name, shown in the title and compared against the new address in Submit.
    wchar_t account[64] = {};

    HFrame Child(int32_t id) const { return Live(frame, id); }

    void OnCreate(const uintptr_t*) override {
        S().getAccountName(account, 64);
        account[63] = 0;
        FrCreate(frame, 0x40000, kActChangeEmailChildTitle, CtlTextProc,
                 uintptr_t(TextEncodeStringArgs(kTextTitle, 7, account, 0)), L"TxtTitle");
        FrCreate(frame, 0, kActChangeEmailChildLabel1, CtlTextProc, uintptr_t(TextEncodeString(kTextEmail1)),
                 L"TxtEmail1");
        HFrame email1 = FrCreate(frame, 0, kActChangeEmailChildEmail1, UiCtlEditProc, 0, L"EditEmail1");
        FrSend(email1, kCtlEditSetMaximum, kAddressChars);
        FrCreate(frame, 0, kActChangeEmailChildLabel2, CtlTextProc, uintptr_t(TextEncodeString(kTextEmail2)),
                 L"TxtEmail2");
        HFrame email2 = FrCreate(frame, 0, kActChangeEmailChildEmail2, UiCtlEditProc, 0, L"EditEmail2");
        FrSend(email2, kCtlEditSetMaximum, kAddressChars);
        FrCreate(frame, 0, kActChangeEmailChildLabelPassword, CtlTextProc,
                 uintptr_t(TextEncodeString(kTextPassword)), L"TxtPass");
        HFrame password = FrCreate(frame, kCtlEditPassword, kActChangeEmailChildPassword, UiCtlEditProc, 0,
                                   L"EditPass");
        // The password limit is larger than the address limit, so RefreshSubmit's buffer is sized
        // to the larger one.
        FrSend(password, kCtlEditSetMaximum, kPasswordChars);
        FrCreate(frame, 0x224002, kActChangeEmailChildSubmit, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextSubmit)), L"BtnSubmit");
        FrCreate(frame, 0x222000, kActChangeEmailChildCancel, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextCancel)), L"BtnCancel");
        FrSetLayoutName(frame, L"ActCtlChangeEmail");
        RefreshSubmit();
    }
    void RefreshSubmit() {
        // Submit is enabled only when all three fields hold text other than white space. Each text
        // is wiped after it is checked, because one buffer also holds the password.
        bool all = true;
        for (int32_t id : {kActChangeEmailChildEmail1, kActChangeEmailChildEmail2, kActChangeEmailChildPassword}) {
            wchar_t text[kPasswordChars + 1];
            FieldText(Child(id), text, kPasswordChars + 1);
            all = all && TrimmedLength(text) > 0;
            Wipe(text, kPasswordChars + 1);
        }
        if (HFrame submit = Child(kActChangeEmailChildSubmit))
            FrEnable(submit, all ? 1 : 0);
    }
    void Submit() {
        // Addresses are read with the edit boxes' own limit of 64, so these buffers can hold all
        // the text a field accepts.
        wchar_t typed[kAddressChars], repeated[kAddressChars], checked[kAddressChars];
        FieldText(Child(kActChangeEmailChildEmail1), typed, kAddressChars);
        FieldText(Child(kActChangeEmailChildEmail2), repeated, kAddressChars);
        // A non-zero result rejects the address, and the error text shows what NameCheckEmail
        // wrote into checked.
        if (NameCheckEmail(checked, typed, kAddressChars, 0) != 0) {
            ShowText(frame, kActChangeEmailChildError, TextEncodeStringArgs(kTextBadAddress, 7, checked, 0));
            return;
        }
        // The typed text, not checked, is compared with the current name and then with the
        // repeated copy.
        if (wcscmp(typed, account) == 0) {
            ShowText(frame, kActChangeEmailChildError, TextEncodeString(kTextSameAddress));
            return;
        }
        if (wcscmp(typed, repeated) != 0) {
            ShowText(frame, kActChangeEmailChildError, TextEncodeString(kTextAddressesDiffer));
            return;
        }
        wchar_t password[kPasswordChars + 1];
        FieldText(Child(kActChangeEmailChildPassword), password, kPasswordChars + 1);
        FrEnable(frame, 0);
        DestroyChild(frame, kActChangeEmailChildWait);
        FrCreate(frame, 0, kActChangeEmailChildWait, S().waitDialog, 0, nullptr);
        // This registration lets OnPostedEvent receive the change-account-name event that answers
        // the request.
        FrRegisterBroadcast(frame, kFrCodePosted);
        S().changeEmail(typed, password);
        // The account client keeps what it needs: the form's copy and the
        // field's text go.
        Wipe(password, kPasswordChars + 1);
        if (HFrame field = Child(kActChangeEmailChildPassword))
            CtlEditSetText(field, L"");
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
            case kActChangeEmailChildEmail1:
            case kActChangeEmailChildEmail2:
            case kActChangeEmailChildPassword:
                if (n->code == kCtlEditNotifyChanged.code)
                    RefreshSubmit();
                return;
            case kActChangeEmailChildSubmit:
                if (n->code == kCtlBtnNotifyClicked.code)
                    ActCtlChangeEmailSubmit(frame);
                return;
            case kActChangeEmailChildCancel:
                if (n->code == kCtlBtnNotifyClicked.code)
                    FrNotify(frame, kActChangeEmailNotifyCancel);
                return;
            case kActChangeEmailChildWait:
                if (n->code == kDlgMsgNotifyButton2.code) {
                    // The form is enabled again here while the request is cancelled, and the wait
                    // dialog itself is left for OnPostedEvent to remove.
                    FrEnable(frame, 1);
                    S().cancelRequests(kChangeRequests);
                }
                return;
            case kActChangeEmailChildError:
                if (n->code == kUiErrNotifyOk.code) {
                    // After an error is acknowledged, the password field is emptied and, once the
                    // form is enabled again, given the focus so it can be typed anew.
                    if (HFrame password = Child(kActChangeEmailChildPassword))
                        CtlEditSetText(password, L"");
                    DestroyChild(frame, kActChangeEmailChildError);
                    FrEnable(frame, 1);
                    if (HFrame password = Child(kActChangeEmailChildPassword))
                        FrSetFocus(password);
                } else if (n->code == kUiErrNotifyCancel.code) {
                    DestroyChild(frame, kActChangeEmailChildError);
                    // A retry repeats the whole Submit, including its address checks, with
                    // whatever the fields now hold.
                    ActCtlChangeEmailSubmit(frame);
                }
                return;
            default:
                return;
        }
    }
    void OnPostedEvent(const FrPostedRecord* posted) override {
        if (posted->code != kGcEvtChangeAccountName)
            return;
        DestroyChild(frame, kActChangeEmailChildWait);
        FrUnregisterBroadcast(frame, kFrCodePosted);
        ActChangeEmailResult result = {};
        if (!GcLoginEventRead("ActCtlChangeEmail()", posted->code, static_cast<const uint8_t*>(posted->data),
                              posted->size, &result)) {
            FrEnable(frame, 1);
            return;
        }
        // Both texts are cut at their last character so a record with no terminator is still safe
        // to read as a string.
        result.name[63] = result.text[63] = 0;
        if (result.result == 0) {
            // The record lives on this method's stack, so a receiver must copy anything it wants
            // to keep after the notification returns.
            FrNotify(frame, kActChangeEmailNotifyDone, &result);
        } else if (result.result == 1) {
            FrEnable(frame, 1);
        } else {
            DestroyChild(frame, kActChangeEmailChildError);
            S().showRequestError(frame, kActChangeEmailChildError, posted->code, result.result);
        }
    }
    // Title, then each label above its field, then the buttons at the
    // bottom right.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Labels are one font line plus 2 tall, fields are that plus 10, and each row is followed
        // by half a line of space.
        const float w = r->clientWidth, f = FrGetFontHeight(frame), field = f + 10;
        float top = r->clientHeight;
        auto place = [&](int32_t id, float height) {
            if (HFrame child = Child(id))
                FrSetRect(child, {0, top - height}, {w, height});
            top -= height + f / 2;
        };
        Vec2 title = {0, 0};
        if (HFrame t = Child(kActChangeEmailChildTitle))
            FrMeasure(&title, t, {w, 0});
        place(kActChangeEmailChildTitle, title.y);
        const int32_t pairs[3][2] = {{kActChangeEmailChildLabel1, kActChangeEmailChildEmail1},
                                     {kActChangeEmailChildLabel2, kActChangeEmailChildEmail2},
                                     {kActChangeEmailChildLabelPassword, kActChangeEmailChildPassword}};
        for (const auto& pair : pairs) {
            place(pair[0], f + 2);
            place(pair[1], field);
        }
        // Buttons are laid out from the right edge leftward along the bottom. With w = 420 and f =
        // 16, submit sits at x = 300 and cancel at x = 172.
        float x = w;
        for (int32_t id : {kActChangeEmailChildSubmit, kActChangeEmailChildCancel})
            if (HFrame button = Child(id)) {
                x -= kButtonWidth;
                FrSetRect(button, {x, 0}, {kButtonWidth, kButtonHeight});
                x -= f / 2;
            }
    }
    // The form always asks for 420 by 340 and ignores any width it is offered.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {420, 340}; }
};

}  // namespace

// The submit button, the error dialog's retry and outside callers all reach Submit through this
// one message.
void ActCtlChangeEmailSubmit(HFrame form) { FrSend(form, kActChangeEmailSubmit); }

uintptr_t ActDlgValidationErrorProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Codes from kFrFirstControlCode upward are answered with 0 and never reach the dialog object.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CValidationDialog>(m, w, l);
}

uintptr_t ActCtlChangeEmailProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The submit code is tested before the control-code cutoff, so it reaches the form object even
    // if it falls at or above that cutoff.
    if (m->code == kActChangeEmailSubmit.code) {
        UiCtlInstanceGetObject<CChangeEmailForm>(m)->Submit();
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CChangeEmailForm>(m, w, l);
}
