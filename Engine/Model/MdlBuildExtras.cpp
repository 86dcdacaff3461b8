#include "MdlBuildLocal.h"
#include "GrLight.h"
#include "Log.h"
#include "MdlChunkLocal.h"
#include "MdlDataLocal.h"
#include "MdlTexLocal.h"
#include "SndApi.h"
#include <cwchar>

// What an instance makes beside its graphics model: the geometry's lights
// and the sounds that play for as long as the model lives.

namespace {

constexpr uint32_t kMaxPath = 260;
constexpr uint32_t kSoundRecord = 18;
constexpr uint32_t kAmbientFlags = 0x811;

uint32_t LightType(uint32_t code) {
    if (code == 0)
        return kGrLightPoint;
    if (code == 1)
        return kGrLightDirectional;
    DebugTrace(__FILE__, __LINE__, L"Model: Unknown light type %u", code);
    return kGrLightPoint;
}

// A sound name of the model's own list: an archive name as it is; any other
// name only relative, inside the model's folder, joined to that folder when
// the model was opened by path. False (logged) for a name that would reach
// elsewhere.
bool SoundPath(const wchar_t* model, const wchar_t* name, wchar_t* out) {
    if (!FileNameToId(name) && !MdlEffectNameIsSafe(name)) {
        LogPrintfA(2, "MdlBuildInstance(): sound name '%S' refused", name);
        return false;
    }
    size_t folder = 0;
    if (!FileNameToId(name) && !FileNameToId(model))
        for (const wchar_t* p = model; *p; ++p)
            if (*p == L'\\' || *p == L'/')
                folder = size_t(p + 1 - model);
    if (folder + wcslen(name) + 1 > kMaxPath) {
        LogPrintfA(2, "MdlBuildInstance(): sound name '%S' too long", name);
        return false;
    }
    wmemcpy(out, model, folder);
    wcscpy(out + folder, name);
    return true;
}

}  // namespace

void MdlInstanceWorldPoint(const ModelInstance* m, const float local[3], float world[3]) {
    // The model's y axis points along forward and its z axis opposite up;
    // x completes them (forward x -up), so the defaults are the identity.
    const float* f = m->forward;
    const float z[3] = {-m->up[0], -m->up[1], -m->up[2]};
    const float x[3] = {f[1] * z[2] - f[2] * z[1], f[2] * z[0] - f[0] * z[2], f[0] * z[1] - f[1] * z[0]};
    for (int i = 0; i < 3; ++i)
        world[i] = m->position[i] + m->scale * (x[i] * local[0] + f[i] * local[1] + z[i] * local[2]);
}

void MdlBuildLights(ModelInstance* m) {
    const ModelGeometry* g = m->geometry;
    for (uint32_t k = 0; k < g->lightCount; ++k) {
        const uint8_t* r = g->lights.Data() + 28 * k;
        const uint32_t type = LightType(MdlGet32(r + kLightType));
        HGrLight light = GrLightCreate(type, r + kLightColour, MdlGetF32(r + kLightIntensity));
        const float range = MdlGetF32(r + kLightRange);
        // Only a point light has a reach; a directional light lights all.
        if (range != 0.0f && type == kGrLightPoint)
            GrLightSetRange(light, 0.0f, range);
        m->lights.Add(light);
    }
}

void MdlStartAmbientSounds(ModelInstance* m) {
    const ModelData* d = m->data;
    if ((m->flags & kMdlSilent) || !d->soundCount)
        return;
    const uint8_t* indices = d->soundBytes.Data();
    const uint8_t* records = indices + 4 * d->soundCount;
    const wchar_t* model = m->geometry->name ? m->geometry->name : L"";
    for (uint32_t k = 0; k < d->soundCount; ++k) {
        // Keys bound to a sequence play with it; the rest (sorted last)
        // play from the start.
        if (MdlGet32(indices + 4 * k) < d->sequences.Count())
            continue;
        const uint8_t* r = records + kSoundRecord * k;
        const uint32_t nameIndex = MdlGet32(r + 4);
        if (nameIndex >= d->names.count) {
            LogPrintfA(2, "MdlBuildInstance(): sound key %u names no sound", k);
            continue;
        }
        wchar_t path[kMaxPath];
        if (!SoundPath(model, d->names.strings[nameIndex], path))
            continue;
        ModelSound sound{};
        for (int i = 0; i < 3; ++i)
            sound.local[i] = float(int16_t(MdlGet16(r + 12 + 2 * i)));
        float world[3];
        MdlInstanceWorldPoint(m, sound.local, world);
        // The key's parameter travels as its stored bits.
        sound.sound = SndPlay3D(path, kAmbientFlags, world, MdlGetF32(r + 8));
        if (!sound.sound)
            continue;
        for (const ModelSoundParam& p : m->soundParams)
            SndScriptEvent(sound.sound, p.key, int32_t(p.value));
        m->ambientSounds.Add(sound);
        m->flags |= kMdlAmbientSounds;
    }
}
