/*
 * Draws one friend entry as a row and runs the rename dialog. A row copies the entry's name for
 * sorting and builds an action button, a coloured name text and, for some statuses, a status text.
 * A chosen action or a qualifying double click goes up as kGmFriendsRowNotifyAction, which the
 * category turns into a friend request. The rename dialog keeps the entry's account. On every edit
 * it filters the typed name and marks the characters the filters change. On accept it looks the
 * entry up by account, asks for the rename, and waits for kFriendEventRenamed to close or to show
 * an error.
 */
#include "FrCodes.h"
#include "GmViewCodes.h"
#include "GmFriendsLocal.h"
#include "ConstFilterChat.h"
#include "ConstMission.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GmCharAction.h"
#include "GmChatText.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiError.h"
#include <cstring>
#include <cwchar>

namespace {

constexpr uint32_t kHoverColour = 0xFFFFF5DFu, kPlainColour = 0xFFF0F0F0u, kErrorColour = 0xFFFC423Bu;

const GmFriendsServices& Services() { return GmFriendsServicesInUse(); }

// A null frame measures as zero, so a row without a status text reserves no width for it.
Vec2 Measured(HFrame f, Vec2 available) {
    Vec2 size = {0, 0};
    if (f)
        FrMeasure(&size, f, available);
    return size;
}

// The name text of a row: the entry's name, with the character being
// played when it differs, and where that character is.
const uint16_t* RowNameText(const FriendEntry* e, uint32_t category) {
    const bool listed = category != 1 && category != 2;
    const uint16_t* text;
    if (listed && e->characterName[0] && wcscmp(e->characterName, e->name) != 0)
        text = TextEncodeStringArgs(489, 7, e->name, 8, e->characterName, 0);
    else
        text = TextEncodeStringArgs(8, 7, e->name, 0);
    if (!listed || !e->location)
        return text;
    // The map id is the server's last location event.
    if (e->location >= ConstMissionTable().Count()) {
        LogPrintfA(2, "GmFriendsRowProc(): friend map id %u is not a map", e->location);
        return text;
    }
    const uint16_t* map = TextEncodeString(ConstMissionGet(e->location)->nameId);
    return TextEncodeAppendArgs(text, 2067, 7, L"", 11, map, 0);
}

class CFriendsRow : public UiClassWindow {
public:
    wchar_t name[kFriendNameMax] = {};
    uint32_t category = kGmFriendsNoCategory;

    void OnCreate(const uintptr_t* create) override {
        auto* e = reinterpret_cast<const FriendEntry*>(create[0]);
        ASSERT(e);
        // Copies at most kFriendNameMax - 1 characters, so the zeroed last element keeps the copy
        // terminated.
        wcsncpy(name, e->name, kFriendNameMax - 1);
        // The list sorts its rows by this copy.
        FrSetUserData(frame, uintptr_t(name));
        category = GmFriendsClassOf(e);
        ASSERT(category < kGmFriendsCategories);
        const uint32_t flags = GmFriendsCategoryFlags(category);
        // Only the low six category flag bits go to the action button.
        GmCharActionCreate action = {flags & 0x3F, e->name};
        FrCreate(frame, 0, kGmFriendsRowAction, GmCharActionProc, uintptr_t(&action), nullptr);
        HFrame text = FrCreate(frame, flags & 1 ? 0xA0000 : 0xA0002, kGmFriendsRowName, CtlTextProc,
                               uintptr_t(RowNameText(e, category)), nullptr);
        uint32_t colour = GmFriendsRowColour(category);
        FrSend(text, kCtlTextSetColour, &colour);
        FrSend(text, kCtlTextSetEffects, 16);
        // Only statuses 2 and 3 give a status text.
        if (uint32_t extra = GmFriendsStatusTextId(e->status)) {
            HFrame status = FrCreate(frame, 0xA0000, kGmFriendsRowStatus, CtlTextProc,
                                     uintptr_t(TextEncodeString(extra)), nullptr);
            uint32_t plain = kPlainColour;
            FrSend(status, kCtlTextSetColour, &plain);
        }
    }
    // Sets one unit of inset on the second and fourth sides and none on the other two.
    void OnQueryInsets(float* insets) override { insets[0] = 0, insets[1] = 1, insets[2] = 0, insets[3] = 1; }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only a left double click acts, and only in categories with the whisper flag; it sends
        // action 0, which the category turns into a chat broadcast.
        if (mouse->button == 0 && mouse->doubleClick && (GmFriendsCategoryFlags(category) & 1))
            FrNotify(frame, kGmFriendsRowNotifyAction, 0u);
    }
    void OnMouseEnterLeave(uint32_t entered) override {
        HFrame text = FrGetChild(frame, kGmFriendsRowName);
        // A disabled name keeps its colour; leaving restores the category colour.
        if (!text || !FrIsEnabled(text))
            return;
        uint32_t colour = entered ? kHoverColour : GmFriendsRowColour(category);
        FrSend(text, kCtlTextSetColour, &colour);
    }
    // Passes the action the button chose up as the row's own action note.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGmFriendsRowAction && n->code == kGmCharActionNotifyChosen.code)
            FrNotify(frame, kGmFriendsRowNotifyAction, FrWParam(kGmCharActionNotifyChosen, n));
    }
    // The action button sits at the left with its measured width, and the status text is
    // right-aligned. The name takes what is left, never less than zero. For example, width 300,
    // action 40 and status 60 place the name at 40 with width 200.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        HFrame action = FrGetChild(frame, kGmFriendsRowAction), status = FrGetChild(frame, kGmFriendsRowStatus);
        float h = r->clientHeight;
        Vec2 left = Measured(action, {0, h});
        FrSetRect(action, {0, 0}, {left.x, h});
        float right = r->clientWidth;
        if (status) {
            Vec2 size = Measured(status, {0, h});
            right -= size.x;
            FrSetRect(status, {right, 0}, {size.x, h});
        }
        FrSetRect(FrGetChild(frame, kGmFriendsRowName), {left.x, 0}, {right > left.x ? right - left.x : 0, h});
    }
    // The row measures as its action button.
    void OnMeasure(const FrMeasureRecord* m) override {
        *m->size = Measured(FrGetChild(frame, kGmFriendsRowAction), {m->availableWidth, m->availableHeight});
    }
};

// ---- rename dialog ----

constexpr float kEditWidth = 250, kButtonWidth = 110, kButtonGap = 5;

// A modal rename dialog for one entry. It is created by the category with the entry and destroys
// itself on cancel or on a successful rename.
class CFriendRenameDialog : public UiClassWindow {
public:
    wchar_t name[kFriendNameMax] = {};
    // The entry is found again by this account at accept time instead of by a stored pointer.
    uint8_t account[16] = {};
    uint32_t errorKind = 0;  // 1: the shown error is the word filter's

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    void OnCreate(const uintptr_t* create) override {
        auto* e = reinterpret_cast<const FriendEntry*>(create[0]);
        ASSERT(e);
        wcsncpy(name, e->name, kFriendNameMax - 1);
        memcpy(account, e->account, sizeof account);
        FrCreate(frame, 0x224000 | kFrStyleDisabled, kGmFriendsRenameAccept, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(445)), nullptr);
        FrCreate(frame, 0x222000, kGmFriendsRenameCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(444)), nullptr);
        FrCreate(frame, 0, kGmFriendsRenameOldLabel, CtlTextProc, uintptr_t(TextEncodeString(87531)), nullptr);
        HFrame old = FrCreate(frame, 0x200000, kGmFriendsRenameOld, UiCtlEditProc, 0, nullptr);
        FrSend(old, kCtlEditSetTextCode, name);
        FrSend(old, kCtlEditSetReadOnly, 1);
        FrCreate(frame, 0, kGmFriendsRenameNewLabel, CtlTextProc, uintptr_t(TextEncodeString(87532)), nullptr);
        HFrame typed = FrCreate(frame, 0x220000, kGmFriendsRenameNew, UiCtlEditProc, 0, nullptr);
        FrSend(typed, kCtlEditSetMaximum, kFriendNameMax);
        HFrame error = FrCreate(frame, 768 | kFrStyleHidden, kGmFriendsRenameError, CtlTextProc, 0, nullptr);
        uint32_t red = kErrorColour;
        FrSend(error, kCtlTextSetColour, &red);
        FrRegisterBroadcast(frame, kFriendEventRenamed);
        FrSetFocus(typed);
    }
    void OnDestroy() override { FrUnregisterBroadcast(frame, kFriendEventRenamed); }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kGmFriendsRenameNew:
            if (n->code == kCtlEditNotifyChanged.code)
                OnTyped();
            break;
        case kGmFriendsRenameAccept:
            if (n->code == kCtlBtnNotifyClicked.code)
                Accept();
            break;
        case kGmFriendsRenameCancel:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrDestroy(frame);
            break;
        default:
            break;
        }
    }
    // The buffer is one larger than the name limit and is forced to end in a terminator, however
    // much the edit returns.
    void Typed(wchar_t (&typed)[kFriendNameMax + 1]) const {
        FrSend(Child(kGmFriendsRenameNew), kCtlEditGetTextCode, kFriendNameMax + 1, typed);
        typed[kFriendNameMax] = 0;
    }
    void ShowError(const uint16_t* text) {
        HFrame error = Child(kGmFriendsRenameError);
        FrSend(error, kCtlTextSetEncoded, text);
        if (!FrIsShown(error)) {
            FrShow(error, 1);
            FrRequestLayout(frame);
        }
    }
    // One mark per typed character that the territory's scripts or the
    // word filter would change; the edit box highlights them.
    void OnTyped() {
        wchar_t typed[kFriendNameMax + 1] = {}, cleaned[kFriendNameMax + 1] = {};
        Typed(typed);
        uint32_t flags = 0;
        GmChatTextFilter(cleaned, typed, kFriendNameMax, Services().territory(), true, &flags);
        ChatFilterApply(cleaned, 1);
        const size_t length = wcslen(typed), cleanLength = wcslen(cleaned);
        uint32_t marks[kFriendNameMax + 1] = {};
        bool any = false;
        for (size_t i = 0; i < length; ++i) {
            marks[i] = i >= cleanLength || cleaned[i] != typed[i];
            any = any || marks[i];
        }
        HFrame edit = Child(kGmFriendsRenameNew), accept = Child(kGmFriendsRenameAccept);
        HFrame error = Child(kGmFriendsRenameError);
        // With no marks the highlight and error go away, and accept is enabled only for non-empty
        // text.
        if (!any) {
            const CtlEditHighlight none = {0, nullptr};
            FrSend(edit, kCtlEditSetHighlight, &none);
            if (FrIsShown(error)) {
                FrShow(error, 0);
                FrRequestLayout(frame);
            }
            FrEnable(accept, length ? 1 : 0);
            return;
        }
        const CtlEditHighlight highlight = {length, marks};
        FrSend(edit, kCtlEditSetHighlight, &highlight);
        FrEnable(accept, 0);
        // When the chat-text filter flagged the text and a kind-0 error is already shown, the
        // shown error is kept.
        if (FrIsShown(error) && errorKind == 0 && flags)
            return;
        // Flags from GmChatTextFilter give kind 0 and text 715. Without flags only ChatFilterApply
        // changed the text, which gives kind 1 and text 1275.
        errorKind = flags ? 0 : 1;
        ShowError(TextEncodeStringArgs(flags ? 715 : 1275, 7, typed, 0));
    }
    // If the entry is gone nothing happens. Otherwise all three controls are disabled until
    // OnRenamed answers.
    void Accept() {
        const FriendEntry* entry = Services().findByAccount(account);
        if (!entry)
            return;
        wchar_t typed[kFriendNameMax + 1] = {};
        Typed(typed);
        FrEnable(Child(kGmFriendsRenameNew), 0);
        FrEnable(Child(kGmFriendsRenameCancel), 0);
        FrEnable(Child(kGmFriendsRenameAccept), 0);
        Services().rename(entry->index, typed);
    }
    // Result 0 closes the dialog. Any other result re-enables typing and cancel and shows the
    // error text. Accept stays disabled until the next change passes the filter.
    void OnRenamed(const FriendRenameEvent* result) {
        if (!result)
            return;
        if (result->result == 0) {
            FrDestroy(frame);
            return;
        }
        FrEnable(Child(kGmFriendsRenameNew), 1);
        FrEnable(Child(kGmFriendsRenameCancel), 1);
        ShowError(UiErrorTextWithArg(result->result, result->name ? result->name : name));
    }
    // Two labelled edits, the error line when shown, the buttons below.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        float y = r->clientHeight;
        auto stack = [&](int32_t id, float width, float gapAfter) {
            HFrame f = Child(id);
            Vec2 size = Measured(f, {width, 0});
            y -= size.y;
            FrSetRect(f, {0, y}, {width, size.y});
            y -= gapAfter;
        };
        stack(kGmFriendsRenameOldLabel, kEditWidth, 1);
        stack(kGmFriendsRenameOld, kEditWidth, 10);
        stack(kGmFriendsRenameNewLabel, kEditWidth, 1);
        stack(kGmFriendsRenameNew, kEditWidth, 0);
        if (FrIsShown(Child(kGmFriendsRenameError))) {
            y -= 4;
            stack(kGmFriendsRenameError, kEditWidth, 4);
        } else {
            y -= 15;
        }
        Vec2 button = Measured(Child(kGmFriendsRenameAccept), {kButtonWidth, 0});
        y -= button.y;
        FrSetRect(Child(kGmFriendsRenameAccept), {0, y}, {kButtonWidth, button.y});
        FrSetRect(Child(kGmFriendsRenameCancel), {kButtonWidth + kButtonGap, y}, {kButtonWidth, button.y});
    }
};

}  // namespace

// The lifecycle codes answer 0; every other message goes to the row instance.
uintptr_t GmFriendsRowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code || m->code == kFrCodeFirstUse.code || m->code == kFrCodeLastFrame.code)
        return 0;
    return UiCtlInstance<CFriendsRow>(m, w, l);
}

// Pre-create makes the dialog's default procedure the base for this frame. The rename result is
// handled here before the instance sees other messages.
uintptr_t GmFriendsRenameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    case kFriendEventRenamed.code:
        UiCtlInstanceGetObject<CFriendRenameDialog>(m)->OnRenamed(FrWParam(kFriendEventRenamed, w));
        return 0;
    default:
        return UiCtlInstance<CFriendRenameDialog>(m, w, l);
    }
}
