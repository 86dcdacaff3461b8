/*
 * Shows one graphics model handle in a frame. It keeps its own duplicate of the handle in
 * per-frame data and adds it to the frame's content whenever layer 4 is painted. kCtlDragModelSet
 * replaces the handle and clears the content, so the next paint adds the new one.
 */
#include "CtlDragModel.h"
#include "CtlDump.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "Mem.h"

namespace {

constexpr const char* kSource = "CtlDragModel";
constexpr uint32_t kModelLayer = 4;

struct CtlDragModelData {
    HHandle model;
};

CtlDragModelData* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<CtlDragModelData*>(*m->userData);
}

// The old handle goes; a duplicate of the new one (not 0) stays.
void SetModel(CtlDragModelData* data, const HHandle* model) {
    HHandle old = data->model;
    data->model = *model ? HandleDuplicate(*model) : 0;
    HandleCloseIfSet(old);
}

}  // namespace

uintptr_t CtlDragModelProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        ASSERT_AS(m->userData && !*m->userData, kSource);
        auto* data = static_cast<CtlDragModelData*>(MEM_ALLOC(sizeof(CtlDragModelData), 0));
        data->model = 0;
        *m->userData = reinterpret_cast<uintptr_t>(data);
        // All mouse flags are cleared for this frame.
        FrMouseSetFlags(m->frame, 0, 0xffffffffu);
        auto* model = reinterpret_cast<const HHandle*>(*FrWParam(kFrCodeCreate, w));
        if (model && *model)
            SetModel(data, model);
        break;
    }
    case kFrCodeDestroy.code: {
        CtlDragModelData* data = Object(m);
        HandleCloseIfSet(data->model);
        MemFree(data);
        *m->userData = 0;
        break;
    }
    case kFrCodePaint.code: {
        CtlDragModelData* data = Object(m);
        // Only while the model's own layer is being filled: the framework
        // takes models for the layers it paints and no others.
        if (data->model && (FrWParam(kFrCodePaint, w)->layers & (1u << kModelLayer)))
            FrAddModels(m->frame, 1, &data->model, kModelLayer);
        break;
    }
    case kCtlDragModelSet.code: {
        ASSERT_AS(m->userData && *m->userData, kSource);
        ASSERT_AS(w, kSource);
        SetModel(Object(m), FrWParam(kCtlDragModelSet, w));
        FrClearContent(m->frame);
        break;
    }
    default:
        break;
    }
    // Every message ends here with 0, and none reaches FrDefProc.
    return 0;
}

static const bool s_dragModelDescribed = FrDumpDescribe(CtlDragModelProc, "CtlDragModel", true, nullptr);
