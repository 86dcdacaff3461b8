/*
 * Shows the player's mercenary slots in a window: a picker of small dolls, a large preview of the
 * selected slot, a spinner choosing one of kGmRosterChatters chatter texts, and buttons that
 * create or dismiss the mercenary of the selected slot. Slot s stands for hero kGmRosterFirstHero
 * + s, and every read or change goes through the swappable GmRosterServices table.
 * CMercenaryRosterFrame owns the flow: a picker choice comes back as kGmPickerNotifyChosen and
 * Select then drives the preview and picker with messages, while create and a confirmed dismiss
 * call the services and then Refresh. Dismissing opens a child dialog that enables its confirm
 * button only once the typed name matches the mercenary's character name.
 */
#include "GmMercenaryRoster.h"
#include "AcctCliApi.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "GmHairStyle.h"
#include "GmHairStyleLocal.h"
#include "GmName.h"
#include "ItCli.h"
#include "Mem.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include <cwchar>

namespace {

constexpr const char* kSource = "GmMercenaryRoster";
// Indexed by the chatter value, which Step keeps in 0 to kGmRosterChatters - 1.
constexpr uint32_t kChatterText[kGmRosterChatters] = {93735, 93751, 93767, 93783, 93799, 93815, 93831,
                                                      93847, 93863, 93879, 93927, 93943, 93895, 93911};
// Used by the large preview in place of a dye word of 0; the picker passes the dye through
// unchanged.
constexpr uint32_t kDefaultDye = 43;
// The dismiss dialog's name buffers hold this many characters plus a terminator.
constexpr uint32_t kNameChars = 20;

// ---- real services ----

void RealMercenary(uint32_t hero, GmMercenary* out) {
    *out = {};
    // The hero store's copy of the character the mercenary was made from:
    // the appearance word, a count, five composite ids, their five dye
    // words and five dye values.
    if (const uint32_t* copy = ChCliGetHeroEquipment(hero)) {
        out->word = copy[0];
        for (uint32_t i = 0; i < kGmRosterEquipment; ++i) {
            // Packs the composite id into the low 16 bits and its dye word into the high 16: id
            // word 0x00012345 with dye 5 gives 0x00052345, and only the low 16 bits of the dye
            // survive the shift.
            out->equipment[i] = (copy[2 + i] & 0xFFFF) | copy[7 + i] << 16;
            out->second[i] = copy[12 + i];
        }
    }
    // The name points into the hero record's words, not into a copy.
    if (const ChCliHeroPetRecord* record = ChCliFindHeroRecord(hero))
        out->character = reinterpret_cast<const wchar_t*>(&record->words[kChCliHeroPetName]);
}
// The raw name, as the hero store keeps the names of the characters it
// copies; the display name is an encoded text for the screen.
const wchar_t* RealCharacter() { return ChCliGetPlayerRawName(MsCliGetPlayerNumber()); }
// 0 when the player has no appearance words; the preview then shows the word 0.
uint32_t RealPlayerWord() {
    const uint32_t* words = ChCliGetPlayerAppearance(MsCliGetPlayerNumber());
    return words ? words[0] : 0;
}
// shown is set to 1 before the inventory check, so the caller sees it as shown even when 0 comes
// back for a missing inventory.
uint32_t RealEquipped(uint32_t slot, uint32_t* shown) {
    *shown = 1;
    if (!ItCliHasPlayerInventory())
        return 0;
    return ItCliGetEquippedItem(ItCliGetPlayerInventoryId(), slot, shown);
}
void RealCreate(uint32_t hero, uint32_t chatter) { ChCliAssignMercenary(hero, chatter); }
void RealDismiss(uint32_t hero) { ChCliReleaseMercenary(hero); }

// Field order is account value, mercenary, player character, player word, equipped item, create,
// dismiss.
constexpr GmRosterServices kReal = {AcctCliGetCount, RealMercenary, RealCharacter, RealPlayerWord,
                                    RealEquipped,    RealCreate,    RealDismiss};
const GmRosterServices* s_services = &kReal;
const GmRosterServices& Services() { return *s_services; }

// Zero-initialised first, so a slot the service leaves untouched reads as word 0, which every
// caller treats as an empty slot.
GmMercenary MercenaryOf(uint32_t slot) {
    ASSERT(slot < kGmRosterSlots);
    GmMercenary m = {};
    Services().mercenary(kGmRosterFirstHero + slot, &m);
    return m;
}

// The opacity goes by address, so the message carries a float rather than an integer.
void SetOpacity(HFrame f, float opacity) { FrSend(f, kGmDollSetOpacity, &opacity); }

// ---- slot picker ----

class CRosterPicker : public UiClassWindow {
public:
    // 0xFFFFFFFF means no item is highlighted; Select's range check skips it.
    uint32_t selected = 0xFFFFFFFFu;
    uint32_t count = 0;
    uint32_t filled = 0;  // bit s: slot s has a mercenary
    GmFade fade;
    HFrame list = 0;

    void OnCreate(const uintptr_t*) override {
        CtlViewChild inner = {0, CtlFrameListProc, 0};
        // The list lives inside a scroll view, and list holds the view's content frame that all
        // item calls use.
        HFrame view = FrCreate(frame, 0xa000, 0, UiCtlScrollViewProc, uintptr_t(&inner), L"Icons");
        list = CtlViewGetContent(view);
        ASSERT(list);
        FrSend(list, kCtlFrameListSetArrange, GmAppearanceArrangeRow);
        FrSend(list, kCtlFrameListSetMeasure, GmAppearanceMeasureRow);
        FrSetLayoutName(frame, L"GmView-StylistOptions");
    }
    HFrame Item(uint32_t index) const { return CtlFrameListGetItem(list, int32_t(index)); }
    // Items are only rebuilt when the count changes, and each is created with its index as its id
    // and create data.
    void SetCount(uint32_t n) {
        if (n == count)
            return;
        count = n;
        FrSend(list, kCtlFrameListClear);
        for (uint32_t i = 0; i < count; ++i)
            CtlFrameListAddItem(list, int32_t(i), {0x1040, GmRosterPreviewProc, i});
    }
    // Clears the old highlight before setting the new one; an index at or past count only clears.
    void Select(uint32_t index) {
        if (HFrame old = selected < count ? Item(selected) : 0)
            FrSend(old, kGmPreviewSetSelected);
        selected = index;
        if (HFrame now = index < count ? Item(index) : 0)
            FrSend(now, kGmPreviewSetSelected, 1);
    }
    // Recomputes filled and loads each item's doll, adding a model only for entries whose
    // composite id bits are nonzero; every item starts at opacity 0 so the fade started at the end
    // brings in only the mercenaries.
    void Rebuild() {
        filled = 0;
        for (uint32_t i = 0; i < count && i < kGmRosterSlots; ++i) {
            HFrame item = Item(i);
            GmMercenary m = MercenaryOf(i);
            FrSend(item, kGmDollSetWord, m.word);
            if (m.word) {
                filled |= 1u << i;
                for (uint32_t e = 0; e < kGmRosterEquipment; ++e) {
                    if (!(m.equipment[e] & 0xFFFF))
                        continue;
                    GmDollModel model = {m.equipment[e] & 0xFFFF, m.equipment[e] >> 16, m.second[e]};
                    FrSend(item, kGmDollAddModel, &model);
                }
                SetOpacity(item, 0);
                GmDollPose pose = {0, 1};
                FrSend(item, kGmDollSetPose, &pose);
            } else {
                SetOpacity(item, 0);
            }
        }
        fade.Start(frame);
    }
    // Empty slots stay clear: only mercenaries fade in.
    void OnTimer(const FrTimerMsg* timer) override {
        // Only timer 0 drives the fade.
        if (timer->id != 0)
            return;
        float opacity = fade.Step(frame, timer->elapsed);
        for (uint32_t i = 0; i < count; ++i)
            if (filled >> i & 1)
                SetOpacity(Item(i), opacity);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Only kCtlFrameListNotifyItem notes with a payload from the scroll view (child 0) are
        // handled; a chosen item is passed up with its id, which SetCount makes its index.
        if (n->childId != 0 || n->code != kCtlFrameListNotifyItem.code || !n->wparam)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        if (note->code == kGmPickerNotifyChosen.code)
            FrNotify(frame, kGmPickerNotifyChosen, note->childId);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // The scroll view fills the whole client area.
        FrSetRect(FrGetChild(frame, 0), {0, 0}, {r->clientWidth, r->clientHeight});
    }
};

// ---- large preview ----

class CRosterPreviewFrame : public UiClassWindow {
public:
    uint32_t slot = 0;
    GmFade fade;

    void OnCreate(const uintptr_t*) override {
        FrAddHandler(frame, UiCtlPanelProc, 1);
        FrAddHandler(frame, GmAppearanceGetDollProc(), 0);
        Refresh();
        GmDollColour colour = {{128, 128, 128, 255}, 0};
        FrSend(frame, kGmDollSetColour, &colour);
        GmDollFraming framing = {1, 1, 6};
        FrSend(frame, kGmDollSetFraming, &framing);
        GmDollPose pose = {6, 1};
        FrSend(frame, kGmDollSetPose, &pose);
        FrRegisterBroadcast(frame, kItCliEventEquipped.code);
        FrRegisterBroadcast(frame, kItCliEventUnequipped.code);
    }
    void OnDestroy() override {
        FrUnregisterBroadcast(frame, kItCliEventEquipped.code);
        FrUnregisterBroadcast(frame, kItCliEventUnequipped.code);
    }
    // Clears the doll, then shows either the slot's mercenary or, for an empty slot, the player's
    // own look, and fades the frame in from 0 either way.
    void Refresh() {
        FrSend(frame, kGmDollSetModel);
        GmMercenary m = MercenaryOf(slot);
        if (m.word) {
            FrSend(frame, kGmDollSetWord, m.word);
            // All nine item slots are emptied first so items from an earlier player look do not
            // stay on a mercenary.
            for (uint32_t s = 0; s < 9; ++s) {
                GmDollItem empty = {0, s, 0};
                FrSend(frame, kGmDollSetItem, &empty);
            }
            for (uint32_t e = 0; e < kGmRosterEquipment; ++e) {
                if (!(m.equipment[e] & 0xFFFF))
                    continue;
                uint32_t dye = m.equipment[e] >> 16;
                GmDollModel model = {m.equipment[e] & 0xFFFF, dye ? dye : kDefaultDye, m.second[e]};
                FrSend(frame, kGmDollAddModel, &model);
            }
        } else {
            // The player's own look, without the weapons of slots 0 and 1.
            FrSend(frame, kGmDollSetWord, Services().playerWord());
            for (uint32_t s = 2; s < 9; ++s) {
                uint32_t shown = 1;
                uint32_t item = Services().equipped(s, &shown);
                // For slots 7 and 8 a shown flag of 0 leaves the slot empty.
                if (s >= 7 && !shown)
                    item = 0;
                GmDollItem record = {item, s, 0};
                FrSend(frame, kGmDollSetItem, &record);
            }
        }
        SetOpacity(frame, 0);
        fade.Start(frame);
    }
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id == 0)
            SetOpacity(frame, fade.Step(frame, timer->elapsed));
    }
};

// ---- spinner ----

class CRosterSpinner : public UiClassWindow {
public:
    // Child 0 steps down and child 1 steps up; OnChildNotify relies on these ids.
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x20000, 0, UiCtlButtonProc, uintptr_t(TextEncodeStringArgs(8, 7, L"<", 0)), nullptr);
        FrCreate(frame, 0x20000, 1, UiCtlButtonProc, uintptr_t(TextEncodeStringArgs(8, 7, L">", 0)), nullptr);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code == kCtlBtnNotifyClicked.code && (n->childId == 0 || n->childId == 1))
            FrNotify(frame, n->childId == 0 ? kGmRosterNotifyStepDown : kGmRosterNotifyStepUp);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Each button takes half the width, the second starting where the first ends.
        float half = r->clientWidth / 2;
        FrSetRect(FrGetChild(frame, 0), {0, 0}, {half, r->clientHeight});
        FrSetRect(FrGetChild(frame, 1), {half, 0}, {half, r->clientHeight});
    }
};

// ---- window ----

class CMercenaryRosterFrame : public UiClassWindow {
public:
    // -1 until the first Select; Create, OpenDismiss and the dialog's confirm check it before
    // using Hero().
    int32_t selected = -1;
    uint32_t chatter = 0;
    uint32_t count = 0;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    // Only meaningful when selected is 0 or above.
    uint32_t Hero() const { return kGmRosterFirstHero + uint32_t(selected); }

    void OnCreate(const uintptr_t*) override {
        auto button = [&](int32_t id, uint32_t text, const wchar_t* name) {
            FrCreate(frame, 0x20000, id, UiCtlButtonProc, uintptr_t(TextEncodeString(text)), name);
        };
        button(kGmRosterDismiss, 93651, L"Apply");
        button(kGmRosterCancel, 24, L"Cancel");
        FrCreate(frame, 0x8000, kGmRosterSpinner, GmRosterSpinnerProc, 0, L"SpinnerChatter");
        button(kGmRosterCreate, 93650, L"Random");
        FrCreate(frame, 0x1040, kGmRosterPreview, GmRosterPreviewFrameProc, 0, L"Preview");
        FrCreate(frame, 0, kGmRosterInfo, CtlTextMlProc, 0, L"InfoText");
        FrCreate(frame, 0, kGmRosterChatterName, CtlTextMlProc, 0, L"CostText");
        FrCreate(frame, 0, kGmRosterPicker, GmRosterPickerProc, 0, L"RosterPicker");
        FrSetLayoutName(frame, L"GmView-MercenaryRoster");
        selected = -1;
        chatter = 0;
        // The three account values add into the slot count, clamped to kGmRosterSlots: 2, 1 and 0
        // give 3.
        count = GmRosterSlotCount(Services().accountValue(121), Services().accountValue(120),
                                  Services().accountValue(119));
        FrSend(Child(kGmRosterPicker), kGmRosterPickerSetCount, count);
        // The count must be set before Select, since Select falls back to 0 for any index at or
        // past count.
        Select(0);
        ShowChatter();
        FrSend(Child(kGmRosterPicker), kGmRosterPickerRebuild);
    }
    void Select(uint32_t v) {
        if (v >= count)
            v = 0;
        selected = int32_t(v);
        FrSend(Child(kGmRosterPreview), kGmRosterPreviewShow, v);
        FrSend(Child(kGmRosterPicker), kGmRosterPickerSelect, v);
        GmMercenary m = MercenaryOf(v);
        HFrame info = Child(kGmRosterInfo);
        // A filled slot shows the character name, hides the chatter choice, and allows only
        // dismissal.
        if (m.word) {
            CtlTextMlSetText(info, TextEncodeStringArgs(8, 7, m.character ? m.character : L"", 0));
            FrShow(Child(kGmRosterSpinner), 0);
            FrShow(Child(kGmRosterChatterName), 0);
            FrEnable(Child(kGmRosterCreate), 0);
            FrEnable(Child(kGmRosterDismiss), 1);
            return;
        }
        // An empty slot offers creation only while no filled slot already copies the current
        // character; otherwise its create controls are hidden and disabled.
        const bool taken = Taken();
        CtlTextMlSetText(info, TextEncodeString(taken ? 93733 : 93734));
        for (int32_t id : {kGmRosterSpinner, kGmRosterChatterName, kGmRosterCreate}) {
            FrShow(Child(id), taken ? 0 : 1);
            FrEnable(Child(id), taken ? 0 : 1);
        }
        FrEnable(Child(kGmRosterDismiss), 0);
    }
    // Some filled slot already copies the character being played.
    bool Taken() const {
        const wchar_t* own = Services().playerCharacter();
        // With no name for the current character, no slot counts as taken.
        if (!own)
            return false;
        for (uint32_t s = 0; s < count; ++s) {
            GmMercenary m = MercenaryOf(s);
            if (m.word && m.character && wcscmp(m.character, own) == 0)
                return true;
        }
        return false;
    }
    void ShowChatter() { CtlTextMlSetText(Child(kGmRosterChatterName), TextEncodeString(kChatterText[chatter])); }
    void Step(int32_t step) {
        int32_t next = int32_t(chatter) + step;
        // Wraps at both ends: chatter 0 stepped down becomes kGmRosterChatters - 1, and the last
        // stepped up becomes 0.
        chatter = next < 0 ? kGmRosterChatters - 1 : next >= int32_t(kGmRosterChatters) ? 0 : uint32_t(next);
        ShowChatter();
    }
    // Re-reads the preview and picker after a service change, then reruns Select so the buttons
    // and text match the slot's new state.
    void Refresh() {
        FrSend(Child(kGmRosterPreview), kGmRosterPreviewShow, uint32_t(selected));
        FrSend(Child(kGmRosterPicker), kGmRosterPickerRebuild);
        Select(uint32_t(selected));
    }
    void Create() {
        // Slots are checked against kGmRosterSlots here, not against count.
        if (selected < 0 || uint32_t(selected) >= kGmRosterSlots)
            return;
        Services().create(Hero(), chatter);
        Refresh();
    }
    void OpenDismiss() {
        if (selected < 0)
            return;
        GmMercenary m = MercenaryOf(uint32_t(selected));
        if (!m.word)
            return;
        // An open dialog is destroyed first, so at most one dismiss dialog exists.
        if (HFrame old = Child(kGmRosterDialog))
            FrDestroy(old);
        HFrame dialog = FrCreate(frame, 0x30, kGmRosterDialog, GmMercenaryDismissProc,
                                 uintptr_t(m.character ? m.character : L""), nullptr);
        FrAddHandler(dialog, UiCtlDialogProc, 0);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        const bool clicked = n->code == kCtlBtnNotifyClicked.code;
        switch (n->childId) {
        case kGmRosterDismiss:
            if (clicked)
                OpenDismiss();
            break;
        case kGmRosterCancel:
            if (clicked)
                FrDestroy(frame);
            break;
        case kGmRosterCreate:
            if (clicked)
                Create();
            break;
        case kGmRosterSpinner:
            if (n->code == kGmRosterNotifyStepDown.code || n->code == kGmRosterNotifyStepUp.code)
                Step(n->code == kGmRosterNotifyStepUp.code ? 1 : -1);
            break;
        case kGmRosterPicker:
            if (n->code == kGmPickerNotifyChosen.code)
                Select(FrWParam(kGmPickerNotifyChosen, n));
            break;
        case kGmRosterDialog:
            // Acts on whatever slot is selected when the dialog confirms.
            if (n->code == kGmRosterDismissNotifyConfirm.code && selected >= 0) {
                Services().dismiss(Hero());
                Refresh();
            }
            break;
        default:
            break;
        }
    }
};

// ---- dismiss dialog ----

constexpr float kDialogMinWidth = 240, kMeasureWidth = 300, kButtonWidth = 120;

// Allocated per dialog on create and kept in the frame's user data until destroy.
struct DismissState {
    wchar_t name[kNameChars + 1];
};

Vec2 Measured(HFrame f, Vec2 available) {
    Vec2 size = {0, 0};
    if (f)
        FrMeasure(&size, f, available);
    return size;
}

void DismissTyped(HFrame dialog, const DismissState* state) {
    wchar_t typed[kNameChars + 1] = {};
    // Reads at most kNameChars + 1 characters and terminates the buffer itself before NameValidate
    // and the comparison.
    FrSend(FrGetChild(dialog, kGmDismissEdit), kCtlEditGetTextCode, kNameChars + 1, typed);
    typed[kNameChars] = 0;
    NameValidate(typed);
    // Confirm is enabled only on an exact match with the stored name.
    FrEnable(FrGetChild(dialog, kGmDismissConfirm), wcscmp(typed, state->name) == 0 ? 1 : 0);
}

void DismissLayout(HFrame dialog, const FrLaidOutRecord* r) {
    if (r->clientWidth <= 0 || r->clientHeight <= 0)
        return;
    const float line = 16;
    // Stacks from y = clientHeight down: the text takes the highest band, then a 16 gap, then the
    // edit; the buttons sit at y 0 against the right edge.
    float y = r->clientHeight;
    HFrame text = FrGetChild(dialog, kGmDismissText), edit = FrGetChild(dialog, kGmDismissEdit);
    Vec2 t = Measured(text, {r->clientWidth, 0});
    y -= t.y;
    FrSetRect(text, {0, y}, {r->clientWidth, t.y});
    y -= line;
    Vec2 e = Measured(edit, {r->clientWidth, 0});
    y -= e.y;
    FrSetRect(edit, {0, y}, {r->clientWidth, e.y});
    HFrame cancel = FrGetChild(dialog, kGmDismissCancel), confirm = FrGetChild(dialog, kGmDismissConfirm);
    Vec2 b = Measured(confirm, {kButtonWidth, 0});
    // With a width of 300, cancel starts at x 180 and confirm at x 60.
    FrSetRect(cancel, {r->clientWidth - kButtonWidth, 0}, {kButtonWidth, b.y});
    FrSetRect(confirm, {r->clientWidth - 2 * kButtonWidth, 0}, {kButtonWidth, b.y});
}

void DismissMeasure(HFrame dialog, const FrMeasureRecord* m) {
    const float line = 16;
    Vec2 t = Measured(FrGetChild(dialog, kGmDismissText), {kMeasureWidth, 0});
    Vec2 e = Measured(FrGetChild(dialog, kGmDismissEdit), {kMeasureWidth, 0});
    Vec2 a = Measured(FrGetChild(dialog, kGmDismissConfirm), {kButtonWidth, 0});
    Vec2 c = Measured(FrGetChild(dialog, kGmDismissCancel), {kButtonWidth, 0});
    // The wider of text and edit, at least 240.
    float width = t.x > e.x ? t.x : e.x;
    if (width < kDialogMinWidth)
        width = kDialogMinWidth;
    *m->size = {width, t.y + line + e.y + line + (a.y > c.y ? a.y : c.y)};
}

}  // namespace

uint32_t GmRosterChatterTextId(uint32_t chatter) {
    ASSERT(chatter < kGmRosterChatters);
    return kChatterText[chatter];
}

uint32_t GmRosterSlotCount(uint32_t a, uint32_t b, uint32_t c) {
    // Summed in 64 bits so three large values cannot wrap before the clamp: 5, 4 and 0 give
    // kGmRosterSlots whenever that is below 9.
    uint64_t sum = uint64_t(a) + b + c;
    return sum > kGmRosterSlots ? kGmRosterSlots : uint32_t(sum);
}

const GmRosterServices* GmRosterGetServices() { return s_services; }
void GmRosterSetServices(const GmRosterServices* services) { s_services = services ? services : &kReal; }

uintptr_t GmMercenaryRosterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // These three framework codes are answered with 0 without touching an instance.
    if (m->code == kFrCodePreCreate.code || m->code == kFrCodeFirstUse.code || m->code == kFrCodeLastFrame.code)
        return 0;
    return UiCtlInstance<CMercenaryRosterFrame>(m, w, l);
}

uintptr_t GmRosterPickerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmRosterPickerSelect.code:
        UiCtlInstanceGetObject<CRosterPicker>(m)->Select(FrWParam(kGmRosterPickerSelect, w));
        return 0;
    case kGmRosterPickerSetCount.code:
        UiCtlInstanceGetObject<CRosterPicker>(m)->SetCount(FrWParam(kGmRosterPickerSetCount, w));
        return 0;
    case kGmRosterPickerRebuild.code:
        UiCtlInstanceGetObject<CRosterPicker>(m)->Rebuild();
        return 0;
    case kGmRosterPickerGetSelected.code:
        ASSERT(l);
        *FrLParam(kGmRosterPickerGetSelected, l) = UiCtlInstanceGetObject<CRosterPicker>(m)->selected;
        return 0;
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    default:
        return UiCtlInstance<CRosterPicker>(m, w, l);
    }
}

uintptr_t GmRosterPreviewFrameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmRosterPreviewShow.code: {
        const uint32_t slot = FrWParam(kGmRosterPreviewShow, w);
        // Slots at or past kGmRosterSlots fail the assert rather than being shown.
        if (slot >= kGmRosterSlots)
            AssertFail("a roster preview of a slot past 7", kSource, __LINE__);
        auto* p = UiCtlInstanceGetObject<CRosterPreviewFrame>(m);
        p->slot = slot;
        p->Refresh();
        return 0;
    }
    case kItCliEventEquipped.code:
    case kItCliEventUnequipped.code:
        // The preview reloads on every equip change, then lets the default handler see the event
        // too.
        UiCtlInstanceGetObject<CRosterPreviewFrame>(m)->Refresh();
        return FrDefProc(m, w, l);
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    default:
        return UiCtlInstance<CRosterPreviewFrame>(m, w, l);
    }
}

uintptr_t GmRosterSpinnerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code || m->code == kFrCodeFirstUse.code || m->code == kFrCodeLastFrame.code)
        return 0;
    return UiCtlInstance<CRosterSpinner>(m, w, l);
}

uintptr_t GmMercenaryDismissProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    default:
        break;
    }
    // null until kFrCodeCreate stores the state and again after destroy clears it.
    auto* state = m->userData ? reinterpret_cast<DismissState*>(*m->userData) : nullptr;
    switch (m->code) {
    case kFrCodeCreate.code: {
        auto* name = FrCreateData<const wchar_t*>(w);
        if (!name)
            AssertFail("a dismiss dialog without a name", kSource, __LINE__);
        state = static_cast<DismissState*>(MemAlloc(sizeof(DismissState), kMemZero, kSource, __LINE__));
        // The block is zero-filled, so name[kNameChars] stays a terminator even when a longer name
        // is cut to 20 characters.
        wcsncpy(state->name, name, kNameChars);
        *m->userData = uintptr_t(state);
        FrCreate(m->frame, 0, kGmDismissText, CtlTextProc, uintptr_t(TextEncodeStringArgs(93646, 7, state->name, 0)),
                 nullptr);
        HFrame edit = FrCreate(m->frame, 0x2c300, kGmDismissEdit, UiCtlEditProc, 0, nullptr);
        // Confirm starts disabled; only DismissTyped enables it.
        FrCreate(m->frame, 0x24300 | kFrStyleDisabled, kGmDismissConfirm, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(448)), nullptr);
        FrCreate(m->frame, 0x22300, kGmDismissCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(24)), nullptr);
        FrSetFocus(edit);
        break;
    }
    case kFrCodeDestroy.code:
        if (state)
            MemFree(state);
        *m->userData = 0;
        break;
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        // Without state, such as after destroy, notifications fall to the default handler.
        if (!state)
            break;
        if (n->childId == kGmDismissEdit && n->code == kCtlEditNotifyChanged.code) {
            DismissTyped(m->frame, state);
        } else if ((n->childId == kGmDismissConfirm || n->childId == kGmDismissCancel) &&
                   n->code == kCtlBtnNotifyClicked.code) {
            HFrame self = m->frame;
            if (n->childId == kGmDismissConfirm)
                FrNotify(self, kGmRosterDismissNotifyConfirm, state->name);
            else
                FrNotify(self, kGmRosterDismissNotifyCancel);
            // The parent handles the notification first and can destroy the dialog, so the frame
            // is checked before FrDestroy.
            if (FrIsValid(self) && !FrIsDestroying(self))
                FrDestroy(self);
            // Returns without FrDefProc once the dialog may be gone.
            return 0;
        }
        break;
    }
    case kFrCodeLaidOut.code:
        DismissLayout(m->frame, FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        DismissMeasure(m->frame, FrWParam(kFrCodeMeasure, w));
        // Measurement is answered here alone, without the default handler.
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
