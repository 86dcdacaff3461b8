/*
 * Builds the pages of character creation: the chapter, profession and sex card strips, the step
 * bar with its state frame, the name page and the camera help panel. Each page class is a
 * UiClassWindow reached through a Proc that sends broadcast and query codes straight to the
 * object, answers 0 to any other code at or above kFrFirstControlCode, and hands the rest to
 * UiCtlInstance. All pages share the CCrContext passed as their creation parameter. Picking a card
 * writes to that context, and the kCrEvt broadcasts bring the other pages back in step. A pick
 * whose wparam is set also sends kCrPageNotifyNext to move on.
 */
#include "CrCodes.h"
#include "UiShellCodes.h"
#include "CrPages.h"
#include "UiArt.h"
#include "CharCreate.h"
#include "ConstChapter.h"
#include "ConstChar.h"
#include "CrContext.h"
#include "CtlDef.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "Log.h"
#include "MdlFrame.h"
#include "TextApi.h"
#include "UiCardSelect.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiChModel.h"
#include "UiChSelector.h"
#include "UiPreview.h"
#include "UiGame.h"
#include "UiName.h"
#include "MsCli.h"

namespace {

// Played each time the name entry reports a change.
constexpr uint32_t kSoundName = 175334;

// Indexed by chapter minus one (chapters 1-3).
constexpr uint32_t kChapterTextures[3] = {164429, 164431, 205456};
// This table and the text table below are indexed by profession minus one (professions 1-10).
constexpr uint32_t kProfessionTextures[10] = {164455, 164451, 164447, 164449, 164445,
                                              164443, 164441, 164453, 205464, 205462};
constexpr uint32_t kProfessionTexts[10] = {0x1A9, 0x1AC, 0x1AD, 0x1AE, 0x1AF, 0x1B0, 0x1AA, 0x1AB, 0x7B3A, 0x7B3B};
// Indexed by the sex card's index, 0 or 1, which is also the value given to CrContextSetSex.
constexpr uint32_t kSexTextures[2] = {164467, 164465};
constexpr uint32_t kSexLabels[2] = {0x1A5, 0x1A4};
constexpr uint32_t kCameraHelpPicture = 175120;

// A card's face from a content file; null when it cannot be had (the card
// then shows without a picture).
HHandle CardMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t materialFlags) {
    wchar_t name[3];
    FileIdToName(fileId, name);
    HGrTexture texture = GrTextureLoad(name, textureFlags);
    if (!texture)
        return nullptr;
    // The material uses the single texture with op 0. The local texture handle is closed once the
    // material is made, and the caller owns the returned material.
    const uint32_t op = 0;
    HHandle material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
    HandleClose(texture);
    return material;
}

// Destroys any strip already on the page first, so a rebuild (chapter change, chapter masks) never
// leaves two strips with the same id. The create record is passed by address and only has to live
// through FrCreate.
HFrame MakeStrip(HFrame page, const UiCardSelectorCreate& create) {
    if (HFrame old = FrGetChild(page, kCrPageStrip))
        FrDestroy(old);
    HFrame strip = FrCreate(page, 128 | kFrStyleFillParent, kCrPageStrip, UiCardSelectorProc, uintptr_t(&create),
                            nullptr);
    FrSetFont(strip, 9);
    return strip;
}

// Cards must be added in index order, because the text record finds the card by index. The
// material handle is consumed here: it is closed after the add, and a null one is skipped.
void AddCard(HFrame strip, uint32_t index, HHandle material, const uint16_t* label) {
    const UiCardAddRecord add = {1, material};
    FrSend(strip, kUiCardAdd, &add);
    HandleCloseIfSet(material);
    const UiCardTextRecord text = {index, 0, label};
    FrSend(strip, kUiCardSetText, &text);
}

// Only becoming shown restarts the strip; hiding it does nothing.
void ShowStrip(HFrame page, uintptr_t shown) {
    if (shown)
        if (HFrame strip = FrGetChild(page, kCrPageStrip))
            FrSend(strip, kUiCardRestart);
}

// ---- Chapter page ----

const UiCardSelectorCreate kChapterStrip = {0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};

// Three chapter cards. The build preselects the third card and also sets the context to chapter 3,
// so the context agrees with the card shown before any pick. The chapter masks broadcast rebuilds
// the strip.
class CChapter : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        context = reinterpret_cast<CCrContext*>(create[0]);
        ASSERT(context);
        CrChapterBuild();
        FrRegisterBroadcast(frame, kMsCliEventChapterMasks.code);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId != kCrPageStrip || notify->code != kUiCardNotifySelected.code)
            return;
        const uint32_t index = FrLParam(kUiCardNotifySelected, notify);
        ASSERT(index < 3);
        // Card index 0-2 maps to chapter 1-3; for example, card 1 gives chapter 2.
        CrContextSetChapter(context, index + 1);
        // A nonzero wparam on the selection asks the creation flow to advance a page.
        if (FrWParam(kUiCardNotifySelected, notify))
            FrNotify(frame, kCrPageNotifyNext);
    }
    void OnShownChanged(int32_t shown) override { ShowStrip(frame, shown); }
    void CrChapterBuild() {
        HFrame strip = MakeStrip(frame, kChapterStrip);
        for (uint32_t c = 1; c <= 3; ++c)
            AddCard(strip, c - 1, CardMaterial(kChapterTextures[c - 1], 0, 256),
                    TextEncodeString(ConstChapterNameId(c)));
        // Preselects index 2, which is chapter 3, matching the context set on the next line.
        FrSend(strip, kUiCardPreselect, 2);
        CrContextSetChapter(context, 3);
    }
    CCrContext* context = nullptr;
};

// ---- Profession page ----

class CProfession : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        context = reinterpret_cast<CCrContext*>(create[0]);
        ASSERT(context);
        // The description and the profession's name both carry tips. Only the name gets a font of
        // its own and a layout name.
        HFrame text = FrCreate(frame, 0x24100, kCrProfessionText, CtlTextProc, 0, nullptr);
        FrAddHandler(text, UiCtlTipProc, 0);
        HFrame name = FrCreate(frame, 0x24000, kCrProfessionNameText, CtlTextProc, 0, L"Name");
        FrAddHandler(name, UiCtlTipProc, 0);
        FrSetFont(name, 8);
        CrProfessionBuildCards();
        CrProfessionUpdateText();
        FrSetLayoutName(frame, L"CharCreate-Profession");
        // The name line is shown only for languages 1, 6, 7 and 8, both at creation and when a
        // language record arrives.
        ShowNameFor(TextGetLanguage());
        for (uint32_t code : {kCrEvtChapter.code, kCrEvtProfession.code, kCrEvtSex.code})
            FrRegisterBroadcast(frame, code);
    }
    void OnUiScaleChanged(uintptr_t record) override {
        // A null record leaves the name's visibility as it was.
        if (record)
            ShowNameFor(FrWParam(kFrEvtLanguage, record)->language);
    }
    void ShowNameFor(uint32_t language) {
        if (HFrame name = FrGetChild(frame, kCrProfessionNameText))
            FrShow(name, language == 1 || language == 6 || language == 7 || language == 8);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId != kCrPageStrip || notify->code != kUiCardNotifySelected.code)
            return;
        const uint32_t index = FrLParam(kUiCardNotifySelected, notify);
        ASSERT(index < count);
        CrContextQueueProfession(context, list[index]);
        if (FrWParam(kUiCardNotifySelected, notify))
            FrNotify(frame, kCrPageNotifyNext);
    }
    void OnShownChanged(int32_t shown) override { ShowStrip(frame, shown); }
    // The description half the page wide, centred across, 68 units up.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        // Example: client width 800; the text is measured within 400 and comes back 360 wide, so
        // it is placed at x = (800 - 360) / 2 = 220, y = 68.
        HFrame text = FrGetChild(frame, kCrProfessionText);
        if (!text)
            return;
        Vec2 size = {};
        FrMeasure(&size, text, {laidOut->clientWidth * 0.5f, laidOut->clientHeight});
        FrSetRect(text, {(laidOut->clientWidth - size.x) * 0.5f, kDescriptionY}, size);
    }
    static constexpr float kDescriptionY = 68;
    // Only a chapter change rebuilds the cards, because the allowed professions and the strip size
    // depend on the chapter. The texts are refreshed on every event.
    void Event(uint32_t code) {
        if (code == kCrEvtChapter.code)
            CrProfessionBuildCards();
        CrProfessionUpdateText();
    }
    void CrProfessionBuildCards() {
        // Chapter 1 sizes the strip for 8 cards and the others for 10.
        const uint32_t n = context->chapter == 1 ? 8 : 10;
        const UiCardSelectorCreate create = {0.333f, 1.3f, 0.0f, 0.989f, 1.0f, n};
        HFrame strip = MakeStrip(frame, create);
        count = 0;
        // The list is built in profession order from 1 to 10, skipping those not allowed, so
        // list[card] gives the profession. Example: with 3 and 5 not allowed, card 2 is profession
        // 4.
        for (uint32_t p = 1; p <= 10; ++p) {
            if (!CrContextIsProfessionAllowed(context, p))
                continue;
            list[count] = p;
            AddCard(strip, count, CardMaterial(kProfessionTextures[p - 1], 32, 384),
                    TextEncodeString(ConstCharProfessionTextId(p)));
            ++count;
        }
        // Preselect is sent with no index parameter.
        FrSend(strip, kUiCardPreselect);
    }
    void CrProfessionUpdateText() {
        const uint32_t p = context->profession;
        // A profession outside 1-10, such as 0 before one is queued, leaves both texts as they
        // stand.
        if (p < 1 || p > 10)
            return;
        const uint16_t* name = TextEncodeString(ConstCharProfessionNameId(p));
        FrSend(FrGetChild(frame, kCrProfessionNameText), kCtlTextSetEncoded, name);
        // The description text takes the encoded profession name as its argument.
        FrSend(FrGetChild(frame, kCrProfessionText), kCtlTextSetEncoded, TextEncodeStringArgs(kProfessionTexts[p - 1], 10, name, 0));
    }
    CCrContext* context = nullptr;
    // Read by CrProfessionList through kCrProfessionGetList, so it stays valid only as long as the
    // page exists.
    uint32_t list[10] = {};
    uint32_t count = 0;
};

// ---- Sex page ----

const UiCardSelectorCreate kSexStrip = {0.4f, 0.8f, -0.2f, 0.0f, 1.0f, 4};
// Bit kCapsRenderTargets of setting 19 decides whether the sex cards get rendered portraits.
constexpr uint32_t kDeviceCapsSetting = 19;
constexpr uint32_t kCapsRenderTargets = 0x80000;
constexpr ImgSize kFigureTarget = {256, 512};
constexpr uint32_t kFigureMaterialFlags = 384;
constexpr uint32_t kBackgroundMaterialFlags = 448;
constexpr uint32_t kFigureHeadLink = 0x8EBF;
// The eye and target are offsets from the head link's location; the figure target is 256 x 512,
// giving an aspect of 0.5.
constexpr Vec3 kFigureEye = {0, 67.067f, 1.401f};     // from the head
constexpr Vec3 kFigureTarget3 = {0, 0, 0.7007f};      // from the head
constexpr float kFigureFov = 0.3126f;                 // radians across
constexpr float kFigureDistance = 1000.0f;

// With no device, caps read 0 (no portraits) and the reset count reads 0.
uint32_t DeviceCaps() { return GrDeviceExists() ? GrDeviceGetCurrentSetting(nullptr, kDeviceCapsSetting) : 0; }
uint32_t DevicePhase() { return GrDeviceExists() ? GrDeviceGetResetCount(nullptr) : 0; }

// A render target that the device really takes: a target whose first
// flush fails would leave the card blank.
HGrTexture FigureTarget() {
    // The new target is bound, flushed and unbound. Only a successful flush keeps it; otherwise it
    // is closed and null is returned.
    HGrTexture texture = GrTextureCreateTarget(kFigureTarget, 0);
    if (!texture)
        return nullptr;
    GrDeviceSetRenderTarget(nullptr, texture, 1);
    const uint32_t flushed = GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    if (!flushed) {
        HandleClose(texture);
        return nullptr;
    }
    return texture;
}

// The card's background fills the whole target whatever the figure's
// camera: it is placed under a projection of its own.
HGrModel CardBackground(uint32_t fileId) {
    // The material is closed after the quad is built from it. A missing picture gives a null
    // model, and the figure is then drawn over plain black.
    HHandle material = CardMaterial(fileId, 0, kBackgroundMaterialFlags);
    if (!material)
        return nullptr;
    HGrModel quad = UiChBackgroundQuad(material);
    HandleClose(material);
    return quad;
}

// The two cards show the character of each sex in the current look, drawn
// into a target of their own before every render where the device offers
// render targets, else the plain card backgrounds.
class CSex : public UiClassWindow {
public:
    // Lights and both figure models are acquired here and released in OnDestroy. Whether portraits
    // are used is decided once, at creation.
    void OnCreate(const uintptr_t* create) override {
        context = reinterpret_cast<CCrContext*>(create[0]);
        ASSERT(context);
        UiCharModelLightsAcquire();
        for (uint32_t i = 0; i < 2; ++i) {
            figures[i] = UiChModelCreate();
            UiChModelAddRef(figures[i]);
        }
        portraits = (DeviceCaps() & kCapsRenderTargets) != 0;
        if (portraits) {
            phase = DevicePhase();
            // If either target fails, MakeTargets leaves both materials null and the cards get
            // their plain pictures below.
            MakeTargets();
            for (uint32_t i = 0; i < 2; ++i)
                backgrounds[i] = CardBackground(kSexTextures[i]);
        }
        HFrame strip = MakeStrip(frame, kSexStrip);
        for (uint32_t i = 0; i < 2; ++i) {
            // The page keeps materials[i] and renders into it, but AddCard closes the handle it is
            // given, so a duplicate is handed over.
            HHandle face = materials[i] ? HandleDuplicate(materials[i]) : CardMaterial(kSexTextures[i], 0, 448);
            AddCard(strip, i, face, TextEncodeString(kSexLabels[i]));
        }
        // The card for the context's current sex starts selected.
        FrSend(strip, kUiCardPreselect, context->sex);
        CrSexRefresh();
        // Draw updates are registered along with the creation events.
        for (uint32_t code : {uint32_t(kCrEvtChapter.code), uint32_t(kCrEvtProfession.code), uint32_t(kCrEvtSex.code),
                              uint32_t(kFrCodeDrawUpdate)})
            FrRegisterBroadcast(frame, code);
    }
    void OnDestroy() override {
        // Releases in roughly the reverse order of OnCreate, with the lights released last.
        CloseTargets();
        for (uint32_t i = 0; i < 2; ++i) {
            if (figures[i])
                UiChModelRelease(figures[i]);
            figures[i] = nullptr;
            HandleCloseIfSet(backgrounds[i]);
            backgrounds[i] = nullptr;
        }
        CloseGathered();
        gathered.Free();
        heads.Free();
        UiCharModelLightsRelease();
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId != kCrPageStrip || notify->code != kUiCardNotifySelected.code)
            return;
        const uint32_t index = FrLParam(kUiCardNotifySelected, notify);
        ASSERT(index < 2);
        // Card index 0 or 1 is the sex itself.
        CrContextSetSex(context, index);
        if (FrWParam(kUiCardNotifySelected, notify))
            FrNotify(frame, kCrPageNotifyNext);
    }
    void OnShownChanged(int32_t shown) override { ShowStrip(frame, shown); }
    // A null time record renders with a step of 0.
    void OnBeforeRender(const float* seconds) override { Render(seconds ? *seconds : 0); }
    // Each figure wears its own sex's stored look and the chapter's
    // default outfit in the head slot's colour.
    void CrSexRefresh() {
        // In PvP mode the chapter comes from the set, e.g. set 1 gives chapter 2. A chapter of 0
        // is treated as chapter 1.
        uint32_t chapter = context->mode & kCrModePvp ? context->set + 1 : context->chapter;
        if (!chapter)
            chapter = 1;
        for (uint32_t i = 0; i < 2; ++i) {
            UiChModelSetAppearance(figures[i], CrContextGetAppearanceForSex(context, i));
            UiChModelDressDefault(figures[i], chapter, CrContextGetSlotColour(context, 0));
        }
        // Both cards are enabled again after each refresh.
        if (HFrame strip = FrGetChild(frame, kCrPageStrip))
            for (uint32_t i = 0; i < 2; ++i)
                FrSend(strip, kUiCardEnable, i);
    }
    // All or nothing: if either target fails, both are closed, so the two targets and materials
    // are either all set or all null.
    void MakeTargets() {
        for (uint32_t i = 0; i < 2; ++i) {
            targets[i] = FigureTarget();
            if (!targets[i]) {
                CloseTargets();
                return;
            }
        }
        const uint32_t op = 0;
        for (uint32_t i = 0; i < 2; ++i)
            materials[i] = GrMaterialCreate(1, &targets[i], &op, nullptr, nullptr, nullptr, kFigureMaterialFlags, 0);
    }
    // Nulls each handle after closing it, so calling it again is harmless.
    void CloseTargets() {
        for (uint32_t i = 0; i < 2; ++i) {
            HandleCloseIfSet(materials[i]);
            HandleCloseIfSet(targets[i]);
            materials[i] = targets[i] = nullptr;
        }
    }
    // Closes every model the last update gathered and empties the array, keeping it for reuse.
    void CloseGathered() {
        for (HGrModel g : gathered)
            HandleClose(g);
        gathered.Clear();
    }
    // A reset device lost the targets' contents: new targets, and the
    // cards are told their new faces.
    void Render(float step) {
        // Skipped without portraits or while the frame is not focusable.
        if (!portraits || !FrIsFocusable(frame))
            return;
        // The device's reset count differs from the one saved at the last target creation, so the
        // targets are rebuilt and each card's face is replaced.
        if (DevicePhase() != phase) {
            phase = DevicePhase();
            CloseTargets();
            MakeTargets();
            if (HFrame strip = FrGetChild(frame, kCrPageStrip))
                for (uint32_t i = 0; i < 2; ++i) {
                    // Without new targets the card goes back to its plain face.
                    HHandle plain = materials[i] ? nullptr : CardMaterial(kSexTextures[i], 0, 448);
                    const UiCardMaterialRecord card = {i, materials[i] ? materials[i] : plain};
                    FrSend(strip, kUiCardSetMaterial, &card);
                    // Only the temporary plain material is closed here; materials[i] stays with
                    // the page.
                    HandleCloseIfSet(plain);
                }
        }
        // A card without a target keeps whatever face it was given and is not drawn into.
        for (uint32_t i = 0; i < 2; ++i)
            if (targets[i])
                RenderFigure(i, step);
    }
    void RenderFigure(uint32_t i, float step) {
        heads.Clear();
        // The figure's head link locates the camera. With no link found, the offsets are taken
        // from the origin and only the background is drawn.
        UiChModelGetLinkLocations(figures[i], kFigureHeadLink, &heads);
        const bool found = heads.Count() != 0;
        const Vec3 head = found ? heads[0] : Vec3{0, 0, 0};
        // Example: head at (2, 0, 5) gives eye (2, 67.067, 6.401), target (2, 0, 5.7007) and look
        // (0, -67.067, -0.7003), with (0, 0, -1) as up.
        const Vec3 eye = Vec3Add(head, kFigureEye), target = Vec3Add(head, kFigureTarget3);
        // Projection and view are pushed here and popped at the end in reverse order, so the rest
        // of the frame's transforms are unchanged.
        GrTransformPush(kGrTransformProjection);
        GrTransformIdentity(kGrTransformProjection);
        GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, kFigureFov, kFigureDistance,
                               float(kFigureTarget.width) / float(kFigureTarget.height));
        GrTransformPush(kGrTransformView);
        GrTransformIdentity(kGrTransformView);
        GrTransformLookAt(kGrTransformView, eye, target, Vec3{0, 0, -1});
        const Vec3 look = Vec3Sub(target, eye);
        ModelViewChanged(eye.x, eye.y, eye.z, look.x, look.y, look.z);
        // Models left from an earlier update are closed before new ones are gathered, and closed
        // again once drawn.
        CloseGathered();
        UiChModelUpdate(figures[i], step, &gathered);
        if (found) {
            GrModelsAttachCurrentView(gathered.Count(), gathered.Data());
            UiCharModelApplyLights(gathered.Count(), gathered.Data());
        }
        GrDeviceSetRenderTarget(nullptr, targets[i], 1);
        const uint32_t black = 0;
        // Clears the target to black with flags 3 before the background and figure are drawn.
        GrDeviceClear(nullptr, 3, &black);
        if (backgrounds[i])
            GrDeviceRender(nullptr, 1, &backgrounds[i], 0);
        if (found)
            GrDeviceRender(nullptr, gathered.Count(), gathered.Data(), 0);
        // The target is unbound and flushed before the transforms are restored.
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        GrDeviceFlush(nullptr);
        CloseGathered();
        GrTransformPop(kGrTransformView, 1);
        GrTransformPop(kGrTransformProjection, 1);
    }
    CCrContext* context = nullptr;
    CUiChModel* figures[2] = {};
    HGrModel backgrounds[2] = {};
    HGrTexture targets[2] = {};
    HGrMaterial materials[2] = {};
    Array<HGrModel> gathered{64};
    Array<Vec3> heads{21};
    bool portraits = false;
    // The device reset count at the last target creation, compared in Render.
    uint32_t phase = 0;
};

// ---- Step bar ----

constexpr uint32_t kStepTexts[kCrPageCount] = {0x15C, 0x15D, 0x15F, 0x15A, 0x15B, 0x15E};

class CStep : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // The step index doubles as the frame id and the page number this step stands for.
        step = uint32_t(create[0]);
        ASSERT(step < kCrPageCount);
        // The step's text is hidden until this step becomes the current page.
        HFrame text = FrCreate(frame, 0x20300, 1, CtlTextProc, uintptr_t(TextEncodeString(kStepTexts[step])), nullptr);
        FrSetFont(text, 7);
        FrShow(text, 0);
    }
    // The step reports itself as the lparam; CState turns it into a page change.
    void OnMouseUp(const FrMouseMsg*) override { FrNotify(frame, kCrStepNotifyPick, {}, step); }
    // 32 x 32, and the current step wide enough for its text beside.
    void OnMeasure(const FrMeasureRecord* measure) override {
        // Example: a 90-unit text on the current step gives 122 x 32; other steps stay 32 x 32.
        Vec2 size = {kStepSize, kStepSize};
        if (current == step)
            if (HFrame text = FrGetChild(frame, 1)) {
                Vec2 t = {};
                FrMeasure(&t, text, {measure->availableWidth, measure->availableHeight});
                size.x += t.x;
            }
        *measure->size = size;
    }
    // The text centred across, a little above the middle of the plate.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        HFrame text = FrGetChild(frame, 1);
        if (!text)
            return;
        Vec2 t = {};
        FrMeasure(&t, text, {laidOut->clientWidth, laidOut->clientHeight});
        // Example: a client height of 32 puts the text at y = 0 + 9 = 9.
        FrSetRect(text, {(laidOut->clientWidth - t.x) * 0.5f, (laidOut->clientHeight - kStepSize) * 0.5f + 9},
                  t);
    }
    // Layout is requested because the step's width depends on whether it is current; content is
    // cleared so it is painted again.
    void SetPage(uint32_t page) {
        current = page;
        if (HFrame text = FrGetChild(frame, 1))
            FrShow(text, page == step);
        FrRequestLayout(frame);
        FrClearContent(frame);
    }
    // The current step stands on a plate stretched between its 16-unit
    // ends; the others show the step mark, with the done mark over it on
    // the steps already behind.
    void OnPaint(const FrPaintInfo* paint) override {
        wchar_t name[4];
        const float w = paint->width, h = paint->height;
        const FrRect cell = {(w - kStepSize) * 0.5f, (h - kStepSize) * 0.5f, (w + kStepSize) * 0.5f,
                             (h + kStepSize) * 0.5f};
        // The done mark lies on the layer above the step mark.
        if ((paint->layers & 2) && current != step && current < kCrPageCount && step < current) {
            FileIdToName(kMarksFile, name);
            FrAddTexture(frame, cell, name, {64, 64}, {32, 0}, {32, 32}, 0, 0, 1, nullptr);
        }
        if (!(paint->layers & 1))
            return;
        // The plate is three slices of a 64 x 32 texture: a 16-wide left end, a middle stretched
        // from texels 16-48, and a 16-wide right end. Example w = 122: the slices cover 0-16,
        // 16-106 and 106-122.
        if (current == step) {
            FileIdToName(kPlateFile, name);
            const FrTexels size = {64, 32};
            FrAddTexture(frame, {0, 0, 16, h}, name, size, {0, 0}, {16, 32}, 0, 0, 0, nullptr);
            FrAddTexture(frame, {16, 0, w - 16, h}, name, size, {16, 0}, {32, 32}, 0, 0, 0, nullptr);
            FrAddTexture(frame, {w - 16, 0, w, h}, name, size, {48, 0}, {16, 32}, 0, 0, 0, nullptr);
            return;
        }
        FileIdToName(kMarksFile, name);
        FrAddTexture(frame, cell, name, {64, 64}, {0, 32}, {32, 32}, 0, 0, 0, nullptr);
    }
    static constexpr float kStepSize = 32;
    static constexpr uint32_t kPlateFile = 164424;
    static constexpr uint32_t kMarksFile = 144533;
    uint32_t step = 0;
    // Starts past the last page, so no step is current and none is done until the first SetPage.
    uint32_t current = kCrPageCount;
};

class CState : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        context = reinterpret_cast<CCrContext*>(create[0]);
        ASSERT(context);
        for (uint32_t i = 0; i < kCrPageCount; ++i) {
            // One step per page, with frame id and creation parameter both equal to the page
            // index.
            HFrame step = FrCreate(frame, 256, int32_t(i), CrStepProc, i, nullptr);
            FrSetFont(step, 8);
        }
        Update();
        FrRegisterBroadcast(frame, kCrEvtPage.code);
        FrRegisterBroadcast(frame, kCrEvtProfession.code);
        FrSetPriority(frame, 1);
    }
    // The steps side by side in a row centred across the bar.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        // Example: five 32-wide steps and a current one 122 wide make 282; in an 800-wide bar the
        // row starts at x = 259.
        Vec2 sizes[kCrPageCount] = {};
        float width = 0;
        for (uint32_t i = 0; i < kCrPageCount; ++i) {
            FrMeasure(&sizes[i], FrGetChild(frame, int32_t(i)), {laidOut->clientWidth, laidOut->clientHeight});
            width += sizes[i].x;
        }
        float x = (laidOut->clientWidth - width) * 0.5f;
        for (uint32_t i = 0; i < kCrPageCount; ++i) {
            FrSetRect(FrGetChild(frame, int32_t(i)), {x, (laidOut->clientHeight - sizes[i].y) * 0.5f}, sizes[i]);
            x += sizes[i].x;
        }
    }
    void OnPaint(const FrPaintInfo* paint) override {
        if (paint->layers & 1)
            UiGameDrawBanner(frame, paint, 0);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->code != kCrStepNotifyPick.code)
            return;
        const uint32_t page = FrLParam(kCrStepNotifyPick, notify);
        // A pick outside the page range is ignored.
        if (page >= kCrPageCount)
            return;
        CrContextSetPage(context, page);
        Update();
        // The context's page is set first, so Update reads the new page.
        CrGetServices()->playSound(175328);
    }
    void Update() {
        const uint32_t page = context->page;
        // An out-of-range page leaves the steps and the scene untouched.
        if (page >= kCrPageCount)
            return;
        for (uint32_t i = 0; i < kCrPageCount; ++i)
            FrSend(FrGetChild(frame, int32_t(i)), kCrStepSetPage, page);
        FrRequestLayout(frame);
        // The visited flag is set once the page reaches appearance or later and is never cleared,
        // which changes the framing of the earlier pages.
        if (page >= kCrPageAppearance)
            visited = 1;
        // The scene gets the framing only when the context has one.
        if (context->scene)
            FrSend(context->scene, kUiPregameSetModeCode, CrStateFraming(page, visited));
    }
    CCrContext* context = nullptr;
    uint32_t visited = 0;
};

// ---- Name page ----

enum : uint32_t { kNameEntryStyle = 0x300 };
constexpr float kNameGap = 4;

}  // namespace

// Name gives 3, appearance 2 and body 1. Any other page gives 0 until appearance has been visited,
// then 3; for example, going back to the chapter page after appearance gives 3.
uint32_t CrStateFraming(uint32_t page, uint32_t appearanceVisited) {
    switch (page) {
    case kCrPageName:
        return 3;
    case kCrPageAppearance:
        return 2;
    case kCrPageBody:
        return 1;
    default:
        return appearanceVisited ? 3 : 0;
    }
}

// These accessors assert the range and then index the same tables the pages use.
uint32_t CrChapterCardTexture(uint32_t chapter) {
    ASSERT(chapter >= 1 && chapter <= 3);
    return kChapterTextures[chapter - 1];
}
uint32_t CrProfessionCardTexture(uint32_t profession) {
    ASSERT(profession >= 1 && profession <= 10);
    return kProfessionTextures[profession - 1];
}
uint32_t CrProfessionDescriptionId(uint32_t profession) {
    ASSERT(profession >= 1 && profession <= 10);
    return kProfessionTexts[profession - 1];
}

uintptr_t CrChapterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The chapter masks broadcast rebuilds the strip, which also resets the context to chapter 3.
    if (m->code == kMsCliEventChapterMasks.code) {
        UiCtlInstanceGetObject<CChapter>(m)->CrChapterBuild();
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CChapter>(m, w, l);
}

uintptr_t CrProfessionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCrEvtChapter.code || m->code == kCrEvtProfession.code || m->code == kCrEvtSex.code) {
        UiCtlInstanceGetObject<CProfession>(m)->Event(m->code);
        return 0;
    }
    // Writes the page's list pointer and count into the caller's out parameters.
    if (m->code == kCrProfessionGetList.code) {
        const CProfession* page = UiCtlInstanceGetObject<CProfession>(m);
        *FrWParam(kCrProfessionGetList, w) = page->list;
        *FrLParam(kCrProfessionGetList, l) = page->count;
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CProfession>(m, w, l);
}

const uint32_t* CrProfessionList(HFrame page, uint32_t* count) {
    ASSERT(count);
    *count = 0;
    // The list is kept in the page's object: reach it by a code of its own.
    const uint32_t* list = nullptr;
    FrSend(page, kCrProfessionGetList, &list, count);
    return list;
}

uintptr_t CrSexProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCrEvtChapter.code || m->code == kCrEvtProfession.code || m->code == kCrEvtSex.code) {
        UiCtlInstanceGetObject<CSex>(m)->CrSexRefresh();
        return 0;
    }
    if (m->code == kCrSexGetFace.code) {
        *FrLParam(kCrSexGetFace, l) = UiCtlInstanceGetObject<CSex>(m)->materials[FrWParam(kCrSexGetFace, w) & 1];
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CSex>(m, w, l);
}

HHandle CrSexCardFace(HFrame page, uint32_t card) {
    ASSERT(card < 2);
    // Asks the sex page for card 0 or 1's rendered face through kCrSexGetFace.
    return FrAsk(page, kCrSexGetFace, card);
}

uintptr_t CrStepProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The bar sends each step the current page; SetPage updates its text, layout and content.
    if (m->code == kCrStepSetPage.code) {
        UiCtlInstanceGetObject<CStep>(m)->SetPage(FrWParam(kCrStepSetPage, w));
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CStep>(m, w, l);
}

uintptr_t CrStateProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Page and profession broadcasts refresh the steps and the scene framing.
    if (m->code == kCrEvtPage.code || m->code == kCrEvtProfession.code) {
        UiCtlInstanceGetObject<CState>(m)->Update();
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CState>(m, w, l);
}

// Has no page object; the context lives in the frame's user data word, which is read back when a
// name change arrives.
uintptr_t CrNameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        // The page stands on the pre-game interface's panel, whatever style
        // the root made it with.
        FrCreateRecord* create = FrWParam(kFrCodePreCreate, w);
        *create->style = 0;
        *create->base = UiPanelSkinProc;
        break;
    }
    case kFrCodeCreate.code: {
        // The creation parameter, the context, becomes the word the page
        // keeps.
        if (m->userData)
            *m->userData = *FrWParam(kFrCodeCreate, w);
        FrAddHandler(m->frame, CtlDefControlProc, 0);
        // The label is coloured before the entry is created; the entry then takes focus so typing
        // starts at once.
        HFrame label = FrCreate(m->frame, 0x300, kCrNameLabel, CtlTextProc, uintptr_t(TextEncodeString(359)), nullptr);
        FrSetFont(label, 7);
        const uint32_t colour = 0xFFFFEAB8;
        FrSend(label, kCtlTextSetColour, &colour);
        HFrame entry = FrCreate(m->frame, kNameEntryStyle, kCrNameEntry, UiNameCreatorProc, kUiNameKindCharacter,
                                nullptr);
        FrSetFocus(entry);
        break;
    }
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        // On each change to the entry: play the sound, read the name's length and give it to the
        // context. With no context stored, the length is dropped.
        if (n && n->childId == kCrNameEntry && n->code == kUiNameCreatorNotifyChanged.code) {
            CrGetServices()->playSound(kSoundName);
            uint32_t length = 0;
            FrSend(FrGetChild(m->frame, kCrNameEntry), kUiNameCreatorGetLength, {}, &length);
            if (auto* context = reinterpret_cast<CCrContext*>(m->userData ? *m->userData : 0))
                CrContextSetNameLength(context, length);
        }
        break;
    }
    case kCrNameGetText.code:
        // Text requests are forwarded to the entry with the caller's parameters and return its
        // answer.
        return FrSend(FrGetChild(m->frame, kCrNameEntry), kUiNameCreatorGetText, FrWParam(kCrNameGetText, w),
                      FrLParam(kCrNameGetText, l));
    case kFrCodeLaidOut.code: {
        // The label across the top, the entry below it 4 units down.
        const auto* laidOut = FrWParam(kFrCodeLaidOut, w);
        HFrame label = FrGetChild(m->frame, kCrNameLabel), entry = FrGetChild(m->frame, kCrNameEntry);
        if (!label || !entry)
            break;
        Vec2 size = {};
        FrMeasure(&size, label, {laidOut->clientWidth, laidOut->clientHeight});
        // Example: client height 100 and a 20-high label put the label at 80-100 and the entry at
        // 0-76. A label taller than the space leaves the entry 0 high.
        const float top = laidOut->clientHeight - size.y;
        FrSetRect(label, {0, top}, {laidOut->clientWidth, size.y});
        const float rest = top - kNameGap > 0 ? top - kNameGap : 0;
        FrSetRect(entry, {0, 0}, {laidOut->clientWidth, rest});
        break;
    }
    case kFrCodeMeasure.code: {
        const auto* measure = FrWParam(kFrCodeMeasure, w);
        HFrame label = FrGetChild(m->frame, kCrNameLabel), entry = FrGetChild(m->frame, kCrNameEntry);
        if (!label || !entry)
            break;
        Vec2 a = {}, b = {};
        FrMeasure(&a, label, {measure->availableWidth, measure->availableHeight});
        FrMeasure(&b, entry, {measure->availableWidth, measure->availableHeight});
        *measure->size = {a.x > b.x ? a.x : b.x, a.y + b.y + kNameGap};
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t CharCreateCameraHelpProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code) {
        // A white help text with effect 16, then an image with the camera help picture. If that
        // picture cannot be loaded, the image stays empty.
        HFrame text = FrCreate(m->frame, 256, 0, CtlTextProc, uintptr_t(TextEncodeString(438)), L"TxtHelp");
        const uint32_t white = 0xFFFFFFFF;
        FrSend(text, kCtlTextSetColour, &white);
        FrSend(text, kCtlTextSetEffects, 16);
        HFrame image = FrCreate(m->frame, 0, 1, CtlImgProc, 0, L"ImgHelp");
        if (HHandle material = CardMaterial(kCameraHelpPicture, 0, 992)) {
            const CtlImgImage picture = {material, {1.0f, 1.0f}, {0, 0}, {64, 128}};
            FrSend(image, kCtlImgSetImage, &picture);
            HandleClose(material);
        }
        // The panel skin is added as a handler, and the layout name places the text and image.
        FrAddHandler(m->frame, UiPanelSkinProc, 0);
        FrSetLayoutName(m->frame, L"CharCreate-CameraHelp");
    }
    return FrDefProc(m, w, l);
}
