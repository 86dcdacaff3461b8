#include "AvChar.h"
#include "AvCharAnim.h"
#include "EdError.h"
#include "MdlApi.h"
#include "SndApi.h"
#include <cmath>

// Layers: sequences of the model blended over whatever the body plays,
// weighted by the caller (a face, the mouth of a speech). They belong to
// the model instance; the view only forwards by key.

namespace {

AvCharPlugins& P() { return AvCharGetPlugins(); }

bool SpeechLevel(AvCharView* v, float* level) {
    if (P().speechLevel)
        return P().speechLevel(v, level);
    if (!SndIsActive(v->speechSound))
        return false;
    *level = SndGetLevel(v->speechSound);
    return true;
}

}  // namespace

void AvCharPlayLayer(AvCharView* v, uint32_t key, bool once) {
    ASSERT(v);
    if (!v->model)
        return;
    // A looping layer holds its pose and lives by its weight alone.
    const uint8_t flags = once ? kModelPlayClamp : kModelPlayClamp | kModelPlayFrozen;
    ModelAddDeformers(v->model, key, flags, 1.0f);
}

void AvCharStopLayer(AvCharView* v, uint32_t key) {
    ASSERT(v);
    if (v->model)
        ModelRemoveDeformers(v->model, key);
}

void AvCharSetLayerWeight(AvCharView* v, uint32_t key, float weight) {
    ASSERT(v);
    if (v->model)
        ModelSetDeformerWeight(v->model, key, weight);
}

void AvCharStartLipSync(AvCharView* v) {
    ASSERT(v);
    // Silent until the first frame reads the speech's level.
    AvCharPlayLayer(v, kAvLipSyncKey, false);
    AvCharSetLayerWeight(v, kAvLipSyncKey, 0.0f);
}

void AvCharSetSpeechSound(AvCharView* v, HHandle sound) {
    ASSERT(v);
    if (!sound) {
        AvCharStopSpeech(v);
        return;
    }
    HandleCloseIfSet(v->speechSound);
    v->speechSound = HandleDuplicate(sound);
    AvCharStartLipSync(v);
}

void AvCharStopSpeech(AvCharView* v) {
    ASSERT(v);
    if (!v->speechSound)
        return;
    AvCharStopLayer(v, kAvLipSyncKey);
    HandleClose(v->speechSound);
    v->speechSound = nullptr;
}

void AvCharAdvanceSpeech(AvCharView* v, float) {
    ASSERT(v);
    if (!v->speechSound)
        return;
    float level = 0;
    if (SpeechLevel(v, &level)) {
        AvCharSetLayerWeight(v, kAvLipSyncKey, std::isfinite(level) ? std::fmin(level, 1.0f) : 0.0f);
        return;
    }
    AvCharStopSpeech(v);
}
