/*
 * Runs the stylist window and its large preview over a swappable services table whose real entries
 * call the character, account, item and sound modules. On creation the window reads the player's
 * word once into current, derives each choice's highest index from profession and chosen sex, then
 * passes each field through a setter that clamps it and mirrors it to the preview and its picker.
 * Picker, slider, checkbox and random actions all go through those setters and then RefreshCost,
 * which shows the cost and enables Apply. Apply opens a box whose confirming button sends the
 * built word, plays a sound and closes the window.
 */
#include "GmHairStyle.h"
#include "FrCodes.h"
#include "GmHairStyleLocal.h"
#include "AcctCliApi.h"
#include "ChCliCommand.h"
#include "ChCliQuery.h"
#include "ConstChar.h"
#include "CtlButton.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrTimer.h"
#include "ItCli.h"
#include "MsCli.h"
#include "Random.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiCtlTip.h"

namespace {

// Above every range GmAppearanceWordBuild accepts, so a field still at kNone leaves the player's
// own value in the built word.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The account counters passed to unusedCount: one per look credit, one per sex-change credit.
constexpr uint32_t kCreditLook = 101, kCreditSex = 102;
constexpr uint32_t kApplySound = 144759;
// Item types whose equipment slots the preview empties while the helm box is unchecked.
constexpr uint32_t kHelmTypes[] = {45, 16};
// Preview slots run 0 to 8; a typeSlot result at or above this means the type has no slot.
constexpr uint32_t kSlotCount = 9;

// ---- real services ----

uint32_t RealPlayerWord() {
    const uint32_t* words = ChCliGetPlayerAppearance(MsCliGetPlayerNumber());
    return words ? words[0] : 0;
}
// The choices of a field over its three variants. The tables know no
// separate counts, so the setters clamp with the same sums that Random
// draws from.
uint32_t VariantSum(uint32_t field, uint32_t profession, uint32_t sex) {
    // Only professions 1 to 10 have rows; any other profession gets 0 choices.
    if (profession < 1 || profession > 10)
        return 0;
    uint32_t sum = 0;
    for (uint32_t variant = 0; variant < 3; ++variant)
        sum += ConstCharAppearanceLimit(field, variant, profession, sex ? 1 : 0);
    return sum;
}
uint32_t RealLimit(uint32_t field, uint32_t variant, uint32_t profession, uint32_t sex) {
    if (profession < 1 || profession > 10)
        return 0;
    return ConstCharAppearanceLimit(field, variant, profession, sex ? 1 : 0);
}
uint32_t RealStyles(uint32_t profession, uint32_t sex) { return VariantSum(kGmLookHairStyle, profession, sex); }
// Hair and skin colour counts are always read for sex 0, whatever sex is being previewed.
uint32_t RealColours(uint32_t profession) { return VariantSum(kGmLookHairColour, profession, 0); }
uint32_t RealSkins(uint32_t profession) { return VariantSum(kGmLookSkinColour, profession, 0); }
void RealSend(uint32_t word) { ChCliSetHairStyle(word); }
void RealSound(uint32_t fileId) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}
uint32_t RealEquipped(uint32_t slot, uint32_t* shown) {
    *shown = 1;
    if (!ItCliHasPlayerInventory())
        return 0;
    return ItCliGetEquippedItem(ItCliGetPlayerInventoryId(), slot, shown);
}

// Positional initialisation: the order must match GmStylistServices field for field.
constexpr GmStylistServices kReal = {
    RealPlayerWord, RealLimit, RealStyles, RealColours, RealSkins, AcctCliGetUnusedCount, MsCliIsDebugEnabled,
    RealSend,       RandomU32, RealSound,  RealEquipped, ItCliGetTypeEquipSlot,
};
// Every caller goes through Services(), so a table installed by GmStylistSetServices takes effect
// on the next call.
const GmStylistServices* s_services = &kReal;
const GmStylistServices& Services() { return *s_services; }

// Undoes, modulo 16, the minus 8 that GmAppearanceWordBuild applies: a stored 0 reads back as
// slider position 8.
uint32_t StoredSize(uint32_t word) { return (ChCliAppearanceGet(kGmLookSize, word) - 8) & 15; }

// ---- large preview ----

class CHairPreviewFrame : public UiClassWindow {
public:
    // Copies of the window's choices, each written by GmHairPreviewProc; helm 0 means the headgear
    // slots are emptied.
    uint32_t hairStyle = 0, hairColour = 0, size = 0, skin = 0, face = 0, helm = 0, sexFlip = 0;
    GmFade fade;

    // Starts from the player's own word and dresses the doll before framing and posing it; the
    // equip broadcasts make later equipment changes redress it.
    void OnCreate(const uintptr_t*) override {
        FrAddHandler(frame, UiCtlPanelProc, 1);
        FrAddHandler(frame, GmAppearanceGetDollProc(), 0);
        FrSend(frame, kGmDollSetWord, Services().playerWord());
        Refresh(true);
        GmDollColour colour = {{128, 128, 128, 255}, 0};
        FrSend(frame, kGmDollSetColour, &colour);
        GmDollFraming framing = {1, 1, 3};
        FrSend(frame, kGmDollSetFraming, &framing);
        GmDollPose pose = {3, 1};
        FrSend(frame, kGmDollSetPose, &pose);
        FrRegisterBroadcast(frame, kItCliEventEquipped.code);
        FrRegisterBroadcast(frame, kItCliEventUnequipped.code);
    }
    void OnDestroy() override {
        FrUnregisterBroadcast(frame, kItCliEventEquipped.code);
        FrUnregisterBroadcast(frame, kItCliEventUnequipped.code);
    }
    void Refresh(bool withFade) {
        // Slots 7 and 8 are sent empty when the player hides them; lower slots keep their item
        // whatever shown says.
        for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
            uint32_t shown = 1;
            uint32_t item = Services().equipped(slot, &shown);
            if (slot >= 7 && !shown)
                item = 0;
            GmDollItem record = {item, slot, 0};
            FrSend(frame, kGmDollSetItem, &record);
        }
        // The headgear hides the hair the player is choosing.
        if (!helm) {
            // Runs after the slot loop so that emptying the headgear slots overrides the items the
            // loop just set.
            for (uint32_t type : kHelmTypes) {
                uint32_t slot = Services().typeSlot(type);
                if (slot >= kSlotCount)
                    continue;
                GmDollItem empty = {0, slot, 0};
                FrSend(frame, kGmDollSetItem, &empty);
            }
        }
        // The word is rebuilt from the player's current word each time, so fields left at kNone
        // keep the player's values.
        FrSend(frame, kGmDollSetWord, GmAppearanceWordBuild(hairStyle, hairColour, skin, face, size, sexFlip));
        if (!withFade)
            return;
        // Drops to fully transparent before the fade so the redressed doll fades in from nothing.
        float clear = 0;
        FrSend(frame, kGmDollSetOpacity, &clear);
        fade.Start(frame);
    }
    void OnTimer(const FrTimerMsg* timer) override {
        // Timer 0 is the fade's; other timers are left alone.
        if (timer->id != 0)
            return;
        float opacity = fade.Step(frame, timer->elapsed);
        FrSend(frame, kGmDollSetOpacity, &opacity);
    }
};

// ---- window ----

class CHairStyleFrame : public UiClassWindow {
public:
    // Start at kNone so the first SetSize differs from size and always reaches the preview and the
    // slider.
    uint32_t hairColour = kNone, hairStyle = kNone, skin = kNone, face = kNone, size = kNone, sexFlip = 0;
    // Highest selectable index per choice, set by ComputeLimits; maxSize stays 15 to match the
    // slider's range.
    uint32_t maxColour = 0, maxStyle = 0, maxSkin = 0, maxFace = 0, maxSize = 15;
    uint32_t current = 0;  // the look when the window opened
    // The credit counter Apply chose, kept for the box it opened.
    uint32_t kind = kCreditLook;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    HFrame Preview() const { return Child(kGmHairPreview); }

    void OnCreate(const uintptr_t*) override {
        auto button = [&](int32_t id, uint32_t style, uint32_t text, const wchar_t* name) {
            FrCreate(frame, style, id, UiCtlButtonProc, uintptr_t(TextEncodeString(text)), name);
        };
        auto label = [&](int32_t id, uint32_t text, const wchar_t* name) {
            FrCreate(frame, 0, id, CtlTextProc, uintptr_t(TextEncodeString(text)), name);
        };
        button(kGmHairGender, 0x8100, 84439, L"CheckboxGender");
        button(kGmHairHelm, 0x8100, 84440, L"CheckboxHelm");
        button(kGmHairApply, 0x20000, 87740, L"Apply");
        button(kGmHairCancel, 0x20000, 24, L"Cancel");
        button(kGmHairRandom, 0x20000, 34, L"Random");
        FrCreate(frame, 0x1040, kGmHairPreview, GmHairPreviewProc, 0, L"Preview");
        label(kGmHairFaceLabel, 84436, L"FaceLabel");
        label(kGmHairStyleLabel, 84434, L"StyleLabel");
        label(kGmHairColourLabel, 84435, L"ColorLabel");
        label(kGmHairScaleLabel, 84438, L"ScaleLabel");
        // The skin label shares the scale label's id, as the layout has it.
        label(kGmHairScaleLabel, 84437, L"SkinColorLabel");
        FrCreate(frame, 0, kGmHairInfo, CtlTextMlProc, uintptr_t(InfoText()), L"InfoText");
        FrCreate(frame, kFrStyleHidden, kGmHairCost, CtlTextMlProc, uintptr_t(TextEncodeString(87541)), L"CostText");
        const struct {
            int32_t id;
            uint32_t kind;
            const wchar_t* name;
        } kPickers[] = {
            {kGmHairStylePicker, kGmLookHairStyle, L"HairStylePicker"},
            {kGmHairColourPicker, kGmLookHairColour, L"HairColorPicker"},
            {kGmHairFacePicker, kGmLookFace, L"FacePicker"},
            {kGmHairSkinPicker, kGmLookSkinColour, L"SkinColorPicker"},
        };
        for (const auto& p : kPickers) {
            HFrame picker = FrCreate(frame, 0, p.id, GmAppearancePickerProc, 0, p.name);
            FrSend(picker, kGmPickerSetKind, p.kind);
        }
        HFrame slider = FrCreate(frame, 0, kGmHairSizeSlider, UiSliderSkinProc, 0, L"SizeSlider");
        CtlSliderRange range = {0, 15};
        FrSend(slider, kCtlSliderSetRange, &range);
        FrSetLayoutName(frame, L"GmView-Hair");

        // current is read before ComputeLimits and the setters, which need its profession, sex and
        // fields; limits come before the setters because the setters clamp to them.
        current = Services().playerWord();
        FrSend(Preview(), kGmHairPreviewSexFlip);
        ComputeLimits();
        SetHairStyle(ChCliAppearanceGet(kGmLookHairStyle, current));
        SetHairColour(ChCliAppearanceGet(kGmLookHairColour, current));
        SetFace(ChCliAppearanceGet(kGmLookFace, current));
        SetSkin(ChCliAppearanceGet(kGmLookSkinColour, current));
        SetSize(StoredSize(current));
        RefreshCost();
        // Rebuilt last, after highest, base and selection have been sent.
        for (int32_t id = kGmHairStylePicker; id <= kGmHairSkinPicker; ++id)
            FrSend(Child(id), kGmPickerRebuild);
    }
    const uint16_t* InfoText() const {
        uint32_t look = Services().unusedCount(kCreditLook), sex = Services().unusedCount(kCreditSex);
        // With no credits of either kind a different text is shown, still given zero for both
        // counts.
        if (!look && !sex)
            return TextEncodeStringArgs(87739, 1, 0u, 2, 0u, 0);
        return TextEncodeStringArgs(87540, 1, look, 2, sex, 0);
    }
    // The character's sex, inverted while the gender box is checked.
    uint32_t Sex() const { return ChCliAppearanceGet(kGmLookSex, current) ^ (sexFlip ? 1 : 0); }
    uint32_t Profession() const { return ChCliAppearanceGet(kGmLookProfession, current); }

    void ComputeLimits() {
        const uint32_t p = Profession(), sex = Sex();
        uint32_t faces = 0;
        for (uint32_t variant = 0; variant < 3; ++variant)
            faces += Services().limit(kGmLookFace, variant, p, sex);
        // The highest index is one less than the count summed over the three variants.
        maxFace = faces - 1;
        maxStyle = Services().hairStyleCount(p, sex) - 1;
        maxColour = Services().hairColourCount(p) - 1;
        maxSkin = Services().skinColourCount(p) - 1;
        maxSize = 15;
        // The pickers preview the current word with the chosen sex, so each choice shows on the
        // sex being picked for.
        const uint32_t base = GmAppearanceWithField(current, kGmLookSex, sex);
        const struct {
            int32_t id;
            uint32_t highest;
        } kPickers[] = {{kGmHairStylePicker, maxStyle},
                        {kGmHairColourPicker, maxColour},
                        {kGmHairFacePicker, maxFace},
                        {kGmHairSkinPicker, maxSkin}};
        for (const auto& p : kPickers) {
            FrSend(Child(p.id), kGmPickerSetHighest, p.highest);
            FrSend(Child(p.id), kGmPickerSetBase, base);
        }
    }
    // One past the highest wraps to 0; anything further (a step below 0
    // arrives as a huge unsigned value) stops at the highest.
    static uint32_t Clamp(uint32_t v, uint32_t highest) {
        // With highest 5: 6 wraps to 0, 0xFFFFFFFF stops at 5, and 3 stays 3.
        if (v == highest + 1)
            return 0;
        return v > highest ? highest : v;
    }
    void Set(uint32_t* field, uint32_t v, uint32_t highest, FrCode<uint32_t> previewCode, int32_t picker) {
        *field = Clamp(v, highest);
        FrSend(Preview(), previewCode, *field);
        FrSend(Child(picker), kGmPickerSelect, *field);
    }
    void SetHairStyle(uint32_t v) { Set(&hairStyle, v, maxStyle, kGmHairPreviewHairStyle, kGmHairStylePicker); }
    void SetHairColour(uint32_t v) { Set(&hairColour, v, maxColour, kGmHairPreviewHairColour, kGmHairColourPicker); }
    void SetFace(uint32_t v) { Set(&face, v, maxFace, kGmHairPreviewFace, kGmHairFacePicker); }
    void SetSkin(uint32_t v) { Set(&skin, v, maxSkin, kGmHairPreviewSkin, kGmHairSkinPicker); }
    void SetSize(uint32_t v) {
        v = Clamp(v, maxSize);
        // An unchanged size sends nothing, which keeps slider notifications from echoing back.
        if (v == size)
            return;
        size = v;
        FrSend(Preview(), kGmHairPreviewSize, size);
        FrSend(Child(kGmHairSizeSlider), kCtlSliderSetValue, size);
    }
    bool GenderChecked() const {
        uint32_t checked = 0;
        FrSend(Child(kGmHairGender), kCtlBtnGetChecked, {}, &checked);
        return checked != 0;
    }
    void RefreshCost() {
        const bool gender = GenderChecked();
        // Any change counts when the gender box is checked; otherwise every field is compared with
        // current.
        bool changed = gender;
        if (!changed) {
            bool same = face == ChCliAppearanceGet(kGmLookFace, current) &&
                        hairColour == ChCliAppearanceGet(kGmLookHairColour, current) &&
                        hairStyle == ChCliAppearanceGet(kGmLookHairStyle, current) &&
                        skin == ChCliAppearanceGet(kGmLookSkinColour, current);
            changed = !same || size != StoredSize(current);
        }
        HFrame cost = Child(kGmHairCost);
        // The sex credit is charged when the gender box is checked, or when no look credit is left
        // but a sex credit is.
        const bool sexCredit =
            gender || (Services().unusedCount(kCreditLook) == 0 && Services().unusedCount(kCreditSex) != 0);
        CtlTextMlSetText(cost, TextEncodeString(sexCredit ? 87542 : 87541));
        FrShow(cost, changed ? 1 : 0);
        FrEnable(Child(kGmHairApply), gender || changed ? 1 : 0);
    }
    void Apply() {
        // Mirrors RefreshCost's choice of credit, so the box names the counter shown as the cost.
        kind = GenderChecked() || Services().unusedCount(kCreditLook) == 0 ? kCreditSex : kCreditLook;
        // Both boxes share one child id, so a box from an earlier Apply is destroyed before the
        // new one is made.
        if (HFrame old = Child(kGmHairBox))
            FrDestroy(old);
        // Debug mode or an unused credit of the chosen kind opens a two-button confirmation;
        // otherwise a single-button notice opens, and nothing is sent.
        if (Services().debug() || Services().unusedCount(kind) > 0) {
            HFrame box = FrCreate(frame, 0x254000, kGmHairBox, UiCtlMsgBoxProc,
                                  uintptr_t(TextEncodeString(kind == kCreditLook ? 87543 : 87544)), nullptr);
            FrAddHandler(box, UiCtlDialogProc, 0);
            FrSend(box, kDlgMsgSetCaption6, TextEncodeString(25));
            FrSend(box, kDlgMsgSetCaption4, TextEncodeString(26));
        } else {
            HFrame box = FrCreate(frame, 0x88000, kGmHairBox, UiCtlMsgBoxProc, uintptr_t(TextEncodeString(87741)),
                                  nullptr);
            FrAddHandler(box, UiCtlDialogProc, 0);
            FrSend(box, kDlgMsgSetCaption5, TextEncodeString(23));
        }
    }
    void Confirmed() {
        // Built on the player's current word; the sex is flipped only while the gender box is
        // checked.
        Services().send(GmAppearanceWordBuild(hairStyle, hairColour, skin, face, size, GenderChecked() ? 1 : 0));
        Services().playSound(kApplySound);
        FrDestroy(frame);
    }
    uint32_t Draw(uint32_t field, uint32_t p, uint32_t sex) {
        uint32_t sum = 0;
        for (uint32_t variant = 0; variant < 3; ++variant)
            sum += Services().limit(field, variant, p, sex);
        // A draw over all three variants; with limits 4, 3 and 0 this is random() % 7, giving 0 to
        // 6. A zero sum returns 0 instead of dividing by zero.
        return sum ? Services().random() % sum : 0;
    }
    void Randomise() {
        const uint32_t p = Profession(), sex = Sex();
        // Each draw still passes through a setter that clamps it to that choice's highest index;
        // size and sex are left alone.
        SetFace(Draw(kGmLookFace, p, sex));
        SetHairColour(Draw(kGmLookHairColour, p, sex));
        SetHairStyle(Draw(kGmLookHairStyle, p, sex));
        SetSkin(Draw(kGmLookSkinColour, p, sex));
        RefreshCost();
    }
    void GenderChanged() {
        sexFlip = GenderChecked() ? 1 : 0;
        // Re-applies the read state to the checkbox, so box and sexFlip agree.
        FrSend(Child(kGmHairGender), kCtlBtnSetChecked, sexFlip);
        FrSend(Preview(), kGmHairPreviewSexFlip, sexFlip);
        // The other sex can have fewer choices, so the limits are recomputed and every field is
        // set again to clamp it into the new range.
        ComputeLimits();
        SetHairStyle(hairStyle);
        SetHairColour(hairColour);
        SetFace(face);
        SetSkin(skin);
        SetSize(size);
        RefreshCost();
        // The pickers get a base built from current's own choices at slider size 8 with the new
        // flip, replacing the base ComputeLimits just sent.
        const uint32_t base =
            GmAppearanceWordBuild(ChCliAppearanceGet(kGmLookHairStyle, current), ChCliAppearanceGet(kGmLookHairColour, current),
                                  ChCliAppearanceGet(kGmLookSkinColour, current), ChCliAppearanceGet(kGmLookFace, current),
                                  8, sexFlip);
        for (int32_t id = kGmHairStylePicker; id <= kGmHairSkinPicker; ++id)
            FrSend(Child(id), kGmPickerSetBase, base);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        const bool clicked = n->code == kCtlBtnNotifyClicked.code;
        switch (n->childId) {
        case kGmHairApply:
            if (clicked)
                Apply();
            break;
        case kGmHairBox:
            if (n->code == kDlgMsgNotifyButton6.code)
                Confirmed();
            break;
        case kGmHairCancel:
            if (clicked)
                FrDestroy(frame);
            break;
        case kGmHairRandom:
            if (clicked)
                Randomise();
            break;
        case kGmHairGender:
            if (n->code == kCtlBtnNotifyChecked.code || n->code == kCtlBtnNotifyUnchecked.code || clicked)
                GenderChanged();
            break;
        case kGmHairHelm:
            if (n->code == kCtlBtnNotifyChecked.code || n->code == kCtlBtnNotifyUnchecked.code || clicked) {
                uint32_t checked = 0;
                FrSend(Child(kGmHairHelm), kCtlBtnGetChecked, {}, &checked);
                FrSend(Preview(), kGmHairPreviewHelm, checked ? 1 : 0);
            }
            break;
        case kGmHairStylePicker:
        case kGmHairColourPicker:
        case kGmHairFacePicker:
        case kGmHairSkinPicker:
            // Only a chosen item changes the look; other picker notices are ignored.
            if (n->code != kGmPickerNotifyChosen.code)
                break;
            if (n->childId == kGmHairStylePicker)
                SetHairStyle(FrWParam(kGmPickerNotifyChosen, n));
            else if (n->childId == kGmHairColourPicker)
                SetHairColour(FrWParam(kGmPickerNotifyChosen, n));
            else if (n->childId == kGmHairFacePicker)
                SetFace(FrWParam(kGmPickerNotifyChosen, n));
            else
                SetSkin(FrWParam(kGmPickerNotifyChosen, n));
            RefreshCost();
            break;
        case kGmHairSizeSlider:
            // Both live dragging and release update the size, each read through the changed code's
            // parameter.
            if (n->code == kCtlSliderNotifyChanged.code || n->code == kCtlSliderNotifyReleased.code) {
                SetSize(FrWParam(kCtlSliderNotifyChanged, n));
                RefreshCost();
            }
            break;
        default:
            break;
        }
    }
};

}  // namespace

const GmStylistServices& GmStylistServicesInUse() { return *s_services; }
const GmStylistServices* GmStylistGetServices() { return s_services; }
// Null restores the real table, so a test can always undo its doubles.
void GmStylistSetServices(const GmStylistServices* services) { s_services = services ? services : &kReal; }

uint32_t GmAppearanceWordBuild(uint32_t hairStyle, uint32_t hairColour, uint32_t skinColour, uint32_t face,
                               uint32_t size, uint32_t sexFlip) {
    // Every field not given a valid value keeps the player's own.
    uint32_t word = Services().playerWord();
    if (hairStyle < 64)
        word = GmAppearanceWithField(word, kGmLookHairStyle, hairStyle);
    if (hairColour < 32)
        word = GmAppearanceWithField(word, kGmLookHairColour, hairColour);
    if (skinColour < 32)
        word = GmAppearanceWithField(word, kGmLookSkinColour, skinColour);
    if (face < 32)
        word = GmAppearanceWithField(word, kGmLookFace, face);
    // Stored offset by minus 8: size 3 writes 3 − 8, size 8 writes 0; StoredSize reverses this.
    if (size < 16)
        word = GmAppearanceWithField(word, kGmLookSize, (size & 15) - 8);
    if (sexFlip)
        word = GmAppearanceWithField(word, kGmLookSex, ChCliAppearanceGet(kGmLookSex, word) ^ 1);
    return word;
}

uintptr_t GmHairPreviewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmHairPreviewFace.code:
    case kGmHairPreviewSexFlip.code:
    case kGmHairPreviewHairColour.code:
    case kGmHairPreviewHairStyle.code:
    case kGmHairPreviewSize.code:
    case kGmHairPreviewSkin.code:
    case kGmHairPreviewHelm.code: {
        // Each preview code writes one field and redraws the doll.
        auto* p = UiCtlInstanceGetObject<CHairPreviewFrame>(m);
        uint32_t* fields[] = {&p->face, &p->sexFlip, &p->hairColour, &p->hairStyle, &p->size, &p->skin, &p->helm};
        // The preview codes all carry the value alike, in field order.
        *fields[m->code - kGmHairPreviewFace.code] = FrWParam(kGmHairPreviewFace, w);
        // A new size shows at once; every other change fades the doll in.
        p->Refresh(m->code != kGmHairPreviewSize.code);
        return 0;
    }
    case kItCliEventEquipped.code:
    case kItCliEventUnequipped.code:
        // Equipment changes redress the doll with a fade, then still reach the default handler.
        UiCtlInstanceGetObject<CHairPreviewFrame>(m)->Refresh(true);
        return FrDefProc(m, w, l);
    // These codes arrive before any instance exists or after it is gone, so they are answered here
    // instead of reaching the instance.
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    default:
        return UiCtlInstance<CHairPreviewFrame>(m, w, l);
    }
}

// The same codes are answered here, for the same reason as in the preview procedure; every other
// code goes to the window instance.
uintptr_t GmHairStyleProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code || m->code == kFrCodeFirstUse.code || m->code == kFrCodeLastFrame.code)
        return 0;
    return UiCtlInstance<CHairStyleFrame>(m, w, l);
}
