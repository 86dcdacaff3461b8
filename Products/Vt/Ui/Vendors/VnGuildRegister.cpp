/*
 * Builds the guild registration page from two window classes: CRegisterPage chooses its view when
 * it is created, and CRegisterForm is the name-and-tag content that the page places inside a
 * scroll view. When either name entry changes, the form reports one form-level change, and the
 * page asks the form for its validity again and re-judges the Register button. A click sends the
 * price, name and tag through the guild services and sets a pending bit. The matching service
 * answer clears that bit and then either closes the page or shows an error dialog. Guild and gold
 * broadcasts reach the page through VnGuildRegisterProc, but only once the current view has
 * registered for them.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include <algorithm>
#include <optional>
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmGold.h"
#include "GuCli.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiError.h"
#include "UiName.h"

// Guild registration (vendor kind 8): a player without a guild types a
// guild name and tag and pays the price; one who has a guild is told so.
// The name entries judge the name and tag; Register waits for both.

namespace {

constexpr uint32_t kTextHasGuild = 1032, kTextExit = 967, kTextRegister = 35;
constexpr uint32_t kTextNameLabel = 1025, kTextTagLabel = 1026;
constexpr uint32_t kLabelColour = 0xFFFFEAB8u;
// Set in flags while a registration request waits for its answer; OnResult ignores every answer
// while it is clear.
constexpr uint32_t kPendingBit = 1;
// The one server error code whose message takes the entered guild name as an argument; every other
// code gets its text without arguments.
constexpr uint32_t kErrorWithName = 14;
// Character count asked for when Register reads the tag from the form.
constexpr uint32_t kTagAsked = 5;
// Least width each button gets when it is docked into the bottom row.
constexpr float kButtonWidth = 100;
// Dock flags: a full-width strip from the top; the buttons from the
// bottom right; the gold above them; the form in the rest.
constexpr uint32_t kStripTop = kFrDockTop | kFrDockLeft | kFrDockCutHeight;                     // 276
constexpr uint32_t kButtonRow = kFrDockBottom | kFrDockRight | kFrDockCutWidth;                 // 137
constexpr uint32_t kGoldRow = kFrDockBottom | kFrDockRight | kFrDockCutHeight;                  // 265
constexpr uint32_t kFill = kFrDockFullWidth | kFrDockFullHeight;                                // 96

// Broadcasts the form view listens to, all registered by EnterForm; the has-guild view registers
// only the guild-left event.
constexpr uint32_t kFormEvents[] = {kGuCliEventOwnGuild.code, kGuCliEventLeft.code, kChCliEventServiceValue.code, kChCliEventServiceClose.code,
                                    kItCliEventGoldCarried.code};

// Creates a button whose caption is the encoded text for the given text id.
HFrame Button(HFrame parent, int32_t id, uint32_t text, const wchar_t* name) {
    return FrCreate(parent, 0x20100, id, UiCtlButtonProc, uintptr_t(TextEncodeString(text)), name);
}

// ---- The form -----------------------------------------------------------------

class CRegisterForm : public UiClassWindow {
public:
    // Labels and entries are created in layout order, and the name entry takes the focus so typing
    // starts there.
    void OnCreate(const uintptr_t*) override {
        Label(kVnRegisterFormChildNameLabel, kTextNameLabel);
        HFrame name = FrCreate(frame, 0x300, kVnRegisterFormChildName, UiNameCreatorProc, kUiNameKindGuild, L"Name");
        FrSetFocus(name);
        Label(kVnRegisterFormChildTagLabel, kTextTagLabel);
        FrCreate(frame, 0x300, kVnRegisterFormChildTag, UiNameCreatorProc, kUiNameKindTag, L"Tag");
    }
    void Label(int32_t id, uint32_t text) {
        HFrame label = FrCreate(frame, 0x300, id, CtlTextProc, uintptr_t(TextEncodeString(text)), nullptr);
        FrSetPriority(label, 7);
        FrSend(label, kCtlTextSetColour, &kLabelColour);
    }
    // Only the change code of the two name entries goes up, as one form-level change; other
    // children and codes are dropped.
    void OnChildNotify(FrNotifyRecord* n) override {
        if ((n->childId == kVnRegisterFormChildName || n->childId == kVnRegisterFormChildTag) &&
            n->code == kUiNameCreatorNotifyChanged.code)
            FrNotify(frame, kGuildRegisterFormNotifyChanged);
    }
    // Label, entry, a gap, label, entry: the same steps place and measure.
    template <class Step, class Inset>
    void Steps(Step step, Inset inset) {
        // Gaps scale with the font: at a height of 16 the label-to-entry gap is 8 and the gap
        // before the tag label is 32.
        const float h = FrGetFontHeight(frame);
        step(kVnRegisterFormChildNameLabel);
        inset(h / 2);
        step(kVnRegisterFormChildName);
        inset(2 * h);
        step(kVnRegisterFormChildTagLabel);
        inset(h / 2);
        step(kVnRegisterFormChildTag);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Each step docks a child at the top of what is left of rect and cuts its height away, so
        // the four children stack downward.
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Steps([&](int32_t id) { FrDock(FrGetChild(frame, id), kStripTop, &rect, nullptr); },
              [&](float by) { FrRectInset(kFrDockTop, &rect, by); });
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // An axis with zero available size is measured against kVnMeasureLimit instead.
        FrRect rect = {0, 0, m->availableWidth ? m->availableWidth : kVnMeasureLimit,
                       m->availableHeight ? m->availableHeight : kVnMeasureLimit};
        Vec2 total{};
        // Measuring runs the same steps as layout and adds each child and every gap into total, so
        // the reported size matches what OnSizeChanged places.
        Steps([&](int32_t id) { FrDockMeasure(FrGetChild(frame, id), kStripTop, &rect, &total, nullptr); },
              [&](float by) { FrRectInsetAccumulate(kFrDockTop, &rect, by, &total); });
        *m->size = total;
    }
    uint32_t Valid() const {
        uint32_t name = 0, tag = 0;
        // Each entry reports its own verdict; the form counts as valid only when both report
        // exactly 1, and any other value counts as not valid.
        FrSend(FrGetChild(frame, kVnRegisterFormChildTag), kUiNameCreatorGetValid, {}, &tag);
        FrSend(FrGetChild(frame, kVnRegisterFormChildName), kUiNameCreatorGetValid, {}, &name);
        return name == 1 && tag == 1 ? 1 : 0;
    }
};

// ---- The page -----------------------------------------------------------------

class CRegisterPage : public UiClassWindow {
public:
    // Cost of registering, taken from the open record; the gold display shows it and
    // EvaluateRegister compares carried gold against it.
    uint32_t price = 0;
    // Holds kPendingBit while a request is outstanding.
    uint32_t flags = 0;
    // Which view is built: none, has-guild or form. The Enter methods require none, and
    // LeaveHasGuild restores it.
    uint32_t view = kVnRegisterViewNone;

    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnOpenRecord*>(create[0]);
        ASSERT(record && record->kind == kVnGuildRegister);
        price = record->value;
        // A nonzero own guild index means the player already has a guild, so the page only names
        // that guild.
        if (GuCliGetOwnGuildIndex())
            EnterHasGuild();
        else
            EnterForm();
    }

    void EnterHasGuild() {
        ASSERT(view == kVnRegisterViewNone);
        view = kVnRegisterViewHasGuild;
        // The guild name fills the text's argument, and a missing name becomes an empty string.
        const wchar_t* name = GuCliGetGuildName(GuCliGetOwnGuildIndex());
        FrCreate(frame, 0x100, kVnRegisterChildText, CtlTextProc,
                 uintptr_t(TextEncodeStringArgs(kTextHasGuild, 7, name ? name : L"", 0)), nullptr);
        Button(frame, kVnRegisterChildClose, kTextExit, L"BtnClose");
        // Listening for the guild-left event lets OnEvent swap this view for the form when the
        // player leaves.
        FrRegisterBroadcast(frame, kGuCliEventLeft.code);
        FrRequestLayout(frame);
    }

    void LeaveHasGuild() {
        FrUnregisterBroadcast(frame, kGuCliEventLeft.code);
        // Destroying every child removes the text and the Close button, so EnterForm can create
        // Close again under the same id.
        FrDestroyChildren(frame);
        view = kVnRegisterViewNone;
    }

    void EnterForm() {
        ASSERT(view == kVnRegisterViewNone);
        view = kVnRegisterViewForm;
        for (uint32_t code : kFormEvents)
            FrRegisterBroadcast(frame, code);
        HFrame scroll = FrCreate(frame, 0x20100, kVnRegisterChildForm, UiCtlScrollViewProc, 0, L"Form");
        // The scroll view creates the form from GuildRegisterFormProc, and Form() reaches it later
        // through CtlViewGetContent.
        const CtlViewChild content = {0, GuildRegisterFormProc, 0};
        CtlViewSetContent(scroll, &content);
        HFrame gold = FrCreate(frame, 0x20100, kVnRegisterChildGold, GmGoldProc, 0, L"Gold");
        FrSend(gold, kGmGoldShow, price);
        Button(frame, kVnRegisterChildRegister, kTextRegister, L"BtnRegister");
        Button(frame, kVnRegisterChildClose, kTextExit, L"BtnClose");
        // Judged once while building, so the button starts off unless both entries already report
        // valid, the gold covers the price and there is no guild.
        EvaluateRegister();
        FrRequestLayout(frame);
    }

    HFrame Form() const {
        // Asserts that the form exists, so callers may use this only in the form view.
        HFrame form = CtlViewGetContent(FrGetChild(frame, kVnRegisterChildForm));
        ASSERT(form);
        return form;
    }

    void EvaluateRegister() {
        HFrame button = FrGetChild(frame, kVnRegisterChildRegister);
        // The has-guild view has no Register button, so there is nothing to judge.
        if (!button)
            return;
        uint32_t valid = 0;
        FrSend(Form(), kGuildRegisterFormIsValid, {}, &valid);
        // A request on its way keeps the button off: the pending flag has
        // room for one answer.
        const bool on = !(flags & kPendingBit) && !GuCliGetOwnGuildIndex() && VnCarriedGold() >= price &&
                        valid == 1;
        FrEnable(button, on ? 1 : 0);
    }

    void Register() {
        HFrame button = FrGetChild(frame, kVnRegisterChildRegister);
        // Clicks or calls while the button is off are ignored, which also blocks a second request
        // while one is pending.
        if (!button || !FrIsEnabled(button))
            return;
        // Turned off at once; EvaluateRegister keeps it off until OnResult clears the pending bit.
        FrEnable(button, 0);
        wchar_t name[kVnRegisterNameChars] = {}, tag[kVnRegisterTagChars] = {};
        FrSend(Form(), kGuildRegisterFormGetName, kVnRegisterNameChars, name);
        FrSend(Form(), kGuildRegisterFormGetTag, kTagAsked, tag);
        VnGetGuildServices()->registerGuild(price, name, tag);
        flags |= kPendingBit;
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // The form (through its scroll view) tells a change, the buttons a
        // click.
        const uint32_t expected =
            n->childId == kVnRegisterChildForm ? kGuildRegisterFormNotifyChanged.code : kCtlBtnNotifyClicked.code;
        if (n->code != expected)
            return;
        switch (n->childId) {
        case kVnRegisterChildRegister:
            Register();
            return;
        case kVnRegisterChildClose:
            // Close only asks the parent to close the page; no state is reset here.
            FrNotifyParentClose(frame);
            return;
        case kVnRegisterChildForm:
            EvaluateRegister();
            return;
        default:
            return;
        }
    }

    // Events that carry nothing this page reads.
    void OnEvent(uint32_t code) {
        switch (code) {
        case kGuCliEventOwnGuild.code:
            // Founded or joined: there is nothing left to register. The
            // guild client tells of the membership also when the server
            // says there is none.
            if (GuCliGetOwnGuildIndex())
                FrNotifyParentClose(frame);
            return;
        case kGuCliEventLeft.code:
            // Leaving a guild from the has-guild view tears that view down first, since EnterForm
            // asserts that view is none.
            if (view == kVnRegisterViewHasGuild)
                LeaveHasGuild();
            // When the form is already shown, nothing is rebuilt.
            if (view != kVnRegisterViewForm)
                EnterForm();
            return;
        case kItCliEventGoldCarried.code:
            // A change in carried gold can move it above or below the price.
            EvaluateRegister();
            return;
        default:
            return;
        }
    }

    // The answer to a vendor request of the kind: the server's error code
    // when it failed, none when it succeeded.
    void OnResult(uint32_t kind, std::optional<uint32_t> error) {
        // Answers for other vendor kinds are dropped, and so is any answer that arrives with no
        // request pending.
        if (kind != kVnGuildRegister || !(flags & kPendingBit))
            return;
        flags &= ~kPendingBit;
        if (!error) {
            FrNotifyParentClose(frame);
            return;
        }
        // A failed request makes the button available again, if the other conditions still hold.
        EvaluateRegister();
        const uint32_t textId = VnErrorTextId(kVnGuildRegister, *error);
        const uint16_t* text;
        if (*error == kErrorWithName) {
            wchar_t name[kVnRegisterNameChars] = {};
            FrSend(Form(), kGuildRegisterFormGetName, kVnRegisterNameChars, name);
            text = TextEncodeStringArgs(textId, 7, name, 0);
        } else {
            text = TextEncodeString(textId);
        }
        // Any earlier error dialog is destroyed first, so only one exists under
        // kVnRegisterChildError.
        if (HFrame old = FrGetChild(frame, kVnRegisterChildError))
            FrDestroy(old);
        UiShowErrorDialog(frame, kVnRegisterChildError, text, 0, 0);
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Layout is skipped for an empty client area.
        if (r->clientWidth <= 0 || r->clientHeight <= 0)
            return;
        const FrRect whole = {0, 0, r->clientWidth, r->clientHeight};
        FrRect rect = whole;
        // Only the has-guild view has this text; it takes a strip at the top.
        if (HFrame text = FrGetChild(frame, kVnRegisterChildText))
            FrDock(text, kStripTop, &rect, nullptr);
        FrRect row = whole;
        float tallest = 0;
        // Close is docked before Register, both from the bottom right of the row rect, and that
        // rect narrows after each one.
        for (int32_t id : {kVnRegisterChildClose, kVnRegisterChildRegister}) {
            HFrame button = FrGetChild(frame, id);
            if (!button)
                continue;
            FrDockSize size = {kFrDockWidthAtLeast, kButtonWidth, 0, 0, 0, 0, 0};
            FrDock(button, kButtonRow, &row, &size);
            // The tallest button height is kept so that the gold display and the form can sit
            // above the whole button row.
            tallest = std::max(tallest, size.outHeight);
        }
        FrRect rest = whole;
        FrRectInset(kFrDockBottom, &rest, tallest);
        if (HFrame gold = FrGetChild(frame, kVnRegisterChildGold))
            FrDock(gold, kGoldRow, &rest, nullptr);
        // The form takes all the space the gold strip leaves above the buttons.
        if (HFrame form = FrGetChild(frame, kVnRegisterChildForm))
            FrDock(form, kFill, &rest, nullptr);
    }

    // The page always asks for a fixed 560 by 430 size, whatever its content.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {560, 430}; }
};

}  // namespace

// Window procedure of the form: it answers the name, tag and validity queries itself and hands
// every other code to the framework or to the CRegisterForm instance.
uintptr_t GuildRegisterFormProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGuildRegisterFormGetName.code:
    case kGuildRegisterFormGetTag.code: {
        auto* form = UiCtlInstanceGetObject<CRegisterForm>(m);
        const int32_t id =
            m->code == kGuildRegisterFormGetName.code ? kVnRegisterFormChildName : kVnRegisterFormChildTag;
        // Both codes carry the same words.
        FrSend(FrGetChild(form->frame, id), kUiNameCreatorGetText, FrWParam(kGuildRegisterFormGetName, w),
               FrLParam(kGuildRegisterFormGetName, l));
        return 0;
    }
    case kGuildRegisterFormIsValid.code:
        *FrLParam(kGuildRegisterFormIsValid, l) = UiCtlInstanceGetObject<CRegisterForm>(m)->Valid();
        return 0;
    default:
        break;
    }
    // Codes from kFrFirstControlCode up go to the default procedure; lower codes drive the
    // CRegisterForm instance.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CRegisterForm>(m, w, l);
}

// Window procedure of the page: it makes the dialog procedure its base, routes broadcasts and
// service answers to the page object, and answers the view query.
uintptr_t VnGuildRegisterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    case kGuCliEventOwnGuild.code:
    case kGuCliEventLeft.code:
    case kItCliEventGoldCarried.code:
        UiCtlInstanceGetObject<CRegisterPage>(m)->OnEvent(m->code);
        return 0;
    case kChCliEventServiceValue.code:
        // A value event passes its kind and value on; a null payload is ignored.
        if (const ChCliServiceValueEvent* e = FrWParam(kChCliEventServiceValue, w))
            UiCtlInstanceGetObject<CRegisterPage>(m)->OnResult(e->kind, e->value);
        return 0;
    case kChCliEventServiceClose.code:
        // A close event reaches OnResult with no error, so for a pending request of this kind it
        // closes the page just as a success does.
        if (const uint32_t* kind = FrWParam(kChCliEventServiceClose, w))
            UiCtlInstanceGetObject<CRegisterPage>(m)->OnResult(*kind, std::nullopt);
        return 0;
    case kVnRegisterGetView.code:
        *FrLParam(kVnRegisterGetView, l) = UiCtlInstanceGetObject<CRegisterPage>(m)->view;
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CRegisterPage>(m, w, l);
}
