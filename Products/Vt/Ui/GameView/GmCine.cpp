/*
 * Draws the effects around an in-game cinematic: letterbox bars, a full-screen colour fade, a
 * caption, subtitles, a progress text and a skip button. Each one is a child frame with a fixed
 * id. GmCineProc routes the cinematic and map broadcasts registered in OnCreate to
 * CCinematicEffects, whose methods create or destroy those children, and OnSizeChanged lays out
 * whichever children exist. The skip and progress children together mark a running cinematic, so
 * Start refuses while they exist and End refuses without them. Bars and the fade layer are
 * GmCineSolidProc frames, each of which owns a material kept in its user data.
 */
#include "GmCine.h"
#include "CiCli.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "GmLabel.h"
#include "GrBuild.h"
#include "GrMaterial.h"
#include "Handle.h"
#include "MsCli.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include <algorithm>

namespace {

constexpr uint32_t kSkipStyle = 0x222100;
constexpr uint32_t kSkipText = 0x2F3;
constexpr uint32_t kProgressStyle = 0x101;
constexpr uint32_t kProgressText = 0x2F4;
constexpr uint32_t kBarStyle = 0x100;
constexpr uint32_t kSubtitleStyle = 0x100;
constexpr uint32_t kSubtitleFont = 11;
constexpr uint32_t kButtonClicked = 6;
constexpr float kPictureRatio = 0.5405405f;  // 1 / 1.85
constexpr uint32_t kBlack = 0xFF000000u, kOpaqueBlend = 7;
constexpr uint32_t kFadeStyle = 0x80;
constexpr uint32_t kLetterboxKeyFlags = 41;
constexpr uint32_t kKeyReported = 6;
// The caption a cinematic without argument opens with, held until its end.
constexpr uint32_t kCaptionTitle = 0xB8EC, kCaptionSubtitle = 0xB8ED;
// Passed to Caption as its display time in seconds.
constexpr float kCaptionSeconds = 5000.0f;
constexpr float kEndFadeSeconds = 0.5f;
constexpr uint32_t kSolidLayer = 8;
constexpr uint32_t kSolidStageFlags = 18, kSolidMaterialFlags = 992;
// A fade request whose blend is 16 or more is refused in GmCineProc.
constexpr uint32_t kBlendModes = 16;  // the stage operations a material takes

// Replaceable through GmCineSetSkipSender and GmCineSetLetterboxGate; passing null restores these
// defaults.
void (*s_sendSkip)() = CiCliSendResponse;
uint32_t (*s_letterboxAllowed)() = MsCliGetMapFlag4;

// Every code here is registered in OnCreate and has its own case in GmCineProc.
const uint32_t kEvents[] = {kCiCliEventProgress.code, kCiCliEventBegin.code,   kCiCliEventSubtitle.code, kCiCliEventChoice.code,
                            kGmCineEvtBars.code,     kCiCliEventEnd.code,     kCiCliEventSkippable.code,   kCiCliEventColourClear.code,
                            kCiCliEventColourFade.code,   kMsCliEventMapFlags.code};

HGrMaterial SolidMaterial(const GmCineSolid* record) {
    // Returns null when the texture cannot be built. Otherwise the texture handle is closed once
    // the material exists, and the caller owns the material.
    HGrTexture texture = GrBuildSolidTextureDefault(record->colour);
    if (!texture)
        return nullptr;
    const uint32_t op = record->blend, stageFlags = kSolidStageFlags;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, kSolidMaterialFlags, 0);
    HandleClose(texture);
    return material;
}

// Fade times come from the server: a negative or unreadable one is refused.
bool FadeSeconds(float seconds, const char* what) {
    // The range is 0 inclusive to 1e6 exclusive: -1 is refused and 2.5 accepted. A NaN fails both
    // comparisons and is refused too.
    if (seconds >= 0.0f && seconds < 1e6f)
        return true;
    LogPrintfA(2, "GmCineProc(): %s with %f seconds refused", what, double(seconds));
    return false;
}

class CCinematicEffects : public UiClassWindow {
public:
    // Zero when the cinematic began without an argument; End then also removes the opening
    // caption.
    uintptr_t startArgument = 0;

    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        RegisterKeys();
        // A map entered mid-cinematic starts black.
        if (FrTestStyle(frame, kGmCineCreateMidCinematic & ~kGmCineCreatePlain))
            FadeTo(0, kBlack, kOpaqueBlend);
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(frame, code);
    }
    void OnKeyAction(const FrKeyMsg* key) override {
        if (key->code != kGmCineLetterboxKey || !s_letterboxAllowed())
            return;
        // The two bars always exist or go together, so the bottom bar alone shows whether they are
        // on.
        if (FrGetChild(frame, kGmCineBottomBar))
            BarsOff();
        else
            BarsOn();
    }
    void RegisterKeys() {
        // Unregistering first keeps repeated calls, made on every map-flag event, from doubling
        // the key, and drops the key when the map no longer allows it.
        FrKeyUnregisterAll(frame);
        if (s_letterboxAllowed())
            FrKeyRegister(frame, kGmCineLetterboxKey, kLetterboxKeyFlags);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId == kGmCineSkip && notify->code == kButtonClicked && FrGetChild(frame, kGmCineSkip)) {
            // The button is disabled before the request is sent, so a second click sends nothing
            // more.
            FrEnable(FrGetChild(frame, kGmCineSkip), 0);
            s_sendSkip();
        }
    }
    void OnTimer(const FrTimerMsg* timer) override {
        // Timer 0 is the subtitle's lifetime, set in Subtitle and killed in EndSubtitle.
        if (timer->id == 0)
            EndSubtitle();
    }
    Vec2 size = {0, 0};

    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        float w = laidOut->clientWidth, h = laidOut->clientHeight, bars[4];
        // The member keeps the client size for fade layers that FadeTo creates later; the local
        // sizes below shadow it.
        size = {w, h};
        if (HFrame fade = FrGetChild(frame, kGmCineFade))
            FrSetRect(fade, {0, 0}, size);
        if (HFrame caption = FrGetChild(frame, kGmCineCaption))
            FrSetRect(caption, {0, 0}, size);
        // For 1920 by 1080, the space outside the picture is 1080 - 1037.8 = 42.2, which is raised
        // to the minimum of 135, so each band is 67.5 tall.
        GmCineBarHeights(w, h, bars);
        float t = bars[1], b = bars[3];
        if (HFrame bottom = FrGetChild(frame, kGmCineBottomBar))
            FrSetRect(bottom, {0, 0}, {w, t});
        if (HFrame top = FrGetChild(frame, kGmCineTopBar))
            FrSetRect(top, {0, h - b}, {w, b});
        if (HFrame skip = FrGetChild(frame, kGmCineSkip)) {
            Vec2 size = Measure(skip, w, t);
            // The skip button sits at the right end of the first band, and the subtitle below is
            // centred in that band at up to 80% of the width. Progress is centred in the second
            // band.
            FrSetRect(skip, {w - size.x, 0}, size);
        }
        if (HFrame progress = FrGetChild(frame, kGmCineProgress)) {
            Vec2 size = Measure(progress, w, b);
            FrSetRect(progress, {(w - size.x) / 2, h - b / 2 - size.y / 2}, size);
        }
        if (HFrame subtitle = FrGetChild(frame, kGmCineSubtitle)) {
            Vec2 size = Measure(subtitle, 0.8f * w, t);
            FrSetRect(subtitle, {(w - size.x) / 2, t / 2 - size.y / 2}, size);
        }
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        *measure->size = {measure->availableWidth, measure->availableHeight};
    }

    static Vec2 Measure(HFrame child, float w, float h) {
        Vec2 size{};
        FrMeasure(&size, child, {w, h});
        return size;
    }
    void Start(uintptr_t argument) {
        if (FrGetChild(frame, kGmCineSkip) || FrGetChild(frame, kGmCineProgress)) {
            LogPrintfA(2, "GmCineProc(): a cinematic starts while one runs");
            return;
        }
        HFrame skip = FrCreate(frame, kSkipStyle, kGmCineSkip, UiCtlButtonProc, uintptr_t(TextEncodeString(kSkipText)), nullptr);
        FrSetPriority(skip, 2);
        // Progress stays hidden until an event with a non-zero index arrives.
        HFrame progress = FrCreate(frame, kProgressStyle, kGmCineProgress, CtlTextProc, 0, nullptr);
        FrSetPriority(progress, 2);
        FrShow(progress, 0);
        BarsOn();
        // With no argument the screen turns black at once and the opening caption is shown.
        if (!argument) {
            FadeTo(0, kBlack, kOpaqueBlend);
            Caption(TextEncodeString(kCaptionTitle), TextEncodeString(kCaptionSubtitle), kCaptionSeconds);
        }
        startArgument = argument;
        FrRequestLayout(frame);
    }
    void End() {
        HFrame skip = FrGetChild(frame, kGmCineSkip), progress = FrGetChild(frame, kGmCineProgress);
        if (!skip || !progress) {
            LogPrintfA(2, "GmCineProc(): a cinematic ends that never started");
            return;
        }
        FrDestroy(skip);
        FrDestroy(progress);
        BarsOff();
        EndSubtitle();
        // The fade layer fades out over half a second and is destroyed at the end of the fade.
        FadeOut(kEndFadeSeconds);
        if (!startArgument)
            if (HFrame caption = FrGetChild(frame, kGmCineCaption))
                FrDestroy(caption);
    }
    void BarsOn() {
        if (FrGetChild(frame, kGmCineBottomBar))
            return;
        const GmCineSolid black = {kBlack, kOpaqueBlend};
        for (int32_t id : {kGmCineBottomBar, kGmCineTopBar})
            FrSetPriority(FrCreate(frame, kBarStyle, id, GmCineSolidProc, uintptr_t(&black), nullptr), 1);
        FrRequestLayout(frame);
    }
    // The fade layer shows the colour through a material of the blend mode:
    // at once, or fading in over the seconds.
    void FadeTo(float seconds, uint32_t colour, uint32_t blend) {
        const GmCineSolid record = {colour, blend};
        HFrame fade = FrGetChild(frame, kGmCineFade);
        if (!fade) {
            // A new fade layer starts fully transparent, with priority -1.
            fade = FrCreate(frame, kFadeStyle, kGmCineFade, GmCineSolidProc, uintptr_t(&record), nullptr);
            FrSetAlpha(fade, 0);
            FrSetPriority(fade, -1);
        } else {
            // An existing layer keeps its alpha and only gets a new material.
            FrSend(fade, kGmCineSolidSet, &record);
        }
        // The layer covers the last size recorded by OnSizeChanged.
        FrSetRect(fade, {0, 0}, size);
        // A positive time fades the layer in from 0 to 1; zero or less shows it fully at once.
        if (seconds > 0) {
            FrFade(fade, 0, 1, seconds, 0);
        } else {
            FrSetAlpha(fade, 1);
            FrFade(fade, 1, 1, 0, kFrFadeFromStart);
        }
    }
    // The layer fades out and goes at the end of the fade.
    void FadeOut(float seconds) {
        if (HFrame fade = FrGetChild(frame, kGmCineFade))
            FrFade(fade, 1, 0, seconds, kFrFadeDestroy);
    }
    void Caption(const uint16_t* a, const uint16_t* b, float seconds) {
        // The caption is shown in opaque white under id kGmCineCaption.
        const GmLabelRequest request = {a, b, 0, seconds, {0xFF, 0xFF, 0xFF, 0xFF}};
        if (HFrame label = GmLabelShow(frame, kGmCineCaption, &request))
            FrSetPriority(label, 0);
    }
    void BarsOff() {
        for (int32_t id : {kGmCineBottomBar, kGmCineTopBar})
            if (HFrame bar = FrGetChild(frame, id))
                FrDestroy(bar);
    }
    void Subtitle(const uint16_t* text, uint32_t ms) {
        // A new subtitle replaces the current one and restarts the timer.
        EndSubtitle();
        HFrame subtitle = FrCreate(frame, kSubtitleStyle, kGmCineSubtitle, CtlTextProc, uintptr_t(text), nullptr);
        FrSetPriority(subtitle, 2);
        FrSetFont(subtitle, kSubtitleFont);
        // The time arrives in milliseconds, so 3500 becomes 3.5 seconds.
        FrTimerSet(frame, 0, float(ms) * 0.001f);
        FrRequestLayout(frame);
    }
    void EndSubtitle() {
        if (HFrame subtitle = FrGetChild(frame, kGmCineSubtitle))
            FrDestroy(subtitle);
        FrTimerKill(frame, 0);
    }
    void Progress(const CiCliProgress* record) {
        HFrame progress = FrGetChild(frame, kGmCineProgress);
        if (!progress || !record)
            return;
        // Argument 1 is the index and argument 2 the count; the text stays hidden while the index
        // is 0.
        CtlTextSetText(progress, TextEncodeStringArgs(kProgressText, 1, record->index, 2, record->count, 0));
        FrShow(progress, record->index != 0);
    }
};

}  // namespace

void GmCineBarHeights(float w, float h, float out[4]) {
    // The space outside the 1.85:1 picture is clamped to between h/8 and h/2. For 800 by 1000,
    // 1000 - 432.4 = 567.6 is cut to 500, so each bar is 250.
    float total = std::clamp(h - w * kPictureRatio, h / 8, h / 2);
    out[0] = 0;
    out[1] = total / 2;
    out[2] = 0;
    out[3] = total / 2;
}

void GmCineSetSkipSender(void (*send)()) { s_sendSkip = send ? send : CiCliSendResponse; }
void GmCineSetLetterboxGate(uint32_t (*allowed)()) { s_letterboxAllowed = allowed ? allowed : MsCliGetMapFlag4; }

uintptr_t GmCineSolidProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
    case kGmCineSolidSet.code: {
        // Creation and kGmCineSolidSet both rebuild the material, closing any previous one first
        // so that the frame holds only one.
        const GmCineSolid* record = m->code == kFrCodeCreate.code ? FrCreateData<const GmCineSolid*>(w)
                                                                  : FrWParam(kGmCineSolidSet, w);
        ASSERT(record);
        if (auto old = reinterpret_cast<HGrMaterial>(FrGetUserData(m->frame)))
            HandleClose(old);
        FrSetUserData(m->frame, uintptr_t(SolidMaterial(record)));
        if (m->code == kGmCineSolidSet.code)
            FrClearContentLayers(m->frame, 1u << kSolidLayer);
        return m->code == kFrCodeCreate.code ? FrDefProc(m, w, l) : 0;
    }
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        auto material = reinterpret_cast<HGrMaterial>(FrGetUserData(m->frame));
        // The model is added only when layer 8 is requested and the material could be built.
        if (material && (paint->layers & (1u << kSolidLayer)))
            FrAddModel(m->frame, paint->own, material, {1, 1}, {0, 0}, kSolidLayer, nullptr);
        return FrDefProc(m, w, l);
    }
    case kFrCodeDestroy.code:
        if (auto material = reinterpret_cast<HGrMaterial>(FrGetUserData(m->frame)))
            HandleClose(material);
        // Clearing the user data leaves no closed handle behind in the frame.
        FrSetUserData(m->frame, 0);
        return FrDefProc(m, w, l);
    default:
        return FrDefProc(m, w, l);
    }
}

uintptr_t GmCineProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Until the instance object exists, every message falls through to UiCtlInstance.
    auto* cine = m->userData && *m->userData ? UiCtlInstanceGetObject<CCinematicEffects>(m) : nullptr;
    if (cine) {
        switch (m->code) {
        case kCiCliEventProgress.code:
            cine->Progress(FrWParam(kCiCliEventProgress, w));
            return 0;
        case kCiCliEventBegin.code:
            cine->Start(w);
            return 0;
        case kCiCliEventSubtitle.code:
            if (const CiCliSubtitle* record = FrWParam(kCiCliEventSubtitle, w))
                cine->Subtitle(record->text, record->milliseconds);
            return 0;
        case kGmCineEvtBars.code:
            // A null or zero flag turns the bars off.
            if (const uint32_t* flag = FrWParam(kGmCineEvtBars, w); flag && *flag)
                cine->BarsOn();
            else
                cine->BarsOff();
            return 0;
        case kCiCliEventEnd.code:
            cine->End();
            return 0;
        case kCiCliEventSkippable.code:
            // Skippable disables the skip button rather than enabling it.
            if (HFrame skip = FrGetChild(m->frame, kGmCineSkip))
                FrEnable(skip, 0);
            return 0;
        case kCiCliEventChoice.code: {
            const CiCliChoice* record = FrWParam(kCiCliEventChoice, w);
            if (!record)
                return 0;
            // The choice value is in milliseconds and is converted to the caption's seconds.
            cine->Caption(record->first, record->second, float(record->value) * 0.001f);
            return 0;
        }
        case kCiCliEventColourClear.code: {
            const CiCliColour* record = FrWParam(kCiCliEventColourClear, w);
            if (record && FadeSeconds(record->seconds, "a fade out"))
                cine->FadeOut(record->seconds);
            return 0;
        }
        case kCiCliEventColourFade.code: {
            const CiCliColour* record = FrWParam(kCiCliEventColourFade, w);
            if (!record || !FadeSeconds(record->seconds, "a fade to a colour"))
                return 0;
            if (record->blend >= kBlendModes) {
                LogPrintfA(2, "GmCineProc(): a fade to a colour with blend mode %u refused", record->blend);
                return 0;
            }
            cine->FadeTo(record->seconds, record->colour, record->blend);
            return 0;
        }
        case kMsCliEventMapFlags.code:
            // A change in map flags re-checks whether the letterbox key is allowed.
            cine->RegisterKeys();
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstance<CCinematicEffects>(m, w, l);
}
