#pragma once
#include "GrGeoset.h"
#include "LiveObjectCheck.h"
#include "MapVis.h"
#include "Props.h"
#include "PropsChunkWriter.h"
#include "PropsLocal.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The model layer as the props see it, replaced by a double that hands out
// numbered stand-in handles and notes what the props asked of each. Every
// frame sees every cell (MapVisFillAll).

struct PropsDoubleState {
    uint32_t created = 0;
    std::vector<std::wstring> names;           // by creation
    std::vector<uint32_t> createFlags;         // by creation
    std::vector<std::pair<uintptr_t, float>> steps;  // animate: model, step
    std::vector<uint32_t> modes;               // animate: mode
    std::vector<uintptr_t> boundsRead;
    std::map<uintptr_t, float> limits;
    std::map<uintptr_t, uint32_t> details;  // the last detail level given
    std::map<uintptr_t, uint32_t> highlights;
    std::map<uintptr_t, uint32_t> textureDisplays;
    std::map<uintptr_t, std::pair<uint32_t, uint32_t>> sequences;
    std::map<uintptr_t, float> scales;
    float radius = 10, top = 72, bottom = 0;
    uint32_t dataFlags = 0;
    bool blocking = false;      // every graphics model is hit
    float altitude = 0;         // a prop surface's
    bool altitudeFound = true;
    std::vector<std::pair<uintptr_t, uint32_t>> altitudeAsked;  // model, collision
    bool rayHit = false;        // the models' own ray test
    uintptr_t rayModel = 0;     // the one model it hits; 0 any
    float rayDistance = 0;
    uint32_t raySet = 0;
    std::vector<std::vector<uintptr_t>> createTextures;  // the six slots, by creation
    std::map<uint32_t, uintptr_t> slotTextures;  // what getTexture gives per slot
    std::vector<uint32_t> restored;              // slots given back, in order
    std::vector<std::pair<uintptr_t, uint32_t>> adjusted;  // texture, mode
    std::vector<float> adjustParameters;
    std::vector<std::wstring> loaded;            // texture names
    std::vector<std::pair<uintptr_t, uintptr_t>> slot5;  // model, texture set in slot 5
    uintptr_t shared = 0;
    uintptr_t cube = 0;
    float partHitDistance = -1;  // graphics model hits lower the distance to this (when set and lower)
    // Decal geometry: what was asked, and the corners' hash the model layer
    // answers (a new one-triangle geoset whenever it differs; 0 for none).
    struct DecalAsk {
        uintptr_t model;
        float x, y, z;
        uint32_t collision;
        float radius;
        bool operator==(const DecalAsk&) const = default;
    };
    std::vector<DecalAsk> decalsAsked;
    uint32_t decalHash = 1;
};

inline PropsDoubleState* g_propsDouble = nullptr;

inline uintptr_t PropsDoubleHandle(uint32_t n) {
    return 0x1000 + 0x10 * n;
}
// The graphics model an animation step of a model appends.
inline uintptr_t PropsDoublePart(uintptr_t model) {
    return model + 1;
}

inline PropsModelOps PropsDoubleOps() {
    PropsModelOps ops = {};
    ops.create = [](const wchar_t* name, const float*, uint32_t flags, const HGrTexture* textures) {
        std::vector<uintptr_t> slots;
        for (int i = 0; i < 6; ++i)
            slots.push_back(textures ? uintptr_t(textures[i]) : 0);
        g_propsDouble->createTextures.push_back(slots);
        g_propsDouble->names.push_back(name);
        g_propsDouble->createFlags.push_back(flags);
        return HModel(PropsDoubleHandle(++g_propsDouble->created));
    };
    ops.close = [](HHandle) {};
    ops.place = [](HModel, const float*, const float*, const float*) {};
    ops.setScale = [](HModel m, float s) { g_propsDouble->scales[uintptr_t(m)] = s; };
    ops.setLayer = [](HModel, uint32_t) {};
    ops.playSequence = [](HModel m, uint32_t id, uint32_t flags) {
        g_propsDouble->sequences[uintptr_t(m)] = {id, flags};
    };
    ops.setDistanceLimit = [](HModel m, float d) { g_propsDouble->limits[uintptr_t(m)] = d; };
    ops.setDetail = [](HModel m, uint32_t level) { g_propsDouble->details[uintptr_t(m)] = level; };
    ops.getBounds = [](HModel m, float* r, float* t, float* b) {
        g_propsDouble->boundsRead.push_back(uintptr_t(m));
        *r = g_propsDouble->radius;
        *t = g_propsDouble->top;
        *b = g_propsDouble->bottom;
    };
    ops.getDataFlags = [](HModel) { return g_propsDouble->dataFlags; };
    ops.animate = [](HModel m, float step, uint32_t mode, Array<HGrModel>* out) {
        g_propsDouble->steps.push_back({uintptr_t(m), step});
        g_propsDouble->modes.push_back(mode);
        out->Add(HGrModel(PropsDoublePart(uintptr_t(m))));
    };
    ops.setHighlight = [](HModel m, uint32_t v) { g_propsDouble->highlights[uintptr_t(m)] = v; };
    ops.setTextureDisplay = [](HModel m, uint32_t v) { g_propsDouble->textureDisplays[uintptr_t(m)] = v; };
    ops.getTexture = [](HModel, uint32_t slot) {
        const auto found = g_propsDouble->slotTextures.find(slot);
        return HGrTexture(found == g_propsDouble->slotTextures.end() ? 0 : found->second);
    };
    ops.restoreTexture = [](HModel, uint32_t slot) {
        g_propsDouble->restored.push_back(slot);
        return uint32_t(1);
    };
    ops.setSlotTexture = [](HModel m, uint32_t slot, HGrTexture t) {
        if (slot == 5)
            g_propsDouble->slot5.push_back({uintptr_t(m), uintptr_t(t)});
    };
    ops.adjustColor = [](HGrTexture t, uint32_t mode, const float* p) {
        g_propsDouble->adjusted.push_back({uintptr_t(t), mode});
        g_propsDouble->adjustParameters.assign(p, p + 4);
    };
    ops.loadTexture = [](const wchar_t* name) {
        g_propsDouble->loaded.push_back(name);
        return HGrTexture(uintptr_t(0x9000));
    };
    ops.sharedTexture = []() { return HGrTexture(g_propsDouble->shared); };
    ops.cubeTexture = [](const float*) { return HGrTexture(g_propsDouble->cube); };
    ops.queryAltitude = [](HModel m, const float*, uint32_t collision, float, float* altitude) {
        g_propsDouble->altitudeAsked.push_back({uintptr_t(m), collision});
        *altitude = g_propsDouble->altitude;
        return uint32_t(g_propsDouble->altitudeFound);
    };
    ops.intersectRay = [](HModel m, const float*, const float*, float* distance, uint32_t* set) {
        if (!g_propsDouble->rayHit || (g_propsDouble->rayModel && g_propsDouble->rayModel != uintptr_t(m)) ||
            g_propsDouble->rayDistance > *distance)
            return uint32_t(0);
        *distance = g_propsDouble->rayDistance;
        *set = g_propsDouble->raySet;
        return uint32_t(1);
    };
    ops.buildDecal = [](HModel m, const float* p, uint32_t collision, float radius, HGrGeoset* geoset,
                        uint32_t* hash, uint32_t* changed) {
        g_propsDouble->decalsAsked.push_back({uintptr_t(m), p[0], p[1], p[2], collision, radius});
        *changed = 0;
        if (*hash == g_propsDouble->decalHash)
            return;
        HandleCloseIfSet(*geoset);
        *geoset = nullptr;
        if (g_propsDouble->decalHash) {
            float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            uint16_t indices[3] = {0, 1, 2};
            *geoset = GrGeosetCreate(3, 1, vertices, 3, indices, 0);
        }
        *hash = g_propsDouble->decalHash;
        *changed = 1;
    };
    ops.intersectPart = [](HGrModel, const float*, const float*, float* distance) {
        if (!g_propsDouble->blocking)
            return uint32_t(0);
        if (g_propsDouble->partHitDistance >= 0 && g_propsDouble->partHitDistance < *distance)
            *distance = g_propsDouble->partHitDistance;
        return uint32_t(1);
    };
    return ops;
}

// Puts the double in for the test and the real calls back after it.
class PropsDoubleTest : public LiveCheckedTest {
protected:
    PropsDoubleState state;
    PropsModelOps saved{};
    PropsContext* context = nullptr;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        g_propsDouble = &state;
        saved = *PropsGetModelOps();
        *PropsGetModelOps() = PropsDoubleOps();
        MapVisFillAll();
    }
    void TearDown() override {
        if (context)
            PropsDestroy(context);
        *PropsGetModelOps() = saved;
        g_propsDouble = nullptr;
        LiveCheckedTest::TearDown();
    }
    // A context over {0, 0, 12288, 12288} from a Bloated chunk.
    PropsContext* Load(const PropsBloated& chunk, const std::wstring& names) {
        const std::string bytes = PropsBloatedBytes(chunk);
        const float rect[4] = {0, 0, 12288, 12288};
        context = PropsImport(rect, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                              names.c_str(), 0);
        return context;
    }
    // One frame: the view from eye toward target, then the visible step.
    void Frame(const float eye[3], const float target[3], float dt, uint32_t key, Array<HGrModel>* list,
               float range = 20000) {
        PropsSetView(context, eye, target, range);
        PropsAnimate(context, 0, dt, key, list, nullptr);
    }
};

inline PropsBloatedProp PropsDoubleProp(uint16_t name, float x, float y, uint8_t flags = 0, float scale = 1,
                                        float radius = 0) {
    PropsBloatedProp p;
    p.name = name;
    p.position[0] = x;
    p.position[1] = y;
    p.flags = flags;
    p.scale = scale;
    p.radius = radius;
    return p;
}
