/*
 * Builds the alliance page of the guild window from four nested frames. The page holds a list of
 * role categories, each category lists the allied guilds of one role, and each row shows one
 * guild's tabard, title, faction points and date. Guild client broadcasts reach the page, which
 * turns them into list messages; the list forwards them to the category for that role. Selections
 * travel back up as notifications, and only one row across all categories stays selected. A button
 * opens a confirm box whose user data holds the transaction type. Confirming starts a transaction,
 * and the page holds its id as pending until the matching result event arrives.
 */
#include "GuildLocal.h"
#include "DlgMsg.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include "GmCtlSkProgress.h"
#include "UiTabard.h"
#include "ConstTime.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrText.h"
#include "GuCli.h"
#include "MsCli.h"
#include "OsTime.h"
#include "TextApi.h"
#include <cwchar>

// Guild index 0 stands for the own guild. Returns the id bytes of the first alliance entry with
// that index, or null when the guild is not in the alliance.
const uint8_t* GuildAllianceHallTravel(uint32_t guildIndex) {
    if (!guildIndex)
        guildIndex = GuCliGetOwnGuildIndex();
    for (auto* e = GuCliNextAllianceEntry(nullptr); e; e = GuCliNextAllianceEntry(e))
        if (e->index == guildIndex)
            return e->id;
    return nullptr;
}

namespace {

// Child ids of the page. Button ids 3 to 7 also index the GuildAllianceButton array filled by
// GuildAllianceButtonRule.
enum : int32_t {
    kPageList = 0,
    kPageTabard = 1,
    kPageInvites = 2,
    kButtonDismiss = 3,
    kButtonLeave = 4,
    kButtonLeaveHall = 5,
    kButtonCancelInvite = 6,
    kButtonTravel = 7,
    kPageConfirm = 8,
};
// Child ids of a category. The status and editor exist only while the invite rule asks for them.
enum : int32_t {
    kCatHeader = 0,
    kCatEditor = 1,
    kCatList = 2,
    kCatStatus = 3,
};
enum : int32_t {
    kRowSelection = 0,
    kRowTabard = 1,
    kRowFaction = 2,
    kRowTitle = 3,
    kRowDate = 4,
};

// Sorts categories by the key each one keeps in its user data, set from GuildAllianceCategoryKey.
// Returns 1 only when a sorts after b, and 0 otherwise, including for equal keys.
int KeyCompare(HFrame a, HFrame b) { return FrGetUserData(a) > FrGetUserData(b) ? 1 : 0; }

// A guild sorts after another when both have names and its name is greater.
int GuildCompare(HFrame a, HFrame b) {
    // Rows are added with the guild index as their child id, so that id names the guild. Names are
    // compared over at most 32 characters.
    const wchar_t* p = GuCliGetGuildName(uint32_t(FrGetChildId(a)));
    const wchar_t* q = GuCliGetGuildName(uint32_t(FrGetChildId(b)));
    return p && q && wcsncmp(p, q, 32) > 0 ? 1 : 0;
}

// Only a frame whose proc answers kGuildCodeObject gives a window here. In this file that is
// GuildAllianceCategoryProc, so this is used on category items.
UiClassWindow* ObjectOf(HFrame item) {
    return FrAsk(item, kGuildCodeObject);
}

// Hides the tabard when the index is 0 or the client has no cape for the guild. Otherwise it sets
// the cape design before showing it.
void ShowCape(HFrame tabard, uint32_t guildIndex) {
    const uint32_t* cape = guildIndex ? GuCliGetGuildCape(guildIndex) : nullptr;
    if (cape) {
        UiTabardDesign design = {0, cape};
        FrSend(tabard, kUiTabardSetDesign, &design);
    }
    FrShow(tabard, cape != nullptr);
}

// ---- One allied guild -----------------------------------------------------

class CGuildAllianceMemberFrame : public UiClassWindow {
public:
    // The row's guild index, which is also the row's id within its category list.
    uint32_t guildIndex = 0;

    // create[0] is the alliance entry that the category's Add passed to CtlFrameListAddItem. The
    // tabard stays hidden until Faction finds a cape.
    void OnCreate(const uintptr_t* create) override {
        const auto* e = reinterpret_cast<const GuildClient::AllianceEntry*>(create[0]);
        guildIndex = e->index;
        FrSetLayoutName(frame, L"GuildAllianceMember");
        GuildHighlight(frame, kRowSelection, L"Selection");
        HFrame tabard = FrCreate(frame, 0, kRowTabard, UiTabardProc, 0, L"Tabard");
        FrShow(tabard, 0);
        FrSend(GuildLabel(frame, 0x80000, kRowFaction, nullptr, 2, 0, L"TxtFaction"), kCtlTextSetEffects, 16);
        FrSend(GuildLabel(frame, 0x80000, kRowTitle, nullptr, 7, kGuildColourText, L"TxtTitle"), kCtlTextSetEffects, 16);
        FrSend(GuildLabel(frame, 0x80000, kRowDate, nullptr, 2, 0, L"TxtJoinDate"), kCtlTextSetEffects, 16);
        Refresh(e);
        // These record broadcasts refresh the faction and cape through GuildAllianceMemberProc.
        FrRegisterBroadcast(frame, kGuCliEventFullRecord.code);
        FrRegisterBroadcast(frame, kGuCliEventShortRecord.code);
    }
    void Faction() {
        uint32_t faction = 0, points = 0;
        GuCliGetGuildFaction(guildIndex, &faction, &points);
        CtlTextSetText(FrGetChild(frame, kRowFaction), TextEncodeStringArgs(34456, 1, points, 0));
        ShowCape(FrGetChild(frame, kRowTabard), guildIndex);
    }
    // Called at creation and whenever the list's Update keeps the row in place.
    void Refresh(const GuildClient::AllianceEntry* e) {
        guildIndex = e->index;
        const wchar_t* name = GuCliGetGuildName(guildIndex);
        const wchar_t* tag = GuCliGetGuildTag(guildIndex);
        CtlTextSetText(FrGetChild(frame, kRowTitle), TextEncodeStringArgs(510, 7, name ? name : L"", 8, tag ? tag : L"", 0));
        HFrame date = FrGetChild(frame, kRowDate);
        // The date row is shown only for a non-zero day value, and role 1 uses a different text
        // from the other roles.
        FrShow(date, e->value != 0);
        if (e->value)
            CtlTextSetText(date, TextEncodeStringArgs(e->role == 1 ? 31678 : 566, 10,
                                                      ConstTimeFormatDateNumeric(OsTimeFromDayMinutes(e->value), true), 0));
        Faction();
    }
    // Driven by the list's selected and deselected messages. The title colour and the selection
    // frame's flag B follow selection, while flag A follows hover.
    void Select(bool on) {
        GuildSetColour(FrGetChild(frame, kRowTitle), on ? kGuildColourHighlight : kGuildColourText);
        FrSend(FrGetChild(frame, kRowSelection), kGmSelectionSetFlagB, on ? 1 : 0);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override { FrNotifyParentClick(frame, mouse); }
    void OnMouseEnterLeave(uint32_t entered) override {
        FrSend(FrGetChild(frame, kRowSelection), kGmSelectionSetFlagA, entered ? 1 : 0);
    }
    // The selection frame covers the whole row using a copy of the area. The tabard takes a
    // 32-wide strip off the left, and the shown text rows stack in the rest in title, faction,
    // date order.
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        FrRect whole = area;
        FrDock(FrGetChild(frame, kRowSelection), kFrDockFullWidth | kFrDockFullHeight, &whole, nullptr);
        HFrame tabard = FrGetChild(frame, kRowTabard);
        if (FrIsShown(tabard)) {
            FrDockSize size = {kFrDockWidthFixed, 32, 0, 0, 0, 0, 0};
            FrDock(tabard, kFrDockLeft | kFrDockFullHeight | kFrDockCutWidth, &area, &size);
        }
        for (int32_t id : {kRowTitle, kRowFaction, kRowDate})
            if (FrIsShown(FrGetChild(frame, id)))
                FrDock(FrGetChild(frame, id), 0x130, &area, nullptr);
    }
    // The height is the sum of the shown text rows, measured in an area 100000 tall. The tabard
    // adds no height.
    void OnMeasure(const FrMeasureRecord* measure) override {
        FrRect area = {0, 0, measure->availableWidth, 100000.0f};
        Vec2 total{};
        for (int32_t id : {kRowTitle, kRowFaction, kRowDate})
            if (FrIsShown(FrGetChild(frame, id)))
                FrDockMeasure(FrGetChild(frame, id), 0x130, &area, &total, nullptr);
        measure->size->x = measure->availableWidth;
        measure->size->y = total.y;
    }
};

// ---- A role's category ----------------------------------------------------

class CGuildAllianceCategoryFrame : public UiClassWindow {
public:
    // count is the number of rows in this category. role comes from the create parameter.
    uint32_t count = 0;
    uint32_t role = 0;

    // create[0] is the role that the list passed as the item parameter.
    void OnCreate(const uintptr_t* create) override {
        role = uint32_t(create[0]);
        HFrame header = FrCreate(frame, 768, kCatHeader, UiCtlGroupHeaderProc, 0, nullptr);
        FrSend(header, kUiGroupHeaderSetOpen, 1);
        HFrame list = FrCreate(frame, 512, kCatList, CtlFrameListSelectProc, 0, nullptr);
        FrMouseSetFlags(list, 0, 0xFFFFFFFFu);
        FrSend(list, kCtlFrameListSetCompare, GuildCompare);
        GuildAllianceCategoryUpdateHeader();
        // Only role 1 carries the invite status and editor, and only it listens to the events that
        // can change the invite rule.
        if (role == 1) {
            UpdateInvite();
            for (uint32_t code : {kGuCliEventAllianceAdd.code, kGuCliEventRank.code, kGuCliEventFaction.code, kGuCliEventStage.code})
                FrRegisterBroadcast(frame, code);
        }
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        // A category closed earlier stays closed when the page is rebuilt, because the bits live
        // in the guild context.
        if (RoleBit() & GuildContextGet()->collapsedAlliance) {
            FrSend(header, kUiGroupHeaderSetOpen, 0);
            ShowBody(false);
        }
    }
    HFrame List() { return FrGetChild(frame, kCatList); }
    // Roles come from the server; one past the bit set is never kept closed.
    uint32_t RoleBit() const { return role < 32 ? 1u << role : 0; }
    // The editor and status may not exist, so only existing children are shown or hidden.
    void ShowBody(bool open) {
        for (int32_t id : {kCatEditor, kCatList, kCatStatus})
            if (HFrame child = FrGetChild(frame, id))
                FrShow(child, open);
    }
    // Invalidating the size first makes the parent measure this frame again instead of reusing its
    // old height.
    void Relayout() {
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }
    void GuildAllianceCategoryUpdateHeader() {
        FrSend(FrGetChild(frame, kCatHeader), kUiGroupHeaderSetName, GuildAllianceCategoryHeaderText(role, count));
    }
    // The status text exists only while the rule gives a text, and the invite editor only while
    // the rule offers an invitation. Each is created or destroyed to match, and then the category
    // is laid out again.
    void UpdateInvite() {
        uint32_t text = kGuildTextNone;
        const bool offered = GuildAllianceInviteRule(&text);
        HFrame status = FrGetChild(frame, kCatStatus);
        if (text == kGuildTextNone) {
            if (status)
                FrDestroy(status);
        } else {
            if (!status) {
                status = FrCreate(frame, 768, kCatStatus, CtlTextMlProc, 0, nullptr);
                FrSend(status, kCtlTextMlSetEffects, 16);
            }
            CtlTextMlSetText(status, TextEncodeString(text));
        }
        HFrame editor = FrGetChild(frame, kCatEditor);
        if (offered && !editor)
            FrCreate(frame, 768, kCatEditor, GuildInviteEditProc, 0, nullptr);
        else if (!offered && editor)
            FrDestroy(editor);
        Relayout();
    }
    void Add(const GuildClient::AllianceEntry* e) {
        // The guild index becomes the row id, and the entry pointer becomes the row's create
        // parameter.
        CtlFrameListAddItem(List(), int32_t(e->index), {0, GuildAllianceMemberProc, uintptr_t(e)});
        ++count;
        GuildAllianceCategoryUpdateHeader();
        Relayout();
    }
    // Returns false when the guild is not in this category, so the list can try the next one. The
    // count and header follow each removal.
    bool Remove(uint32_t index) {
        if (!CtlFrameListGetItem(List(), int32_t(index)))
            return false;
        FrSend(List(), kCtlFrameListRemove, int32_t(index));
        ASSERT(count);
        --count;
        GuildAllianceCategoryUpdateHeader();
        Relayout();
        return true;
    }
    // Refreshes the row in place. Returns false when the row sits in another category.
    bool Update(const GuildClient::AllianceEntry* e) {
        HFrame row = CtlFrameListGetItem(List(), int32_t(e->index));
        if (!row)
            return false;
        FrSend(row, kGuildAllianceRowRefresh, e);
        return true;
    }
    // Selects the first shown row and returns its guild index, or 0 when no row is shown.
    uint32_t SelectFirst() {
        HFrame first = 0;
        int32_t id = 0;
        CtlFrameListFindShownItem(List(), kCtlFrameListFirst, 0, &first, &id);
        if (!first)
            return 0;
        FrSend(List(), kCtlFrameListSelect, id);
        return uint32_t(id);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kCatHeader && n->code == kUiGroupHeaderNotifyOpen.code) {
            uint32_t& bits = GuildContextGet()->collapsedAlliance;
            // An open header clears the role's collapsed bit, and a closed header sets it.
            bits = n->wparam ? bits & ~RoleBit() : bits | RoleBit();
            ShowBody(n->wparam != 0);
            Relayout();
        } else if (n->childId == kCatList) {
            if (n->code == kCtlFrameListNotifyItem.code &&
                FrWParam(kCtlFrameListNotifyItem, n)->code == kGuildRowNotifyDoubleClicked.code) {
                FrNotify(frame, kGuildCategoryNotifyActivated);
            } else if (n->code == kCtlFrameListNotifySelected.code) {
                // Handling Cleared can destroy this frame, so Selected is sent only if the frame
                // is still valid.
                HFrame self = frame;
                FrNotify(self, kGuildCategoryNotifyCleared);
                if (FrIsValid(self))
                    FrNotify(self, kGuildCategoryNotifySelected, FrWParam(kCtlFrameListNotifySelected, n));
            }
        }
    }
    // Shared by layout and measure: with total null it docks the children, otherwise it only
    // measures and adds up heights. The header spans the full width and everything after it is
    // indented 16. Gaps are half a line after the header; half a line after the status when the
    // editor follows, a full line when it does not; and a full line after the editor. With a
    // 16-unit font that is 8, then 8 or 16, then 16.
    void Place(FrRect* area, Vec2* total) {
        const float line = FrGetFontHeight(frame);
        auto dock = [&](HFrame child) {
            if (!child || !FrIsShown(child))
                return false;
            if (total)
                FrDockMeasure(child, 0x130, area, total, nullptr);
            else
                FrDock(child, 0x130, area, nullptr);
            return true;
        };
        auto gap = [&](float amount) {
            // Each gap shrinks the area's y1 and adds to the measured height.
            area->y1 -= amount;
            if (total)
                total->y += amount;
        };
        dock(FrGetChild(frame, kCatHeader));
        area->x0 += 16;
        HFrame editor = FrGetChild(frame, kCatEditor);
        const bool editorShown = editor && FrIsShown(editor);
        gap(line / 2);
        if (dock(FrGetChild(frame, kCatStatus)))
            gap(editorShown ? line / 2 : line);
        if (dock(editor))
            gap(line);
        dock(List());
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        Place(&area, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        FrRect area = {0, 0, measure->availableWidth, 100000.0f};
        Vec2 total{};
        Place(&area, &total);
        measure->size->x = measure->availableWidth;
        measure->size->y = total.y;
    }
};

// ---- The list of roles ------------------------------------------------------

class CGuildAllianceListFrame : public UiClassWindow {
public:
    // selected is the guild index of the one selected row across all categories, or 0 for none.
    // flags bit 1 keeps role 1's category even when it has no rows.
    uint32_t selected = 0;
    uint32_t flags = 0;

    void OnCreate(const uintptr_t*) override {
        // Child 0 is a scrolling view. The categories live in its content, sorted by KeyCompare.
        HFrame list = GuildScrollList(frame, 0, 0, CtlFrameListSelectProc, nullptr, true);
        FrSend(list, kCtlFrameListSetCompare, KeyCompare);
    }
    HFrame Items() { return CtlViewGetContent(FrGetChild(frame, 0)); }
    CGuildAllianceCategoryFrame* Category(uint32_t role) {
        HFrame item = CtlFrameListGetItem(Items(), int32_t(role));
        return item ? static_cast<CGuildAllianceCategoryFrame*>(ObjectOf(item)) : nullptr;
    }
    // Returns the existing category for the role, or adds one, gives it its sort key and moves it
    // into order.
    CGuildAllianceCategoryFrame* Make(uint32_t role) {
        if (CGuildAllianceCategoryFrame* c = Category(role))
            return c;
        HFrame item = CtlFrameListAddItem(Items(), int32_t(role), {0, GuildAllianceCategoryProc, role});
        FrSetUserData(item, GuildAllianceCategoryKey(role));
        FrSend(Items(), kCtlFrameListSortItem, int32_t(role));
        return Category(role);
    }
    // Removes a category that has no rows, unless it is role 1's category while kept.
    void DropIfEmpty(CGuildAllianceCategoryFrame* c) {
        if (c && !c->count && !(c->role == 1 && (flags & 1)))
            FrSend(Items(), kCtlFrameListRemove, int32_t(c->role));
    }
    void Add(const GuildClient::AllianceEntry* e) { Make(e->role)->Add(e); }
    void Remove(uint32_t index) {
        // A guild index lives in at most one category, so the walk ends at the first category that
        // removes it.
        for (HFrame item = FrGetChildByOrder(Items(), kFrFirstChild, 0); item;
             item = FrGetChildByOrder(Items(), kFrNextChild, item)) {
            auto* c = static_cast<CGuildAllianceCategoryFrame*>(ObjectOf(item));
            if (!c->Remove(index))
                continue;
            // Dropping the selected guild tells the page that nothing is selected.
            if (index == selected) {
                selected = 0;
                FrNotify(frame, kGuildListNotifySelected, 0);
            }
            DropIfEmpty(c);
            return;
        }
    }
    // When the role has changed, the row is not in that role's category, so it is removed and
    // added again under the new role.
    void Update(const GuildClient::AllianceEntry* e) {
        CGuildAllianceCategoryFrame* c = Category(e->role);
        if (c && c->Update(e))
            return;
        Remove(e->index);
        Add(e);
    }
    void Clear() {
        // selected goes to 0 without a notification. Every category is removed, and the kept one
        // comes back empty.
        selected = 0;
        FrSend(Items(), kCtlFrameListClear);
        if (flags & 1)
            Make(1);
    }
    // Follows the page's rule on whether role 1's category shows while empty.
    void Keep(uint32_t keep) {
        flags = keep ? flags | 1 : flags & ~1u;
        if (keep)
            Make(1);
        else
            DropIfEmpty(Category(1));
    }
    // Categories are tried in sort order and hidden ones are skipped. The first shown row found
    // becomes the selection.
    uint32_t SelectFirst() {
        for (HFrame item = FrGetChildByOrder(Items(), kFrFirstChild, 0); item;
             item = FrGetChildByOrder(Items(), kFrNextChild, item))
            if (FrIsShown(item))
                if (uint32_t id = static_cast<CGuildAllianceCategoryFrame*>(ObjectOf(item))->SelectFirst())
                    return selected = id;
        return 0;
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != 0 || n->code != kCtlFrameListNotifyItem.code)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        // Cleared from a category is not handled here; the selection is tracked only through
        // Selected.
        if (note->code == kGuildCategoryNotifyActivated.code) {
            FrNotify(frame, kGuildListNotifyActivated);
        } else if (note->code == kGuildCategoryNotifySelected.code) {
            selected = uint32_t(FrWParam(kGuildCategoryNotifySelected, note));
            // Clears the selection in every other category, so only one row stays selected.
            for (HFrame item = FrGetChildByOrder(Items(), kFrFirstChild, 0); item;
                 item = FrGetChildByOrder(Items(), kFrNextChild, item))
                if (item != note->frame)
                    FrSend(FrGetChild(item, kCatList), kCtlFrameListClearSelection);
            FrNotify(frame, kGuildListNotifySelected, selected);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        FrDock(FrGetChild(frame, 0), kFrDockFullWidth | kFrDockFullHeight, &area, nullptr);
    }
};

// ---- The page -----------------------------------------------------------

class CGuildAllianceFrame : public UiClassWindow {
public:
    // selected is the chosen guild index, or 0 for none. pending is the id of the transaction in
    // flight, or 0 for none.
    uint32_t selected = 0;
    uint32_t pending = 0;

    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 256, kPageList, GuildAllianceListProc, 0, nullptr);
        HFrame tabard = FrCreate(frame, 0x6100, kPageTabard, UiTabardProc, 0, nullptr);
        // Priority -1 keeps the tabard behind the other children.
        FrSetPriority(tabard, -1);
        GuildButton(frame, 0x20100, kButtonCancelInvite, 509, nullptr);
        GuildButton(frame, 0x20100, kButtonDismiss, 507, nullptr);
        GuildButton(frame, 0x20100, kButtonLeave, 565, nullptr);
        // The leave-hall and travel buttons are created only when their conditions hold at
        // creation time.
        if (GuildShouldLeaveHall())
            GuildButton(frame, 0x20100, kButtonLeaveHall, 512, nullptr);
        if (GuildMapAllowsHallTravel())
            GuildButton(frame, 0x20100, kButtonTravel, 508, nullptr);
        if (GuCliGetInvitationCount(kGuildInviteAlliance))
            FrCreate(frame, 0, kPageInvites, GuildInvitationListProc, kGuildInviteAlliance, L"InviteList");
        for (auto* e = GuCliNextAllianceEntry(nullptr); e; e = GuCliNextAllianceEntry(e))
            FrSend(List(), kGuildAllianceListAdd, e);
        // The first pass sets up the kept role 1 category before the list picks a first row. The
        // second pass applies the rule to the selection that SelectFirst returned through its out
        // parameter.
        GuildAllianceUpdateButtons();
        GuildAllianceUpdateInvites();
        FrSend(List(), kGuildAllianceListSelectFirst, {}, &selected);
        GuildAllianceUpdateTabard();
        GuildAllianceUpdateButtons();
        for (uint32_t code : {kGuCliEventAllianceAdd.code, kGuCliEventAllianceRemove.code, kGuCliEventAllianceClear.code, kGuCliEventRank.code,
                              kGuCliEventFullRecord.code, kGuCliEventShortRecord.code, kGuCliEventInvitationAdd.code,
                              kGuCliEventInvitationRemove.code, kGuCliEventResult.code})
            FrRegisterBroadcast(frame, code);
    }
    HFrame List() { return FrGetChild(frame, kPageList); }
    void GuildAllianceUpdateButtons() {
        // Role 1's category is kept while the map-entry flag is clear and the own guild leads the
        // alliance.
        FrSend(List(), kGuildAllianceListKeep, !MsCliGetMapEntryFlag() && GuCliIsOwnGuildLeading() ? 1u : 0u);
        GuildAllianceState state = {selected, pending, FrGetChild(frame, kButtonLeaveHall) != 0,
                                    FrGetChild(frame, kButtonTravel) != 0};
        GuildAllianceButton b[8];
        GuildAllianceButtonRule(state, b);
        // b is indexed by child id. Ids 3 to 7 cover dismiss, leave, leave hall, cancel invite and
        // travel, and the rule fills them from the selection, the pending id and which optional
        // buttons exist.
        for (int32_t id = kButtonDismiss; id <= kButtonTravel; ++id)
            GuildEnableShow(FrGetChild(frame, id), b[id].enabled, b[id].shown);
        FrRequestLayout(frame);
    }
    // The invite list and the page's layout name switch together when the number of alliance
    // invitations crosses zero.
    void GuildAllianceUpdateInvites() {
        const bool any = GuCliGetInvitationCount(kGuildInviteAlliance) != 0;
        HFrame list = FrGetChild(frame, kPageInvites);
        if (any && !list) {
            FrCreate(frame, 0, kPageInvites, GuildInvitationListProc, kGuildInviteAlliance, L"InviteList");
            FrSetLayoutName(frame, L"GuildAlliance-IncomingInvites");
        } else if (!any && list) {
            FrDestroy(list);
            FrSetLayoutName(frame, L"GuildAlliance");
        }
        FrRequestLayout(frame);
    }
    void GuildAllianceUpdateTabard() { ShowCape(FrGetChild(frame, kPageTabard), GuCliGetAllianceLeader()); }
    // Asserts that a guild is selected and no transaction is in flight. Leaving uses a fixed text,
    // while dismiss and cancel insert the guild name when it is known. Any previous box is
    // destroyed first, and the new box keeps the type in its user data for Act.
    void Confirm(uint32_t type) {
        ASSERT(selected && !pending);
        const wchar_t* name = GuCliGetGuildName(selected);
        const uint16_t* text = type == kGuildTxLeaveAlliance ? TextEncodeString(597)
                               : name ? TextEncodeStringArgs(type == kGuildTxAllianceDismiss ? 612 : 1850, 7, name, 0)
                                      : TextEncodeString(type == kGuildTxAllianceDismiss ? 612 : 1850);
        if (HFrame old = FrGetChild(frame, kPageConfirm))
            FrDestroy(old);
        HFrame box = GuildConfirmBox(frame, 0x254030, kPageConfirm, text);
        FrSetUserData(box, type);
    }
    // The selection may have gone while the box was open, and then nothing is sent. Leaving uses
    // the alliance leader's name, the other actions the selected guild's name. The name is cut to
    // 31 characters and stays terminated, because the buffer starts zeroed.
    void Act(uint32_t type) {
        if (!selected)
            return;
        wchar_t name[32] = {};
        if (const wchar_t* n = GuCliGetGuildName(type == kGuildTxLeaveAlliance ? GuCliGetAllianceLeader() : selected))
            wcsncpy(name, n, 31);
        switch (type) {
        // pending is 0 when the guild client refused the request locally, which lets the buttons
        // enable again at once.
        case kGuildTxAllianceDismiss: pending = GuildTransactionBegin(type, selected, name); break;
        case kGuildTxLeaveAlliance: pending = GuildTransactionBegin(type, 0, name); break;
        case kGuildTxCancelGuildInvite: pending = GuildTransactionBegin(type, uintptr_t(name), name); break;
        default: ASSERT(!"alliance action");
        }
        GuildAllianceUpdateButtons();
    }
    void GuildAllianceTravel() {
        // Asserts that a guild is selected and that it has a hall travel record.
        ASSERT(selected);
        const uint8_t* travel = GuildAllianceHallTravel(selected);
        ASSERT(travel);
        FrBroadcast(kUiEvtTravelTarget, travel);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kPageList:
            if (n->code == kGuildListNotifySelected.code) {
                // Buttons are recomputed only when the selection actually changes.
                if (const uint32_t guild = FrWParam(kGuildListNotifySelected, n); guild != selected) {
                    selected = guild;
                    GuildAllianceUpdateButtons();
                }
            } else if (n->code == kGuildListNotifyActivated.code) {
                // A double-click acts like a click on leave hall if that button is shown,
                // otherwise on travel.
                for (int32_t id : {kButtonLeaveHall, kButtonTravel}) {
                    HFrame b = FrGetChild(frame, id);
                    if (b && FrIsShown(b)) {
                        FrSend(b, kCtlBtnClick);
                        break;
                    }
                }
            }
            break;
        case kButtonDismiss:
        case kButtonLeave:
        case kButtonCancelInvite:
            if (n->code == kCtlBtnNotifyClicked.code)
                Confirm(n->childId == kButtonDismiss  ? kGuildTxAllianceDismiss
                        : n->childId == kButtonLeave ? kGuildTxLeaveAlliance
                                                     : kGuildTxCancelGuildInvite);
            break;
        case kButtonLeaveHall:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrBroadcast(kUiEvtTravelBack);
            break;
        case kButtonTravel:
            if (n->code == kCtlBtnNotifyClicked.code)
                GuildAllianceTravel();
            break;
        case kPageConfirm:
            // Button 6 of the box confirms. The box's user data holds the type stored by Confirm.
            if (n->code == kDlgMsgNotifyButton6.code)
                Act(uint32_t(FrGetUserData(n->frame)));
            break;
        }
    }
    // The own guild's entry can change the button rule, and the leader's entry changes the page
    // tabard.
    void OnEntry(const GuildClient::AllianceEntry* e) {
        FrSend(List(), kGuildAllianceListAdd, e);
        if (e->index == GuCliGetOwnGuildIndex())
            GuildAllianceUpdateButtons();
        if (e->role == kGuCliRoleLeader)
            GuildAllianceUpdateTabard();
    }
    void OnResult(uint32_t id) {
        // Results for other transactions, or any result arriving after pending was cleared, are
        // ignored.
        if (!pending || id != pending)
            return;
        pending = 0;
        GuildAllianceUpdateButtons();
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        // The leading guild's tabard fills the page behind everything else.
        HFrame tabard = FrGetChild(frame, kPageTabard);
        if (FrIsShown(tabard)) {
            FrRect whole = area;
            FrDock(tabard, kFrDockFullWidth | kFrDockFullHeight, &whole, nullptr);
        }
        // Buttons dock 150 wide into their own copy of the area. top tracks the lowest bottom edge
        // among them, so the list starts below all the buttons.
        FrRect buttons = area;
        float top = area.y0;
        for (int32_t id : {kButtonTravel, kButtonLeaveHall, kButtonLeave, kButtonDismiss, kButtonCancelInvite}) {
            HFrame b = FrGetChild(frame, id);
            if (!b || !FrIsShown(b))
                continue;
            FrDockSize size = {kFrDockWidthFixed, 150, 0, 0, 0, 0, 0};
            FrDock(b, 137, &buttons, &size);
            if (size.y + size.outHeight > top)
                top = size.y + size.outHeight;
        }
        if (HFrame invites = FrGetChild(frame, kPageInvites)) {
            // The invite list takes at most a third of the client height.
            FrDockSize size = {kFrDockHeightAtMost, 0, laid->clientHeight / 3, 0, 0, 0, 0};
            FrDock(invites, 0x130, &area, &size);
        }
        // Clamped so that the list's area never gets a y0 beyond its y1.
        area.y0 = top < area.y1 ? top : area.y1;
        FrDock(List(), 96, &area, nullptr);
    }
};

}  // namespace

// Routes guild client broadcasts to the page. All other messages go to the window object through
// UiCtlInstance.
uintptr_t GuildAllianceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGuCliEventAllianceAdd.code:
        UiCtlInstanceGetObject<CGuildAllianceFrame>(m)->OnEntry(FrWParam(kGuCliEventAllianceAdd, w)->entry);
        return 0;
    case kGuCliEventAllianceRemove.code:
        FrSend(UiCtlInstanceGetObject<CGuildAllianceFrame>(m)->List(), kGuildAllianceListRemove,
               *FrWParam(kGuCliEventAllianceRemove, w));
        return 0;
    case kGuCliEventAllianceClear.code: {
        auto* self = UiCtlInstanceGetObject<CGuildAllianceFrame>(m);
        // The page drops its own selection before the list is emptied, then recomputes the
        // buttons.
        self->selected = 0;
        FrSend(self->List(), kGuildAllianceListClear);
        self->GuildAllianceUpdateButtons();
        return 0;
    }
    case kGuCliEventRank.code:
        UiCtlInstanceGetObject<CGuildAllianceFrame>(m)->GuildAllianceUpdateButtons();
        return 0;
    case kGuCliEventFullRecord.code:
    case kGuCliEventShortRecord.code:
        // Both carry the guild index.
        if (*FrWParam(kGuCliEventFullRecord, w) == GuCliGetAllianceLeader())
            UiCtlInstanceGetObject<CGuildAllianceFrame>(m)->GuildAllianceUpdateTabard();
        return 0;
    case kGuCliEventInvitationAdd.code: {
        const GuildClient::Invitation* i = FrWParam(kGuCliEventInvitationAdd, w)->invitation;
        // Only the first alliance invitation creates the list; later ones leave the page as it is.
        if (i->kind == kGuildInviteAlliance && GuCliGetInvitationCount(kGuildInviteAlliance) == 1)
            UiCtlInstanceGetObject<CGuildAllianceFrame>(m)->GuildAllianceUpdateInvites();
        return 0;
    }
    case kGuCliEventInvitationRemove.code:
        // The list goes away only when the last alliance invitation does.
        if (!GuCliGetInvitationCount(kGuildInviteAlliance))
            UiCtlInstanceGetObject<CGuildAllianceFrame>(m)->GuildAllianceUpdateInvites();
        return 0;
    case kGuCliEventResult.code:
        UiCtlInstanceGetObject<CGuildAllianceFrame>(m)->OnResult(FrWParam(kGuCliEventResult, w)->transaction);
        return 0;
    }
    return UiCtlInstance<CGuildAllianceFrame>(m, w, l);
}

uintptr_t GuildAllianceListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The list's own messages form one code range, from Add to SelectFirst. A code in that range
    // that is not named below returns 0 without reaching the window object.
    if (m->code >= kGuildAllianceListAdd.code && m->code <= kGuildAllianceListSelectFirst.code) {
        auto* self = UiCtlInstanceGetObject<CGuildAllianceListFrame>(m);
        switch (m->code) {
        case kGuildAllianceListAdd.code: self->Add(FrWParam(kGuildAllianceListAdd, w)); break;
        case kGuildAllianceListRemove.code: self->Remove(FrWParam(kGuildAllianceListRemove, w)); break;
        case kGuildAllianceListUpdate.code: self->Update(FrWParam(kGuildAllianceListUpdate, w)); break;
        case kGuildAllianceListClear.code: self->Clear(); break;
        case kGuildAllianceListKeep.code: self->Keep(FrWParam(kGuildAllianceListKeep, w)); break;
        // Writes the first shown row's guild index, or 0, into the caller's out value.
        case kGuildAllianceListSelectFirst.code: *FrLParam(kGuildAllianceListSelectFirst, l) = self->SelectFirst(); break;
        }
        return 0;
    }
    return UiCtlInstance<CGuildAllianceListFrame>(m, w, l);
}

uintptr_t GuildAllianceCategoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGuildCodeObject.code:
        *FrLParam(kGuildCodeObject, l) = UiCtlInstanceGetWindow(m);
        return 0;
    case kGuCliEventAllianceAdd.code: {
        const GuildClient::AllianceEntry* e = FrWParam(kGuCliEventAllianceAdd, w)->entry;
        // Only the own guild's entry can change the invite rule here.
        if (e->index == GuCliGetOwnGuildIndex())
            UiCtlInstanceGetObject<CGuildAllianceCategoryFrame>(m)->UpdateInvite();
        return 0;
    }
    case kGuCliEventRank.code:
    case kGuCliEventFaction.code:
    case kGuCliEventStage.code:
        UiCtlInstanceGetObject<CGuildAllianceCategoryFrame>(m)->UpdateInvite();
        return 0;
    }
    return UiCtlInstance<CGuildAllianceCategoryFrame>(m, w, l);
}

uintptr_t GuildAllianceMemberProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCtlFrameListItemDeselected.code:
    case kCtlFrameListItemSelected.code:
        // The list's selection messages set or clear the row highlight.
        UiCtlInstanceGetObject<CGuildAllianceMemberFrame>(m)->Select(m->code == kCtlFrameListItemSelected.code);
        return 0;
    case kGuildAllianceRowRefresh.code:
        UiCtlInstanceGetObject<CGuildAllianceMemberFrame>(m)->Refresh(FrWParam(kGuildAllianceRowRefresh, w));
        return 0;
    case kGuCliEventFullRecord.code:
    case kGuCliEventShortRecord.code: {
        auto* self = UiCtlInstanceGetObject<CGuildAllianceMemberFrame>(m);
        // Both records carry the guild index, and only this row's guild refreshes its faction and
        // cape.
        if (*FrWParam(kGuCliEventFullRecord, w) == self->guildIndex)
            self->Faction();
        return 0;
    }
    }
    return UiCtlInstance<CGuildAllianceMemberFrame>(m, w, l);
}
