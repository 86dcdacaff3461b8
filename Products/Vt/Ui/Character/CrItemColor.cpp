/*
 * Builds character creation's outfit colour panel: a group of five slot pickers, each with a
 * label. Every picker holds an item icon and a row of dye swatches, and the head picker also has a
 * show-headgear box. A picker reports a picked colour or a headgear change to the group by
 * notification, and the group writes it into the CCrContext. The context's sex, slot-item and
 * profession broadcasts come back to the group, which sends items, colours and layouts to the
 * pickers again. The dye list is built once and shared. Pickers and the group store the layout
 * name they last set, and kCrItemColorGetLayout returns it.
 */
#include "CrCodes.h"
#include "CrItemColor.h"
#include "ConstItem.h"
#include "CrAppearance.h"
#include "CrContext.h"
#include "CrDoll.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlColorPick.h"
#include "GmCtlItemImage.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "MsCli.h"

namespace {

constexpr uint32_t kOutfitSlots = 5;
constexpr uint32_t kSoundPick = 175330;
constexpr uint32_t kShowHeadText = 409;
constexpr float kAlphaSeconds = 0.25f;
constexpr float kRestAlpha = 0.1f;
constexpr uint32_t kFrCodeHover = 65;
// Head items of these types take no colour.
constexpr uint32_t kHelmTypes[] = {6, 9};

struct SlotRow {
    const wchar_t* picker;
    const wchar_t* label;
    uint32_t labelText;
};
// Holds the picker frame name, label frame name and label text id for each outfit slot. The index
// is also the picker's child id and its context slot.
constexpr SlotRow kSlots[kOutfitSlots] = {
    {L"Head", L"HeadLabel", 0x181},   {L"Torso", L"TorsoLabel", 0x182}, {L"Legs", L"LegsLabel", 0x183},
    {L"Hands", L"HandsLabel", 0x184}, {L"Feet", L"FeetLabel", 0x185},
};

// The dye colours the pickers offer: the dye window's list.
struct ColourList {
    uint32_t values[16];
    uint32_t count;
};
ColourList MakeList() {
    ColourList list = {};
    // Stops at the first index whose dye id is 0, or at 16 entries. With three dyes, count is 3
    // and values 0-2 are filled.
    while (list.count < 16 && ConstItemColorDyeId(list.count)) {
        list.values[list.count] = ConstItemColorDyeId(list.count);
        ++list.count;
    }
    return list;
}
const ColourList& Colours() {
    // Built on first use and kept for the life of the program, so every picker and CrItemColorList
    // share one list.
    static const ColourList list = MakeList();
    return list;
}
// Gives the colour's position in the dye list, or -1 when the list does not offer it.
int32_t IndexOf(uint32_t colour) {
    for (uint32_t i = 0; i < Colours().count; ++i)
        if (Colours().values[i] == colour)
            return int32_t(i);
    return -1;
}

// For these professions the group and the head picker use the no-helm-colour layouts.
bool NoHelmProfession(uint32_t profession) { return profession == 6 || profession == 9; }

// Returns the name so the caller can store what it set; kCrItemColorGetLayout reads that stored
// name back.
const wchar_t* SetLayout(HFrame frame, const wchar_t* name) {
    FrSetLayoutName(frame, name);
    return name;
}

// ---- Picker of one slot ----

class CPick : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // create[0] is the outfit slot index, 0-4. Slot 0 is the one labelled Head in kSlots and
        // is the only one given a show-headgear box.
        slot = uint32_t(create[0]);
        ASSERT(slot < kOutfitSlots);
        if (slot == 0) {
            HFrame box = FrCreate(frame, 0x8000, kCrItemColorShowHead, UiCtlButtonProc,
                                  uintptr_t(TextEncodeString(kShowHeadText)), L"ShowHead");
            (void)box;
        }
        const ItemImageParam image = {kItemImageNoPlate2, 0, 0, kItemImageInventory};
        FrCreate(frame, 0, kCrItemColorIcon, GmCtlItemImageProc, uintptr_t(&image), L"ItemIcon");
        const ColorPickParam colours = {Colours().values, 0, 0, Colours().count, 2, -1};
        FrCreate(frame, 256, kCrItemColorColours, GmCtlColorPickProc, uintptr_t(&colours), L"Colors");
        // On a lost connection, CrItemColorPickProc empties the picker.
        FrRegisterBroadcast(frame, kMsCliEventConnectionLost.code);
        layout = SetLayout(frame, SlotLayout());
    }
    const wchar_t* SlotLayout() const {
        return slot == 0 ? L"CharCreate-ItemColorPickHead" : L"CharCreate-ItemColorPick";
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId == kCrItemColorColours && notify->code == kColorPickNotifyPicked.code) {
            // The group receives the slot as wparam and the swatch index as lparam, and turns the
            // index into a colour.
            FrNotify(frame, kCrItemColorNotifyColour, slot, FrWParam(kColorPickNotifyPicked, notify));
            // Dyeing the head also checks the box and reports headgear on, so a head colour pick
            // turns headgear display on.
            if (HFrame box = FrGetChild(frame, kCrItemColorShowHead)) {
                FrSend(box, kCtlBtnSetChecked, 1);
                FrNotify(frame, kCrItemColorNotifyHeadgear, 1);
            }
            return;
        }
        if (notify->childId == kCrItemColorShowHead &&
            (notify->code == kCtlBtnNotifyChecked.code || notify->code == kCtlBtnNotifyUnchecked.code)) {
            CrGetServices()->playSound(kSoundPick);
            // Reports the box's new state to the group: 1 when checked, 0 when unchecked.
            FrNotify(frame, kCrItemColorNotifyHeadgear, notify->code == kCtlBtnNotifyChecked.code ? 1 : 0);
        }
    }
    // Selects the colour's swatch without a report: the colour is the
    // context's already.
    void SetColour(uint32_t colour) {
        const int32_t index = IndexOf(colour);
        // A colour that is not in the list leaves the swatches as they are.
        if (index < 0)
            return;
        const ColorPickValues values = {Colours().values, index};
        FrSend(FrGetChild(frame, kCrItemColorColours), kColorPickSetValues, &values);
    }
    void CrItemColorPickSetItem(uint32_t item) {
        const ItemImageItem image = {0, item, kItemImageInventory};
        FrSend(FrGetChild(frame, kCrItemColorIcon), kItemImageSetItem, &image);
        bool helm = false;
        // Only the head picker with an item can be a helm. Types 6 and 9 hide the swatches and
        // switch to the no-helm-colour layout; every other case shows the swatches and the slot's
        // layout.
        if (slot == 0 && item) {
            const uint32_t type = CrDollGetServices()->itemType(item);
            for (uint32_t t : kHelmTypes)
                helm = helm || type == t;
        }
        FrShow(FrGetChild(frame, kCrItemColorColours), helm ? 0 : 1);
        layout = SetLayout(frame, helm ? L"CharCreate-ItemColorNoHelmColor" : SlotLayout());
        // A new layout pass is needed after changing the shown state and the layout name.
        FrRequestLayout(frame);
    }
    uint32_t slot = 0;
    const wchar_t* layout = nullptr;
};

// ---- Group ----

class CGroup : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        context = reinterpret_cast<CCrContext*>(create[0]);
        ASSERT(context);
        for (uint32_t s = 0; s < kOutfitSlots; ++s) {
            // Picker s gets child id s and also s as its create word, which CPick reads as its
            // slot.
            HFrame pick = FrCreate(frame, 0, int32_t(s), CrItemColorPickProc, s, kSlots[s].picker);
            // Adds UiCtlTipProc as a handler of the picker.
            FrAddHandler(pick, UiCtlTipProc, 0);
            HFrame label = FrCreate(frame, 0, kCrItemColorFirstLabel + int32_t(s), CtlTextProc,
                                    uintptr_t(TextEncodeString(kSlots[s].labelText)), kSlots[s].label);
            FrSetFont(label, 8);
            const uint32_t colour = 0xFFFFEAB8;
            FrSend(label, kCtlTextSetColour, &colour);
            FrSend(label, kCtlTextSetEffects, 16);
            FrAddHandler(label, CrLabelBackdropProc, 0);
            FrSend(pick, kCrItemColorSetColour, CrContextGetSlotColour(context, s));
            FrSend(pick, kCrItemColorSetItem, CrContextGetSlotItem(context, s));
            // Fades each picker in from 0 to its resting alpha.
            RestAlpha(s);
        }
        // The hover broadcast carries the frame under the mouse as wparam; Hover uses it.
        for (uint32_t code : {uint32_t(kCrEvtSex.code), uint32_t(kCrEvtSlotItem.code), uint32_t(kCrEvtProfession.code), kFrCodeHover})
            FrRegisterBroadcast(frame, code);
        GroupLayout();
    }
    void GroupLayout() {
        layout = SetLayout(frame, NoHelmProfession(context->profession) ? L"CharCreate-ItemColorGroupNoHelmColor"
                                                                         : L"CharCreate-ItemColorGroup");
    }
    // The slot that matters most for the profession rests in full view.
    void RestAlpha(uint32_t s) {
        // For profession 6, slot 1 rests at full alpha; for any other profession, slot 0 does.
        // Every other picker rests at 0.1.
        const uint32_t main = context->profession == 6 ? 1 : 0;
        FrFade(FrGetChild(frame, int32_t(s)), 0, s == main ? 1.0f : kRestAlpha, kAlphaSeconds, kFrFadeFromStart);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        // Only notifications from the five pickers are handled; labels and any other child ids are
        // dropped.
        if (notify->childId < 0 || notify->childId >= int32_t(kOutfitSlots))
            return;
        // The pick sound plays only on the body page.
        if (context->page == kCrPageBody)
            CrGetServices()->playSound(kSoundPick);
        if (notify->code == kCrItemColorNotifyHeadgear.code) {
            if (notify->wparam)
                CrContextSetFlags(context, kCrModeShowHeadgear);
            else
                CrContextClearFlags(context, kCrModeShowHeadgear);
        } else if (notify->code == kCrItemColorNotifyColour.code) {
            // The swatch index is checked against the dye list before the lookup.
            if (notify->lparam < Colours().count)
                CrContextSetColour(context, FrWParam(kCrItemColorNotifyColour, notify), Colours().values[notify->lparam]);
        }
    }
    void Event(uint32_t code, uintptr_t w) {
        switch (code) {
        case kCrEvtSex.code:
            // On a sex change, every picker repaints, which clears its icon content.
            for (uint32_t s = 0; s < kOutfitSlots; ++s)
                FrSend(FrGetChild(frame, int32_t(s)), kCrItemColorRepaint);
            break;
        case kCrEvtSlotItem.code:
            // Context slots from 5 up have no picker here and are ignored.
            if (w < kOutfitSlots) {
                HFrame pick = FrGetChild(frame, FrWParam(kCrEvtSlotItem, w));
                FrSend(pick, kCrItemColorSetItem, CrContextGetSlotItem(context, FrWParam(kCrEvtSlotItem, w)));
                FrSend(pick, kCrItemColorSetColour, CrContextGetSlotColour(context, FrWParam(kCrEvtSlotItem, w)));
                FrSend(pick, kCrItemColorRepaint);
            }
            break;
        case kCrEvtProfession.code:
            for (uint32_t s = 0; s < kOutfitSlots; ++s) {
                HFrame pick = FrGetChild(frame, int32_t(s));
                // Empty slots keep what the picker already shows; only filled slots get their item
                // and colour again.
                if (const uint32_t item = CrContextGetSlotItem(context, s)) {
                    FrSend(pick, kCrItemColorSetItem, item);
                    FrSend(pick, kCrItemColorSetColour, CrContextGetSlotColour(context, s));
                }
                RestAlpha(s);
                // Chooses the layout by slot and profession. The head picker uses the
                // no-helm-colour layout for a no-helm profession and its own layout otherwise;
                // slots 1-4 use the common one.
                if (s == 0 && NoHelmProfession(context->profession))
                    SetPickLayout(pick, L"CharCreate-ItemColorNoHelmColor");
                else
                    SetPickLayout(pick, s == 0 ? L"CharCreate-ItemColorPickHead" : L"CharCreate-ItemColorPick");
                FrSend(pick, kCrItemColorRepaint);
            }
            GroupLayout();
            break;
        default:
            break;
        }
    }
    // Sends the name as a message, so the picker also records it in its own layout field.
    static void SetPickLayout(HFrame pick, const wchar_t* name);
    void Hover(HFrame under) {
        for (uint32_t s = 0; s < kOutfitSlots; ++s) {
            HFrame pick = FrGetChild(frame, int32_t(s));
            // As the group goes its pickers go, the last first; the one the
            // mouse was over hands the hover on as it goes, with those after
            // it gone already.
            if (!pick || !FrIsValid(pick) || FrIsDestroying(pick))
                continue;
            // A picker fades up when the hovered frame is inside it and down to rest otherwise. A
            // null frame fades every picker to rest.
            const bool on = under && FrIsDescendant(pick, under);
            FrFade(pick, on ? kRestAlpha : 1.0f, on ? 1.0f : kRestAlpha, kAlphaSeconds, 0);
        }
    }
    CCrContext* context = nullptr;
    const wchar_t* layout = nullptr;
};

}  // namespace

void CGroup::SetPickLayout(HFrame pick, const wchar_t* name) { FrSend(pick, kCrItemColorSetLayout, name); }

const uint32_t* CrItemColorList(uint32_t* count) {
    // count receives the number of dyes. The returned pointer stays valid for the life of the
    // program.
    ASSERT(count);
    *count = Colours().count;
    return Colours().values;
}

const wchar_t* CrItemColorLayoutOf(HFrame frame) {
    return FrAsk(frame, kCrItemColorGetLayout);
}

uintptr_t CrItemColorPickProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCrItemColorSetColour.code:
        UiCtlInstanceGetObject<CPick>(m)->SetColour(FrWParam(kCrItemColorSetColour, w));
        return 0;
    case kCrItemColorSetItem.code:
        UiCtlInstanceGetObject<CPick>(m)->CrItemColorPickSetItem(FrWParam(kCrItemColorSetItem, w));
        return 0;
    case kCrItemColorRepaint.code:
        // Repaint clears only the icon's content.
        FrClearContent(FrGetChild(m->frame, kCrItemColorIcon));
        return 0;
    case kMsCliEventConnectionLost.code:
        // Emptying the picker also shows its swatches again and restores its slot layout.
        UiCtlInstanceGetObject<CPick>(m)->CrItemColorPickSetItem(0);
        return 0;
    case kCrItemColorGetLayout.code:
        *FrLParam(kCrItemColorGetLayout, l) = UiCtlInstanceGetObject<CPick>(m)->layout;
        return 0;
    case kCrItemColorSetLayout.code: {
        CPick* pick = UiCtlInstanceGetObject<CPick>(m);
        pick->layout = SetLayout(m->frame, FrWParam(kCrItemColorSetLayout, w));
        return 0;
    }
    default:
        break;
    }
    // Unhandled control codes are answered with 0. The rest go to the CPick instance wrapper.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CPick>(m, w, l);
}

uintptr_t CrItemColorGroupProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeHover:
        UiCtlInstanceGetObject<CGroup>(m)->Hover(HFrame(w));
        return 0;
    case kCrEvtSex.code:
    case kCrEvtSlotItem.code:
    case kCrEvtProfession.code:
        UiCtlInstanceGetObject<CGroup>(m)->Event(m->code, w);
        return 0;
    case kCrItemColorGetLayout.code:
        *FrLParam(kCrItemColorGetLayout, l) = UiCtlInstanceGetObject<CGroup>(m)->layout;
        return 0;
    default:
        break;
    }
    // Unhandled control codes are answered with 0. The rest go to the CGroup instance wrapper.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CGroup>(m, w, l);
}
