/*
 * Shows a flash of one colour over the game view. GmViewFlashScreen makes the overlay as a
 * fill-parent child, and its fade destroys the frame. Create builds a one-stage material from the
 * colour word and keeps it as the frame's user data. Paint draws that material on the overlay
 * layer. Destroy, reached when the fade ends, closes the material.
 */
#include "GmOverlay.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "GrBuild.h"
#include "GrMaterial.h"
#include "Handle.h"

uintptr_t GmScreenOverlayProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        const uint32_t* record = FrCreateData<const uint32_t*>(w);  // the colour
        ASSERT(record);
        // The texture handle is closed just after the material is made, so the material is the
        // only handle the frame keeps.
        HGrTexture texture = GrBuildSolidTextureDefault(record[0]);
        const uint32_t op = 7, stageFlags = 18;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 992, 0);
        HandleClose(texture);
        FrSetUserData(m->frame, uintptr_t(material));
        break;
    }
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        auto material = reinterpret_cast<HGrMaterial>(FrGetUserData(m->frame));
        // Adds the model only when this paint asks for the overlay layer and creation produced a
        // material.
        if (material && (paint->layers & (1u << kGmOverlayLayer)))
            FrAddModel(m->frame, paint->own, material, {1, 1}, {0, 0}, kGmOverlayLayer, nullptr);
        break;
    }
    case kFrCodeDestroy.code:
        if (auto material = reinterpret_cast<HGrMaterial>(FrGetUserData(m->frame)))
            HandleClose(material);
        // Zeroing the user data stops a later message from closing the same material again.
        FrSetUserData(m->frame, 0);
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

void GmViewFlashScreen(HFrame view, const uint32_t* record) {
    ASSERT(record);
    HFrame overlay = FrCreate(view, kFrStyleFillParent, kGmOverlayChild, GmScreenOverlayProc, uintptr_t(record), nullptr);
    ASSERT(overlay);
    // Starts at half opacity and fades to 0 over 0.25 s. kFrFadeDestroy then destroys the frame,
    // which sends the Destroy that frees the material.
    FrSetPriority(overlay, 1);
    FrFade(overlay, 0.5f, 0.0f, 0.25f, kFrFadeDestroy | kFrFadeFromStart);
}
