/*
 * Builds a colour picker control: a grid of radio-button swatches, each drawing a frame cell from
 * a shared atlas and a tinted patch from the picker's own image list. The picker procedure makes
 * the atlas on the control's first use and frees it on the last frame. Each picker creates one
 * swatch child per value, and Build clones the atlas's blank cell once per value, tints it through
 * TintOf and stores it in that swatch's slot. Build then hands every swatch the atlas and the
 * list. Swatches ease their scale toward a lit or a small size on each time step. A click reaches
 * the picker through OnChildNotify, which records the selection and notifies the parent.
 */
#include "GmCtlColorPick.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "UiCtlSmall.h"
#include "ConstColor.h"
#include "ConstItem.h"
#include "CtlButton.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "FrTime.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "ImgFmt.h"
#include "Log.h"
#include "UiCtlInstance.h"
#include <cmath>

namespace {

constexpr const char* kSource = "GmCtlColorPick";
constexpr uint32_t kAtlasFile = 175123;  // 128 x 32: frame, -, highlighted frame, blank patch
// Cells are counted left to right in the 32 by 32 grid that MakeAtlas lays over the 128 by 32
// texture.
constexpr uint32_t kCellFrame = 0, kCellFrameLit = 2, kCellBlank = 3;
constexpr uint32_t kStageOp = 7;
constexpr uint32_t kTextureFlags = 0x192;
constexpr uint32_t kSwatchStyle = 0x70000;
constexpr uint32_t kFrCodeTimeStep = 61;
// An idle swatch is drawn at 85% of its rect and a lit one at full size; kSmoothSeconds sets how
// quickly OnTimeStep moves between them.
constexpr float kSmallScale = 0.85f, kLitScale = 1.0f, kSmoothSeconds = 0.075f;
// The swatch creates its highlight ring under this child id and finds it again by the same id in
// OnPaint and OnSizeChanged.
constexpr int32_t kHighlightChild = 0;

// The swatch atlas, shared by every picker from the procedure's first use
// to the framework's shutdown.
HFrameImageList s_atlas = nullptr;
// Guards against a second MakeAtlas; FreeAtlas clears it, so a later first use can make the atlas
// again.
bool s_atlasMade = false;

// Runs on kFrCodeFirstUse and asserts if the atlas already exists without an intervening
// FreeAtlas.
void MakeAtlas() {
    if (s_atlasMade)
        AssertFail("", kSource, __LINE__);
    s_atlasMade = true;
    wchar_t name[4];
    FileIdToName(kAtlasFile, name);
    // 32 by 32 cells over a 128 by 32 texture give four cells in one row, matching the kCell
    // indices.
    s_atlas = FrImageListCreateFromTexture(IMG_FORMAT_DXT3, kStageOp, kTextureFlags, {32, 32}, {128, 32}, name, 4);
}

void FreeAtlas() {
    HandleCloseIfSet(s_atlas);
    s_atlas = nullptr;
    s_atlasMade = false;
}

// The tint of a value: dye values through the item colour tables, palette
// values through the tabard palette.
void TintOf(uint32_t kind, uint32_t value, float out[5]) {
    // Kind 0 selects the dye tables and every other kind the palette; both fill the five tint
    // components that Build passes in order to GrTextureAdjustColor.
    if (kind == 0) {
        ConstItemColorGetDye(value, kConstItemFlagDyeColors, 0, out);
        return;
    }
    ConstColor::CTint tint = {};
    ConstColorTabardTintPacked(value, &tint);
    for (int i = 0; i < 5; ++i)
        out[i] = tint.t[i];
}

class CSwatch : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // The picker passes the image-list slot it allocated for this swatch as the create
        // parameter.
        slot = uint32_t(create[0]);
        HFrame highlight = FrCreate(frame, 0, kHighlightChild, UiCtlAnimSelectionProc, 0, nullptr);
        FrShow(highlight, 0);
        FrSetPriority(highlight, 2);
        // The ring lies over the swatch: presses go through it to the swatch.
        FrMouseSetFlags(highlight, 0, kFrMouseAtCreation);
        // Subscribing to the time-step broadcast is what makes OnTimeStep run, and with it the
        // scale easing.
        FrRegisterBroadcast(frame, kFrCodeTimeStep);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        // Only layer bit 0 is drawn; other paint passes leave the swatch empty.
        if (!(paint->layers & 1))
            return;
        uint32_t checked = 0, second = 0;
        FrSend(frame, kCtlBtnGetChecked, {}, &checked);
        FrSend(frame, kCtlBtnGetPressed, {}, &second);
        bool lit;
        // A checked or pressed swatch shows the ring and is lit; otherwise only hover or focus
        // lights it, without the ring.
        if (checked || second) {
            FrShow(FrGetChild(frame, kHighlightChild), 1);
            lit = true;
        } else {
            FrShow(FrGetChild(frame, kHighlightChild), 0);
            lit = FrIsMouseOver(frame) || FrIsFocus(frame);
        }
        target = lit ? kLitScale : kSmallScale;
        FrSetPriority(frame, lit ? 1 : 0);
        // The rect is centred and scaled: a 40 by 40 swatch at scale 0.85 gives w = h = 34 and a
        // rect from 3 to 37 on both axes.
        const float w = paint->width * scale, h = paint->height * scale;
        const FrRect r = {(paint->width - w) * 0.5f, (paint->height - h) * 0.5f, (paint->width + w) * 0.5f,
                          (paint->height + h) * 0.5f};
        // Nothing is drawn until SetImages has supplied handles; a blank swatch draws its frame
        // but no patch.
        if (frames)
            FrAddImageListImage(frame, r, frames, lit ? kCellFrameLit : kCellFrame, 1, nullptr);
        if (patches && !blank)
            FrAddImageListImage(frame, r, patches, slot, 0, nullptr);
    }
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        FrSetRect(FrGetChild(frame, kHighlightChild), {0, 0}, {laidOut->clientWidth, laidOut->clientHeight});
    }
    void OnTimeStep(const FrTimeStepRecord*) override {
        float smoothed = 0, dt = 0;
        FrGetTimeStep(&smoothed, &dt);
        // A damped spring: the cubic 1 + x + x²/2 + x³/6 approximates exp(x), so e is about
        // exp(-x). With dt = 1/60, omega is about 26.7, x about 0.44 and e about 0.64.
        const float omega = 2.0f / kSmoothSeconds, x = omega * dt;
        const float e = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
        const float change = scale - target;
        const float temp = (velocity + omega * change) * dt;
        velocity = (velocity - omega * temp) * e;
        scale = target + (change + temp) * e;
        // Clearing the content forces a repaint, which draws at the new scale and recomputes
        // target.
        FrClearContent(frame);
    }
    void SetImages(const ColorSwatchImages* images) {
        ASSERT(images);
        frames = images->frames;
        patches = images->patches;
        blank = images->blank;
        FrClearContent(frame);
    }
    uint32_t slot = 0;
    HHandle frames = nullptr;
    HHandle patches = nullptr;
    uint32_t blank = 0;
    float scale = kSmallScale, target = kSmallScale, velocity = 0;
};

// The picker frame: it owns the patch image list, lays the swatches out in rows, and keeps the
// selected index, with -1 meaning none.
class CPicker : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const auto* param = reinterpret_cast<const ColorPickParam*>(create[0]);
        ASSERT(param && (param->values || !param->count) && param->rows);
        count = param->count;
        kind = param->kind;
        blankFirst = param->blankFirst;
        rows = param->rows;
        // Holds one tinted patch per swatch, filled by Build and drawn by each swatch from its own
        // slot.
        images = FrImageListCreate(IMG_FORMAT_DXT3, kStageOp, kTextureFlags, {32, 32});
        for (uint32_t i = 0; i < count; ++i)
            FrCreate(frame, 0, int32_t(i), GmCtlColorSwatchProc, FrImageListAllocSlot(images), nullptr);
        Build(param->values, param->selection);
    }
    void OnDestroy() override { HandleCloseIfSet(images); }
    void OnChildNotify(FrNotifyRecord* notify) override {
        // Only clicks from a child in the index range change the selection.
        if (notify->code != kCtlBtnNotifyClicked.code || notify->childId < 0 || uint32_t(notify->childId) >= count)
            return;
        selection = notify->childId;
        FrNotify(frame, kColorPickNotifyPicked, uint32_t(selection));
    }
    // Row by row from the top, squares as wide as the width allows across
    // the columns, but never taller than the whole height.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        const float w = laidOut->clientWidth, h = laidOut->clientHeight;
        if (!(w > 0 && h > 0) || !count)
            return;
        // Columns are count/rows rounded up. For example count 10, rows 3, width 400 and height 60
        // give 4 columns and side 100, cut to 60; swatch 5 is at row 1, column 1.
        const uint32_t columns = (count + rows - 1) / rows;
        float side = w / float(columns);
        if (h < side)
            side = h;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t r = i / columns, c = i % columns;
            FrSetRect(FrGetChild(frame, int32_t(i)), {float(c) * side, h - float(r + 1) * side}, {side, side});
        }
    }
    // Unchecks the old swatch, re-tints every patch from values (count entries), re-sends the
    // images and checks newSelection, all without notifying the parent.
    void Build(const uint32_t* values, int32_t newSelection) {
        Vec2 uvSize = {}, uvOrigin = {};
        // Without the atlas there is no blank cell, so patches are left as they were.
        HHandle blankPatch = s_atlas ? FrImageListGetCell(s_atlas, kCellBlank, &uvSize, &uvOrigin) : nullptr;
        if (selection >= 0)
            FrSend(FrGetChild(frame, selection), kCtlBtnSetChecked, 0);
        for (uint32_t i = 0; i < count; ++i) {
            HFrame swatch = FrGetChild(frame, int32_t(i));
            if (blankPatch) {
                // Tints a clone so the atlas's own blank cell keeps its colour for the next
                // swatch.
                HGrTexture patch = GrTextureClone(blankPatch);
                float tint[5];
                TintOf(kind, values[i], tint);
                GrTextureAdjustColor(patch, tint[0], tint[1], tint[2], tint[3], tint[4]);
                FrImageListSetImage(images, SlotOf(i), patch, {0, 0}, 0, 0);
                HandleClose(patch);
            }
            // Only swatch 0 can be blank, and only when blankFirst is set.
            const ColorSwatchImages record = {s_atlas, 0, images, i == 0 ? blankFirst : 0};
            FrSend(swatch, kColorSwatchSetImages, &record);
            if (int32_t(i) == newSelection)
                FrSend(swatch, kCtlBtnSetChecked, 1);
        }
        selection = newSelection;
        HandleCloseIfSet(blankPatch);
    }
    // The patch slot of swatch i is taken to be i itself.
    uint32_t SlotOf(uint32_t i) const { return i; }
    // Clicks the swatch as the user would, so its notification runs through OnChildNotify;
    // selection is also set directly.
    void Press(uint32_t index) {
        ASSERT(index < count);
        FrSend(FrGetChild(frame, int32_t(index)), kCtlBtnClick);
        selection = int32_t(index);
    }

    int32_t selection = -1;
    uint32_t count = 0;
    HFrameImageList images = nullptr;
    uint32_t blankFirst = 0;
    uint32_t kind = 0;
    uint32_t rows = 1;
};

}  // namespace

// Handles swatch codes itself, hands control codes at or above kFrFirstControlCode to FrDefProc,
// and gives the rest to the CSwatch instance.
uintptr_t GmCtlColorSwatchProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->style |= kSwatchStyle;
        *record->base = CtlBtnProc;
        *record->baseUserData = 0;  // the button has no caption
        return 0;
    }
    // No box and no insets: the swatch draws itself.
    case kFrCodeBoxRequest.code:
    case kFrCodeInsets.code:
        return 0;
    case kColorSwatchSetImages.code:
        UiCtlInstanceGetObject<CSwatch>(m)->SetImages(FrWParam(kColorSwatchSetImages, w));
        return 0;
    case kColorSwatchGetBlank.code:
        *FrLParam(kColorSwatchGetBlank, l) = UiCtlInstanceGetObject<CSwatch>(m)->blank;
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CSwatch>(m, w, l);
}

// Besides the picker codes, this procedure ties the shared atlas to the control's first use and
// last frame.
uintptr_t GmCtlColorPickProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        MakeAtlas();
        return 0;
    case kFrCodeLastFrame.code:
        FreeAtlas();
        return 0;
    case kColorPickGetSelection.code:
        // A null lparam is accepted and ignored.
        if (l)
            *FrLParam(kColorPickGetSelection, l) = UiCtlInstanceGetObject<CPicker>(m)->selection;
        return 0;
    case kColorPickPress.code:
        UiCtlInstanceGetObject<CPicker>(m)->Press(FrWParam(kColorPickPress, w));
        return 0;
    case kColorPickSetValues.code: {
        const auto* values = FrWParam(kColorPickSetValues, w);
        ASSERT(values);
        UiCtlInstanceGetObject<CPicker>(m)->Build(values->values, values->selection);
        return 0;
    }
    default:
        break;
    }
    // Control codes not handled above are answered with 0 rather than passed on.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CPicker>(m, w, l);
}

// Asks the swatch for the blank flag that SetImages stored.
bool GmCtlColorSwatchIsBlank(HFrame swatch) {
    uint32_t blank = 0;
    FrSend(swatch, kColorSwatchGetBlank, {}, &blank);
    return blank != 0;
}
