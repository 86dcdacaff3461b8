/*
 * Builds the rows of the quest list from one shared procedure, QuestEntryProc, and two kinds: one
 * for a quest, one for the mission. Each kind proc makes QuestEntryProc its base at pre-create.
 * Each kind answers three questions the base sends to its own frame: the key, the encoded name and
 * the sort flag. The base fails an assertion if one of these reaches it. The base owns the
 * selection highlight and the one-line name, fills the name on creation and on kQuestEntryRefresh,
 * and tells its group when the name has been decoded so the group can re-sort it.
 */
#include "FrCodes.h"
#include "Quest.h"
#include "QuestLocal.h"
#include "Array.h"
#include "ChCli.h"
#include "CtlFrameList.h"
#include "CtlTextMl.h"
#include "CtlTextSelectable.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlSkProgress.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include <algorithm>
#include <cmath>

// The rows of the quest list: the shared row (selection highlight and the
// name) and its two kinds, a quest and the current mission's objectives.

namespace {

constexpr uint32_t kTextNameInText = 1121;
constexpr uint32_t kTextMission = 1122;
constexpr uint32_t kColourPlain = 0xFFF0F0F0;
constexpr uint32_t kColourSelected = 0xFFFFEAB8;
constexpr uint32_t kNameEffects = 64;
constexpr int32_t kSelectionPriority = -1;

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

void SetColour(HFrame frame, uint32_t colour) {
    if (HFrame name = Live(frame, kQuestEntryChildName))
        FrSend(name, kCtlTextMlSetColour, &colour);
}

// Asks the frame itself for its name, which the kind proc answers, so this only works on a frame
// built by a kind. The name's effects are cleared after each new text.
void Refresh(HFrame frame) {
    const EncodedText name = FrAsk(frame, kQuestEntryNameText);
    ASSERT(name.words);
    if (HFrame text = Live(frame, kQuestEntryChildName)) {
        CtlTextMlSetText(text, name.words);
        FrSend(text, kCtlTextMlSetEffects, 0);
    }
}

// Half the font height, rounded up; it is the name's left inset and the base of the row's vertical
// padding. A 15-unit font gives 8.
float Half(HFrame frame) { return std::ceil(FrGetFontHeight(frame) / 2); }

class CQuestChallengeEntry : public UiClassWindow {
public:
    uint32_t quest = 0;

    // Keeps the quest id from the creation key and listens for quest marker broadcasts, which
    // refresh the name.
    void OnCreate(const uintptr_t* create) override {
        const auto* key = reinterpret_cast<const QuestKey*>(create[0]);
        ASSERT(key && key->kind == kQuestKindQuest);
        quest = key->id;
        FrRegisterBroadcast(frame, kChCliEventQuestMarker.code);
    }
};

class CQuestMissionEntry : public UiClassWindow {
public:
    // Only checks that it was created with a mission key; the mission row keeps no state.
    void OnCreate(const uintptr_t* create) override {
        const auto* key = reinterpret_cast<const QuestKey*>(create[0]);
        ASSERT(key && key->kind == kQuestKindMission);
    }
};

}  // namespace

uintptr_t QuestEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        HFrame selection = FrCreate(m->frame, 0, kQuestEntryChildSelection, GmCtlSelectionProc, 0, L"Selection");
        FrSetPriority(selection, kSelectionPriority);
        HFrame name = FrCreate(m->frame, kCtlTextMlOneLine, kQuestEntryChildName, CtlTextMlProc, 0, L"TxtName");
        FrSend(name, kCtlTextMlSetEffects, kNameEffects);
        FrMouseSetFlags(name, 0, 0xFFFFFFFFu);
        FrSetLayoutName(m->frame, L"GmQuestLog-Entry");
        FrRegisterBroadcast(m->frame, kFrCodeLanguage);
        break;
    }
    // The name is filled once the frame exists and again on each refresh request. Only the refresh
    // is answered here; creation also goes on to FrDefProc.
    case kFrCodeCreated.code:
    case kQuestEntryRefresh.code:
        Refresh(m->frame);
        if (m->code == kQuestEntryRefresh.code)
            return 0;
        break;
    case kFrCodeMouseDown.code: {
        const auto* mouse = FrWParam(kFrCodeMouseDown, w);
        // Only a left-button press asks the owning list to select this row.
        if (mouse && mouse->pressed && mouse->button == 0)
            FrNotify(m->frame, kCtlRowNotifyWantSelect);
        break;
    }
    case kFrCodeMouseOver.code:
        // The hover state is passed straight to the highlight.
        if (HFrame selection = Live(m->frame, kQuestEntryChildSelection))
            FrSend(selection, kGmSelectionSetFlagA, FrWParam(kFrCodeMouseOver, w));
        break;
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        // A decode result of 0 on the name means it now shows its text. The group re-sorts this
        // row on that notice, since names order the entries.
        if (n->childId == kQuestEntryChildName && n->code == kCtlTextMlNotifyDecoded.code &&
            FrWParam(kCtlTextMlNotifyDecoded, n) == 0)
            FrNotify(m->frame, kQuestEntryNotifyDecoded);
        break;
    }
    case kFrCodeLaidOut.code: {
        const auto* r = FrWParam(kFrCodeLaidOut, w);
        // The highlight covers the whole row; the name is docked left and centred after an inset
        // of half a font height.
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame selection = Live(m->frame, kQuestEntryChildSelection))
            FrDock(selection, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
        FrRectInset(kFrDockLeft, &rect, Half(m->frame));
        if (HFrame name = Live(m->frame, kQuestEntryChildName))
            FrDock(name, kFrDockLeft | kFrDockCentre, &rect, nullptr);
        break;
    }
    // The height is the taller of the name and one font line, plus a pad of floor(half/2) above
    // and below. Example: a 15-unit font gives half 8 and a pad of 4 on each side, so a 15-tall
    // name makes a 23-tall row.
    case kFrCodeMeasure.code: {
        const auto* r = FrWParam(kFrCodeMeasure, w);
        Vec2 name = {0, 0};
        const float half = Half(m->frame);
        if (HFrame text = Live(m->frame, kQuestEntryChildName))
            FrMeasure(&name, text, {std::max(r->availableWidth - half, 0.0f), r->availableHeight});
        *r->size = {r->availableWidth, std::max(name.y, FrGetFontHeight(m->frame)) + 2 * std::floor(half / 2)};
        return 0;
    }
    // Selection changes from the group's list toggle the highlight and switch the name between the
    // plain and the highlight colour.
    case kCtlFrameListItemDeselected.code:
        if (HFrame selection = Live(m->frame, kQuestEntryChildSelection))
            FrSend(selection, kGmSelectionSetFlagB, 0);
        SetColour(m->frame, kColourPlain);
        return 0;
    case kCtlFrameListItemSelected.code:
        if (HFrame selection = Live(m->frame, kQuestEntryChildSelection))
            FrSend(selection, kGmSelectionSetFlagB, 1);
        SetColour(m->frame, kColourSelected);
        return 0;
    // Starts at 0 so a kind that leaves the flag alone sorts as unflagged, then lets the kind
    // answer.
    case kQuestEntryGetSortFlag.code: {
        uint32_t* flag = FrLParam(kQuestEntryGetSortFlag, l);
        ASSERT(flag);
        *flag = 0;
        FrSend(m->frame, kQuestEntrySortFlag, {}, flag);
        return 0;
    }
    case kQuestEntryGetName.code: {
        Array<wchar_t>* out = FrLParam(kQuestEntryGetName, l);
        ASSERT(out);
        if (HFrame name = Live(m->frame, kQuestEntryChildName))
            CtlTextMlGetText(name, out);
        return 0;
    }
    // These three are for the kind to answer; reaching the shared row means no kind proc handled
    // them.
    case kQuestEntryGetKey.code:
    case kQuestEntryNameText.code:
    case kQuestEntrySortFlag.code:
        AssertFail("Must be handled by a subclass.", __FILE__, __LINE__);
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t QuestChallengeEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Makes QuestEntryProc the base this kind falls back to.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = QuestEntryProc;
        return 0;
    case kQuestEntryGetKey.code: {
        QuestKey* key = FrLParam(kQuestEntryGetKey, l);
        ASSERT(key);
        *key = {kQuestKindQuest, UiCtlInstanceGetObject<CQuestChallengeEntry>(m)->quest};
        return 0;
    }
    case kQuestEntryNameText.code: {
        EncodedText* out = FrLParam(kQuestEntryNameText, l);
        ASSERT(out);
        QuestInfo info;
        QuestReadInfo(UiCtlInstanceGetObject<CQuestChallengeEntry>(m)->quest, &info, "QuestChallengeEntryProc");
        const uint16_t* name = info.name;
        // A quest with the name-in-text flag gets its name wrapped in that text; an empty name
        // goes in as an empty literal instead.
        if (info.flags & kQuestFlagNameInText)
            name = info.name[0] ? TextEncodeStringArgs(kTextNameInText, 10, info.name, 0)
                                : TextEncodeStringArgs(kTextNameInText, 7, L"", 0);
        *out = name;
        return 0;
    }
    case kQuestEntrySortFlag.code: {
        uint32_t* flag = FrLParam(kQuestEntrySortFlag, l);
        ASSERT(flag);
        QuestInfo info;
        QuestReadInfo(UiCtlInstanceGetObject<CQuestChallengeEntry>(m)->quest, &info, "QuestChallengeEntryProc");
        *flag = info.flags >> 2 & 1;
        return 0;
    }
    // Marker broadcasts for other quests are ignored; for this quest the name is rebuilt through
    // the shared refresh.
    case kChCliEventQuestMarker.code: {
        const ChCliQuestEvent* event = FrWParam(kChCliEventQuestMarker, w);
        if (event && event->quest == UiCtlInstanceGetObject<CQuestChallengeEntry>(m)->quest)
            FrSend(m->frame, kQuestEntryRefresh);
        return 0;
    }
    default:
        // Control codes go to FrDefProc, and framework codes go to the CQuestChallengeEntry
        // instance.
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        return UiCtlInstance<CQuestChallengeEntry>(m, w, l);
    }
}

uintptr_t QuestMissionEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = QuestEntryProc;
        return 0;
    case kQuestEntryGetKey.code: {
        QuestKey* key = FrLParam(kQuestEntryGetKey, l);
        ASSERT(key);
        *key = {kQuestKindMission, ~0u};
        return 0;
    }
    case kQuestEntryNameText.code: {
        EncodedText* out = FrLParam(kQuestEntryNameText, l);
        ASSERT(out);
        *out = TextEncodeString(kTextMission);
        return 0;
    }
    case kQuestEntrySortFlag.code: {
        uint32_t* flag = FrLParam(kQuestEntrySortFlag, l);
        ASSERT(flag);
        *flag = 0;
        return 0;
    }
    default:
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        return UiCtlInstance<CQuestMissionEntry>(m, w, l);
    }
}
