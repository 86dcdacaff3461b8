/*
 * Implements the template list control and its two row classes as window classes. CList owns a
 * scroll view whose frame list holds CFolderItem and CTemplateItem children, with ids that encode
 * the entry and the kind of row. The list refills from the account client's store when its folder
 * or kind changes or a listing event arrives, and finds its selection again by name afterwards. A
 * row's clicks go to the frame list, which notifies CList, which notifies the embedding window;
 * template rows also track whether their template fits the agent and have the list re-sort them
 * when that changes. The exported procs route the codes of TemplatesCodes.h to these objects, and
 * each row class shares one icon list.
 */
#include "UiCtlTip.h"
#include "FrCodes.h"
#include "Templates.h"
#include "AcctCliApi.h"
#include "Array.h"
#include "ChCli.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextSelectable.h"
#include "CtlView.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "Str.h"
#include "TextApi.h"
#include "UiArt.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include <algorithm>
#include <cwchar>

// The folder browser of the template windows: the stored templates of one
// kind, one folder at a time, as the account client's store knows them.
// The list keeps its current folder as the relative names go, with a
// backslash at both ends ("\" is the kind's folder); the store names its
// folders without the leading one, so walks hand it the folder after that
// first backslash.

namespace {

constexpr uint32_t kPathMax = kAcctCliTemplateNameMax;
constexpr uint32_t kTextLiteral = 8;
constexpr uint32_t kIconFile = 283991;
constexpr uint32_t kIconFolder = 0, kIconParent = 1, kIconTemplate = 2;
constexpr uint32_t kColourSelected = 0xFFFFEAB8u, kColourPlain = 0xFFF0F0F0u;
constexpr uint32_t kColourUnusableSelected = 0xFFB4B4B4u, kColourUnusable = 0xFFA0A0A0u;
constexpr float kIconSide = 16, kLabelIndent = 20, kRowMinHeight = 20;
constexpr float kFadeSeconds = 0.25f;
constexpr int32_t kParentId = 0;

// Answers 0 for a missing child or one being destroyed, so callers skip a child that is on its way
// out.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// The image list is cut from the texture file kIconFile; kIconFolder, kIconParent and
// kIconTemplate index into it.
HFrameImageList MakeIcons() {
    wchar_t name[16];
    FileIdToName(kIconFile, name);
    return FrImageListCreateFromTexture(17, 7, 384, {16, 16}, {64, 16}, name, 3);
}

// Appends the characters and then a terminating 0.
void Append(Array<wchar_t>* out, const wchar_t* text) {
    for (const wchar_t* p = text; *p; ++p)
        out->Add(*p);
    out->Add(0);
}

// ---- items ----

class CItem : public UiClassWindow {
public:
    uint32_t selected = 0;
    uint32_t entry = 0;

    virtual const wchar_t* Label(wchar_t* scratch) = 0;
    virtual uint32_t Icon() const = 0;
    virtual uint32_t Colour() const = 0;

    void OnQueryInsets(float* insets) override {
        insets[0] = 1, insets[1] = 0, insets[2] = 1, insets[3] = 2;
    }
    // The frame is read before the click notice and checked after it, so the double-click notice
    // is sent only from a row that is still valid.
    void OnMouseDown(const FrMouseMsg* mouse) override {
        const HFrame self = frame;
        const bool twice = mouse->doubleClick != 0;
        FrNotify(self, kTemplatesItemNotifyClicked);
        if (FrIsValid(self) && twice)
            FrNotify(self, kTemplatesItemNotifyDoubleClicked, 1u);
    }
    // Clearing content on enter and leave repaints the hover highlight that Paint takes from
    // FrIsMouseOver.
    void OnMouseEnterLeave(uint32_t) override { FrClearContent(frame); }
    // Width is the label's measured width plus the icon indent, and height is at least 20. The
    // label is measured inside a 4096-square rect.
    void OnMeasure(const FrMeasureRecord* m) override {
        wchar_t scratch[kPathMax];
        Vec2 size = {0, 0};
        FrRect rect = {0, 0, 4096, 4096};
        FrMeasureText(&size, frame, Label(scratch), -1, &rect, 0, -1, 0, nullptr);
        m->size->x = size.x + kLabelIndent;
        m->size->y = std::max(size.y, kRowMinHeight);
    }
    void Paint(const FrPaintInfo* paint, HFrameImageList icons) {
        // Text and icon are laid out in the client, inside the insets; the
        // highlight goes round the whole row.
        const FrRect r = UiArtClientRect(frame, paint->own);
        // Layer 0x40 carries the label, indented past the icon; layer 0x20 carries the icon, 4
        // below the top, and the highlight.
        if (paint->layers & 0x40) {
            wchar_t scratch[kPathMax];
            FrRect text = {r.x0 + kLabelIndent, r.y0, r.x1, r.y1};
            FrAddText(frame, Label(scratch), -1, &text, 0, -1, 0, Colour(), nullptr, nullptr, 6);
        }
        if (paint->layers & 0x20) {
            FrAddImageListImage(frame, {r.x0, r.y0 + 4, r.x0 + kIconSide, r.y0 + 4 + kIconSide}, icons, Icon(), 5,
                                nullptr);
            UiArtDrawHighlight(frame, UiArtFrameRect(frame, paint->own), 5, selected, FrIsMouseOver(frame) ? 1 : 0);
        }
    }
    // Select must change the state (asserted); clearing content repaints the colour and highlight.
    void Select(uint32_t on) {
        ASSERT(selected != on);
        selected = on;
        FrClearContent(frame);
    }
};

// One icon list per row class, shared by all its rows. ItemProc creates it on first use and closes
// it with the last frame.
HFrameImageList s_folderIcons = nullptr;
HFrameImageList s_templateIcons = nullptr;

// The folder's name is copied at creation: a rescan of the kind elsewhere
// ends the store's folder ids before this list refills.
class CFolderItem : public CItem {
public:
    Array<wchar_t> name;

    // create[0] is the folder entry; 0 is the ".." row, which has no name.
    void OnCreate(const uintptr_t* create) override {
        entry = uint32_t(create[0]);
        if (entry)
            Append(&name, AcctCliTemplateGetFolderName(entry));
    }
    void OnDestroy() override { name.Free(); }
    void OnPaint(const FrPaintInfo* paint) override { Paint(paint, s_folderIcons); }
    // Shows the last part of the stored name, so a\b shows b.
    const wchar_t* Label(wchar_t*) override {
        if (!entry)
            return L"..";
        const wchar_t* last = wcsrchr(name.Data(), L'\\');
        return last ? last + 1 : name.Data();
    }
    uint32_t Icon() const override { return entry ? kIconFolder : kIconParent; }
    uint32_t Colour() const override { return selected ? kColourSelected : kColourPlain; }
    // A folder answers with a leading backslash: name a\b gives \a\b, the form CList::Enter copies
    // into folder. The ".." row answers "..".
    void FullName(Array<wchar_t>* out) {
        if (!entry) {
            Append(out, L"..");
            return;
        }
        out->Add(L'\\');
        Append(out, name.Data());
    }
};

class CTemplateItem : public CItem {
public:
    // The agent the unusable flag was last checked against; with 0 the row stays usable.
    uint32_t agent = 0;
    uint32_t unusable = 0;

    // Listens for saved templates and profession-bit changes so Check can run again. agent is
    // still 0 here, so the first tip carries no agent.
    void OnCreate(const uintptr_t* create) override {
        entry = uint32_t(create[0]);
        FrRegisterBroadcast(frame, kAcctCliEventTemplateSaved.code);
        FrRegisterBroadcast(frame, kChCliEventProfessionBits.code);
        SetTip();
    }
    void OnPaint(const FrPaintInfo* paint) override { Paint(paint, s_templateIcons); }
    const wchar_t* Label(wchar_t*) override { return AcctCliTemplateGetDisplayName(entry); }
    uint32_t Icon() const override { return kIconTemplate; }
    uint32_t Colour() const override {
        if (unusable)
            return selected ? kColourUnusableSelected : kColourUnusable;
        return selected ? kColourSelected : kColourPlain;
    }
    // Rows at least 250 wide place the tip with a 250 offset; narrower rows use the other
    // placement.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float width = r->frame.x1 - r->frame.x0;
        if (width >= 250)
            FrSetTipPlacement(frame, 3, 10, {250, 0});
        else
            FrSetTipPlacement(frame, 5, 10, {0, 0});
    }
    // The tip gets {entry, agent} as its data, so SetTip runs again whenever the agent changes
    // (see TemplatesTemplateItemProc).
    void SetTip() {
        const uint32_t data[2] = {entry, agent};
        FrSetTip(frame, 0, TemplatesTipProc, data, sizeof data);
    }
    // Loads the template afresh and marks the row unusable when loading fails or CanApply refuses
    // the agent. Only a change repaints and notifies, and the notice makes the list re-sort this
    // row, because TemplatesListCompare puts unusable templates after usable ones.
    void Check() {
        uint32_t now = 0;
        if (agent) {
            uint32_t loaded = 0, fits = 0;
            if (AcctCliTemplateGetType(entry) == kTemplateKindEquip) {
                EquipTemplate t;
                loaded = AcctCliTemplateLoadEquipment(entry, &t, nullptr);
                fits = loaded && TemplatesEquipCanApply(agent, &t, nullptr, nullptr);
            } else {
                SkillTemplate t;
                loaded = AcctCliTemplateLoadSkill(entry, &t, nullptr);
                fits = loaded && TemplatesSkillCanApply(agent, &t, nullptr);
            }
            now = fits ? 0 : 1;
        }
        if (now == unusable)
            return;
        unusable = now;
        FrClearContent(frame);
        FrNotify(frame, kTemplatesItemNotifyUnusableChanged);
    }
};

// Handles what both row classes share: the lifetime of the class's icon list and the frame list's
// selection codes.
template <class T>
uintptr_t ItemProc(const FrMessage* m, uintptr_t w, uintptr_t l, HFrameImageList* icons) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        ASSERT(!*icons);
        *icons = MakeIcons();
        return 0;
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(*icons);
        *icons = nullptr;
        return 0;
    case kCtlFrameListItemDeselected.code:
        UiCtlInstanceGetObject<T>(m)->Select(0);
        return 0;
    case kCtlFrameListItemSelected.code:
        UiCtlInstanceGetObject<T>(m)->Select(1);
        return 0;
    default:
        break;
    }
    // Control codes below 0x10000000 go to FrDefProc; the frame's own codes and higher codes go to
    // the instance.
    if (m->code >= kFrFirstControlCode && m->code < 0x10000000)
        return FrDefProc(m, w, l);
    return UiCtlInstance<T>(m, w, l);
}

// ---- the list ----

class CList : public UiClassWindow {
public:
    // Always starts and ends with a backslash: "\" is the kind's root and "\a\b\" a subfolder.
    wchar_t folder[kPathMax] = L"\\";
    uint32_t agent = 0;
    // kTemplateKindNone shows nothing; kinds 0 and 1 are listed.
    uint32_t kind = kTemplateKindNone;

    // The scroll view's content, or 0 once the view is missing or going away.
    HFrame Items() const {
        HFrame view = Live(frame, kTemplatesListChildView);
        return view ? CtlViewGetContent(view) : 0;
    }

    // The frame list sorts with TemplatesListCompare. The list watches the store's added, removed
    // and listed events.
    void OnCreate(const uintptr_t*) override {
        CtlViewChild content = {0, CtlFrameListSelectProc, 0};
        HFrame view = FrCreate(frame, 0x20200, kTemplatesListChildView, UiCtlScrollViewProc, uintptr_t(&content),
                               nullptr);
        FrSend(CtlViewGetContent(view), kCtlFrameListSetCompare, TemplatesListCompare);
        FrAddHandler(view, UiFrameBorderProc, 0);
        HFrame path = FrCreate(frame, 0x300, kTemplatesListChildPath, CtlTextProc, 0, nullptr);
        FrSetFont(path, 3);
        for (uint32_t code : {kAcctCliEventTemplateAdded.code, kAcctCliEventTemplateRemoved.code, kAcctCliEventTypeListed.code})
            FrRegisterBroadcast(frame, code);
    }

    // The walks of the store take the folder without its first backslash.
    const wchar_t* StoreFolder() const { return folder + 1; }

    // Shows the store's root folder for the kind followed by folder. With no kind, the old text
    // stays.
    void SetPath() {
        HFrame path = Live(frame, kTemplatesListChildPath);
        if (kind > 1)
            return;
        wchar_t root[kPathMax];
        AcctCliTemplateGetFolderPath(kind, root);
        CtlTextSetText(path, TextEncodeAppendArgs(TextEncodeStringArgs(kTextLiteral, 7, root, 0), kTextLiteral, 7,
                                                  folder, 0));
    }

    // With entry 5, for example, the template row is item 11, while folder entry 5 would be item
    // 10. Each row gets the list's agent so it checks itself at once.
    void AddTemplate(uint32_t entry) {
        HFrame item =
            CtlFrameListAddItem(Items(), int32_t(2 * entry + 1), {0, TemplatesTemplateItemProc, uintptr_t(entry)});
        FrSend(item, kTemplatesItemSetAgent, agent);
    }

    // The store hands ids out again when it lists a kind anew, to other
    // entries as the case may be, and the listing itself removes every
    // item: the selection is remembered by its kind of item and its name
    // before, and found again after.
    struct Kept {
        bool had = false;
        int32_t isTemplate = 0;
        Array<wchar_t> name;
    };
    // With no selection, id stays 0, so isTemplate is 0 and no name is taken.
    void Keep(Kept* kept) const {
        HFrame items = Items();
        int32_t id = 0;
        kept->had = CtlFrameListGetSelection(items, &id) != 0;
        kept->isTemplate = id & 1;
        if (kept->had)
            FrSend(CtlFrameListGetItem(items, id), kTemplatesItemFullName, &kept->name);
    }

    void Refill() {
        Kept kept;
        Keep(&kept);
        Refill(&kept);
    }

    // The kind must already be listed. Rows go in as ".." (below the root only), then the folder's
    // subfolders, then its templates. The kept selection is then reselected by kind and full name
    // when a row still matches, and the kept name is freed either way.
    void Refill(Kept* kept) {
        ASSERT(kind <= 1 && AcctCliTemplateIsTypeListed(kind));
        HFrame items = Items();
        FrSend(items, kCtlFrameListClear);
        // A length above 1 means below the root; "\a\" has length 3.
        if (StrLenW(folder) > 1)
            CtlFrameListAddItem(items, kParentId, {0, TemplatesFolderItemProc, 0});
        uint32_t id = 0;
        while (AcctCliTemplateNextFolder(kind, StoreFolder(), &id))
            CtlFrameListAddItem(items, int32_t(2 * id), {0, TemplatesFolderItemProc, uintptr_t(id)});
        while (AcctCliTemplateNextInFolder(kind, StoreFolder(), &id))
            AddTemplate(id);
        if (kept->had)
            if (HFrame again = FindByName(kept->isTemplate, kept->name.Data()))
                FrSend(items, kCtlFrameListSelect, FrGetChildId(again));
        kept->name.Free();
    }

    // Walks the rows in list order and returns the first of the given kind whose full name
    // matches. Folder names carry their leading backslash, so name must be in the form Keep took.
    HFrame FindByName(int32_t isTemplate, const wchar_t* name) const {
        HFrame items = Items();
        HFrame item = 0;
        CtlFrameListFindItem(items, kCtlFrameListFirst, 0, &item, nullptr);
        while (item) {
            const int32_t id = FrGetChildId(item);
            if ((id & 1) == isTemplate) {
                Array<wchar_t> full;
                FrSend(item, kTemplatesItemFullName, &full);
                const bool same = !StrCompareW(full.Data(), name);
                full.Free();
                if (same)
                    return item;
            }
            HFrame next = 0;
            CtlFrameListFindItem(items, kCtlFrameListAfter, id, &next, nullptr);
            item = next;
        }
        return 0;
    }

    void DestroyWait() {
        if (HFrame wait = Live(frame, kTemplatesListChildWait))
            FrDestroy(wait);
    }

    // Keeps the selection, then resets and relists the kind. If the store lists it at once, the
    // list refills now. Otherwise the kept name is dropped, and a wait child covers the list until
    // kAcctCliEventTypeListed arrives in OnEvent.
    void Rescan() {
        ASSERT(kind <= 1);
        Kept kept;
        Keep(&kept);
        AcctCliTemplateResetType(kind);
        AcctCliTemplateListType(kind);
        SetPath();
        if (AcctCliTemplateIsTypeListed(kind)) {
            Refill(&kept);
            return;
        }
        kept.name.Free();
        if (!Live(frame, kTemplatesListChildWait)) {
            const uint32_t data[2] = {kind, 0};
            HFrame wait = FrCreate(frame, 128, kTemplatesListChildWait, TemplatesWaitProc, uintptr_t(data), nullptr);
            FrSetPriority(wait, 1);
        }
    }

    // A change of kind drops any wait child of the old kind, and kTemplateKindNone just empties
    // the list. folder is not reset, so the new kind opens at the same relative folder.
    void SetKind(uint32_t k) {
        ASSERT(k <= kTemplateKindNone);
        if (k == kind)
            return;
        kind = k;
        DestroyWait();
        if (k == kTemplateKindNone) {
            FrSend(Items(), kCtlFrameListClear);
            SetPath();
            return;
        }
        Rescan();
    }

    // For "..", the trailing backslash is cut and then everything after the previous one, so
    // "\a\b\" becomes "\a\". For a folder, its full name "\a\b" plus a backslash becomes the
    // folder. The refill then keeps the current selection by name.
    void Enter(HFrame item) {
        Array<wchar_t> name;
        FrSend(item, kTemplatesItemFullName, &name);
        if (FrGetChildId(item) == kParentId) {
            uint32_t n = StrLenW(folder);
            if (n && folder[n - 1] == L'\\')
                folder[--n] = 0;
            wchar_t* last = wcsrchr(folder, L'\\');
            ASSERT(last);
            last[1] = 0;
        } else {
            StrCopyW(folder, name.Data(), kPathMax);
            StrCatW(folder, L"\\", kPathMax);
        }
        name.Free();
        SetPath();
        Refill();
    }

    // Ids map back by halving: id 11 gives {5, 1}, id 10 gives {5, 0} and ".." gives {0, 0}.
    TemplatesSelection Selection() const {
        int32_t id = 0;
        if (!CtlFrameListGetSelection(Items(), &id))
            return {0, 1};
        return {uint32_t(id) >> 1, uint32_t(id) & 1};
    }

    // The caller opens a selected template. A selected folder is entered here, and 0 is answered
    // for it and for no selection.
    uint32_t OpenSelection() {
        int32_t id = 0;
        HFrame items = Items();
        if (!CtlFrameListGetSelection(items, &id))
            return 0;
        if (id & 1)
            return 1;
        Enter(CtlFrameListGetItem(items, id));
        return 0;
    }

    // Entry 0 without isTemplate means "..", which is selected only below the root. Entry 0 with
    // isTemplate, or an id not in the list, clears the selection.
    void Select(const TemplatesSelection* s) {
        HFrame items = Items();
        int32_t id = -1;
        if (s->entry)
            id = int32_t(2 * s->entry + (s->isTemplate ? 1 : 0));
        else if (!s->isTemplate && StrLenW(folder) > 1)
            id = kParentId;
        if (id >= 0 && CtlFrameListGetItem(items, id))
            FrSend(items, kCtlFrameListSelect, id);
        else
            FrSend(items, kCtlFrameListClearSelection);
    }

    // Passes the agent to every row; each row checks again only when its own agent differs.
    void SetAgent(uint32_t a) {
        if (a == agent)
            return;
        agent = a;
        HFrame items = Items();
        HFrame item = 0;
        CtlFrameListFindItem(items, kCtlFrameListFirst, 0, &item, nullptr);
        while (item) {
            const int32_t id = FrGetChildId(item);
            FrSend(item, kTemplatesItemSetAgent, agent);
            HFrame next = 0;
            CtlFrameListFindItem(items, kCtlFrameListAfter, id, &next, nullptr);
            item = next;
        }
    }

    // Only notices from the scroll view matter; they come from the frame list and carry the row's
    // id.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kTemplatesListChildView)
            return;
        HFrame items = Items();
        switch (n->code) {
        case kCtlFrameListNotifyItem.code: {
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            if (note->code == kTemplatesItemNotifyDoubleClicked.code) {
                // Odd ids are templates, reported to the embedder for opening. Folders are entered
                // here, and the change is reported with 0.
                if (note->childId & 1) {
                    FrNotify(frame, kTemplatesListNotifyOpen, note->childId);
                } else {
                    Enter(note->frame);
                    FrNotify(frame, kTemplatesListNotifyChanged, 0u);
                }
            } else if (note->code == kTemplatesItemNotifyUnusableChanged.code) {
                FrSend(items, kCtlFrameListSortItem, note->childId);
            }
            return;
        }
        case kCtlFrameListNotifyCleared.code: {
            const uint32_t id = uint32_t(FrWParam(kCtlFrameListNotifyCleared, n));
            // Only a cleared template selection is reported, with its entry (id 11 reports 5).
            if (id & 1)
                FrNotify(frame, kTemplatesListNotifyChanged, id >> 1);
            return;
        }
        case kCtlFrameListNotifySelected.code: {
            const uint32_t id = uint32_t(FrWParam(kCtlFrameListNotifySelected, n));
            const TemplatesSelection s = {id >> 1, id & 1};
            FrNotify(frame, kTemplatesListNotifySelected, &s);
            return;
        }
        default:
            return;
        }
    }

    // The path takes the top. The view fills the rest, and any wait child is sized over the same
    // list area.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(Live(frame, kTemplatesListChildPath), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, nullptr);
        const FrRect list = rest;
        FrDock(Live(frame, kTemplatesListChildView), kFrDockFullWidth | kFrDockFullHeight, &rest, nullptr);
        if (HFrame wait = Live(frame, kTemplatesListChildWait)) {
            FrRect cover = list;
            FrDock(wait, kFrDockFullWidth | kFrDockFullHeight, &cover, nullptr);
        }
    }

    void OnEvent(uint32_t code, uintptr_t w) {
        switch (code) {
        case kAcctCliEventTemplateAdded.code: {
            const uint32_t entry = FrWParam(kAcctCliEventTemplateAdded, w);
            // Only templates of the shown kind are added; the assert requires that the row is not
            // already present.
            if (kind <= 1 && AcctCliTemplateGetType(entry) == kind) {
                ASSERT(!CtlFrameListGetItem(Items(), int32_t(2 * entry + 1)));
                AddTemplate(entry);
            }
            return;
        }
        case kAcctCliEventTemplateRemoved.code: {
            HFrame items = Items();
            const int32_t id = int32_t(2 * FrWParam(kAcctCliEventTemplateRemoved, w) + 1);
            // A removed entry is removed from the list only when its row is present.
            if (CtlFrameListGetItem(items, id))
                FrSend(items, kCtlFrameListRemove, id);
            return;
        }
        case kAcctCliEventTypeListed.code:
            if (FrWParam(kAcctCliEventTypeListed, w) != kind)
                return;
            // A listing of the shown kind fades out the wait child and refills, keeping the
            // selection.
            if (HFrame wait = Live(frame, kTemplatesListChildWait))
                FrFade(wait, 1, 0, kFadeSeconds, kFrFadeFromStart);
            Refill();
            return;
        default:
            return;
        }
    }
};

}  // namespace

// Like CList::Items but without the check for a view being destroyed.
HFrame TemplatesListGetItems(HFrame list) {
    HFrame view = FrGetChild(list, kTemplatesListChildView);
    return view ? CtlViewGetContent(view) : 0;
}

// Answers 1 when a goes after b. Folders come before templates, ".." before other folders and
// usable before unusable templates; otherwise full names are compared in natural order, so "t2"
// comes before "t10". Equal names answer 0.
int TemplatesListCompare(HFrame a, HFrame b) {
    const uintptr_t aFolder = FrSend(a, kTemplatesItemIsFolder);
    const uintptr_t bFolder = FrSend(b, kTemplatesItemIsFolder);
    if (aFolder != bFolder)
        return aFolder ? 0 : 1;
    if (aFolder) {
        const bool aParent = FrGetChildId(a) == kParentId, bParent = FrGetChildId(b) == kParentId;
        if (aParent != bParent)
            return aParent ? 0 : 1;
    } else {
        const uintptr_t aUnusable = FrSend(a, kTemplatesItemValue);
        const uintptr_t bUnusable = FrSend(b, kTemplatesItemValue);
        if (aUnusable != bUnusable)
            return aUnusable ? 1 : 0;
    }
    Array<wchar_t> first, second;
    FrSend(a, kTemplatesItemFullName, &first);
    FrSend(b, kTemplatesItemFullName, &second);
    const int order = StrNaturalCompareW(first.Data(), second.Data());
    first.Free();
    second.Free();
    return order > 0 ? 1 : 0;
}

// kTemplatesItemValue answers the folder's entry, which is 0 for "..".
uintptr_t TemplatesFolderItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kTemplatesItemIsFolder.code:
        return 1;
    case kTemplatesItemFullName.code:
        UiCtlInstanceGetObject<CFolderItem>(m)->FullName(FrWParam(kTemplatesItemFullName, w));
        return 0;
    case kTemplatesItemValue.code:
        return UiCtlInstanceGetObject<CFolderItem>(m)->entry;
    default:
        return ItemProc<CFolderItem>(m, w, l, &s_folderIcons);
    }
}

uintptr_t TemplatesTemplateItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kTemplatesItemIsFolder.code:
        return 0;
    case kTemplatesItemFullName.code:
        Append(FrWParam(kTemplatesItemFullName, w),
               AcctCliTemplateGetDisplayName(UiCtlInstanceGetObject<CTemplateItem>(m)->entry));
        return 0;
    case kTemplatesItemValue.code:
        return UiCtlInstanceGetObject<CTemplateItem>(m)->unusable;
    // Check and the tip run again only when the agent really changes.
    case kTemplatesItemSetAgent.code: {
        CTemplateItem* item = UiCtlInstanceGetObject<CTemplateItem>(m);
        const uint32_t agent = FrWParam(kTemplatesItemSetAgent, w);
        if (item->agent != agent) {
            item->agent = agent;
            item->Check();
            item->SetTip();
        }
        return 0;
    }
    // A save rechecks only the row of the saved entry; a profession-bit change rechecks only rows
    // of that agent.
    case kAcctCliEventTemplateSaved.code: {
        CTemplateItem* item = UiCtlInstanceGetObject<CTemplateItem>(m);
        if (FrWParam(kAcctCliEventTemplateSaved, w) == item->entry)
            item->Check();
        return 0;
    }
    case kChCliEventProfessionBits.code: {
        CTemplateItem* item = UiCtlInstanceGetObject<CTemplateItem>(m);
        const ChCliProfessionBitsEvent* e = FrWParam(kChCliEventProfessionBits, w);
        if (e && item->agent && e->agent == item->agent)
            item->Check();
        return 0;
    }
    default:
        return ItemProc<CTemplateItem>(m, w, l, &s_templateIcons);
    }
}

// Each list code is passed to the CList instance; store events go to OnEvent.
uintptr_t TemplatesListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kTemplatesListGetFolder.code:
        ASSERT(w);
        StrCopyW(FrWParam(kTemplatesListGetFolder, w), UiCtlInstanceGetObject<CList>(m)->folder, kPathMax);
        return 0;
    case kTemplatesListGetSelection.code:
        ASSERT(w);
        *FrWParam(kTemplatesListGetSelection, w) = UiCtlInstanceGetObject<CList>(m)->Selection();
        return 0;
    case kTemplatesListOpen.code:
        return UiCtlInstanceGetObject<CList>(m)->OpenSelection();
    case kTemplatesListRescan.code:
        UiCtlInstanceGetObject<CList>(m)->Rescan();
        return 0;
    case kTemplatesListSelect.code:
        ASSERT(w);
        UiCtlInstanceGetObject<CList>(m)->Select(FrWParam(kTemplatesListSelect, w));
        return 0;
    case kTemplatesListSetAgent.code:
        UiCtlInstanceGetObject<CList>(m)->SetAgent(FrWParam(kTemplatesListSetAgent, w));
        return 0;
    case kTemplatesListSetKind.code:
        UiCtlInstanceGetObject<CList>(m)->SetKind(FrWParam(kTemplatesListSetKind, w));
        return 0;
    case kAcctCliEventTemplateAdded.code:
    case kAcctCliEventTemplateRemoved.code:
    case kAcctCliEventTypeListed.code:
        UiCtlInstanceGetObject<CList>(m)->OnEvent(m->code, w);
        return 0;
    default:
        break;
    }
    // Codes from kFrFirstControlCode up go to FrDefProc; lower codes, such as the frame's
    // lifetime, go to the instance.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CList>(m, w, l);
}
