/*
 * Shows one example skill described two ways, concise and full, with a button under each, and
 * records which form the player picks. ActConciseOfferProc adds the dialog handler once the frame
 * is created and sends all other non-control messages to a CConciseSkillTextOffer instance.
 * OnCreate makes the five children. OnMeasure and Width size the window from those children, and
 * OnSizeChanged stacks them from the top. A click on either button goes through Answer, which
 * stores the choice, switches the offer off, notifies the parent, and then closes the window
 * unless the parent already has.
 */
#include "ActConcise.h"
#include "ActCodes.h"
#include "CtlButton.h"
#include "ConstSkill.h"
#include "CtlTextMl.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmApi.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"

namespace {

// The window is never narrower than this, even when every child measures smaller.
constexpr float kMinWidth = 400.0f;

// Returns the child only while it exists and is not being torn down, otherwise 0, so no caller
// measures or moves a dying frame.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// A width of 0 asks for the child's natural size, which is how buttons are measured. A missing or
// dying child measures {0, 0}, so it adds nothing to the sums below.
Vec2 Measured(HFrame parent, int32_t id, float width) {
    Vec2 size = {0, 0};
    if (HFrame child = Live(parent, id))
        FrMeasure(&size, child, {width, 0});
    return size;
}

class CConciseSkillTextOffer : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x20300, kActConciseChildConcise, UiCtlButtonProc, uintptr_t(TextEncodeString(81865)),
                 nullptr);
        FrCreate(frame, 0x20300, kActConciseChildFull, UiCtlButtonProc, uintptr_t(TextEncodeString(81866)), nullptr);
        FrCreate(frame, 768, kActConciseChildIntro, CtlTextMlProc, uintptr_t(TextEncodeString(81867)), nullptr);
        // The example skill is a compiled-in id; a table without its row
        // (a test's) shows the texts without it.
        const bool known = kActConciseSkill < ConstSkillTable().Count();
        // Without the row, the name and both descriptions all fall back to the same placeholder
        // text.
        const uint16_t* name = known ? TextEncodeString(ConstSkillGet(kActConciseSkill)->nameId)
                                     : TextEncodeString(kGmTextNone);
        // The call with 1 feeds the concise text child and the call with 0 feeds the full one.
        const uint16_t* concise = known ? GmApiGetSkillDescription(kActConciseSkill, 1) : TextEncodeString(kGmTextNone);
        const uint16_t* full = known ? GmApiGetSkillDescription(kActConciseSkill, 0) : TextEncodeString(kGmTextNone);
        FrCreate(frame, 768, kActConciseChildConciseText, CtlTextMlProc,
                 uintptr_t(TextEncodeStringArgs(81868, 8, name, 11, concise, 0)), nullptr);
        FrCreate(frame, 768, kActConciseChildFullText, CtlTextMlProc,
                 uintptr_t(TextEncodeStringArgs(81869, 8, name, 11, full, 0)), nullptr);
    }
    // The preferences are written before the notification, so a parent that reacts to it already
    // sees the stored choice. The frame is copied to a local first because the parent may destroy
    // this object while handling the notification.
    void Answer(uint32_t concise) {
        PrSetFlag(kActConcisePrefConcise, concise);
        PrSetFlag(kActConcisePrefOffer, 0);
        const HFrame self = frame;
        FrNotify(self, concise ? kActConciseNotifyConcise : kActConciseNotifyFull);
        // The parent may have ended the dialog on the notification.
        if (FrIsValid(self) && !FrIsDestroying(self))
            FrDestroy(self);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Only button clicks matter here; notifications from the text children fall through
        // untouched.
        if (n->code != kCtlBtnNotifyClicked.code)
            return;
        if (n->childId == kActConciseChildConcise)
            Answer(1);
        else if (n->childId == kActConciseChildFull)
            Answer(0);
    }
    // Starts from the wider of kMinWidth and the two buttons at natural size, then widens if any
    // text, wrapped to that width, still measures wider. With buttons of 180 and 220 the result is
    // 400, and the texts are then measured at 400.
    float Width() const {
        float width = kMinWidth;
        for (int32_t id : {kActConciseChildConcise, kActConciseChildFull}) {
            const float w = Measured(frame, id, 0).x;
            if (w > width)
                width = w;
        }
        // Each text is measured against the width fixed by the buttons, not against the other
        // texts.
        const float buttons = width;
        for (int32_t id : {kActConciseChildIntro, kActConciseChildConciseText, kActConciseChildFullText}) {
            const float w = Measured(frame, id, buttons).x;
            if (w > width)
                width = w;
        }
        return width;
    }
    // Children are placed top-down, with top starting at clientHeight and decreasing. Texts take
    // the full width at x 0, and buttons keep their natural width, centred: in a 500-wide window a
    // 200-wide button sits at x 150.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float f = FrGetFontHeight(frame);
        const float width = r->clientWidth;
        float top = r->clientHeight;
        // From the top: each child's height and the space below it.
        const struct {
            int32_t id;
            bool text;
            float spaceAfter;
        } kOrder[] = {{kActConciseChildIntro, true, 2 * f},      {kActConciseChildFullText, true, f},
                      {kActConciseChildFull, false, 2 * f},      {kActConciseChildConciseText, true, f},
                      {kActConciseChildConcise, false, 0}};
        for (const auto& o : kOrder) {
            HFrame child = Live(frame, o.id);
            if (!child)
                continue;
            const Vec2 size = Measured(frame, o.id, o.text ? width : 0);
            const float w = o.text ? width : size.x;
            FrSetRect(child, {o.text ? 0 : (width - w) / 2, top - size.y}, {w, size.y});
            // Each child's height plus its gap below is used up, so the next child starts under
            // it.
            top -= size.y + o.spaceAfter;
        }
    }
    // The 6 font heights equal the gaps in OnSizeChanged: 2f + f + 2f + f + 0. Texts are measured
    // at the final width, so their wrapped heights match the layout.
    void OnMeasure(const FrMeasureRecord* m) override {
        const float f = FrGetFontHeight(frame);
        const float width = Width();
        float height = 6 * f;
        for (int32_t id : {kActConciseChildConcise, kActConciseChildFull})
            height += Measured(frame, id, 0).y;
        for (int32_t id : {kActConciseChildIntro, kActConciseChildConciseText, kActConciseChildFullText})
            height += Measured(frame, id, width).y;
        *m->size = {width, height};
    }
};

}  // namespace

// Control codes at or above kFrFirstControlCode are answered with 0 and never reach the instance.
// Created falls through after the handler is added, so the instance still sees it.
uintptr_t ActConciseOfferProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodePreCreate.code:
            *FrWParam(kFrCodePreCreate, w)->style |= 0x30;
            return 0;
        case kFrCodeCreated.code:
            FrAddHandler(m->frame, UiCtlDialogProc, 0);
            break;
        default:
            if (m->code >= kFrFirstControlCode)
                return 0;
            break;
    }
    return UiCtlInstance<CConciseSkillTextOffer>(m, w, l);
}
