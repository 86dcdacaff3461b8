/*
 * Draws one objective row as a multi-line text child plus a bullet child, which is left out when
 * the frame has kQuestTaskNoBullet at creation. The bullet is docked at the top left, and the text
 * fills the rest, centred vertically. SetDone recolours both children, and SetText replaces the
 * text. QuestTaskProc sends the set-done and set-text codes to the instance object, answers 0 to
 * any other code at or above kFrFirstControlCode, and passes everything else to the shared
 * instance handler, which creates and drives the class.
 */
#include "Quest.h"
#include "QuestLocal.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrRect.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"

// One objective row of the detail panes: a bullet unless the row's style
// says none, and the objective's text, grey once it is done.

namespace {

constexpr int32_t kChildBullet = 0, kChildText = 1;
constexpr uint32_t kColourOpen = 0xFFF0F0F0, kColourDone = 0xFFA0A0A0;
constexpr uint32_t kEffectsDone = 128;
// The bullet's width is cut from the rectangle, so the text is docked in whatever space is left to
// its right.
constexpr uint32_t kBulletDock = kFrDockTop | kFrDockLeft | kFrDockCutWidth;

// Returns 0 for a missing child and for one being torn down, so every step below skips a child
// that is going away.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CQuestTaskFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // The creation parameter's first word carries the QuestTaskParam pointer.
        const auto* param = reinterpret_cast<const QuestTaskParam*>(create[0]);
        ASSERT(param);
        FrCreate(frame, 0x300, kChildText, CtlTextMlProc, 0, nullptr);
        // The style is read only here, so changing it later neither adds nor removes a bullet.
        if (!FrTestStyle(frame, kQuestTaskNoBullet))
            FrCreate(frame, 0, kChildBullet, UiCtlBulletProc, 0, nullptr);
        // Runs after both children exist, so the done state reaches the bullet as well as the
        // text.
        SetDone(param->done);
        SetText(param->text);
    }
    void OnQueryInsets(float* insets) override {
        insets[0] = 0;
        insets[1] = 1.0f;
        insets[2] = 0;
        insets[3] = 1.0f;
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame bullet = Live(frame, kChildBullet))
            FrDock(bullet, kBulletDock, &rect, nullptr);
        if (HFrame text = Live(frame, kChildText))
            FrDock(text, kFrDockLeft | kFrDockCentre, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        if (HFrame bullet = Live(frame, kChildBullet))
            FrDockMeasure(bullet, kBulletDock, &rect, &total, nullptr);
        if (HFrame text = Live(frame, kChildText))
            FrDockMeasure(text, kFrDockLeft | kFrDockCentre | kFrDockCutWidth, &rect, &total, nullptr);
        *m->size = total;
    }

    void SetDone(uint32_t done) {
        const uint32_t colour = done ? kColourDone : kColourOpen;
        if (HFrame text = Live(frame, kChildText)) {
            FrSend(text, kCtlTextMlSetColour, &colour);
            // An open objective gets effects 0, which clears the done effect when a task is
            // reopened.
            FrSend(text, kCtlTextMlSetEffects, done ? kEffectsDone : 0);
        }
        if (HFrame bullet = Live(frame, kChildBullet))
            FrSend(bullet, kUiCtlBulletSetFirst, done ? 1u : 0u);
    }
    void SetText(const uint16_t* text) {
        // The text must be non-null and non-empty.
        ASSERT(text && text[0]);
        if (HFrame child = Live(frame, kChildText))
            CtlTextMlSetText(child, text);
    }
};

}  // namespace

uintptr_t QuestTaskProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kQuestTaskSetDone.code:
        UiCtlInstanceGetObject<CQuestTaskFrame>(m)->SetDone(FrWParam(kQuestTaskSetDone, w));
        return 0;
    case kQuestTaskSetText.code:
        UiCtlInstanceGetObject<CQuestTaskFrame>(m)->SetText(FrWParam(kQuestTaskSetText, w).words);
        return 0;
    default:
        // Control codes this row does not handle are answered with 0 rather than passed to the
        // instance handler.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CQuestTaskFrame>(m, w, l);
    }
}
