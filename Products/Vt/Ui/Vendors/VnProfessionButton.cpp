#include "FrCodes.h"
#include "VnLocal.h"
#include <iterator>
#include "ConstChar.h"
#include "CtlButton.h"
#include "File.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrTip.h"
#include "Log.h"
#include "TextApi.h"
#include "UiTip.h"

// The profession buttons of the trader's offer filter: the engine's toggle
// button below, this procedure drawing its face from three image lists
// that every profession button shares. The profession lives in the
// button's own word.

namespace {

constexpr float kSize = 32;
constexpr uint32_t kIconFile = 152638, kOnFile = 152641, kOverFile = 152639;

// Icon columns by profession; 0 (none chosen) and 11 (no profession) look
// alike.
const uint32_t kColumns[] = {10, 0, 1, 5, 4, 2, 3, 6, 7, 9, 8, 10};
static_assert(std::size(kColumns) == kVnProfessionNone + 1);

HFrameImageList s_icons = 0, s_on = 0, s_over = 0;

HFrameImageList MakeList(uint32_t format, uint32_t stageOp, uint32_t flags, ImgSize page, uint32_t file,
                         uint32_t count) {
    wchar_t name[16] = {};
    FileIdToName(file, name);
    return FrImageListCreateFromTexture(format, stageOp, flags, {32, 32}, page, name, count);
}

void Draw(const FrMessage* m, const FrBoxRequest* r) {
    const uint32_t profession = uint32_t(*m->userData);
    uint32_t pressed = 0, checked = 0;
    FrSend(m->frame, kCtlBtnGetPressed, {}, &pressed);
    FrSend(m->frame, kCtlBtnGetChecked, {}, &checked);
    FrAddImageListImage(m->frame, r->rect, s_icons, VnProfessionButtonImage(profession, pressed != 0), r->layer,
                        r->model);
    if (checked)
        FrAddImageListImage(m->frame, r->rect, s_on, 0, r->layer + 1, nullptr);
    if (FrIsMouseOver(m->frame))
        FrAddImageListImage(m->frame, r->rect, s_over, 0, r->layer + 2, nullptr);
}

// The name of the profession as the tooltip; the no-profession value has
// no name and keeps the button without one.
void SetProfession(HFrame button, uintptr_t* word, uint32_t profession) {
    *word = profession;
    if (profession < kConstCharProfessionCount) {
        const uint16_t* name = TextEncodeString(ConstCharProfessionNameId(profession));
        uint32_t length = 0;
        while (name[length])
            ++length;
        FrSetTip(button, 0, UiTipTextProc, name, (length + 1) * sizeof(uint16_t));
    } else {
        FrClearTip(button);
    }
    FrClearContent(button);
}

}  // namespace

uint32_t VnProfessionButtonImage(uint32_t profession, bool pressed) {
    ASSERT(profession <= kVnProfessionNone);
    return kColumns[profession] * 2 + (pressed ? 1 : 0);
}

uintptr_t VnProfessionButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* r = FrWParam(kFrCodePreCreate, w);
        *r->base = CtlBtnProc;
        // A member of a radio group stays a radio button: with the check
        // box bit the engine button would toggle alone, and a row of
        // profession filters could end with none or two checked.
        if (!(*r->style & kCtlBtnRadio))
            *r->style |= kCtlBtnCheckBox;
        return 0;
    }
    case kFrCodeFirstUse.code:
        ASSERT(!s_icons && !s_on && !s_over);
        s_icons = MakeList(0, 7, 18, {256, 128}, kIconFile, 22);
        s_on = MakeList(17, 7, 18, {32, 32}, kOnFile, 1);
        s_over = MakeList(21, 14, 0x100000, {32, 32}, kOverFile, 1);
        return 0;
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_icons);
        HandleCloseIfSet(s_on);
        HandleCloseIfSet(s_over);
        s_icons = s_on = s_over = 0;
        return 0;
    case kFrCodeCreate.code:
        *m->userData = kVnProfessionNone;
        FrSetTipPlacement(m->frame, 8, 1, {0, 0});
        break;
    case kFrCodeBoxRequest.code: {
        const auto* r = FrWParam(kFrCodeBoxRequest, w);
        if (r && r->kind == 0) {
            Draw(m, r);
            return 0;
        }
        break;
    }
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = insets[1] = insets[2] = insets[3] = 0;
        return 0;
    }
    case kFrCodeMeasure.code: {
        const auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = {kSize, kSize};
        return 0;
    }
    case kVnProfessionGet.code:
        ASSERT(l);
        *FrLParam(kVnProfessionGet, l) = uint32_t(*m->userData);
        return 0;
    case kVnProfessionSet.code:
        ASSERT(w <= kVnProfessionNone);
        SetProfession(m->frame, m->userData, FrWParam(kVnProfessionSet, w));
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
