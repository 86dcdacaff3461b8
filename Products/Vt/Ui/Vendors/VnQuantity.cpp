/*
 * A labelled number field for choosing a count: a digits-only edit and a spinner share one value,
 * which is kept between step and maximum and at a whole number of steps. Typing sets the value
 * without rewriting the field, while the spinner and the set messages do rewrite it, and losing
 * the focus writes the clamped value back. Only changes made by typing or by the spinner notify
 * the parent with kVnQuantityNotifyValue. VnQuantityProc answers the get and set messages itself
 * and hands the remaining frame codes to the window object.
 */
#include "VnLocal.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrText.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiSpinner.h"

namespace {

constexpr uint32_t kTextLabel = 1044;
// Ten digits hold any 32-bit count; the edit's maximum counts the 0.
constexpr uint32_t kDigits = 10;

class CVnQuantity : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        FrCreate(frame, 0x28000, kVnQuantityChildLabel, CtlTextProc, uintptr_t(TextEncodeString(kTextLabel)),
                 L"TxtLabel");
        HFrame edit = FrCreate(frame, kCtlEditDigits, kVnQuantityChildEdit, UiCtlEditProc, 0, L"Edit");
        FrSend(edit, kCtlEditSetMaximum, kDigits + 1);
        HFrame spinner = FrCreate(frame, 0x8000, kVnQuantityChildSpinner, UiSpinnerProc, 0, L"Spinner");
        const UiSpinnerRange range = {0, 1};
        FrSend(spinner, kUiSpinnerSetRange, &range);
        // Step and maximum are stored before Set so that the first clamp uses them. Without a
        // parameter all three stay 1. Set does not notify here because nothing has been shown yet.
        if (const auto* param = reinterpret_cast<const VnQuantityParam*>(create[0])) {
            step = param->step;
            maximum = param->maximum;
            Set(param->value, false, false);
        }
        // Set skips the write when the clamped value equals the starting 1, so the field is
        // written here in every case.
        WriteText();
        FrSetLayoutName(frame, L"VnQuantity");
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kVnQuantityChildEdit) {
            switch (n->code) {
            case kCtlEditNotifyChanged.code:
                Typed();
                break;
            case kCtlEditNotifyFocusLost.code:
                WriteText();
                break;
            case kCtlEditNotifyEnter.code:
            case kCtlEditNotifyEscape.code:
            case kCtlEditNotifyTab.code:
                // These keys only drop the focus, because each change of the text has already been
                // taken as the value.
                FrSetFocus(0);
                break;
            default:
                break;
            }
        } else if (n->childId == kVnQuantityChildSpinner) {
            if (n->code == kUiSpinnerNotifyDown.code)
                Step(-1);
            else if (n->code == kUiSpinnerNotifyUp.code)
                Step(+1);
        }
    }

    // Label, field and spinner side by side.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        Vec2 label{}, spinner{};
        FrMeasure(&label, Child(kVnQuantityChildLabel), {0, 0});
        FrMeasure(&spinner, Child(kVnQuantityChildSpinner), {0, h});
        // A spinner that measures 0 wide gets half the height. At h = 20 it takes 10 units at the
        // right edge, and the edit fills the space from label.x + 4 up to it.
        const float spin = spinner.x > 0 ? spinner.x : h / 2;
        VnPlace(Child(kVnQuantityChildLabel), {0, 0, label.x, h});
        VnPlace(Child(kVnQuantityChildSpinner), {w - spin, 0, w, h});
        VnPlace(Child(kVnQuantityChildEdit), {label.x + 4, 0, w - spin, h});
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 label{};
        FrMeasure(&label, Child(kVnQuantityChildLabel), {0, 0});
        // The control is 1.5 font heights tall and reserves five font heights of edit after the
        // label and its 4-unit gap. With a 12-unit font that is 18 tall and label.x + 64 wide.
        const float h = FrGetFontHeight(frame) * 1.5f;
        *m->size = {label.x + 4 + FrGetFontHeight(frame) * 5, h};
    }

    // Above the maximum is the maximum (even one below the step), below the
    // step the step, else a whole number of steps.
    uint32_t Clamp(uint32_t v) const {
        // For example, with step 5 and maximum 23: 30 gives 23, 3 gives 5 and 17 gives 15. A step
        // of 0 divides by 1 and leaves v unchanged.
        if (maximum < v)
            return maximum;
        if (v < step)
            return step;
        const uint32_t s = step ? step : 1;
        return s * (v / s);
    }

    void Set(uint32_t v, bool writeText, bool notify) {
        const uint32_t clamped = Clamp(v);
        // An unchanged value neither rewrites the field nor notifies, so keystrokes that clamp to
        // the same count send nothing.
        if (clamped == value)
            return;
        value = clamped;
        if (writeText)
            WriteText();
        if (notify)
            FrNotify(frame, kVnQuantityNotifyValue, value);
    }

    // The field keeps what was typed: a number above the maximum shows as
    // typed until the field loses the focus.
    void Typed() {
        HFrame edit = Child(kVnQuantityChildEdit);
        const uint32_t length = FrAsk(edit, kCtlEditGetLength);
        wchar_t text[kDigits + 2] = {};
        // At most 12 characters are read into the 12-character buffer; a shorter text is read
        // along with its terminator.
        CtlEditGetText(edit, text, length < kDigits + 1 ? length + 1 : kDigits + 2);
        Set(StrToUintW(text, nullptr, 10), false, true);
    }

    // Steps wrap in 32 bits: past the top is the maximum, below 0 the step.
    void Step(int32_t d) {
        // uint32_t(-1) * step is step below value modulo 2^32, so a wrap shows up as n moving the
        // wrong way. For example, value 4294967290 with step 10 going up gives 4, which is
        // replaced by maximum.
        uint32_t n = value + uint32_t(d) * step;
        if (d > 0 && n < value)
            n = maximum;
        else if (d < 0 && n > value)
            n = step;
        Set(n, true, true);
    }

    void WriteText() {
        wchar_t text[kDigits + 2] = {};
        // The buffer holds the ten digits of any value plus the terminator.
        StrPrintfW(text, kDigits + 1, L"%u", value);
        CtlEditSetText(Child(kVnQuantityChildEdit), text);
    }

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    uint32_t step = 1;
    uint32_t maximum = 1;
    uint32_t value = 1;
};

}  // namespace

// SetStep only stores the step and leaves the current value until the next Set. SetMax re-clamps
// the value and rewrites the field without notifying, and SetValue does the same.
uintptr_t VnQuantityProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kVnQuantityGetValue.code:
        ASSERT(l);
        *FrLParam(kVnQuantityGetValue, l) = UiCtlInstanceGetObject<CVnQuantity>(m)->value;
        return 0;
    case kVnQuantitySetStep.code:
        UiCtlInstanceGetObject<CVnQuantity>(m)->step = FrWParam(kVnQuantitySetStep, w);
        return 0;
    case kVnQuantitySetMax.code: {
        CVnQuantity* q = UiCtlInstanceGetObject<CVnQuantity>(m);
        q->maximum = FrWParam(kVnQuantitySetMax, w);
        q->Set(q->value, true, false);
        return 0;
    }
    case kVnQuantitySetValue.code:
        UiCtlInstanceGetObject<CVnQuantity>(m)->Set(FrWParam(kVnQuantitySetValue, w), true, false);
        return 0;
    default:
        break;
    }
    // Control codes not handled above answer 0 without default processing; lower codes go to the
    // window object.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CVnQuantity>(m, w, l);
}
