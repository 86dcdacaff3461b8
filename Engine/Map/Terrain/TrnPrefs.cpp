#include "MapData.h"
#include "TrnLocal.h"
#include "TrnTex.h"

// The two terrain preferences, process-wide: the map forwards its own here.
// The texture detail decides how the whole terrain is built, so a change
// rebuilds every chunk of the window.

static struct {
    uint32_t textureDetail = 2;
    uint32_t reflectionDetail = 1;
} s_prefs;

// Process-wide, like the preferences it follows.
static uint32_t s_materialFlags = 0x180;

uint32_t TrnPrefGet(uint32_t kind) {
    ASSERT(kind == kTrnPrefReflectionDetail || kind == kTrnPrefTextureDetail);
    return kind == kTrnPrefReflectionDetail ? s_prefs.reflectionDetail : s_prefs.textureDetail;
}

void TrnPrefSet(uint32_t value, uint32_t kind) {
    if (kind == kTrnPrefReflectionDetail) {
        ASSERT(value <= 3);
        s_prefs.reflectionDetail = value;
    } else if (kind == kTrnPrefTextureDetail) {
        ASSERT(value <= 4);
        s_prefs.textureDetail = value;
    }
}

void TrnSetTextureDetail(TrnTerrain* terrain, uint32_t detail) {
    ASSERT(terrain && terrain->context != kMapContextServer);
    ASSERT(detail <= 4);
    terrain->tex.textureDetail = detail;
    s_materialFlags = detail < 3 ? 0x180 : 0x2180;
}

uint32_t TrnGetMaterialFlags() { return s_materialFlags; }

void TrnApplyPrefs(TrnTerrain* terrain) {
    ASSERT(terrain && terrain->context != kMapContextServer);
    if (terrain->tex.textureDetail == s_prefs.textureDetail)
        return;
    TrnSetTextureDetail(terrain, s_prefs.textureDetail);
    TrnUpdateState& update = terrain->update;
    const uint32_t* w = update.window;
    TrnRefreshRect(&update, terrain, w, 0);
    update.flags |= kTrnUpdateRescan;
    TrnFlushWork(terrain);
}

