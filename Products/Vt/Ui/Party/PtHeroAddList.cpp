/*
 * Lists the local player's heroes that are not in the party in a drop list, and adds the chosen
 * one. Refill rebuilds the list from the hero records that PtServices returns, profession by
 * profession. Evaluate shows or hides the list from party size and hero count. Both rerun on hero
 * broadcasts and on party events. PtHeroAddListProc runs the instance handler, then the object's
 * Measure for measure messages, and sends control codes to OnCode once the object exists.
 */
#include "CtlDropList.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "GmAgentName.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include <algorithm>

// The local player's drop list of heroes not yet in the party, grouped by
// primary profession. It hides while the party is full or holds as many
// heroes as the player may take.

namespace {

constexpr int32_t kList = 0;
constexpr uint32_t kListStyle = 0x2300;
constexpr uint32_t kPromptText = 50539, kHeroLineText = 1222;
// The hero cap is the smaller of the service's heroLimit and 7.
constexpr uint32_t kMaxHeroes = 7;
// Primary professions 1 to 10 are scanned, so a record with any other primary is never listed.
constexpr uint32_t kProfessions = 10;
constexpr float kDropWidth = 150.0f, kIndent = 20.0f;
constexpr uint32_t kDockFill = 96, kMeasureFlags = 304;

// Words of a hero record: 1 the agent while in the party, 2 the level, 3
// and 4 the professions, 9 the custom-name flag, 20 the custom name.
enum : uint32_t { kInParty = 1, kLevel = 2, kPrimary = 3, kSecondary = 4, kCustomName = 9, kName = 20 };

class CPtHeroAddList : public UiClassWindow {
public:
    // Starts true, so the first Evaluate changes the list only when it must hide it.
    bool shown = true;

    HFrame List() const { return FrGetChild(frame, kList); }

    void OnCreate(const uintptr_t*) override {
        HFrame list = FrCreate(frame, kListStyle, kList, UiCtlDropListProc, 0, nullptr);
        const float width = kDropWidth;
        FrSend(list, kCtlDropListSetHeight, &width);
        Refill();
        Evaluate();
        for (uint32_t code : {uint32_t(kChCliEventHeroActivated.code), uint32_t(kChCliEventHeroAdded.code), uint32_t(kChCliEventHeroDeactivated.code),
                              uint32_t(kChCliEventHeroDisabled.code), uint32_t(kChCliEventHeroEnabled.code)})
            FrRegisterBroadcast(frame, code);
        PtRegisterPartyEvents(frame);
    }

    // Clears the list and seeds it with the prompt at value 0, selected. Heroes follow, grouped by
    // profession and then in record order. Each profession walks the whole record list again from
    // cursor 0.
    void Refill() {
        const PtServices* s = PtGetServices();
        HFrame list = List();
        FrSend(list, kCtlDropListClear);
        CtlDropListAddItem(list, TextEncodeString(kPromptText), 0);
        FrSend(list, kCtlDropListSelect, 0);
        for (uint32_t profession = 1; profession <= kProfessions; ++profession) {
            uint32_t cursor = 0;
            while (const uint32_t* hero = s->nextHeroRecord(&cursor)) {
                // A non-zero agent word means the hero is already in the party.
                if (hero[kPrimary] != profession || hero[kInParty])
                    continue;
                const uint16_t* prof = GmProfessionText(hero[kPrimary], hero[kSecondary], int32_t(hero[kLevel]));
                const uint16_t* label;
                // A custom name is read as a wide string starting at word 20. Otherwise the name
                // text comes from the hero id in word 0.
                if (hero[kCustomName])
                    label = TextEncodeStringArgs(kHeroLineText, 10, prof, 8,
                                                 reinterpret_cast<const wchar_t*>(&hero[kName]), 0);
                else
                    label = TextEncodeStringArgs(kHeroLineText, 10, prof, 11,
                                                 TextEncodeString(s->heroNameText(hero[0])), 0);
                const CtlDropListNewItem item = {label, hero[0]};
                // Heroes the service reports as unavailable are added with kCtlDropListAddPlain
                // instead of kCtlDropListAdd.
                FrSend(list, s->heroUnavailable(hero[0]) ? kCtlDropListAddPlain : kCtlDropListAdd, &item);
            }
        }
    }

    void Evaluate() {
        const PtServices* s = PtGetServices();
        const uint32_t heroCap = std::min(s->heroLimit(), kMaxHeroes);
        // Example: with 4 of 8 members, 3 heroes and a heroLimit of 3, the cap is 3, so the list
        // hides.
        const bool want = PtGetPartySize(0) < PtGetMapPartySizeLimit() && PyCliGetPartyHeroCount(0) < heroCap;
        // When visibility does not change, the method skips the layout and size requests.
        if (want == shown)
            return;
        shown = want;
        FrShow(List(), want ? 1 : 0);
        FrRequestLayout(frame);
        FrInvalidateSize(frame);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kList || n->code != kCtlDropListNotifyChosen.code)
            return;
        // Looks up the value behind the chosen index. A value of 0 is the prompt and adds nothing.
        FrCodePair pair = {n->wparam, 0};
        FrSend(List(), kCtlDropListGetValue, &pair);
        if (pair.second)
            PtGetServices()->addHero(uint32_t(pair.second));
        // Reselects the prompt so the list is ready for the next choice.
        FrSend(List(), kCtlDropListSelect, 0);
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // While hidden, no layout is done and Measure leaves the size as the handler set it.
        if (!shown)
            return;
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrRectInset(kFrDockLeft, &rect, kIndent);
        FrDock(List(), kDockFill, &rect, nullptr);
    }

    void Measure(const FrMeasureRecord* r) {
        if (!shown)
            return;
        FrRect rect = {0, 0, r->availableWidth, r->availableHeight};
        Vec2 total = {0, 0};
        FrRectInsetAccumulate(kFrDockLeft, &rect, kIndent, &total);
        FrDockMeasure(List(), kMeasureFlags, &rect, &total, nullptr);
        *r->size = total;
    }

    void OnCode(uint32_t code, uintptr_t w) {
        switch (code) {
        // These events change who is in the party, so both the list and the visibility are
        // rebuilt.
        case kChCliEventHeroActivated.code:
        case kChCliEventHeroAdded.code:
        case kChCliEventHeroDeactivated.code:
            Refill();
            Evaluate();
            return;
        case kChCliEventHeroDisabled.code:
        // These change only availability, so the list is rebuilt but visibility stays.
        case kChCliEventHeroEnabled.code:
            Refill();
            return;
        default: break;
        }
        // Party events recheck visibility only when they name party 0, whose size and hero count
        // Evaluate reads.
        if (PtIsPartyEvent(code) && PtEventParty(code, w) == 0)
            Evaluate();
    }
};

}  // namespace

uintptr_t PtHeroAddListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code) {
        // The instance handler runs first, then Measure overwrites the size it reported.
        const uintptr_t result = UiCtlInstance<CPtHeroAddList>(m, w, l);
        UiCtlInstanceGetObject<CPtHeroAddList>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    // Codes reach OnCode only once the object exists, that is, when the user data holds a non-null
    // pointer. The default procedure then answers them instead of the instance handler.
    if (m->code >= kFrFirstControlCode && m->userData && *m->userData) {
        UiCtlInstanceGetObject<CPtHeroAddList>(m)->OnCode(m->code, w);
        return FrDefProc(m, w, l);
    }
    return UiCtlInstance<CPtHeroAddList>(m, w, l);
}
