/*
 * Keeps the quest log's list as a sorted frame list of groups, each group a child whose id is the
 * group key that QuestGroupOf derives from the quest record, holding the entries for that key.
 * QuestListProc routes add, remove, select and get-selection messages to CQuestListFrame, which
 * finds or creates the group and passes the key on to it. A group emptied by a removal is dropped
 * from the list. The selection lives in the groups: the list relays their selected and deselected
 * notes upward as its own, and a group's resort note re-sorts only that item.
 */
#include "Quest.h"
#include "QuestLocal.h"
#include "Array.h"
#include "CtlFrameList.h"
#include "EdError.h"
#include "Log.h"
#include "MsCli.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlInstance.h"

// The quest log's list: one group item per group key, each holding the
// entries that fall into it, with the selection kept across groups.

namespace {

constexpr uint32_t kTextCurrentMap = 1123;
constexpr uint32_t kTextFixedGroup = 1124;
constexpr uint32_t kTextGroup = 1125;
constexpr uint32_t kTextOtherGroup = 71288;
constexpr int32_t kChildGroups = 0;

uint32_t GroupCategory(HFrame group) {
    return FrAsk(group, kQuestGroupGetCategory);
}

// Smaller categories first; within one, the displayed titles in order.
int GroupCompare(HFrame a, HFrame b) {
    const uint32_t ca = GroupCategory(a), cb = GroupCategory(b);
    // Returns 1 only when a sorts after b. With categories 0 and 3, 0 > 3 is false, so the result
    // is 0; swapped, it is 1. Equal categories with equal titles also give 0.
    if (ca != cb)
        return ca > cb ? 1 : 0;
    Array<wchar_t> ta, tb;
    FrSend(a, kQuestGroupGetTitle, {}, &ta);
    FrSend(b, kQuestGroupGetTitle, {}, &tb);
    // A group with no title text compares as the empty string, so it sorts before every titled
    // group of its category.
    const int order = StrCompareW(ta.Count() ? ta.Data() : L"", tb.Count() ? tb.Data() : L"");
    return order > 0 ? 1 : 0;
}

// A quest id the entries cannot number comes from the server: it gets no
// entry, and asking for it changes nothing.
bool Numbered(const QuestKey& key, const char* what) {
    // Only quest keys are checked, so missions and other kinds always pass. With kQuestIdMax at
    // 0x7FFFFFFE, id 0x7FFFFFFE passes and 0x7FFFFFFF is refused and logged.
    if (key.kind != kQuestKindQuest || key.id <= kQuestIdMax)
        return true;
    LogPrintfA(2, "QuestListProc(): quest id 0x%08x is past the list's entries; not %s", key.id, what);
    return false;
}

class CQuestListFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // The groups live in the child kChildGroups. GroupCompare is its sort order, so groups
        // stay ordered by category and then by title.
        HFrame groups = FrCreate(frame, 0x380, kChildGroups, CtlFrameListSelectProc, 0, nullptr);
        FrSend(groups, kCtlFrameListSetCompare, GroupCompare);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        // Notes from any other child, or any other kind of note, are ignored.
        if (notify->childId != kChildGroups || notify->code != kCtlFrameListNotifyItem.code)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, notify);
        if (!note)
            return;
        switch (note->code) {
        case kQuestGroupNotifyDeselected.code:
            FrNotify(frame, kQuestListNotifyDeselected, FrWParam(kQuestGroupNotifyDeselected, note));
            break;
        case kQuestGroupNotifySelected.code:
            FrNotify(frame, kQuestListNotifySelected, FrWParam(kQuestGroupNotifySelected, note));
            break;
        // A group whose place may have changed asks to be moved, and only that item is re-sorted,
        // by its child id.
        case kQuestGroupNotifyResort.code:
            if (HFrame groups = Groups())
                FrSend(groups, kCtlFrameListSortItem, note->childId);
            break;
        default:
            break;
        }
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 size = {0, 0};
        // Measures as the groups list. With the list missing or being destroyed, the size stays
        // zero.
        if (HFrame groups = Groups())
            FrMeasure(&size, groups, {m->availableWidth, m->availableHeight});
        *m->size = size;
    }

    HFrame Groups() const {
        HFrame groups = FrGetChild(frame, kChildGroups);
        // Returns 0 while the child is being destroyed, so no member below sends to a dying list.
        return groups && !FrIsDestroying(groups) ? groups : 0;
    }

    void Add(const QuestKey& key) {
        HFrame groups = Groups();
        QuestGroupPlace place;
        if (!groups || !Numbered(key, "listed") || !QuestGroupOf(key, &place))
            return;
        // A replaced record can name another group: the entry leaves the
        // old one first, so that it is listed once.
        const int32_t kept = int32_t(place.groupKey);
        // Passing the target group key as kept takes the entry out of every other group and drops
        // any group that empties. The target group itself is skipped.
        RemoveExcept(groups, key, &kept);
        HFrame group = FrGetChild(groups, int32_t(place.groupKey));
        if (!group) {
            // The param lives on this stack only for the add call. Per its header, the group
            // copies the title.
            const QuestGroupParam param = {place.title, place.category};
            group = CtlFrameListAddItem(groups, int32_t(place.groupKey),
                                        CtlFrameListItemDef{0, QuestEntryGroupProc, uintptr_t(&param)});
        }
        FrSend(group, kQuestGroupAdd, &key);
    }

    void GetSelection(QuestKey* out) const {
        *out = {kQuestKindNone, ~0u};
        HFrame groups = Groups();
        int32_t id = 0;
        // The list records only which group holds the selection. That group reports which of its
        // entries is selected.
        if (groups && CtlFrameListGetSelection(groups, &id))
            FrSend(FrGetChild(groups, id), kQuestGroupGetSelection, {}, out);
    }

    void Remove(const QuestKey& key) {
        if (HFrame groups = Groups())
            RemoveExcept(groups, key, nullptr);
    }

    // Group keys are whole 32-bit hashes, so no key is free to mean "none":
    // a null kept key walks every group.
    static void RemoveExcept(HFrame groups, const QuestKey& key, const int32_t* kept) {
        HFrame group = 0;
        CtlFrameListFindItem(groups, kCtlFrameListFirst, 0, &group, nullptr);
        while (group) {
            HFrame next = 0;
            // The next group is found before the current one may be removed, because the removed
            // id can no longer be looked up in the list.
            CtlFrameListFindItem(groups, kCtlFrameListAfter, FrGetChildId(group), &next, nullptr);
            if (kept && FrGetChildId(group) == *kept) {
                group = next;
                continue;
            }
            FrSend(group, kQuestGroupRemove, &key);
            // A group left with no entries is removed, so a group exists only while it holds at
            // least one entry.
            if (FrAsk(group, kQuestGroupIsEmpty))
                FrSend(groups, kCtlFrameListRemove, FrGetChildId(group));
            group = next;
        }
    }

    void Select(const QuestKey& key) {
        HFrame groups = Groups();
        if (!groups)
            return;
        // Kind none clears the selection across all groups instead of looking up a group for it.
        if (key.kind == kQuestKindNone) {
            FrSend(groups, kCtlFrameListClearSelection);
            return;
        }
        QuestGroupPlace place;
        if (!Numbered(key, "selected") || !QuestGroupOf(key, &place))
            return;
        // The key comes from a server event: a quest whose group was never
        // made is refused, not asserted.
        HFrame group = FrGetChild(groups, int32_t(place.groupKey));
        if (!group) {
            LogPrintfA(2, "QuestListProc(): no group holds quest key {%u, %u}; nothing selected", key.kind, key.id);
            return;
        }
        FrSend(group, kQuestGroupSelect, &key);
    }
};

}  // namespace

// The group is chosen by flag in a fixed order. Current map comes first (key 0, category 0), then
// fixed group (key 1, category 1), then the hashed group text (category 2 with
// kQuestFlagOtherTitle, 3 without). A mission has no record to read, so its flags stay
// kQuestFlagCurrentMap and it always takes the first branch.
bool QuestGroupOf(const QuestKey& key, QuestGroupPlace* out) {
    ASSERT(out);
    ASSERT(key.kind == kQuestKindQuest || key.kind == kQuestKindMission);
    uint32_t flags = kQuestFlagCurrentMap;
    QuestInfo info = {};
    if (key.kind == kQuestKindQuest) {
        if (!QuestReadInfo(key.id, &info, "QuestListProc"))
            return false;
        flags = info.flags;
    }
    if (flags & kQuestFlagCurrentMap) {
        // The title names the current map when the map table has a name for it, and otherwise gets
        // an empty string argument.
        const uint32_t nameId = QuestMapNameId(MsCliGetMapId());
        const uint16_t* name = nameId ? TextEncodeStringArgs(kTextCurrentMap, 10, TextEncodeString(nameId), 0)
                                      : TextEncodeStringArgs(kTextCurrentMap, 7, L"", 0);
        *out = {0, 0, name};
        return true;
    }
    if (flags & kQuestFlagFixedGroup) {
        *out = {1, 1, TextEncodeString(kTextFixedGroup)};
        return true;
    }
    const uint32_t text = flags & kQuestFlagOtherTitle ? kTextOtherGroup : kTextGroup;
    const uint32_t category = flags & kQuestFlagOtherTitle ? 2 : 3;
    // The key is the hash of the group text itself, so quests whose group texts match share one
    // group.
    const auto* group = reinterpret_cast<const wchar_t*>(info.group);
    const uint16_t* title = info.group[0] ? TextEncodeStringArgs(text, 10, info.group, 0)
                                          : TextEncodeStringArgs(text, 7, L"", 0);
    *out = {StrHashW(group), category, title};
    return true;
}

// Each of the four list messages carries a QuestKey: in wparam for add, remove and select, and in
// lparam as the out value for get-selection.
uintptr_t QuestListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kQuestListAdd.code: {
        const QuestKey* key = FrWParam(kQuestListAdd, w);
        ASSERT(key);
        UiCtlInstanceGetObject<CQuestListFrame>(m)->Add(*key);
        return 0;
    }
    case kQuestListGetSelection.code: {
        QuestKey* key = FrLParam(kQuestListGetSelection, l);
        ASSERT(key);
        UiCtlInstanceGetObject<CQuestListFrame>(m)->GetSelection(key);
        return 0;
    }
    case kQuestListRemove.code: {
        const QuestKey* key = FrWParam(kQuestListRemove, w);
        ASSERT(key);
        UiCtlInstanceGetObject<CQuestListFrame>(m)->Remove(*key);
        return 0;
    }
    case kQuestListSelect.code: {
        const QuestKey* key = FrWParam(kQuestListSelect, w);
        ASSERT(key);
        UiCtlInstanceGetObject<CQuestListFrame>(m)->Select(*key);
        return 0;
    }
    default:
        // Other codes in the control range are answered with 0 here instead of being passed to the
        // instance.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CQuestListFrame>(m, w, l);
    }
}
