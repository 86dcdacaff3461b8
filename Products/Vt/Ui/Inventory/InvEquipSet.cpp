#include "FrCodes.h"
#include "InvBag.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlText.h"
#include "FrForm.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlButton.h"

// The weapon-set options: four check boxes that say which of the weapon
// sets 1 to 4 the weapon bar offers, kept in flag preferences 13 to 16 and
// changed the moment a box is clicked.

namespace {

constexpr uint32_t kSets = 4;
constexpr uint32_t kFirstPref = 13;
constexpr uint32_t kExplanation = 1162, kSetCaption = 1163;
constexpr const wchar_t* kBoxNames[kSets] = {L"CheckF1", L"CheckF2", L"CheckF3", L"CheckF4"};

void Create(HFrame frame) {
    FrCreate(frame, 0, 0, CtlTextProc, uintptr_t(TextEncodeString(kExplanation)), L"Text");
    for (uint32_t n = 1; n <= kSets; ++n) {
        HFrame box = FrCreate(frame, kCtlBtnCheckBox, int32_t(n), UiCtlButtonProc,
                              uintptr_t(TextEncodeStringArgs(kSetCaption, 1, n, 0)), kBoxNames[n - 1]);
        FrSend(box, kCtlBtnSetChecked, PrGetFlag(kFirstPref + n - 1));
    }
    FrSetLayoutName(frame, L"Inventory-EquipSet");
    FrAddHandler(frame, CtlDefDialogProc, 0);
}

}  // namespace

uintptr_t InvEquipSetProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        Create(m->frame);
        break;
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        if (n->childId >= 1 && n->childId <= int32_t(kSets) &&
            (n->code == kCtlBtnNotifyChecked.code || n->code == kCtlBtnNotifyUnchecked.code))
            PrSetFlag(kFirstPref + uint32_t(n->childId) - 1, n->code == kCtlBtnNotifyChecked.code ? 1 : 0);
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
