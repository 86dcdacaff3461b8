/*
 * Paints two content-file textures onto frames: a 16-by-16 picture at a frame's bottom-right
 * corner when its first paint layer is drawn, and a 256-by-64 banner across the top of a given
 * frame. Each looks up a short file name from its id and then adds the texture through the shell's
 * services.
 */
#include "FrCodes.h"
#include "UiGame.h"
#include "UiRootLocal.h"
#include "File.h"
#include "FrContent.h"

// The bullet icon before a text and the banner across the top of the
// account and character screens.

static constexpr uint32_t kIconFileId = 192402;  // the markup texts' bullet picture
static constexpr uint32_t kBannerFileId = 164426;

uintptr_t UiGameIconPaintProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code == kFrCodePaint.code && wparam) {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, wparam);
        if (paint->layers & 1) {
            wchar_t name[4];
            FileIdToName(kIconFileId, name);
            float x = paint->width, y = paint->height;
            // The rect ends at the frame's right edge and 4 units below its height, 16 square:
            // width 100 and height 20 give {84, 8, 100, 24}.
            UiShellGetServices()->frAddTexture(message->frame, {x - 16, y - 12, x, y + 4}, name, {16, 16}, {0, 0},
                                               {16, 16}, 4, 0, 0, nullptr);
        }
    }
    // Every message, paint included, still goes on to the default procedure after the texture is
    // added.
    return FrDefProc(message, wparam, lparam);
}

void UiGameDrawBanner(HFrame frame, const FrPaintInfo* paint, uint32_t layer) {
    ASSERT(paint);
    wchar_t name[4];
    FileIdToName(kBannerFileId, name);
    // The banner spans the frame's full width and 64 units of height, drawn on the layer the
    // caller passes.
    UiShellGetServices()->frAddTexture(frame, {0, 0, paint->width, 64}, name, {256, 64}, {0, 0}, {256, 64}, 7, 18,
                                       layer, nullptr);
}
