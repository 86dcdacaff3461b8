/*
 * Runs the friends window. FriendsWindowProc allows one window at a time through s_window. It
 * fills the window with either the list or the re-authentication page, depending on authReady, and
 * rebuilds it whenever the posted readiness event arrives. The list root makes a scroll view
 * holding the status bar and five category frames. It hands each friend entry to its category
 * through GmFriendsClassOf, and on friend events it moves rows, refreshes the list limits and
 * resets the add boxes. A category owns a header, its add boxes and a sorted row list, and it
 * passes typed names up to the list root with kGmFriendsListAddName. All friend data comes through
 * the replaceable s_services table.
 */
#include "GmFriends.h"
#include "GmViewCodes.h"
#include "FrCodes.h"
#include "GmAgentName.h"
#include "GmFriendsLocal.h"
#include "ChCli.h"
#include "CtlDropList.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrText.h"
#include "Log.h"
#include "FrRect.h"
#include "FrTime.h"
#include "GcApi.h"
#include "GcAuth.h"
#include "GmName.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiCtlSmall.h"
#include "UiGroup.h"
#include <cwchar>
#include <cwctype>

namespace {

constexpr const char* kSource = "GmFriends";

struct CategoryRow {
    uint32_t title;
    uint32_t flags;
};
// One row per category: a text id for the header and flag bits. 0x01 is whisper, 0x40 gives a
// friend add box and 0x80 an ignore add box. So only category 0 (0x6D) has a friend box, only
// category 2 (0xB2) has an ignore box, and categories 0, 3 and 4 whisper on double click.
constexpr CategoryRow kCategories[kGmFriendsCategories] = {
    {486, 0x6D}, {487, 0x2C}, {488, 0xB2}, {59771, 0x0B}, {59772, 0x0B},
};
static_assert(std::size(kCategories) == kGmFriendsCategories);

constexpr uint32_t kFlagWhisper = 0x01, kFlagFriendBox = 0x40, kFlagIgnoreBox = 0x80;
constexpr uint32_t kListStyle = 0x80;  // fills the window
constexpr uint32_t kEditStyle = 0x92E000;
// Status texts in drop-list order, paired index by index with kStatusOfIndex.
constexpr uint32_t kStatusTexts[4] = {494, 491, 492, 493};
// Maps a drop-list index to a status. For example, index 0 gives status 1 and index 3 gives status
// 0; GmFriendsIndexOfStatus searches it backwards.
constexpr uint32_t kStatusOfIndex[4] = {1, 3, 2, 0};
constexpr uint32_t kHighlightColour = 0xFFFFEAB8u;

// Open categories survive the window: the player closed them on purpose.
uint32_t s_openSet = (1u << kGmFriendsCategories) - 1;
// The one open friends window, or 0; create and destroy of FriendsWindowProc keep it.
HFrame s_window = 0;

uint32_t RealAuthReady() { return GcAuthIsLoggedIn(); }
const wchar_t* RealPlayerName() { return ChCliGetPlayerName(MsCliGetPlayerNumber()); }
uint32_t RealTerritory() { return uint32_t(GcGetTerritory()); }

// Positional initialisation, so the order must match the fields of GmFriendsServices.
constexpr GmFriendsServices kReal = {
    RealAuthReady, FriendNext, FriendGetEntry, FriendFindByName, FriendFindByAccount, FriendCount, FriendAdd,
    FriendRemove, FriendRename, FriendMove, FriendGetStatus, FriendSetStatus, RealPlayerName, RealTerritory,
};
const GmFriendsServices* s_services = &kReal;

const GmFriendsServices& Services() { return *s_services; }

// ---- window ----

void BuildWindow(HFrame window, uint32_t ready) {
    if (ready)
        FrCreate(window, kListStyle, kGmFriendsChildList, GmFriendsListProc, 0, nullptr);
    else
        FrCreate(window, kListStyle, kGmFriendsChildReauth, UiReauthProc, 0, nullptr);
}

// ---- list root ----

constexpr uint32_t kEvents[] = {kFriendEventAdded.code, kFriendEventFailed.code, kFriendEventRemoved.code, kFriendEventChanged.code};

// The list root. It builds the status bar and the categories, fills them from the friend table,
// and turns friend events into row changes.
class CFriendsListFrame : public UiClassWindow {
public:
    // The frame list inside the scroll view that holds the status bar and the category items.
    HFrame content = 0;

    // The status bar is added first and the categories in order, so category c is item
    // kGmFriendsItemCategory0 + c and receives c as its create data. The cursor walk then adds
    // every existing entry until next returns null.
    void OnCreate(const uintptr_t*) override {
        CtlViewChild inner = {0, CtlFrameListProc, 0};
        HFrame view = FrCreate(frame, 0x20080, 0, UiCtlScrollViewProc, uintptr_t(&inner), nullptr);
        content = CtlViewGetContent(view);
        ASSERT(content);
        CtlFrameListAddItem(content, kGmFriendsItemStatus, {0, GmFriendsStatusBarProc, 0});
        for (uint32_t c = 0; c < kGmFriendsCategories; ++c)
            CtlFrameListAddItem(content, kGmFriendsItemCategory0 + int32_t(c), {0, GmFriendsCategoryProc, c});
        uint32_t cursor = 0;
        while (const FriendEntry* entry = Services().next(&cursor))
            AddEntry(entry);
        FriendsUpdateLimits();
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(frame, code);
    }
    // Unregisters exactly the codes OnCreate registered.
    void OnDestroy() override {
        for (uint32_t code : kEvents)
            FrUnregisterBroadcast(frame, code);
    }
    HFrame Category(uint32_t c) const { return CtlFrameListGetItem(content, kGmFriendsItemCategory0 + int32_t(c)); }
    // Entries classed as kGmFriendsNoCategory (5) get no row.
    void AddEntry(const FriendEntry* entry) {
        uint32_t c = GmFriendsClassOf(entry);
        if (c < kGmFriendsCategories)
            FrSend(Category(c), kGmFriendsCategoryAdd, entry);
    }
    // Only the index is known here, so every category is asked to remove it. RemoveRow ignores
    // indices it has no row for.
    void RemoveEverywhere(uint32_t index) {
        for (uint32_t c = 0; c < kGmFriendsCategories; ++c)
            FrSend(Category(c), kGmFriendsCategoryRemove, index);
    }
    // Only categories 0 and 2 have add boxes. Each box stays enabled while its list is below its
    // maximum. For example, 99 friends gives 1 and 100 friends gives 0.
    void FriendsUpdateLimits() {
        FrSend(Category(0), kGmFriendsCategoryEnable, Services().count(kFriendKindFriend) < kGmFriendsMaxFriends ? 1u : 0u);
        FrSend(Category(2), kGmFriendsCategoryEnable, Services().count(kFriendKindIgnored) < kGmFriendsMaxIgnored ? 1u : 0u);
    }
    // With empty 1 the categories clear the box text; with 0 they only end the wait and keep the
    // text.
    void FriendsResetAddEdits(uint32_t empty) {
        FrSend(Category(0), kGmFriendsCategoryReset, empty);
        FrSend(Category(2), kGmFriendsCategoryReset, empty);
    }
    // Every event except a failure also refreshes the limits, because counts change. Every event
    // ends a category's wait through the reset.
    void OnEvent(uint32_t code, uintptr_t w) {
        switch (code) {
        case kFriendEventAdded.code:
            if (const FriendEntry* entry = FrWParam(kFriendEventAdded, w))
                AddEntry(entry);
            FriendsUpdateLimits();
            FriendsResetAddEdits(1);
            break;
        case kFriendEventFailed.code:
            FriendsResetAddEdits(0);
            break;
        case kFriendEventRemoved.code:
            RemoveEverywhere(FrWParam(kFriendEventRemoved, w));
            FriendsUpdateLimits();
            FriendsResetAddEdits(1);
            break;
        case kFriendEventChanged.code:
            // A change is applied as remove and re-add, so the entry lands in the category its new
            // kind and status give, for example from category 0 to category 1 when its status
            // becomes 0.
            if (const FriendChangeEvent* change = FrWParam(kFriendEventChanged, w); change && change->entry) {
                RemoveEverywhere(change->entry->index);
                AddEntry(change->entry);
            }
            FriendsUpdateLimits();
            FriendsResetAddEdits(1);
            break;
        default:
            break;
        }
    }
    // A name typed into the add box of category c.
    void FriendsAddName(uint32_t c, const wchar_t* name) {
        // Only categories with an add box send names, so the type is never 0 here.
        uint32_t type = GmFriendsCategoryType(c);
        ASSERT(type);
        if (const FriendEntry* entry = Services().findByName(name))
            Services().move(entry->index, type);
        else
            Services().add(name, name, type);
    }
};

// ---- status bar ----

class CFriendsStatusBar : public UiClassWindow {
public:
    // The own name is shown as encoded text, or as an empty encoded text when GmEncodedName gives
    // null.
    void OnCreate(const uintptr_t*) override {
        const uint16_t* own = GmEncodedName(Services().playerName(), "GmFriendsStatusBarProc");
        HFrame name = FrCreate(frame, 0xA0000, kGmFriendsStatusName, CtlTextProc,
                               uintptr_t(own ? own : TextEncodeStringArgs(8, 7, L"", 0)), L"CharName");
        uint32_t colour = kHighlightColour;
        FrSend(name, kCtlTextSetColour, &colour);
        FrSend(name, kCtlTextSetEffects, 16);
        FrSetFont(name, 8);
        FrCreate(frame, 0xA0000, kGmFriendsStatusLabel, CtlTextProc, uintptr_t(TextEncodeString(490)), L"StatusLabel");
        HFrame list = FrCreate(frame, 0, kGmFriendsStatusList, UiCtlDropListProc, 0, L"StatusList");
        for (uint32_t text : kStatusTexts) {
            CtlDropListNewItem item = {TextEncodeString(text), 0};
            FrSend(list, kCtlDropListAdd, &item);
        }
        // A status of 4 or above leaves the drop list without a selection, because
        // GmFriendsIndexOfStatus asserts on it.
        uint32_t status = Services().getStatus();
        if (status < 4)
            FrSend(list, kCtlDropListSelect, GmFriendsIndexOfStatus(status));
        // The content's form places the three and gives the bar its height:
        // the drop list's box needs room for its arrow and its text.
        FrSetLayoutName(frame, L"FriendsListStatus");
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // The index is checked below 4 before mapping, because GmFriendsStatusOfIndex asserts on
        // larger values.
        if (n->childId == kGmFriendsStatusList && n->code == kCtlDropListNotifyChosen.code && n->wparam < 4)
            Services().setStatus(GmFriendsStatusOfIndex(FrWParam(kCtlDropListNotifyChosen, n)));
    }
};

// ---- category ----

int FriendsCompare(HFrame a, HFrame b) {
    auto* nameA = reinterpret_cast<const wchar_t*>(FrGetUserData(a));
    auto* nameB = reinterpret_cast<const wchar_t*>(FrGetUserData(b));
    if (!nameA || !nameB)
        return 0;
    return GmFriendsCompareNames(nameA, nameB) > 0;
}

// Walks up from the category's parent to the first frame handled by GmFriendsListProc. It returns
// 0 when there is none, and then OnEdit sends nothing.
HFrame FindListRoot(HFrame from) {
    for (HFrame f = FrGetParent(from); f; f = FrGetParent(f))
        if (FrHasHandler(f, GmFriendsListProc))
            return f;
    return 0;
}

// One collapsible category: a header, the add boxes its flags ask for, and the rows of its
// entries. UpdateVisibility keeps the parts in step with the open bit, the limit and the wait.
class CFriendsCategory : public UiClassWindow {
public:
    uint32_t category = 0;
    // Set by the list root through kGmFriendsCategoryEnable; 0 once the list is full.
    uint32_t withinLimit = 1;  // the list has room for one more
    // Set when a name is sent and cleared by Reset, which the list root sends on every friend
    // event.
    uint32_t waiting = 0;      // a typed name is with the friend client
    HFrame list = 0;

    uint32_t Flags() const { return kCategories[category].flags; }
    // Reads bit category of the shared s_openSet, so the state outlives the window.
    bool Open() const { return s_openSet >> category & 1; }
    HFrame Item(int32_t id) const { return CtlFrameListGetItem(list, id); }
    HFrame Rows() const { return Item(kGmFriendsItemRows); }
    bool BoxesEnabled() const { return withinLimit && !waiting; }
    bool HasBox() const { return Flags() & (kFlagFriendBox | kFlagIgnoreBox); }

    // create[0] is the category index the list root gave as item data. The frame list is child 0,
    // which is why OnChildNotify only listens to child 0.
    void OnCreate(const uintptr_t* create) override {
        category = uint32_t(create[0]);
        ASSERT(category < kGmFriendsCategories);
        list = FrCreate(frame, 768, 0, CtlFrameListProc, 0, nullptr);
        HFrame header = CtlFrameListAddItem(list, kGmFriendsItemHeader,
                                            {0, UiCtlGroupHeaderProc, uintptr_t(TextEncodeString(kCategories[category].title))});
        // The header starts in the state the shared open set holds.
        FrSend(header, kUiGroupHeaderSetOpen, Open() ? 1 : 0);
        if (Flags() & kFlagFriendBox) {
            HFrame edit = CtlFrameListAddItem(list, kGmFriendsItemAddFriend, {kEditStyle, UiCtlEditProc, 0});
            FrSend(edit, kCtlEditSetHint, TextEncodeString(497));
        }
        if (Flags() & kFlagIgnoreBox) {
            HFrame edit = CtlFrameListAddItem(list, kGmFriendsItemAddIgnored, {kEditStyle, UiCtlEditProc, 0});
            FrSend(edit, kCtlEditSetHint, TextEncodeString(498));
        }
        HFrame rows = CtlFrameListAddItem(list, kGmFriendsItemRows, {0, CtlFrameListProc, 0});
        FrSend(rows, kCtlFrameListSetCompare, FriendsCompare);
        UpdateVisibility();
    }
    // The frame list wraps each item's notification in a note, so the note's childId names the
    // item. Notes from the rows list are wrapped once more, and there the inner childId is the row
    // id, which is the entry index.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != 0 || n->code != kCtlFrameListNotifyItem.code || !n->wparam)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        switch (note->childId) {
        case kGmFriendsItemHeader:
            if (note->code == kUiGroupHeaderNotifyOpen.code) {
                // Sets or clears this category's bit only, then re-applies visibility.
                s_openSet = note->wparam ? s_openSet | 1u << category : s_openSet & ~(1u << category);
                UpdateVisibility();
            }
            break;
        case kGmFriendsItemRows:
            if (note->code == kCtlFrameListNotifyItem.code && note->wparam) {
                auto* inner = FrWParam(kCtlFrameListNotifyItem, note);
                if (inner->code == kGmFriendsRowNotifyAction.code)
                    FriendsCategoryAct(uint32_t(inner->childId), FrWParam(kGmFriendsRowNotifyAction, inner));
            }
            break;
        case kGmFriendsItemAddFriend:
        case kGmFriendsItemAddIgnored:
            OnEdit(note->frame, note->code);
            break;
        default:
            break;
        }
    }
    // On Enter the text is read and checked for length after trailing whitespace. Text of only
    // spaces (for example "  ") counts as empty and is dropped.
    void OnEdit(HFrame edit, uint32_t code) {
        if (code == kCtlEditNotifyEnter.code) {
            wchar_t name[kFriendNameMax] = {};
            FrSend(edit, kCtlEditGetTextCode, uint32_t(std::size(name)), name);
            size_t length = wcslen(name);
            while (length && iswspace(name[length - 1]))
                --length;
            if (!length)
                return;
            NameValidate(name);  // the refusal of short names is the server's
            if (HFrame root = FindListRoot(frame))
                FrSend(root, kGmFriendsListAddName, category, name);
            // Both boxes stay disabled until the list root's Reset arrives after the friend client
            // answers.
            waiting = 1;
            FrEnable(edit, 0);
            FrClearContent(edit);
            UpdateVisibility();
        } else if (code == kCtlEditNotifyEscape.code) {
            FrSend(edit, kCtlEditSetTextCode, L"");
            FrSetFocus(0);
        } else if (code == kCtlEditNotifyTab.code) {
            FrSetFocus(0);
        }
    }
    // The action codes come from the row. 0 broadcasts the character name to chat, 1 moves the
    // entry to friends, 2 and 4 remove it, 3 moves it to ignored, and 5 opens the rename dialog.
    void FriendsCategoryAct(uint32_t index, uint32_t action) {
        const FriendEntry* entry = Services().getEntry(index);
        switch (action) {
        case 0:
            FrBroadcast(kGmEvtChatName, entry->characterName);
            break;
        case 1:
            Services().move(index, kFriendKindFriend);
            break;
        case 2:
        case 4:
            Services().remove(index);
            break;
        case 3:
            Services().move(index, kFriendKindIgnored);
            break;
        case 5:
            // Only one rename dialog per category: an open one is destroyed before the new one is
            // created.
            if (HFrame old = FrGetChild(frame, kGmFriendsChildRename))
                FrDestroy(old);
            FrCreate(frame, 48, kGmFriendsChildRename, GmFriendsRenameProc, uintptr_t(entry), nullptr);
            break;
        default:
            break;
        }
    }
    void AddRow(const FriendEntry* entry) {
        // The row id is the entry index, so RemoveRow and the row notifications find the row by
        // index.
        CtlFrameListAddItem(Rows(), int32_t(entry->index), {0, GmFriendsRowProc, uintptr_t(entry)});
        UpdateVisibility();
    }
    void RemoveRow(uint32_t index) {
        // RemoveEverywhere reaches every category, so the row may not exist here.
        if (CtlFrameListGetItem(Rows(), int32_t(index)))
            FrSend(Rows(), kCtlFrameListRemove, int32_t(index));
        UpdateVisibility();
    }
    void SetWithinLimit(uintptr_t flag) {
        withinLimit = flag ? 1 : 0;
        UpdateVisibility();
    }
    // The wait always ends. Text is cleared only when empty is nonzero, and focus is dropped if a
    // cleared box had it.
    void Reset(uintptr_t empty) {
        waiting = 0;
        for (int32_t id : {kGmFriendsItemAddFriend, kGmFriendsItemAddIgnored}) {
            HFrame edit = Item(id);
            if (!edit || !empty)
                continue;
            bool focused = FrIsFocus(edit);
            FrSend(edit, kCtlEditSetTextCode, L"");
            if (focused)
                FrSetFocus(0);
        }
        UpdateVisibility();
    }
    // Boxes show only when the category is open and enabled, and rows only when it is open. The
    // whole category hides when it has no row and no usable box. For example, category 1 hides
    // while empty because it has no box, and category 0 hides when empty and full.
    void UpdateVisibility() {
        const bool open = Open(), enabled = BoxesEnabled();
        for (int32_t id : {kGmFriendsItemAddFriend, kGmFriendsItemAddIgnored}) {
            if (HFrame edit = Item(id)) {
                FrEnable(edit, enabled ? 1 : 0);
                CtlFrameListShowItem(list, id, open && enabled);
            }
        }
        CtlFrameListShowItem(list, kGmFriendsItemRows, open);
        HFrame first = 0;
        CtlFrameListFindItem(Rows(), kCtlFrameListFirst, 0, &first, nullptr);
        FrShow(frame, first || (HasBox() && enabled) ? 1 : 0);
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }
    // The frame list always fills the category's client area.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrSetRect(list, {0, 0}, {r->clientWidth, r->clientHeight});
    }
    // The category measures as its frame list does.
    void OnMeasure(const FrMeasureRecord* m) override {
        FrMeasure(m->size, list, {m->availableWidth, m->availableHeight});
    }
};

}  // namespace

// Friends with status 0 or 4 fall in category 1 and other friends in category 0. Ignored entries
// go to 2, the two local kinds to 3 and 4, and any other kind to kGmFriendsNoCategory.
uint32_t GmFriendsClassOf(const FriendEntry* entry) {
    ASSERT(entry);
    switch (entry->kind) {
    case kFriendKindFriend:
        return entry->status == 0 || entry->status == 4 ? 1 : 0;
    case kFriendKindIgnored:
        return 2;
    case kFriendKindLocal3:
        return 3;
    case kFriendKindLocal4:
        return 4;
    default:
        return kGmFriendsNoCategory;
    }
}

// Derived from the add-box flags. Category 0 (0x6D) gives the friend kind, category 2 (0xB2) the
// ignored kind, and the others 0.
uint32_t GmFriendsCategoryType(uint32_t category) {
    if (category >= kGmFriendsCategories)
        return 0;
    uint32_t flags = kCategories[category].flags;
    return flags & kFlagFriendBox ? uint32_t(kFriendKindFriend) : flags & kFlagIgnoreBox ? uint32_t(kFriendKindIgnored) : 0u;
}

uint32_t GmFriendsCategoryFlags(uint32_t category) {
    ASSERT(category < kGmFriendsCategories);
    return kCategories[category].flags;
}

// Category 0 uses the same colour as the own name.
uint32_t GmFriendsRowColour(uint32_t category) {
    return category == 0 ? 0xFFFFEAB8u : category == 1 ? 0xFFA0A0A0u : 0xFFF0F0F0u;
}

// Only statuses 2 and 3 have an extra text; every other status gives 0.
uint32_t GmFriendsStatusTextId(uint32_t status) { return status == 2 ? 496 : status == 3 ? 495 : 0; }

uint32_t GmFriendsStatusOfIndex(uint32_t index) {
    ASSERT(index < 4);
    return kStatusOfIndex[index];
}

// Reverse search of kStatusOfIndex. For example, status 2 gives index 2 and status 0 gives index
// 3. It falls back to 0 if no index matches.
uint32_t GmFriendsIndexOfStatus(uint32_t status) {
    ASSERT(status < 4);
    for (uint32_t i = 0; i < 4; ++i)
        if (kStatusOfIndex[i] == status)
            return i;
    return 0;
}

// Only the letters a to z are folded; every other character compares by code value. For example,
// "bob" and "BOB" give 0, "ann" before "Ben" gives -1, and "Al" before "Alf" gives -1 because the
// terminator 0 is lower than 'F'.
int GmFriendsCompareNames(const wchar_t* a, const wchar_t* b) {
    auto fold = [](wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; };
    for (;; ++a, ++b) {
        wchar_t x = fold(*a), y = fold(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

uint32_t GmFriendsGetOpenSet() { return s_openSet; }
// Bits above the five categories are dropped; for example, 0xFF is stored as 0x1F.
void GmFriendsSetOpenSet(uint32_t bits) { s_openSet = bits & ((1u << kGmFriendsCategories) - 1); }

const GmFriendsServices* GmFriendsGetServices() { return s_services; }
// Null restores the real table.
void GmFriendsSetServices(const GmFriendsServices* services) { s_services = services ? services : &kReal; }
const GmFriendsServices& GmFriendsServicesInUse() { return *s_services; }

// The window's procedure. It records the one window, builds the child for the current readiness,
// and listens for posted events to rebuild on readiness changes.
uintptr_t FriendsWindowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        if (s_window)
            AssertFail("a second friends window", kSource, __LINE__);
        s_window = m->frame;
        BuildWindow(m->frame, Services().authReady());
        FrRegisterBroadcast(m->frame, kFrEvtPosted);
        break;
    case kFrCodeDestroy.code:
        if (s_window != m->frame)
            AssertFail("a friends window that was never made", kSource, __LINE__);
        s_window = 0;
        FrUnregisterBroadcast(m->frame, kFrEvtPosted);
        break;
    case kFrEvtPosted.code: {
        const FrPostedRecord* posted = FrWParam(kFrEvtPosted, w);
        if (!posted || posted->code != kGmFriendsLoginEvent)
            break;
        // The posted data must hold at least one uint32_t readiness word; a shorter or missing
        // payload is logged and ignored.
        if (posted->size < sizeof(uint32_t) || !posted->data) {
            LogPrintfA(2, "FriendsWindowProc(): readiness event of %u bytes", posted->size);
            break;
        }
        uint32_t ready = *static_cast<const uint32_t*>(posted->data);
        // All children are destroyed first, so the old list or page is replaced and not stacked.
        FrDestroyChildren(m->frame);
        BuildWindow(m->frame, ready);
        break;
    }
    default:
        break;
    }
    // Every message, handled or not, also goes to the default procedure.
    return FrDefProc(m, w, l);
}

// Friend events go to the list object and then to the default procedure. A typed name carries the
// category in wparam and the name in lparam. The three lifecycle codes answer 0 without reaching
// the instance.
uintptr_t GmFriendsListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFriendEventAdded.code:
    case kFriendEventFailed.code:
    case kFriendEventRemoved.code:
    case kFriendEventChanged.code:
        UiCtlInstanceGetObject<CFriendsListFrame>(m)->OnEvent(m->code, w);
        return FrDefProc(m, w, l);
    case kGmFriendsListAddName.code:
        ASSERT(l);
        UiCtlInstanceGetObject<CFriendsListFrame>(m)->FriendsAddName(FrWParam(kGmFriendsListAddName, w),
                                                                     FrLParam(kGmFriendsListAddName, l));
        return 0;
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    default:
        return UiCtlInstance<CFriendsListFrame>(m, w, l);
    }
}

uintptr_t GmFriendsStatusBarProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code || m->code == kFrCodeFirstUse.code || m->code == kFrCodeLastFrame.code)
        return 0;
    return UiCtlInstance<CFriendsStatusBar>(m, w, l);
}

// The list root's category codes are routed to the matching CFriendsCategory method. The lifecycle
// codes answer 0, and everything else goes to the instance.
uintptr_t GmFriendsCategoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmFriendsCategoryAdd.code:
        ASSERT(w);
        UiCtlInstanceGetObject<CFriendsCategory>(m)->AddRow(FrWParam(kGmFriendsCategoryAdd, w));
        return 0;
    case kGmFriendsCategoryEnable.code:
        UiCtlInstanceGetObject<CFriendsCategory>(m)->SetWithinLimit(FrWParam(kGmFriendsCategoryEnable, w));
        return 0;
    case kGmFriendsCategoryRemove.code:
        UiCtlInstanceGetObject<CFriendsCategory>(m)->RemoveRow(FrWParam(kGmFriendsCategoryRemove, w));
        return 0;
    case kGmFriendsCategoryReset.code:
        UiCtlInstanceGetObject<CFriendsCategory>(m)->Reset(FrWParam(kGmFriendsCategoryReset, w));
        return 0;
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    default:
        return UiCtlInstance<CFriendsCategory>(m, w, l);
    }
}
