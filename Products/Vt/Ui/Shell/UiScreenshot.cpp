/*
 * Raises the render detail for one frame, saves that frame's back buffer under the next free
 * number in the data folder's "Screens" folder, and then puts every changed setting back.
 * UiScreenshotBegin records the reflection and terrain preferences, the shadow quality and the
 * current texture level in s_shot before forcing them up, and sets pending. UiScreenshotCapture
 * must follow once the frame is drawn: it builds the path, writes the image, reports in the chat
 * and restores from s_shot. Every outside call goes through the table from S(), so tests can swap
 * in doubles.
 */
#include "UiScreenshot.h"
#include "UiScreenshotLocal.h"
#include "Array.h"
#include "GrImage.h"
#include "EdError.h"
#include "Log.h"
#include "OsPath.h"
#include "Path.h"
#include "Str.h"
#include "TextApi.h"

namespace {

enum : uint32_t {
    kChannelNotice = 10,
    kTextShotSaved = 1862,
    kTextShotFailed = 1863,
    kShotsMax = 999,
    kShotPathCapacity = 260,
    kMapOptionReflections = 1,
    kMapOptionTerrainQuality = 2,
    kShotDetail = 3,
    kSettingWidth = 10,
    kSettingHeight = 11,
    kSettingTextureLod = 13,
    kModeFullscreen = 0,
    kModeWindowed = 2,
};

// Main event context only.
struct ShotState {
    // Set last in UiScreenshotBegin and cleared last in UiScreenshotCapture, so a second Begin
    // before the capture does nothing.
    uint32_t pending;
    uint32_t uiHidden;
    uint32_t reflections;
    uint32_t terrainQuality;
    uint32_t shadowQuality;
    uint32_t textureLod;
    // Set only when Begin changed the texture level, so Capture restores the level only in that
    // case.
    uint32_t textureLodSet;  // the shot's mode shows the game: its level is lowered
};
ShotState s_shot;

const UiScreenshotServices* S() { return UiScreenshotGetServices(); }

// The texture level of detail is a setting of each display mode; the shot
// uses the finest on the two modes that show the game.
void SetTextureLod(uint32_t value) {
    S()->deviceSetSetting(kModeFullscreen, kSettingTextureLod, value);
    S()->deviceSetSetting(kModeWindowed, kSettingTextureLod, value);
}

}  // namespace

// Zeroes every field: no shot pending, nothing saved, the UI not marked hidden.
void UiScreenshotReset() { s_shot = {}; }

uint32_t UiScreenshotIsPending() { return s_shot.pending; }

void UiScreenshotBegin(uint32_t keepUi) {
    // Returning here keeps the saved settings of the first Begin; overwriting them would save the
    // already raised detail.
    if (s_shot.pending)
        return;
    const UiScreenshotServices* s = S();
    if (!keepUi) {
        s_shot.uiHidden = 1;
        s->frShowUi(0);
        s->avHideBegin();
    }
    s->frShowCursor(0);
    s->modelPushFixedLod(1);
    s_shot.reflections = s->mapGetPreference(kMapOptionReflections);
    s_shot.terrainQuality = s->mapGetPreference(kMapOptionTerrainQuality);
    s_shot.shadowQuality = s->shadowGetQuality();
    s_shot.textureLod = s->deviceGetCurrentSetting(kSettingTextureLod);
    s->mapSetPreference(kMapOptionTerrainQuality, kShotDetail);
    s->mapSetPreference(kMapOptionReflections, kShotDetail);
    // The shadow quality is only raised, never lowered: a saved 5 stays 5, a saved 1 becomes 3.
    s->shadowSetQuality(s_shot.shadowQuality > kShotDetail ? s_shot.shadowQuality : kShotDetail);
    uint32_t mode = s->deviceGetMode();
    // Only modes 0 and 2 get the finest texture level; any other mode keeps its level, and
    // textureLodSet stays 0.
    if (mode == kModeFullscreen || mode == kModeWindowed) {
        s_shot.textureLodSet = 1;
        SetTextureLod(0);
        // Device settings are applied here, before mapApply, in the same order Capture uses to
        // undo them.
        s->deviceApply();
    }
    s->mapApply();
    s_shot.pending = 1;
}

void UiScreenshotCapture() {
    ASSERT(s_shot.pending);
    const UiScreenshotServices* s = S();
    wchar_t path[kShotPathCapacity];
    // A path that cannot be built shows kTextShotFailed; a written image shows kTextShotSaved with
    // the final path, which may now end in ".bmp".
    if (!UiScreenBuildShotPath(kShotPathCapacity, path))
        s->showMessage(kChannelNotice, TextEncodeString(kTextShotFailed));
    else if (UiScreenWriteImage(kShotPathCapacity, path))
        s->showMessage(kChannelNotice, TextEncodeStringArgs(kTextShotSaved, 7, path, 0));
    // The UI and avatars are shown again only if Begin hid them, which happens when keepUi was 0.
    if (s_shot.uiHidden) {
        s_shot.uiHidden = 0;
        s->frShowUi(1);
        s->avHideEnd();
    }
    s->frShowCursor(1);
    s->modelPushFixedLod(0);
    // The map preferences and shadow quality go back to the values Begin read, in the reverse of
    // the order it raised them.
    s->mapSetPreference(kMapOptionTerrainQuality, s_shot.terrainQuality);
    s->mapSetPreference(kMapOptionReflections, s_shot.reflections);
    s->shadowSetQuality(s_shot.shadowQuality);
    // Only what the shot lowered: the level saved in a mode without a
    // window is not the one the game's modes had.
    if (s_shot.textureLodSet) {
        s_shot.textureLodSet = 0;
        SetTextureLod(s_shot.textureLod);
        s->deviceApply();
    }
    s->mapApply();
    s_shot.pending = 0;
}

uint32_t UiScreenBuildShotPath(uint32_t capacity, wchar_t* path) {
    ASSERT(path && capacity);
    wchar_t data[kPathMax], folder[kPathMax];
    S()->dataFolder(data, kPathMax);
    PathJoin(folder, data, L"Screens", kPathMax);
    if (PathCreateDirectory(folder, 0) != OsPath::kCreatedOk) {
        LogPrintfA(3, "UiScreenBuildShotPath(): the folder for screenshots could not be made");
        return 0;
    }
    // The pattern leaves the extension open, so a bitmap written in place of a JPEG also takes its
    // number; 0 means all 999 numbers are used.
    uint32_t number = PathNextNumber(folder, L"vt???.???", kShotsMax);
    if (!number)
        return 0;
    wchar_t name[16];
    // The number 7 gives "vt007.jpg"; even "vt999.jpg" fits in the 16 characters.
    StrPrintfW(name, 16, L"vt%03u.jpg", number);
    PathJoin(path, folder, name, capacity);
    return 1;
}

uint32_t UiScreenWriteImage(uint32_t capacity, wchar_t* path) {
    ASSERT(path && capacity);
    const UiScreenshotServices* s = S();
    const ImgSize size = {s->deviceGetCurrentSetting(kSettingWidth), s->deviceGetCurrentSetting(kSettingHeight)};
    // A zero width or height returns before any buffer is allocated.
    if (!size.width || !size.height)
        return 0;
    // The JPEG writer takes XRGB 8888 only, and the bitmap is converted
    // from the same picture.
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_XRGB_8888, size, 1, nullptr);
    s->deviceCapture(IMG_FORMAT_XRGB_8888, size, image[0]);
    // JPEG is tried first unless the bmp switch is set; if the JPEG write fails, the code falls
    // through to the bitmap.
    if (!s->bmpSwitch() && s->imageWrite(path, image, IMG_FORMAT_XRGB_8888, size)) {
        GrImageFree(image);
        return 1;
    }
    wchar_t bitmap[kPathMax];
    // The caller's path is rewritten, limited to capacity, so the chat message names the file that
    // was actually written.
    PathSetExtension(bitmap, path, L".bmp", kPathMax);
    StrCopyW(path, bitmap, capacity);
    ImgBuffer rgb = GrImageAlloc(IMG_FORMAT_RGB_888, size, 1, nullptr);
    // Converts the captured XRGB picture to 24-bit RGB for the bitmap writer.
    GrImageBlt(rgb, nullptr, IMG_FORMAT_RGB_888, image, nullptr, IMG_FORMAT_XRGB_8888, size, 1, 0);
    int written = s->imageWrite(path, rgb, IMG_FORMAT_RGB_888, size);
    GrImageFree(rgb);
    GrImageFree(image);
    return written ? 1 : 0;
}
