#include "FrCodes.h"
#include "Quest.h"
#include "QuestLocal.h"
#include "Array.h"
#include "ChCli.h"
#include "CtlFrameList.h"
#include "CtlTextMl.h"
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

void Refresh(HFrame frame) {
    const uint16_t* name = nullptr;
    FrSendMessage(frame, kQuestEntryNameText, 0, uintptr_t(&name));
    ASSERT(name);
    if (HFrame text = Live(frame, kQuestEntryChildName)) {
        CtlTextMlSetText(text, name);
        FrSend(text, kCtlTextMlSetEffects, 0);
    }
}

float Half(HFrame frame) { return std::ceil(FrGetFontHeight(frame) / 2); }

class CQuestChallengeEntry : public UiClassWindow {
public:
    uint32_t quest = 0;

    void OnCreate(const uintptr_t* create) override {
        const auto* key = reinterpret_cast<const QuestKey*>(create[0]);
        ASSERT(key && key->kind == kQuestKindQuest);
        quest = key->id;
        FrRegisterBroadcast(frame, kChCliEventQuestMarker.code);
    }
};

class CQuestMissionEntry : public UiClassWindow {
public:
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
    case kFrCodeCreated.code:
    case kQuestEntryRefresh:
        Refresh(m->frame);
        if (m->code == kQuestEntryRefresh)
            return 0;
        break;
    case kFrCodeMouseDown.code: {
        const auto* mouse = FrWParam(kFrCodeMouseDown, w);
        if (mouse && mouse->pressed && mouse->button == 0)
            FrNotifyParent(m->frame, 7, 0, 0);
        break;
    }
    case kFrCodeMouseOver.code:
        if (HFrame selection = Live(m->frame, kQuestEntryChildSelection))
            FrSend(selection, kGmSelectionSetFlagA, FrWParam(kFrCodeMouseOver, w));
        break;
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        if (n->childId == kQuestEntryChildName && n->code == kCtlTextMlNotifyDecoded.code && n->wparam == 0)
            FrNotifyParent(m->frame, kQuestEntryNotifyDecoded, 0, 0);
        break;
    }
    case kFrCodeLaidOut.code: {
        const auto* r = FrWParam(kFrCodeLaidOut, w);
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame selection = Live(m->frame, kQuestEntryChildSelection))
            FrDock(selection, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
        FrRectInset(kFrDockLeft, &rect, Half(m->frame));
        if (HFrame name = Live(m->frame, kQuestEntryChildName))
            FrDock(name, kFrDockLeft | kFrDockCentre, &rect, nullptr);
        break;
    }
    case kFrCodeMeasure.code: {
        const auto* r = FrWParam(kFrCodeMeasure, w);
        Vec2 name = {0, 0};
        const float half = Half(m->frame);
        if (HFrame text = Live(m->frame, kQuestEntryChildName))
            FrMeasure(&name, text, {std::max(r->availableWidth - half, 0.0f), r->availableHeight});
        *r->size = {r->availableWidth, std::max(name.y, FrGetFontHeight(m->frame)) + 2 * std::floor(half / 2)};
        return 0;
    }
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
    case kQuestEntryGetSortFlag:
        ASSERT(l);
        *reinterpret_cast<uint32_t*>(l) = 0;
        FrSendMessage(m->frame, kQuestEntrySortFlag, 0, l);
        return 0;
    case kQuestEntryGetName: {
        ASSERT(l);
        auto* out = reinterpret_cast<Array<wchar_t>*>(l);
        if (HFrame name = Live(m->frame, kQuestEntryChildName))
            CtlTextMlGetText(name, out);
        return 0;
    }
    case kQuestEntryGetKey:
    case kQuestEntryNameText:
    case kQuestEntrySortFlag:
        AssertFail("Must be handled by a subclass.", __FILE__, __LINE__);
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t QuestChallengeEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = QuestEntryProc;
        return 0;
    case kQuestEntryGetKey:
        ASSERT(l);
        *reinterpret_cast<QuestKey*>(l) = {kQuestKindQuest, UiCtlInstanceGetObject<CQuestChallengeEntry>(m)->quest};
        return 0;
    case kQuestEntryNameText: {
        ASSERT(l);
        QuestInfo info;
        QuestReadInfo(UiCtlInstanceGetObject<CQuestChallengeEntry>(m)->quest, &info, "QuestChallengeEntryProc");
        const uint16_t* name = info.name;
        if (info.flags & kQuestFlagNameInText)
            name = info.name[0] ? TextEncodeStringArgs(kTextNameInText, 10, info.name, 0)
                                : TextEncodeStringArgs(kTextNameInText, 7, L"", 0);
        *reinterpret_cast<const uint16_t**>(l) = name;
        return 0;
    }
    case kQuestEntrySortFlag: {
        ASSERT(l);
        QuestInfo info;
        QuestReadInfo(UiCtlInstanceGetObject<CQuestChallengeEntry>(m)->quest, &info, "QuestChallengeEntryProc");
        *reinterpret_cast<uint32_t*>(l) = info.flags >> 2 & 1;
        return 0;
    }
    case kChCliEventQuestMarker.code: {
        const auto* event = reinterpret_cast<const ChCliQuestEvent*>(w);
        if (event && event->quest == UiCtlInstanceGetObject<CQuestChallengeEntry>(m)->quest)
            FrSendMessage(m->frame, kQuestEntryRefresh, 0, 0);
        return 0;
    }
    default:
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
    case kQuestEntryGetKey:
        ASSERT(l);
        *reinterpret_cast<QuestKey*>(l) = {kQuestKindMission, ~0u};
        return 0;
    case kQuestEntryNameText:
        ASSERT(l);
        *reinterpret_cast<const uint16_t**>(l) = TextEncodeString(kTextMission);
        return 0;
    case kQuestEntrySortFlag:
        ASSERT(l);
        *reinterpret_cast<uint32_t*>(l) = 0;
        return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        return UiCtlInstance<CQuestMissionEntry>(m, w, l);
    }
}
