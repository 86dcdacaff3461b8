/*
 * Runs the template manager window, its per-kind pages and its rename dialog. CManage holds a page
 * control with a skill page and an equipment page, each a CPage wrapping a template list and a
 * button row. A page's Close reaches CManage as a wrapped page notification and closes the window.
 * Rename opens a CRename child of the page, which asks the page for the current folder and kind
 * through notifications, renames the entry and reports the result in chat. Delete acts at once on
 * the page and also reports in chat.
 */
#include "FrCodes.h"
#include "Templates.h"
#include "AcctCliApi.h"
#include "CommCli.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlPage.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrKey.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include <algorithm>

// The template manager: one page per kind, each a template list with
// buttons to close, delete, open a folder, rescan and rename, and the
// small dialog that takes the new name.

namespace {

// Every name buffer here is this many wide characters wide, including the folder prefix plus typed
// name and the copied old name.
constexpr uint32_t kPathMax = kAcctCliTemplateNameMax;
constexpr uint32_t kChatChannel = 10;
constexpr uint32_t kTextSkillPage = 54206, kTextEquipPage = 54205;
constexpr uint32_t kTextClose = 40, kTextDelete = 54202, kTextOpenFolder = 59775, kTextParent = 27;
constexpr uint32_t kTextRescan = 59046, kTextRename = 63266, kTextCancel = 24;
constexpr uint32_t kTextRenamePrompt = 63267, kTextRenameCaption = 63268;
constexpr uint32_t kTextDeleted = 54102, kTextNotDeleted = 54100, kTextDeleteFailed = 54101;
constexpr uint32_t kTextRenamed = 63269, kTextNotRenamed = 63270;
// Page buttons and the rename dialog's buttons are created with different style words.
constexpr uint32_t kButtonStyle = 0x20100, kDialogButtonStyle = 0x20300;
constexpr float kButtonMinWidth = 100;

// Returns 0 for a missing child or one being destroyed, so updates skip frames that are going
// away.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

HFrame Button(HFrame parent, uint32_t style, int32_t id, uint32_t text) {
    return FrCreate(parent, style, id, UiCtlButtonProc, uintptr_t(TextEncodeString(text)), nullptr);
}

// Asks for at least kButtonMinWidth of width. FrDock fills outHeight, which the layouts read back
// as the row height.
FrDockSize ButtonSize() { return {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0}; }

// ---- the page ----

class CPage : public UiClassWindow {
public:
    uint32_t kind = kTemplateKindNone;

    HFrame List() const { return Live(frame, kTemplatesPageChildList); }

    // create[0] is the kind that CManage passes as the page parameter to CtlPageAddPage.
    void OnCreate(const uintptr_t* create) override {
        kind = uint32_t(create[0]);
        ASSERT(kind <= 1);
        Button(frame, kButtonStyle, kTemplatesPageChildClose, kTextClose);
        // Delete and Rename start disabled and Open hidden until the list reports a selection
        // through UpdateButtons.
        FrEnable(Button(frame, kButtonStyle, kTemplatesPageChildDelete, kTextDelete), 0);
        FrShow(Button(frame, kButtonStyle, kTemplatesPageChildOpen, kTextOpenFolder), 0);
        Button(frame, kButtonStyle, kTemplatesPageChildRescan, kTextRescan);
        FrEnable(Button(frame, kButtonStyle, kTemplatesPageChildRename, kTextRename), 0);
        HFrame list = FrCreate(frame, 0, kTemplatesPageChildList, TemplatesListProc, 0, nullptr);
        FrSend(list, kTemplatesListSetKind, kind);
    }

    void UpdateButtons() {
        TemplatesSelection s{};
        FrSend(List(), kTemplatesListGetSelection, &s);
        HFrame remove = Live(frame, kTemplatesPageChildDelete);
        HFrame open = Live(frame, kTemplatesPageChildOpen);
        // A non-template selection is a folder. A nonzero entry enters it and a zero entry means
        // the parent, and that choice picks Open's caption.
        const bool folder = !s.isTemplate;
        if (folder) {
            CtlBtnSetText(open, TextEncodeString(s.entry ? kTextOpenFolder : kTextParent));
            FrShow(remove, 0);
            FrShow(open, 1);
        } else {
            FrShow(remove, 1);
            FrShow(open, 0);
            // Delete is enabled only for a nonzero template entry. Rename depends only on whether
            // a template is selected.
            FrEnable(remove, s.entry ? 1 : 0);
        }
        FrEnable(Live(frame, kTemplatesPageChildRename), folder ? 0 : 1);
        // The relayout lets OnSizeChanged dock whichever of Delete and Open is now shown.
        FrRequestLayout(frame);
    }

    void Delete() {
        TemplatesSelection s{};
        FrSend(List(), kTemplatesListGetSelection, &s);
        // This is reached only through the Delete button, which UpdateButtons enables just for a
        // template with a nonzero entry.
        ASSERT(s.isTemplate && s.entry);
        wchar_t name[kPathMax];
        // The name, kind flag and type are read before AcctCliTemplateDelete, so the message uses
        // the values from before the delete.
        StrCopyW(name, AcctCliTemplateGetDisplayName(s.entry), kPathMax);
        const uint32_t folderFlag = AcctCliTemplateGetKind(s.entry);
        const uint32_t type = AcctCliTemplateGetType(s.entry);
        uint32_t result = kAcctCliResultOk;
        const uint32_t ok = AcctCliTemplateDelete(s.entry, &result);
        // Success gives kTextDeleted. A failure with kAcctCliResultFile gives kTextNotDeleted, and
        // any other failure gives kTextDeleteFailed.
        const uint32_t text = ok ? kTextDeleted : result == kAcctCliResultFile ? kTextNotDeleted : kTextDeleteFailed;
        CommCliShowMessage(kChatChannel,
                           TextEncodeStringArgs(text, 10, TemplatesGetKindText(folderFlag, type), 8, name, 0));
        UpdateButtons();
    }

    void Rename() {
        TemplatesSelection s{};
        FrSend(List(), kTemplatesListGetSelection, &s);
        if (!s.isTemplate || !s.entry)
            return;
        // The dialog is a child of the page, so its folder and kind requests arrive in this page's
        // OnChildNotify. The entry goes in as its creation word.
        FrCreate(frame, 48, kTemplatesPageChildDialog, TemplatesRenameProc, s.entry, nullptr);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kTemplatesPageChildClose:
            // Close does not destroy the page. It notifies upward, and CManage closes the whole
            // window.
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kTemplatesPageNotifyClose);
            return;
        case kTemplatesPageChildDelete:
            if (n->code == kCtlBtnNotifyClicked.code)
                Delete();
            return;
        case kTemplatesPageChildOpen:
            if (n->code == kCtlBtnNotifyClicked.code) {
                FrSend(List(), kTemplatesListOpen);
                UpdateButtons();
            }
            return;
        case kTemplatesPageChildRescan:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrSend(List(), kTemplatesListRescan);
            return;
        case kTemplatesPageChildRename:
            if (n->code == kCtlBtnNotifyClicked.code)
                Rename();
            return;
        case kTemplatesPageChildList:
            if (n->code == kTemplatesListNotifyChanged.code || n->code == kTemplatesListNotifySelected.code)
                UpdateButtons();
            return;
        case kTemplatesPageChildDialog:
            // The rename dialog passes its buffers as lParam. The folder buffer is filled by the
            // list, and the kind comes from this page.
            if (n->code == kTemplatesRenameAskFolder.code) {
                if (wchar_t* folder = FrLParam(kTemplatesRenameAskFolder, n))
                    FrSend(List(), kTemplatesListGetFolder, folder);
            } else if (n->code == kTemplatesRenameAskKind.code) {
                if (uint32_t* asked = FrLParam(kTemplatesRenameAskKind, n))
                    *asked = kind;
            }
            return;
        default:
            return;
        }
    }

    // The buttons along the bottom, close and delete (or open) and rename
    // from the right, rescan at the left; the list above them.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const FrRect whole = {0, 0, r->clientWidth, r->clientHeight};
        FrRect rest = whole;
        float tallest = 0;
        HFrame remove = Live(frame, kTemplatesPageChildDelete);
        // The middle slot takes whichever of Delete or Open is shown, so the hidden one gets no
        // space.
        const int32_t second = remove && FrIsShown(remove) ? kTemplatesPageChildDelete : kTemplatesPageChildOpen;
        // The buttons are docked from the right in this order, so Close ends up rightmost and
        // Rename leftmost of the three.
        for (int32_t id : {int32_t(kTemplatesPageChildClose), second, int32_t(kTemplatesPageChildRename)}) {
            FrDockSize size = ButtonSize();
            FrDock(Live(frame, id), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &rest, &size);
            tallest = std::max(tallest, size.outHeight);
        }
        FrDock(Live(frame, kTemplatesPageChildRescan), kFrDockBottom | kFrDockLeft | kFrDockCutWidth, &rest, nullptr);
        // rest is reset because the docking cut widths. Buttons 24 high in a 200-high page leave
        // 200 - 24 - 2 = 174 for the list.
        rest = whole;
        FrRectInset(kFrDockBottom, &rest, tallest);
        FrRectInset(kFrDockBottom, &rest, 2);
        FrDock(List(), kFrDockFullWidth | kFrDockFullHeight, &rest, nullptr);
    }
};

// ---- the rename dialog ----

class CRename : public UiClassWindow {
public:
    uint32_t entry = 0;

    HFrame Edit() const { return Live(frame, kTemplatesRenameChildEdit); }

    void OnCreate(const uintptr_t* create) override {
        // The entry id comes from CPage::Rename and must be nonzero.
        entry = uint32_t(create[0]);
        ASSERT(entry);
        Button(frame, kDialogButtonStyle, kTemplatesRenameChildCancel, kTextCancel);
        // Rename starts disabled. The edit's change notification enables it once the text length
        // is nonzero.
        FrEnable(Button(frame, kDialogButtonStyle, kTemplatesRenameChildOk, kTextRename), 0);
        HFrame edit = FrCreate(frame, 0x20300, kTemplatesRenameChildEdit, UiCtlEditProc, 0, nullptr);
        // The edit is capped at kPathMax, the size of the buffer that Rename reads it into.
        FrSend(edit, kCtlEditSetMaximum, kPathMax);
        FrCreate(frame, 0x300, kTemplatesRenameChildText, CtlTextProc, uintptr_t(TextEncodeString(kTextRenamePrompt)),
                 nullptr);
        FrAddHandler(frame, UiCtlDialogProc, kUiDlgCloseBox | kUiDlgCaption);
        FrSetCaption(frame, TextEncodeStringArgs(kTextRenameCaption, 7, AcctCliTemplateGetDisplayName(entry), 0));
        FrSetFocus(edit);
    }

    void Rename() {
        wchar_t name[kPathMax] = {};
        // The page fills name with the current folder prefix and the typed text is appended, so
        // the new name is prefix plus typed text, bounded by kPathMax.
        FrNotify(frame, kTemplatesRenameAskFolder, {}, name);
        wchar_t typed[kPathMax] = {};
        CtlEditGetText(Edit(), typed, kPathMax);
        // The typed text is non-empty because the Rename button is only enabled for a nonzero
        // length.
        ASSERT(typed[0]);
        StrCatW(name, typed, kPathMax);
        wchar_t old[kPathMax];
        // The old display name is copied before renaming so that the message can show both names.
        StrCopyW(old, AcctCliTemplateGetDisplayName(entry), kPathMax);
        uint32_t result = kAcctCliResultOk;
        AcctCliTemplateRename(entry, name, &result);
        uint32_t kind = kTemplateKindNone;
        FrNotify(frame, kTemplatesRenameAskKind, {}, &kind);
        const uint16_t* kindText = TemplatesGetKindText(0, kind);
        // Success is judged by result alone. The message names both old and new on success and
        // only the old name otherwise, and the dialog closes either way.
        if (result == kAcctCliResultOk)
            CommCliShowMessage(kChatChannel, TextEncodeStringArgs(kTextRenamed, 10, kindText, 8, old, 9, name, 0));
        else
            CommCliShowMessage(kChatChannel, TextEncodeStringArgs(kTextNotRenamed, 10, kindText, 8, old, 0));
        FrDestroy(frame);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kTemplatesRenameChildCancel:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrDestroy(frame);
            return;
        case kTemplatesRenameChildEdit:
            if (n->code == kCtlEditNotifyChanged.code) {
                uint32_t length = 0;
                FrSend(Edit(), kCtlEditGetLength, {}, &length);
                FrEnable(Live(frame, kTemplatesRenameChildOk), length ? 1 : 0);
            }
            return;
        case kTemplatesRenameChildOk:
            if (n->code == kCtlBtnNotifyClicked.code)
                Rename();
            return;
        default:
            return;
        }
    }

    // The prompt and the name box above, cancel and rename below.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float h = FrGetFontHeight(frame);
        const FrRect whole = {0, 0, r->clientWidth, r->clientHeight};
        FrRect rest = whole;
        FrDockSize cancel = ButtonSize(), ok = ButtonSize();
        FrDock(Live(frame, kTemplatesRenameChildCancel), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &rest, &cancel);
        // A font-height gap separates the two buttons docked from the right.
        FrRectInset(kFrDockRight, &rest, h);
        FrDock(Live(frame, kTemplatesRenameChildOk), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &rest, &ok);
        rest = whole;
        // The taller button plus a font-height gap is taken off the bottom, and the prompt and
        // edit share the space above it.
        FrRectInset(kFrDockBottom, &rest, std::max(cancel.outHeight, ok.outHeight) + h);
        FrDock(Live(frame, kTemplatesRenameChildText), kFrDockBottom | kFrDockLeft | kFrDockCutWidth, &rest, nullptr);
        // A font-height gap separates the prompt from the edit, which fills the rest of the width.
        FrRectInset(kFrDockLeft, &rest, h);
        FrDock(Edit(), kFrDockBottom | kFrDockFullWidth | kFrDockCutHeight, &rest, nullptr);
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        const float h = FrGetFontHeight(frame);
        Vec2 cancel{}, ok{}, text{}, edit{};
        FrMeasure(&cancel, Live(frame, kTemplatesRenameChildCancel), {0, 0});
        FrMeasure(&ok, Live(frame, kTemplatesRenameChildOk), {0, 0});
        FrMeasure(&text, Live(frame, kTemplatesRenameChildText), {0, 0});
        FrMeasure(&edit, Edit(), {0, 0});
        // With font height 16 and buttons 80 and 90 wide, this gives 100 + 16 + 100 = 216. A
        // 60-wide prompt and a 50-wide edit give 60 + 16 + 200 = 276, so the width is 276.
        const float buttons = std::max(cancel.x, kButtonMinWidth) + h + std::max(ok.x, kButtonMinWidth);
        m->size->x = std::max(buttons, text.x + h + std::max(edit.x, 2 * kButtonMinWidth));
        m->size->y = std::max(cancel.y, ok.y) + h + std::max(text.y, edit.y);
    }
};

// ---- the window ----

class CManage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // The key command opens the window without a kind.
        const auto* asked = reinterpret_cast<const uint32_t*>(create[0]);
        // A null creation pointer or kTemplateKindNone falls back to the skill page.
        uint32_t kind = asked ? *asked : kTemplateKindSkill;
        if (kind == kTemplateKindNone)
            kind = kTemplateKindSkill;
        ASSERT(kind <= 1);
        HFrame pages = FrCreate(frame, 128, kTemplatesManageChildPages, UiCtlPageProc, 0, nullptr);
        // Each page gets TemplatesManagePageProc and its kind, which CPage::OnCreate reads as
        // create[0].
        CtlPageAddPage(pages, TextEncodeString(kTextSkillPage), 0, 0, TemplatesManagePageProc, kTemplateKindSkill);
        CtlPageAddPage(pages, TextEncodeString(kTextEquipPage), 0, 1, TemplatesManagePageProc, kTemplateKindEquip);
        // The kind value is used to choose which page starts selected.
        FrSend(pages, kCtlPageSelect, kind);
        FrSetDefaultSize(frame, {370, 200});
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // Only page notifications from the page control matter here; a wrapped Close from a CPage
        // destroys the window.
        if (n->childId != kTemplatesManageChildPages || n->code != kCtlPageNotifyPage.code)
            return;
        const CtlPageNote* note = FrWParam(kCtlPageNotifyPage, n);
        if (note && note->code == kTemplatesPageNotifyClose.code)
            FrDestroy(frame);
    }
};

}  // namespace

// Codes at or above kFrFirstControlCode go to FrDefProc, and the rest go to UiCtlInstance for
// CManage.
uintptr_t TemplatesManageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CManage>(m, w, l);
}

// Same dispatch as above, for the per-kind CPage instances.
uintptr_t TemplatesManagePageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CPage>(m, w, l);
}

uintptr_t TemplatesRenameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Before creation, CtlDefDialogProc is made the base procedure under the CRename instance.
    if (m->code == kFrCodePreCreate.code) {
        auto* r = FrWParam(kFrCodePreCreate, w);
        *r->base = CtlDefDialogProc;
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CRename>(m, w, l);
}
