/*
 * Shows the game accounts reported by the portal login service as a sorted, scrolling list of name
 * items, and lets the player pick one with OK or a double-click. Build fills the list once at
 * creation and selects its first item. From then on, each list selection notification re-runs
 * RefreshOk, which keeps OK disabled while nothing is selected, after a submission, or when the
 * selection names the account already in use. Submit copies the chosen name into the dialog's own
 * buffer, marks the dialog submitted and notifies the parent; cancel only notifies. Each item
 * keeps its own copy of its name and answers a name query, which the list's compare function uses
 * to order the items.
 */
#include "ActDlgChooseAcct.h"
#include "ActCodes.h"
#include "ActLocal.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlSkProgress.h"
#include "PortalApi.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include <algorithm>
#include <cwchar>

static constexpr const char* kSource = "../Ui/ActDlgChooseAcct";

namespace {

constexpr uint32_t kTextIntro = 88097, kTextCancel = 24, kTextOk = 173;
constexpr uint32_t kWebLinkSupport = 10;
constexpr uint32_t kNameColour = 0xFFF0F0F0u, kSelectedColour = 0xFFFFEAB8u;
constexpr uint32_t kNameChars = 64;
constexpr float kButtonWidth = 100, kButtonHeight = 28;

const ActLoginServices& S() { return *ActGetServices(); }

// Returns the child with this id, or 0 when there is none or it is already being destroyed, so
// callers skip children torn down in the middle of a message.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CAccountItem : public UiClassWindow {
public:
    // The item's own copy of its name, cut to 63 characters plus the terminator; the compare
    // function and Submit read it through the name query, not through the creation value.
    wchar_t name[kNameChars] = {};

    void OnCreate(const uintptr_t* create) override {
        // A null creation value gives an empty name rather than failing.
        const wchar_t* given = reinterpret_cast<const wchar_t*>(create[0]);
        StrCopyW(name, given ? given : L"", kNameChars);
        HFrame highlight = FrCreate(frame, kFrStyleFillParent, kActChooseAcctItemChildHighlight, GmCtlSelectionProc,
                                    0, nullptr);
        // The highlight sits behind the name text, and both children have every mouse flag
        // cleared, so clicks fall through to the item and reach OnMouseDown.
        FrSetPriority(highlight, -1);
        FrMouseSetFlags(highlight, 0, 0xFFFFFFFFu);
        HFrame text = FrCreate(frame, 0x20300, kActChooseAcctItemChildName, CtlTextProc, 0, nullptr);
        FrSend(text, kCtlTextSetEffects, 64);
        CtlTextSetPlainText(text, name);
        FrMouseSetFlags(text, 0, 0xFFFFFFFFu);
        Colour(false);
    }
    // The name text takes the selected or the plain colour, and the highlight's flag is set to 1
    // or 0 to match; children already being destroyed are skipped.
    void Colour(bool selected) {
        const uint32_t colour = selected ? kSelectedColour : kNameColour;
        if (HFrame text = Live(frame, kActChooseAcctItemChildName))
            FrSend(text, kCtlTextSetColour, &colour);
        if (HFrame highlight = Live(frame, kActChooseAcctItemChildHighlight))
            FrSend(highlight, kGmSelectionSetFlagB, selected ? 1 : 0);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        // The frame is held in a local and checked with FrIsValid after the first notification,
        // because the parent's handling of the select request may destroy this item, and a
        // double-click must then not be reported.
        const HFrame self = frame;
        FrNotify(self, kActChooseAcctItemNotifySelectMe);
        if (FrIsValid(self) && mouse->doubleClick)
            FrNotify(self, kActChooseAcctItemNotifyDoubleClicked);
    }
    // Insets the name by 4 on the left and gives it the width minus 8, clamped at 0: a 200-wide
    // item gives the text 192, and a 6-wide one gives it 0.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (HFrame text = Live(frame, kActChooseAcctItemChildName))
            FrSetRect(text, {4, 0}, {std::max(0.0f, r->clientWidth - 8), r->clientHeight});
    }
    // Keeps the offered width and asks for the name's measured height plus 6; without a live name
    // child the height is just 6.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 size = {0, 0};
        if (HFrame text = Live(frame, kActChooseAcctItemChildName))
            FrMeasure(&size, text, {m->size->x, 0});
        *m->size = {m->size->x, size.y + 6};
    }
};

// Handles every account item's messages. The list's select and deselect codes recolour the item,
// the name query copies up to kNameChars characters into the lparam buffer, other control codes
// return 0, and the rest go to the item object.
uintptr_t ItemCodes(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kCtlFrameListItemDeselected.code:
        case kCtlFrameListItemSelected.code:
            UiCtlInstanceGetObject<CAccountItem>(m)->Colour(m->code == kCtlFrameListItemSelected.code);
            return 0;
        case kActChooseAcctItemGetName.code:
            ASSERT_AS(l, kSource);
            StrCopyW(FrLParam(kActChooseAcctItemGetName, l), UiCtlInstanceGetObject<CAccountItem>(m)->name, kNameChars);
            return 0;
        default:
            return m->code >= kFrFirstControlCode ? 0 : UiCtlInstance<CAccountItem>(m, w, l);
    }
}

// Leaves out empty when the item is null, so callers can always treat the result as a string.
void ItemName(HFrame item, wchar_t out[kNameChars]) {
    out[0] = 0;
    if (item)
        FrSend(item, kActChooseAcctItemGetName, {}, out);
}

class CChooseAccountDialog : public UiClassWindow {
public:
    // Submit sets the mask 2 and nothing clears it, so OK stays disabled and a second submission
    // cannot start.
    uint32_t flags = 0;  // bit 2: submitted
    // Filled by Submit and sent with the chosen notification; as a member it lasts as long as the
    // dialog.
    wchar_t chosen[kNameChars] = {};

    HFrame List() const {
        HFrame view = Live(frame, kActChooseAcctChildList);
        return view ? CtlViewGetContent(view) : 0;
    }

    void OnCreate(const uintptr_t*) override { Build(); }

    void Build() {
        FrCreate(frame, 256, kActChooseAcctChildText, CtlTextMlProc, uintptr_t(TextEncodeString(kTextIntro)),
                 nullptr);
        FrCreate(frame, 0x20100, kActChooseAcctChildOk, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextOk)),
                 nullptr);
        FrCreate(frame, 0x20100, kActChooseAcctChildCancel, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextCancel)), nullptr);
        const CtlViewChild content = {kCtlFrameListSelectNext | kCtlFrameListSelectFirst, CtlFrameListSelectProc, 0};
        HFrame view = FrCreate(frame, 0x20000, kActChooseAcctChildList, UiCtlScrollViewProc, uintptr_t(&content),
                               nullptr);
        FrAddHandler(view, UiCtlPanelProc, 0);
        HFrame list = List();
        PortalAccountList accounts = {nullptr, 0};
        S().gameAccountList(&accounts);
        // Names come as one block of fixed-width records, kPortalGameAccountChars apart. Each one
        // is copied into a 64-character buffer, which cuts longer names, and is added with its
        // index as id. A null block adds nothing.
        for (uint32_t i = 0; accounts.names && i < accounts.count; ++i) {
            wchar_t name[kNameChars];
            StrCopyW(name, accounts.names + i * kPortalGameAccountChars, kNameChars);
            // The item copies the name in its OnCreate, so the local buffer only has to last
            // through the add.
            CtlFrameListAddItem(list, int32_t(i), {0, ActDlgChooseAcctItemProc, uintptr_t(name)});
        }
        FrSend(list, kCtlFrameListSetCompare, ActDlgChooseAcctCompare);
        HFrame first = 0;
        int32_t firstId = 0;
        // With no accounts there is no first item, nothing is selected, and RefreshOk leaves OK
        // disabled.
        CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &first, &firstId);
        if (first)
            FrSend(list, kCtlFrameListSelect, firstId);
        RefreshOk();
    }

    // OK is enabled only when the dialog is not submitted, an item is selected, and that item's
    // name differs from the in-use name. An empty in-use name disables nothing. With accounts A
    // and B and B in use, selecting A enables OK and selecting B disables it.
    void RefreshOk() {
        bool enabled = !(flags & 2);
        int32_t id = 0;
        HFrame list = List();
        const bool selected = list && CtlFrameListGetSelection(list, &id);
        if (!selected) {
            enabled = false;
        } else if (enabled) {
            wchar_t inUse[kNameChars] = {};
            S().gameAccountInUse(inUse, kNameChars);
            if (inUse[0]) {
                wchar_t name[kNameChars];
                ItemName(CtlFrameListGetItem(list, id), name);
                enabled = wcscmp(name, inUse) != 0;
            }
        }
        if (HFrame ok = Live(frame, kActChooseAcctChildOk))
            FrEnable(ok, enabled ? 1 : 0);
    }

    // Without a selection this returns before setting the flag, so the player can still choose.
    // The flag is set before RefreshOk so OK turns off, and the notification comes last, once the
    // dialog's state is final.
    void Submit() {
        ASSERT_AS(!(flags & 2), kSource);
        int32_t id = 0;
        HFrame list = List();
        if (!list || !CtlFrameListGetSelection(list, &id))
            return;
        ItemName(CtlFrameListGetItem(list, id), chosen);
        flags |= 2;
        RefreshOk();
        FrNotify(frame, kActChooseAcctNotifyChosen, chosen);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
            case kActChooseAcctChildText:
                // Only link 1 in the intro text opens the support page.
                if (n->code == kCtlTextMlNotifyLink.code && FrWParam(kCtlTextMlNotifyLink, n) == 1)
                    S().openUrl(kWebLinkSupport);
                return;
            case kActChooseAcctChildList:
                // A double-click on an item becomes a click on OK, so it passes through the same
                // submitted check as a real click.
                if (n->code == kCtlFrameListNotifySelected.code)
                    RefreshOk();
                else if (n->code == kCtlFrameListNotifyItem.code &&
                         FrWParam(kCtlFrameListNotifyItem, n)->code == kActChooseAcctItemNotifyDoubleClicked.code)
                    if (HFrame ok = Live(frame, kActChooseAcctChildOk))
                        FrSend(ok, kCtlBtnClick);
                return;
            case kActChooseAcctChildCancel:
                if (n->code == kCtlBtnNotifyClicked.code)
                    FrNotify(frame, kActChooseAcctNotifyCancel);
                return;
            case kActChooseAcctChildOk:
                if (n->code == kCtlBtnNotifyClicked.code && !(flags & 2))
                    Submit();
                return;
            default:
                return;
        }
    }

    // The text across the top, the buttons at the bottom right, the list
    // between them.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Coordinates grow upward: the text hangs from the top edge h, and the buttons sit at y 0
        // from the right. With w 360 and a font height of 16 the gap is 8, OK spans x 260 to 360,
        // Cancel spans 152 to 252, and the list runs from y 36 to one gap below the text.
        const float w = r->clientWidth, h = r->clientHeight, gap = FrGetFontHeight(frame) / 2;
        float top = h;
        if (HFrame text = Live(frame, kActChooseAcctChildText)) {
            Vec2 size = {0, 0};
            FrMeasure(&size, text, {w, 0});
            FrSetRect(text, {0, top - size.y}, {w, size.y});
            top -= size.y + gap;
        }
        float x = w;
        for (int32_t id : {kActChooseAcctChildOk, kActChooseAcctChildCancel})
            if (HFrame button = Live(frame, id)) {
                x -= kButtonWidth;
                FrSetRect(button, {x, 0}, {kButtonWidth, kButtonHeight});
                x -= gap;
            }
        const float bottom = kButtonHeight + gap;
        if (HFrame view = Live(frame, kActChooseAcctChildList))
            FrSetRect(view, {0, bottom}, {w, std::max(0.0f, top - bottom)});
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {360, 300}; }
};

}  // namespace

// Returns 1 only when the first differing code unit of a is greater. Equal names, and names where
// one is a prefix of the other, give 0, so "ab" and "abc" compare as equal in either order.
int ActDlgChooseAcctCompare(HFrame a, HFrame b) {
    wchar_t left[kNameChars], right[kNameChars];
    ItemName(a, left);
    ItemName(b, right);
    const size_t n = std::min(wcslen(left), wcslen(right));
    for (size_t i = 0; i < n; ++i)
        if (left[i] != right[i])
            return left[i] > right[i] ? 1 : 0;
    return 0;
}

uintptr_t ActDlgChooseAcctItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return ItemCodes(m, w, l); }

// Control codes at or above kFrFirstControlCode return 0 here; every other message goes to the
// dialog object.
uintptr_t ActDlgChooseAcctProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CChooseAccountDialog>(m, w, l);
}
