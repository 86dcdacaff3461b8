/*
 * Shows a queued hint: a text with an optional picture, either a skill image for kinds 6 to 13 or
 * a material loaded from the record's texture file. CHintItem builds its children on create and
 * relies on GmPopupItem for timing and fading. The display time comes from the record's
 * milliseconds, or from the text's reading time once the text reports it is decoded. The picture
 * is placed against the side nearer the screen's middle, and a move across the middle triggers a
 * new layout. Reads go through s_services so tests can replace them.
 */
#include "GmHint.h"
#include "ChCli.h"
#include "ChCliSkillBar.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "GmApi.h"
#include "GmCtlSkImage.h"
#include "GmPopupItem.h"
#include "GmViewLocal.h"
#include "GrMaterial.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "Log.h"
#include "Prop.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiFrameQueue.h"
#include <algorithm>
#include <cstddef>

namespace {

enum : uint32_t {
    kTextStyle = 0x300,
    kImageStyle = 0x8000,
    kFirstSkillKind = 6,
    kLastSkillKind = 13,
};
constexpr float kGap = 4.0f, kImageSide = 96.0f, kSkillSide = 64.0f;

// Returns 0 when no character is set in the property store, otherwise the skill in that bar slot
// of the controlled agent.
uint32_t SlotSkill(uint32_t slot) {
    if (!PropGet(kPropSlotCharacter))
        return 0;
    uint32_t skill = 0, copy = 0;
    ChCliGetSkillBarSlot(ChCliGetControlledAgentId(), slot, &skill, &copy);
    return skill;
}
// Returns null when the texture cannot be loaded. The texture handle is closed once the material
// is made, and the caller closes the returned material.
HHandle ImageMaterial(uint32_t fileId) {
    wchar_t name[4] = {};
    FileIdToName(fileId, name);
    HHandle texture = GrTextureLoad(name, 16);
    if (!texture)
        return nullptr;
    const uint32_t op = 7, stageFlags = 18;
    HHandle material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    return material;
}
const GmHintServices kReal = {SlotSkill, ImageMaterial};
const GmHintServices* s_services = &kReal;

class CHintItem : public GmPopupItem {
public:
    uint32_t kind = kGmHintNoKind;
    // Starts at 1 and is corrected by the first OnPlacementChanged.
    uint32_t right = 1;  // on the right half of the screen (until the first check)

    HFrame Picture() const {
        if (HFrame skill = FrGetChild(frame, kGmHintChildSkill))
            return skill;
        return FrGetChild(frame, kGmHintChildImage);
    }
    Vec2 PictureSize() const {
        if (FrGetChild(frame, kGmHintChildSkill))
            return {kSkillSide, kSkillSide};
        if (FrGetChild(frame, kGmHintChildImage))
            return {kImageSide, kImageSide};
        return {0, 0};
    }

    void OnCreate(const uintptr_t* create) override {
        auto* hint = reinterpret_cast<const GmViewHintRecord*>(create[0]);
        FrAddHandler(frame, UiCtlHintProc, 0);
        kind = hint->kind;
        // Milliseconds become seconds, for example 2500 becomes 2.5. A zero leaves display as it
        // was, so Measured sets it from the reading time instead.
        if (hint->ms)
            display = float(hint->ms) * 0.001f;
        HFrame text = FrCreate(frame, kTextStyle, kGmHintChildText, CtlTextProc, uintptr_t(hint->text), nullptr);
        FrMouseSetFlags(text, 0, 0xFFFFFFFFu);
        // Skill kinds show nothing when the slot is empty; the texture is used only by other
        // kinds.
        if (kind >= kFirstSkillKind && kind <= kLastSkillKind) {
            if (uint32_t skill = s_services->slotSkill(kind - kFirstSkillKind)) {
                HFrame image = FrCreate(frame, 0, kGmHintChildSkill, GmCtlSkImageProc, 0, nullptr);
                FrSend(image, kGmSkImageSetSkillTyped, skill);
            }
        } else if (hint->texture) {
            HHandle material = s_services->imageMaterial(hint->texture);
            if (!material) {
                LogPrintfA(2, "GmHintItemProc(): hint picture %u cannot be loaded; shown without it", hint->texture);
            } else {
                HFrame image = FrCreate(frame, kImageStyle, kGmHintChildImage, CtlImgProc, 0, nullptr);
                const CtlImgImage picture = {material, {1, 1}, {0, 0}, {kImageSide, kImageSide}};
                FrSend(image, kCtlImgSetImage, &picture);
                HandleClose(material);
            }
        }
        // Starts fully transparent; the popup base fades it in when shown.
        FrSetAlpha(frame, 0);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId == kGmHintChildText && notify->code == kCtlTextNotifyDecoded.code)
            Measured();
    }
    // Compares the frame's centre with the middle of the screen. Only a change of side requests a
    // layout, which moves the picture.
    void OnPlacementChanged(const FrMovedRecord*) override {
        Vec2 size{}, centre{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&centre, frame, {size.x / 2, size.y / 2}, 0);
        Vec2 screen{};
        FrGetScreenSize(&screen);
        const uint32_t nowRight = centre.x > screen.x / 2 ? 1 : 0;
        if (nowRight != right) {
            right = nowRight;
            FrRequestLayout(frame);
        }
    }
    // For example, with w 300 and a 96 picture: on the right the picture sits at x 0 and the text
    // spans 100 to 300; on the left the picture sits at 204 and the text spans 0 to 200.
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        const float w = laid->clientWidth, h = laid->clientHeight;
        float textX0 = 0, textX1 = w;
        if (HFrame picture = Picture()) {
            const Vec2 p = PictureSize();
            // Against the edge nearer the screen's middle.
            const float x = right ? 0 : w - p.x;
            FrSetRect(picture, {x, h - p.y}, p);
            if (right)
                textX0 = std::min(w, p.x + kGap);
            else
                textX1 = std::max(0.0f, w - p.x - kGap);
        }
        if (HFrame text = FrGetChild(frame, kGmHintChildText)) {
            Vec2 size{};
            FrMeasure(&size, text, {textX1 - textX0, 0});
            FrSetRect(text, {textX0, h - size.y}, {textX1 - textX0, size.y});
        }
    }
    // For example, with 300 available and a 64 skill picture, used is 68 and the text is measured
    // within 232. An available width of 0 or less gives the text a width of 0.
    void OnMeasure(const FrMeasureRecord* measure) override {
        const Vec2 p = PictureSize();
        const float used = p.x > 0 ? p.x + kGap : 0;
        const float rest = measure->availableWidth > 0 ? std::max(0.0f, measure->availableWidth - used) : 0;
        Vec2 text{};
        FrMeasure(&text, FrGetChild(frame, kGmHintChildText), {rest, 0});
        *measure->size = {used + text.x, std::max(p.y, text.y)};
    }

    // Does nothing once a display time is set. Otherwise it measures the reading time of the
    // displayed text, or of an empty string when there is none.
    void Measured() {
        if (display != 0)
            return;
        Array<wchar_t> shown;
        FrSend(FrGetChild(frame, kGmHintChildText), kCtlTextGetDisplay, {}, &shown);
        GmPopupItem::Measured(GmApiTextReadTime(shown.Count() ? shown.Data() : L""));
    }

protected:
    // Broadcasts the kind on each show so other windows can react to what the hint is about.
    void Shown() override {
        FrBroadcast(kGmEvtHintShown, kind);
        FrActivateWindow(frame);
    }
};

}  // namespace

const GmHintServices* GmHintGetServices() { return s_services; }
void GmHintSetServices(const GmHintServices* services) { s_services = services ? services : &kReal; }

uintptr_t GmHintItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return GmPopupItemProc<CHintItem, true>(m, w, l);
}

// Refused when the text is missing or invalid, when the hint window is placed away, or when the
// view has no hint queue.
void GmViewQueueHint(HFrame view, const GmViewHintRecord* hint) {
    if (!hint || !hint->text || !TextIsValid(hint->text)) {
        LogPrintfA(2, "GmViewQueueHint(): a hint without a valid text; not shown");
        return;
    }
    if (GmViewGetState()->hideMask[kGmViewChildHint] & (1u << kGmHidePlacement))
        return;
    HFrame queue = FrGetChild(view, kGmViewChildHint);
    if (!queue)
        return;
    // The queue is keyed by hint id, so a hint already queued is not added a second time.
    if (FrSend(queue, kUiFrameQueueGetChild, hint->id))
        return;  // that hint is queued already
    UiFrameQueueCreateChild(queue, 0, int32_t(hint->id), GmHintItemProc, uintptr_t(hint));
}
