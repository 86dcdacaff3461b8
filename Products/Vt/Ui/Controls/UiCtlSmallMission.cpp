#include "UiCtlSmall.h"
#include "ConstMission.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "DnApi.h"
#include "File.h"
#include "FrMouse.h"
#include "GrBuild.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "FrRect.h"
#include "FrText.h"
#include "Handle.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"

// The mission art image: a map's loading art shown whole as a 256 x 256
// picture, with the "loading" line over it until the art draws.

namespace {

constexpr uint32_t kRandomMapArt = 164483;  // the art of "any map" (map 0)
constexpr uint32_t kLoadingText = 691;
constexpr uint32_t kLoadingColour = 0xFFE6E6E6u;
constexpr uint32_t kMissingArtColour = 0xFFFF00FFu;  // magenta: a map without art
constexpr uint32_t kMaterialFlags = 992;
constexpr float kArtSize = 256;

class CMissionImage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        HFrame image = FrCreate(frame, 0x80, kUiMissionImageChildPicture, CtlImgProc, 0, nullptr);
        FrSetPriority(image, 1);
        if (!FrTestStyle(frame, kUiMissionImageNoTip))
            FrAddHandler(image, UiCtlTipProc, 0);
        if (!FrTestStyle(frame, kUiMissionImageNoText)) {
            HFrame text = FrCreate(frame, 0xA4080, kUiMissionImageChildText, CtlTextProc,
                                   uintptr_t(TextEncodeString(kLoadingText)), nullptr);
            FrSetFont(text, 8);
            FrSend(text, kCtlTextSetColour, &kLoadingColour);
        }
        const auto* map = reinterpret_cast<const uint32_t*>(create[0]);
        if (map && *map != kConstMissionCount)
            SetMap(*map);
        FrMouseSetFlags(frame, 0, ~0u);
    }

    void SetMap(uint32_t map) {
        // Map ids come from the server's records: one the table does not
        // hold shows no art, not the art of the map shown before (a match
        // card is filled again for each match).
        if (map >= ConstMissionTable().Count()) {
            LogPrintfA(2, "UiMissionImageProc(): map %u is not in the map table; no art", map);
            const CtlImgImage none = {};
            FrSend(FrGetChild(frame, kUiMissionImageChildPicture), kCtlImgSetImage, &none);
            return;
        }
        const uint32_t file = map ? ConstMissionGet(map)->fileId : kRandomMapArt;
        HGrMaterial material = nullptr;
        if (file) {
            DnRequestFileList(1, &file, 16);
            wchar_t name[8] = {};
            FileIdToName(file, name);
            if (HGrTexture texture = GrTextureLoad(name, 0)) {
                const uint32_t op = 7, stage = 0x192;
                material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, kMaterialFlags, 0);
                HandleClose(texture);
            }
        } else {
            material = GrBuildSolidMaterialDefault(kMissingArtColour);
        }
        if (!material)
            return;
        const CtlImgImage picture = {material, {1, 1}, {0, 0}, {kArtSize, kArtSize}};
        FrSend(FrGetChild(frame, kUiMissionImageChildPicture), kCtlImgSetImage, &picture);
        HandleClose(material);
    }

    // The picture's own size, kept in shape within the space on offer.
    void OnMeasure(const FrMeasureRecord* r) override {
        FrMeasure(r->size, FrGetChild(frame, kUiMissionImageChildPicture), {r->availableWidth, r->availableHeight});
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        for (int32_t id : {kUiMissionImageChildPicture, kUiMissionImageChildText})
            if (HFrame child = FrGetChild(frame, id))
                FrSetRect(child, {0, 0}, {r->clientWidth, r->clientHeight});
    }
};

}  // namespace

uintptr_t UiMissionImageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kUiMissionImageSetMap.code && m->userData && *m->userData) {
        UiCtlInstanceGetObject<CMissionImage>(m)->SetMap(FrWParam(kUiMissionImageSetMap, w));
        return 0;
    }
    return UiCtlInstance<CMissionImage>(m, w, l);
}
