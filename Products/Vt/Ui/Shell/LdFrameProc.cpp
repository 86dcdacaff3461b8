#include "FrCodes.h"
#include "LdFrame.h"
#include "LdFrameLocal.h"
#include "CtlImage.h"
#include "CtlProgress.h"
#include "CtlText.h"
#include "EdError.h"
#include "ExeAddr.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "ImgScale.h"
#include "Handle.h"
#include "Log.h"
#include "TextApi.h"
#include "UiArt.h"
#include "UiProgress.h"
#include "UiRootLocal.h"
#include <algorithm>
#include <cstring>
#include <vector>

// The loading screen: the mission's name and art, the download's progress,
// status and files left, and the game server's address, until the player's
// character reports in; then it fades out. One at a time.

namespace {

constexpr uint32_t kRefreshSetting = 3;  // the display's refresh setting
constexpr uint32_t kLoadingRefresh = 60;
constexpr uint32_t kWindowedMode = 2;
constexpr uint32_t kBuilt = 0x1, kDone = 0x2;
constexpr uint32_t kGrey = 0xFF7F7F7Fu, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kMissionFont = 8;
constexpr float kFadeSeconds = 1.5f;
constexpr uint32_t kAddressText = 8;

struct LoadingScreen {
    HFrame frame;
    uint32_t flags;
    uint32_t mission;
    uint32_t savedRefresh;
    uint32_t lastUpdate;
    uint32_t lastProgress;
};
LoadingScreen s_screen;

const LdFrameServices* S() { return LdFrameGetServices(); }

struct TextureName {
    wchar_t name[16];
};
TextureName NameOf(uint32_t fileId) {
    TextureName t{};
    FileIdToName(fileId, t.name);
    return t;
}

HFrame Text(HFrame parent, int32_t id, uint32_t style, const wchar_t* name) {
    return FrCreate(parent, style, id, CtlTextProc, 0, name);
}

void SetColour(HFrame text, uint32_t colour) { FrSend(text, kCtlTextSetColour, &colour); }

// An image control showing the texture's material over uv origin to
// origin + size as a picture of the size; the control keeps its own copy.
void ShowPicture(HFrame image, uint32_t fileId, uint32_t stageOp, Vec2 uvOrigin, Vec2 uvSize, Vec2 pictureSize) {
    HGrMaterial material = FrModelGetTextureMaterial(NameOf(fileId).name, stageOp, 0);
    if (!material) {
        LogPrintfA(2, "LdFrameProc(): texture %u gave no picture", fileId);
        return;
    }
    const CtlImgImage picture = {material, uvSize, uvOrigin, pictureSize};
    FrSend(image, kCtlImgSetImage, &picture);
    HandleClose(material);
}

// The bottom band: the product art's three slices.
uintptr_t BandProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code) {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 1)
            UiArtDrawBand(m->frame, paint->own, 0);
    }
    return FrDefProc(m, w, l);
}

// The view being left, drawn once and read back, scaled to power-of-two
// sides for the texture and shown over the whole screen. 0 when the device
// gave no picture: the mission's art is shown instead.
bool ShowSnapshot(HFrame image) {
    const LdFrameServices* s = S();
    uint32_t width = 0, height = 0;
    s->screenSize(&width, &height);
    if (!width || !height)
        return false;
    std::vector<uint32_t> screen(size_t(width) * height);
    if (!s->snapshotView(width, height, screen.data())) {
        LogPrintfA(2, "LdFrameProc(): the device gave no picture of the view");
        return false;
    }
    const ImgSize from = {width, height};
    // The texture needs sides of at least 4.
    const ImgSize to = {std::max(LdFrameSnapshotSide(width), 4u), std::max(LdFrameSnapshotSide(height), 4u)};
    std::vector<uint32_t> scaled(size_t(to.width) * to.height);
    ImgResample(scaled.data(), to, screen.data(), from, 0.5f);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(scaled.data())};
    constexpr uint32_t kTextureFlags = 0x30;  // never reduced, one level
    HGrTexture texture = GrTextureCreate(levels, IMG_FORMAT_ARGB_8888, to, 1, kTextureFlags);
    if (!texture) {
        LogPrintfA(2, "LdFrameProc(): no texture for the picture of the view");
        return false;
    }
    const uint32_t op = 7, stageFlags = 0x12;
    const int32_t coordSet = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, &coordSet, nullptr, 0x3e0, 0);
    HandleClose(texture);
    ASSERT(material);  // a device that refuses a plain material is broken
    const CtlImgImage picture = {material, {1, 1}, {0, 0}, {float(width), float(height)}};
    FrSend(image, kCtlImgSetImage, &picture);
    HandleClose(material);
    return true;
}

void LdFrameBuildContent(HFrame frame) {
    HFrame mission = Text(frame, kLdChildMission, 0x24000, L"Mission");
    FrSetFont(mission, kMissionFont);
    SetColour(mission, kWhite);
    FrSetPriority(mission, 1);
    if (const uint32_t name = S()->missionNameText(s_screen.mission))
        CtlTextSetText(mission, TextEncodeString(name));
    HFrame bar = FrCreate(frame, 0x2100, kLdChildProgress, UiProgressColourProc, 0, nullptr);
    FrSetPriority(bar, 1);
    // The download counts its bar in 4096 units, not in the control's
    // default hundred: without this the percentage reads 4096% when done.
    FrSend(bar, kCtlProgressSetMaximum, kLdFrameBarUnits);
    FrSend(bar, kUiProgressColourSet, 1);
    Text(frame, kLdChildStatus, 0x80100, nullptr);
    Text(frame, kLdChildFilesLeft, 0x8100, nullptr);
    FrCreate(frame, 128, kLdChildBand, BandProc, 0, nullptr);
    HFrame logo = FrCreate(frame, 0, kLdChildLogo, CtlImgProc, 0, nullptr);
    ShowPicture(logo, kLdFrameLogoFileId, 7, {0, 0}, {1, 1}, {512, 128});
    // The content's form gives the children their least sizes; where they
    // stand is worked out on each size change.
    FrSetLayoutName(frame, L"Loading");
}

}  // namespace

HFrame LdFrameGetCurrent() { return s_screen.frame; }

void LdFrameSetBackground(HFrame frame, uint32_t snapshot) {
    if (HFrame old = FrGetChild(frame, kLdChildBackground))
        FrDestroy(old);
    HFrame image = FrCreate(frame, 8320, kLdChildBackground, CtlImgProc, 0, nullptr);
    FrSetPriority(image, -1);
    // The picture is the world behind the screen: it stays when the
    // interface hides.
    FrSetHideWithUi(image, 0);
    // The map and the device are asked only when a snapshot is wanted.
    const LdFrameServices* s = S();
    if (snapshot && LdFrameUseSnapshot(snapshot, s_screen.mission, s->mapIsLoaded(), s->deviceCaps()) &&
        ShowSnapshot(image))
        return;
    const uint32_t art = LdFrameArtForKind(S()->missionArtKind(s_screen.mission));
    ShowPicture(image, art, 7, {0.5f / 1024, 0.5f / 512}, {1 - 1.5f / 1024, 1 - 1.5f / 512}, {1024, 768});
}

namespace {

void LdFrameOnCreate(HFrame frame, const UiLoadingData* data) {
    ASSERT(!s_screen.frame);  // one loading screen at a time
    const LdFrameServices* s = S();
    FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    s_screen.savedRefresh = s->deviceGetSetting(kWindowedMode, kRefreshSetting);
    s->deviceSetSetting(0, kRefreshSetting, kLoadingRefresh);
    s->deviceSetSetting(kWindowedMode, kRefreshSetting, kLoadingRefresh);
    HFrame ip = Text(frame, kLdChildServerIp, 0, L"ServerIp");
    FrSetPriority(ip, 2);
    SetColour(ip, kGrey);
    FrShow(ip, 0);
    s_screen.frame = frame;
    s_screen.flags = kBuilt;
    s_screen.mission = data ? data->words[0] : 0;
    LdFrameSetBackground(frame, data ? data->words[1] : 0);
    FrRegisterBroadcast(frame, kFrCodeTimeStep);
    s->dnRequestBaseManifest();
    s_screen.lastProgress = 0;
    s_screen.lastUpdate = s->nowMs() - kLdFrameUpdateMs;
    s->dnListStart(data ? data->words[2] : 0, 1);
    LdFrameBuildContent(frame);
}

void LdFrameOnDestroy(HFrame frame) {
    const LdFrameServices* s = S();
    s->deviceSetSetting(0, kRefreshSetting, s_screen.savedRefresh);
    s->deviceSetSetting(kWindowedMode, kRefreshSetting, s_screen.savedRefresh);
    s->dnListStop();
    FrUnregisterBroadcast(frame, kFrCodeTimeStep);
    s_screen = {};
    // What a run watched from outside reads the end of the loading from:
    // the screen has faded out, or its load was given up.
    LogPrintfA(0, "LdFrame: the loading screen is gone");
}

void SetTextOf(HFrame frame, int32_t id, const uint16_t* text) {
    if (HFrame child = FrGetChild(frame, id))
        CtlTextSetText(child, text);
}

void LdFrameOnTimeStep(HFrame frame) {
    const LdFrameServices* s = S();
    if (s_screen.flags & kDone)
        return;
    if (!(s_screen.flags & kBuilt)) {
        s->dnPumpNoSend();
        return;
    }
    HFrame ip = FrGetChild(frame, kLdChildServerIp);
    if (ip && !FrIsShown(ip)) {
        ExeNetAddr address{};
        static_assert(sizeof(ExeNetAddr) <= 24);
        uint8_t raw[24] = {};
        s->serverAddress(raw);
        bool known = false;
        for (uint8_t b : raw)
            known = known || b;
        if (known) {
            std::memcpy(&address, raw, sizeof address);
            wchar_t text[32];
            ExeAddrToString(&address, text, 32, 1);
            CtlTextSetText(ip, TextEncodeStringArgs(kAddressText, 7, text, 0));
            FrShow(ip, 1);
        }
    }
    uint32_t progress = 0, bar = 0, state = 0, bytes = 0, rate = 0;
    int32_t filesLeft = -1;
    s->dnGetStatus(&progress, &bar, &state, &bytes, &rate, &filesLeft);
    const uint32_t now = s->nowMs();
    if (!LdFrameShouldUpdate(now, s_screen.lastUpdate, progress, s_screen.lastProgress))
        return;
    s_screen.lastUpdate = now;
    s_screen.lastProgress = progress;
    if (HFrame barFrame = FrGetChild(frame, kLdChildProgress))
        FrSend(barFrame, kCtlProgressSetValue, bar);
    if (const uint16_t* status = LdFrameStatusText(state, bytes, rate))
        SetTextOf(frame, kLdChildStatus, status);
    SetTextOf(frame, kLdChildFilesLeft, LdFrameFilesLeftText(filesLeft));
}

Vec2 Measured(HFrame child, float width, float height) {
    Vec2 size{};
    if (child)
        FrMeasure(&size, child, {width, height});
    return size;
}

// Places a child at a rect given from the top left, y downward.
void Place(HFrame child, const FrRect& r, float h) {
    if (child)
        FrSetRect(child, {r.x0, h - r.y1}, {r.x1 - r.x0, r.y1 - r.y0});
}

void LdFrameLayout(HFrame frame, const FrLaidOutRecord* record) {
    const float w = record->clientWidth, h = record->clientHeight;
    HFrame status = FrGetChild(frame, kLdChildStatus), files = FrGetChild(frame, kLdChildFilesLeft);
    const float barHeight = Measured(FrGetChild(frame, kLdChildProgress), 0.8f * w, h).y;
    const LdFrameRects r =
        LdFrameComputeLayout(w, h, barHeight, Measured(status, w, h), Measured(files, w, h));
    Place(FrGetChild(frame, kLdChildProgress), r.bar, h);
    Place(status, r.status, h);
    Place(files, r.filesLeft, h);
    if (files)
        FrShow(files, r.filesLeftShown ? 1 : 0);
    Place(FrGetChild(frame, kLdChildLogo), r.logo, h);
    // The art fills the screen behind everything; the band lies along its
    // bottom; the mission's name sits under the logo.
    Place(FrGetChild(frame, kLdChildBackground), {0, 0, w, h}, h);
    Place(FrGetChild(frame, kLdChildBand), {0, h - kUiArtBandHeight, w, h}, h);
    HFrame mission = FrGetChild(frame, kLdChildMission);
    const Vec2 name = Measured(mission, w, h);
    Place(mission, {(w - name.x) / 2, r.logo.y1, (w + name.x) / 2, r.logo.y1 + name.y}, h);
    if (HFrame ip = FrGetChild(frame, kLdChildServerIp)) {
        const Vec2 size = Measured(ip, w, h);
        Place(ip, {w - size.x - 4, h - kUiArtBandHeight - size.y, w - 4, h - kUiArtBandHeight}, h);
    }
}

void LdFrameOnAgentReady(HFrame frame) {
    s_screen.flags |= kDone;
    if (s_screen.flags & kBuilt)
        FrFade(frame, 1.0f, 0.0f, kFadeSeconds, kFrFadeDestroy);
}

}  // namespace

uintptr_t LdFrameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        LdFrameOnCreate(m->frame, reinterpret_cast<const UiLoadingData*>(*FrWParam(kFrCodeCreate, w)));
        break;
    case kFrCodeDestroy.code:
        if (s_screen.frame == m->frame)
            LdFrameOnDestroy(m->frame);
        break;
    case kFrCodeLaidOut.code:
        LdFrameLayout(m->frame, FrWParam(kFrCodeLaidOut, w));
        return 0;
    case kFrCodeTimeStep:
        LdFrameOnTimeStep(m->frame);
        break;
    case kLdFrameFadeOut.code:  // the player's character reported in
        LdFrameOnAgentReady(m->frame);
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
