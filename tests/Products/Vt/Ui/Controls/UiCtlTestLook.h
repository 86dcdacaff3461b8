#pragma once
#include "../../../../Engine/Controls/CtlTestText.h"
#include "File.h"
#include "FrModel.h"
#include "GrMaterial.h"
#include "GrModelLocal.h"
#include "GrTexLocal.h"
#include "PrLocal.h"
#include <string>
#include <vector>

// Product looks on the control library's fixture: the preference store
// loaded with its zero defaults, and readers of what a look drew: which
// content file a model's texture came from and its tint.
namespace UiTest {

using namespace CtlTest;

// The content file (among the candidates) whose cached texture the model
// draws, 0 when none.
inline uint32_t FileIdOf(HHandle model, std::initializer_list<uint32_t> candidates) {
    GrModel* m = GrModelFromHandle(model);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(m->parts[0].textureSetId, &count, &ids);
    if (count != 1)
        return 0;
    for (uint32_t id : candidates) {
        wchar_t name[3];
        FileIdToName(id, name);
        HGrTexture texture = FrTextureCacheFind(name);
        if (texture && GrTexViewGetDataId(GrTexViewFromHandle(texture)) == ids[0])
            return id;
    }
    return 0;
}

// The model's colour as ARGB.
inline uint32_t TintOf(HHandle model) {
    const uint8_t* c = GrModelFromHandle(model)->parts[0].colour;
    return uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
}

class UiLooks : public CtlTextControls {
protected:
    void SetUp() override {
        CtlTextControls::SetUp();
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        FrFlushTextureCache();
    }
    void TearDown() override {
        CtlTextControls::TearDown();
        PrResetForTest();
    }
};

}  // namespace UiTest
