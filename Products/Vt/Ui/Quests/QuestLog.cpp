/*
 * Runs the quest log window: the list of quests and the mission, a detail view over the selected
 * key, two titles and an abandon button, laid out top to bottom. Character client broadcasts add,
 * remove and activate entries. A list selection, whether made by the player or by Show, comes back
 * as a notification that swaps the detail pane and sets or clears the client's active quest. The
 * abandon button's visibility and tip follow the selected quest's flags, and its confirmation box
 * keeps the quest key it was opened for until it is answered. QuestReadInfo and QuestReadDetail
 * read the client's quest texts, and every text is checked before the panes get it.
 */
#include "FrCodes.h"
#include "Quest.h"
#include "QuestLocal.h"
#include "ChCli.h"
#include "ConstMission.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlText.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrTip.h"
#include "Log.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiTip.h"
#include <algorithm>
#include <cmath>
#include <cwchar>

// The quest log's window: its children, the shown key and the active
// quest, and the abandon question.

namespace {

constexpr uint32_t kTextAbandon = 1117;
constexpr uint32_t kTextConfirm = 1118;
constexpr uint32_t kTextNotHere = 1119;
constexpr uint32_t kTextListTitle = 1120;
constexpr uint32_t kTextDetailTitle = 1128;
constexpr uint32_t kTextCannotAbandon = 73947;
constexpr uint32_t kTextYes = 23, kTextNo = 24;
constexpr uint32_t kTitleColour = 0xFFFFEAB8;
constexpr int32_t kTitlePriority = 8;
constexpr uint32_t kConfirmStyle = 0x89000;

// These are the broadcasts registered at the end of OnCreate. QuestLogProc hands them to OnEvent.
constexpr uint32_t kEvents[] = {kChCliEventQuest.code, kChCliEventQuestRemoved.code, kChCliEventQuestActivated.code,
                                kChCliEventObjectiveAdded.code};

// Returned for missing or invalid texts, so readers always get a terminated string and never null.
const uint16_t kEmpty[1] = {0};

// What the detail view holds while nothing is shown: a frame that answers
// no key, so the view reads as showing none.
uintptr_t EmptyPaneProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

// Returns 0 for a missing child or one being destroyed, so each member below can skip a dying
// frame.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Null or empty text returns kEmpty without logging. Only non-empty text that fails TextIsValid is
// logged.
const uint16_t* Checked(const wchar_t* text, uint32_t quest, const char* caller, const char* what) {
    const auto* encoded = reinterpret_cast<const uint16_t*>(text);
    if (!encoded || !encoded[0])
        return kEmpty;
    if (!TextIsValid(encoded)) {
        LogPrintfA(2, "%s(): the %s of quest %u is no valid text; shown empty", caller, what, quest);
        return kEmpty;
    }
    return encoded;
}

class CQuestLogFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        HFrame button = FrCreate(frame, 0x20100, kQuestLogChildAbandon, UiCtlButtonProc,
                                 uintptr_t(TextEncodeString(kTextAbandon)), nullptr);
        FrSetHandlerFlags(button, UiCtlButtonProc, 1, 0);
        HFrame list = FrCreate(frame, 0x20100, kQuestLogChildList, UiCtlScrollViewProc, 0, nullptr);
        FrAddHandler(list, UiFrameBorderProc, 0);
        const CtlViewChild content = {0, QuestListProc, 0};
        CtlViewSetContent(list, &content);
        Title(kQuestLogChildListTitle, kTextListTitle);
        Title(kQuestLogChildDetailTitle, kTextDetailTitle);
        FrCreate(frame, 0x20100, kQuestLogChildDetail, UiCtlScrollViewProc, 0, nullptr);

        // Every quest the client holds gets an entry. The mission gets a single entry with id ~0u,
        // added only when at least one objective exists.
        uint32_t index = 0;
        for (uint32_t quest; (quest = ChCliNextQuestId(&index)) != ~0u;)
            Add({kQuestKindQuest, quest});
        index = 0;
        const bool mission = ChCliNextObjectiveId(&index) != ~0u;
        if (mission)
            Add({kQuestKindMission, ~0u});

        uint32_t active = 0;
        ChCliQuestMarker marker;
        const bool hasActive = ChCliGetActiveQuest(&active, &marker, nullptr) != 0;
        // The client reports +infinity in both coordinates for a quest
        // without a map position.
        const bool hasMarker = marker.x != INFINITY || marker.y != INFINITY;
        // The active quest is shown when it has a map position or when there is no mission to show
        // instead. For example, an active quest with both coordinates at +infinity, with a mission
        // present, leaves the mission shown.
        if (hasActive && (hasMarker || !mission))
            Show({kQuestKindQuest, active}, true);
        else if (mission)
            Show({kQuestKindMission, ~0u}, true);
        // Needed when nothing was shown, because Show updates the button only when it actually
        // swaps the pane.
        UpdateAbandon();
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(frame, code);
    }

    void OnChildNotify(FrNotifyRecord* notify) override {
        switch (notify->childId) {
        case kQuestLogChildAbandon:
            if (notify->code == kCtlBtnNotifyClicked.code)
                AskAbandon();
            break;
        case kQuestLogChildConfirm:
            // Button 5 carries the yes caption set in AskAbandon. Other answers do nothing here.
            if (notify->code == kDlgMsgNotifyButton5.code)
                Abandon(notify->frame);
            break;
        case kQuestLogChildList:
            if (notify->code == kQuestListNotifyDeselected.code) {
                // Deselection shows the empty pane without sending anything back to the list.
                Show({kQuestKindNone, ~0u}, false);
            } else if (notify->code == kQuestListNotifySelected.code) {
                const QuestKey* key = FrWParam(kQuestListNotifySelected, notify);
                ASSERT(key);
                Selected(*key);
            }
            break;
        default:
            break;
        }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Lays out top to bottom: the list title, the list, a strip with the detail title on the
        // left and the abandon button on the right, and the detail view filling the rest.
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame title = Live(frame, kQuestLogChildListTitle))
            FrDock(title, kFrDockFullWidth | kFrDockTop | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, 4);
        const FrRect r1 = rect;
        FrRectInset(kFrDockLeft | kFrDockRight, &rect, 2);
        // Narrows the list's rect to the last 40 percent of its height. With y0 at 0 and y1 at
        // 500, y0 becomes 500 - 200 = 300. The dock limit keeps the height at 80 or more.
        rect.y0 = rect.y1 - 0.4f * (rect.y1 - rect.y0);
        if (HFrame list = Live(frame, kQuestLogChildList)) {
            FrDockSize limit = {kFrDockHeightAtLeast, 0, 80, 0, 0, 0, 0};
            FrDock(list, kFrDockFullWidth | kFrDockTop | kFrDockCutHeight, &rect, &limit);
        }
        FrRect r2 = r1;
        r2.y1 = rect.y1;
        FrRectInset(kFrDockTop, &r2, 4);
        float row = 0;
        FrRect strip = r2;
        HFrame button = Live(frame, kQuestLogChildAbandon);
        // A hidden button takes no room, and the strip's row is then as tall as the detail title
        // alone.
        if (button && FrIsShown(button)) {
            FrDockSize limit = {kFrDockWidthAtLeast, 100, 0, 0, 0, 0, 0};
            FrDock(button, kFrDockTop | kFrDockRight | kFrDockCutWidth, &strip, &limit);
            // The button's measured height is clamped at 0. The row then grows to the taller of
            // the button and the title.
            row = std::max(limit.outHeight, 0.0f);
        }
        if (HFrame title = Live(frame, kQuestLogChildDetailTitle)) {
            FrDockSize placed = {0, 0, 0, 0, 0, 0, 0};
            FrDock(title, kFrDockTop | kFrDockLeft | kFrDockCutWidth, &strip, &placed);
            row = std::max(row, placed.outHeight);
        }
        // The detail view starts below the strip row plus a gap of 5.
        FrRectInset(kFrDockTop, &r2, row);
        FrRectInset(kFrDockTop, &r2, 5);
        if (HFrame detail = Live(frame, kQuestLogChildDetail))
            FrDock(detail, kFrDockFullWidth | kFrDockFullHeight, &r2, nullptr);
    }

    void OnEvent(uint32_t code, uintptr_t wparam) {
        switch (code) {
        case kChCliEventQuest.code:
            if (const ChCliQuestEvent* event = FrWParam(kChCliEventQuest, wparam)) {
                // A new or updated quest is listed and selected. Through the list's notification,
                // this also makes it the client's active quest.
                Add({kQuestKindQuest, event->quest});
                Show({kQuestKindQuest, event->quest}, true);
            }
            break;
        case kChCliEventQuestRemoved.code:
            if (const uint32_t* quest = FrWParam(kChCliEventQuestRemoved, wparam))
                Removed(*quest);
            break;
        case kChCliEventQuestActivated.code:
            if (const ChCliQuestEvent* event = FrWParam(kChCliEventQuestActivated, wparam))
                Show({kQuestKindQuest, event->quest}, true);
            break;
        case kChCliEventObjectiveAdded.code: {
            Add({kQuestKindMission, ~0u});
            // A new objective never takes the selection away from a chosen quest. The mission is
            // shown only when nothing is selected.
            if (Selection().kind == kQuestKindNone)
                Show({kQuestKindMission, ~0u}, true);
            break;
        }
        default:
            break;
        }
    }

private:
    void Title(int32_t id, uint32_t text) {
        HFrame title = FrCreate(frame, 0x90100, id, CtlTextProc, uintptr_t(TextEncodeString(text)), nullptr);
        FrSetPriority(title, kTitlePriority);
        const uint32_t colour = kTitleColour;
        FrSend(title, kCtlTextSetColour, &colour);
    }

    HFrame List() const { return Live(frame, kQuestLogChildList); }

    void Add(const QuestKey& key) {
        if (HFrame list = List())
            FrSend(list, kQuestListAdd, &key);
    }

    QuestKey Selection() const {
        QuestKey key = {kQuestKindNone, ~0u};
        if (HFrame list = List())
            FrSend(list, kQuestListGetSelection, {}, &key);
        return key;
    }

    // Every selection, the player's or the window's own, comes back through
    // the list's notification, which shows the key and moves the active
    // quest before the select code returns.
    void Show(const QuestKey& key, bool select) {
        // key.kind indexes kPanes below, so it must not exceed kQuestKindNone.
        ASSERT(key.kind <= kQuestKindNone);
        if (select) {
            if (HFrame list = List())
                FrSend(list, kQuestListSelect, &key);
        }
        HFrame detail = Live(frame, kQuestLogChildDetail);
        if (!detail)
            return;
        QuestKey shown = {kQuestKindNone, ~0u};
        FrSend(detail, kQuestPaneGetKey, {}, &shown);
        // Reached twice for one selection. The list's notification has already shown the key, so
        // the outer call returns here without rebuilding the pane.
        if (shown == key)
            return;
        // Indexed by key.kind, so the order must follow the kind values, with kQuestKindNone
        // taking the empty pane.
        static const FrProc kPanes[] = {QuestChallengeProc, QuestMissionProc, EmptyPaneProc};
        // The pane gets the key's address as creation data. QuestMissionProc's OnCreate reads it
        // from there as create[0].
        const CtlViewChild content = {0, kPanes[key.kind], uintptr_t(&key)};
        CtlViewSetContent(detail, &content);
        UpdateAbandon();
    }

    void Selected(const QuestKey& key) {
        ASSERT(key.kind == kQuestKindQuest || key.kind == kQuestKindMission);
        Show(key, false);
        if (key.kind == kQuestKindMission) {
            // Selecting the mission clears the client's active quest.
            ChCliClearActiveQuest();
            return;
        }
        uint32_t active = 0;
        // The client is asked to change its active quest only when it differs, so re-selecting the
        // active quest sends nothing.
        if (!ChCliGetActiveQuest(&active, nullptr, nullptr) || active != key.id)
            ChCliSetActiveQuest(key.id);
    }

    void Removed(uint32_t quest) {
        const QuestKey key = {kQuestKindQuest, quest};
        if (HFrame list = List())
            FrSend(list, kQuestListRemove, &key);
        // A confirmation open for the removed quest is destroyed, so it cannot ask about a quest
        // that is gone.
        if (HFrame box = Live(frame, kQuestLogChildConfirm)) {
            QuestKey asked = {kQuestKindNone, ~0u};
            FrSend(box, kQuestAbandonGetKey, {}, &asked);
            if (asked == key)
                FrDestroy(box);
        }
        UpdateAbandon();
    }

    void UpdateAbandon() {
        HFrame button = Live(frame, kQuestLogChildAbandon);
        if (!button)
            return;
        const QuestKey key = Selection();
        bool shown = false, enabled = false;
        uint32_t tip = 0;
        QuestInfo info;
        // The button stays hidden unless the selection is a quest with a readable record, and also
        // for current-map quests. It is shown but disabled, with a tip, when the quest cannot be
        // abandoned or a mission map is loaded. Otherwise it is shown and enabled.
        if (key.kind == kQuestKindQuest && QuestReadInfo(key.id, &info, "QuestLogProc")) {
            if (info.flags & kQuestFlagCurrentMap) {
            } else if (info.flags & kQuestFlagNoAbandon) {
                shown = true;
                tip = kTextCannotAbandon;
            } else if (MsCliGetMissionMap() != 0) {
                shown = true;
                tip = kTextNotHere;
            } else {
                shown = enabled = true;
            }
        }
        const bool wasShown = FrIsShown(button) != 0;
        FrShow(button, shown);
        FrEnable(button, enabled);
        if (tip) {
            const uint16_t* text = TextEncodeString(tip);
            // Counts UTF-16 units to give the tip its byte size including the terminator: 5 units
            // give (5 + 1) * 2 = 12 bytes.
            uint32_t words = 0;
            while (text[words])
                ++words;
            FrSetTip(button, 0, UiTipTextProc, text, (words + 1) * sizeof(uint16_t));
            FrSetTipPlacement(button, 4, 2, {0, 0});
        } else {
            FrClearTip(button);
        }
        // Layout depends only on whether the button is shown, so it is requested only when that
        // changes.
        if (wasShown != shown)
            FrRequestLayout(frame);
    }

    void AskAbandon() {
        // UpdateAbandon enables the button only when no mission map is loaded.
        ASSERT(MsCliGetMissionMap() == 0);
        // At most one confirmation exists: an earlier box is destroyed before the new one takes
        // the same child id.
        if (HFrame old = Live(frame, kQuestLogChildConfirm))
            FrDestroy(old);
        HFrame box = FrCreate(frame, kConfirmStyle, kQuestLogChildConfirm, QuestAbandonDlgProc,
                              uintptr_t(TextEncodeString(kTextConfirm)), nullptr);
        FrAddHandler(box, UiCtlDialogProc, 0);
        FrSend(box, kDlgMsgSetCaption5, TextEncodeString(kTextYes));
        FrSend(box, kDlgMsgSetCaption2, TextEncodeString(kTextNo));
        // The box stores the selection as it is now, so later selection changes do not change
        // which quest a yes answer abandons.
        const QuestKey key = Selection();
        FrSend(box, kQuestAbandonSetKey, &key);
    }

    void Abandon(HFrame box) {
        QuestKey key = {kQuestKindNone, ~0u};
        FrSend(box, kQuestAbandonGetKey, {}, &key);
        ASSERT(key.kind == kQuestKindQuest);
        // The removal event from the character client takes the entry out.
        ChCliSendQuestLogRequest(key.id);
    }
};

}  // namespace

bool QuestReadInfo(uint32_t quest, QuestInfo* out, const char* caller) {
    ASSERT(out && caller);
    *out = {kEmpty, kEmpty, 0};
    ChCliQuestInfo info;
    if (!ChCliGetQuestInfo(quest, &info))
        return false;
    *out = {Checked(info.name, quest, caller, "group text"), Checked(info.description, quest, caller, "name"),
            info.flags};
    return true;
}

bool QuestReadDetail(uint32_t quest, QuestDetail* out, const char* caller) {
    ASSERT(out && caller);
    *out = {kEmpty, kEmpty, kEmpty, kConstMissionCount};
    ChCliQuestDetailsInfo detail;
    if (!ChCliGetQuestDetails(quest, &detail))
        return false;
    *out = {Checked(detail.details1, quest, caller, "description"),
            Checked(detail.details2, quest, caller, "objectives"),
            Checked(detail.objective, quest, caller, "location"), detail.reward};
    return true;
}

uint32_t QuestMapNameId(uint32_t map) {
    // kConstMissionCount means no map and is not logged. Any other index past the table is logged.
    if (map == kConstMissionCount)
        return 0;
    if (map >= ConstMissionTable().Count()) {
        LogPrintfA(2, "QuestMapNameId(): map %u is past the map table; no map name", map);
        return 0;
    }
    return ConstMissionGet(map)->nameId;
}

// The confirmation keeps the key it asks about; the message box below it
// does the rest.
uintptr_t QuestAbandonDlgProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlMsgBoxProc;
        return 0;
    case kFrCodeCreate.code:
        ASSERT(m->userData && !*m->userData);
        *m->userData = reinterpret_cast<uintptr_t>(new (MEM_ALLOC(sizeof(QuestKey), 0)) QuestKey{kQuestKindNone, 0});
        break;
    case kFrCodeDestroy.code:
        // Freed once and the slot zeroed, so a repeated destroy frees nothing.
        if (m->userData && *m->userData) {
            MemFree(reinterpret_cast<void*>(*m->userData));
            *m->userData = 0;
        }
        break;
    case kQuestAbandonGetKey.code: {
        QuestKey* out = FrLParam(kQuestAbandonGetKey, l);
        ASSERT(out && m->userData && *m->userData);
        *out = *reinterpret_cast<const QuestKey*>(*m->userData);
        return 0;
    }
    case kQuestAbandonSetKey.code: {
        const QuestKey* key = FrWParam(kQuestAbandonSetKey, w);
        ASSERT(key && m->userData && *m->userData);
        *reinterpret_cast<QuestKey*>(*m->userData) = *key;
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t QuestLogProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    }
    if (m->code >= 0x10000000u) {
        // Events reach OnEvent only while userData holds the instance object. Otherwise they are
        // dropped and answered with 0.
        if (m->userData && *m->userData)
            UiCtlInstanceGetObject<CQuestLogFrame>(m)->OnEvent(m->code, w);
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CQuestLogFrame>(m, w, l);
}
