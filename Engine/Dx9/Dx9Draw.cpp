/*
 * Turns a draw-batch packet into a linked list of draw items and then draws them, keeping one
 * cache per device of what it last sent to Direct3D so that unchanged render states and constants
 * are not sent again. Dx9BuildDrawItems reads the packet's sub-records and prepares each item's
 * buffers. It also orders the items so that, within a group, those with the same key sit together.
 * Dx9DrawBatchExecute walks that list in runs of one shader, drawing each run once per shader
 * pass, and then clears the cache entries that no longer match the device.
 */
#include <windows.h>
#include <d3d9.h>
#include <cstring>
#include "Dx9Draw.h"
#include "Array.h"
#include "EdError.h"
#include "Dx9Bind.h"
#include "Dx9Buffer.h"
#include "Dx9Dev.h"
#include "Dx9Shader.h"
#include "Dx9ShaderCache.h"
#include "Dx9ShaderConst.h"
#include "Dx9ShaderLocal.h"
#include "Dx9Texture.h"
#include "GrDdi.h"
#include "GrPacket.h"
#include "Log.h"

namespace {

// The batch's result when the device needs a reset: the rest is dropped.
constexpr uint32_t kDrawNeedsReset = 3;

// What the executor last sent to Direct3D, beside the light and register
// selection of the constants' code.
struct DrawCache {
    // The light selection and shader register map, filled per item by Dx9SelectLights and
    // Dx9ShaderBindVertex.
    Dx9DrawStateCache constants;
    uint32_t ambient;  // the batch's colour last sent
    // 0 until the first ambient colour is sent, so the first batch always sends it, even when the
    // colour is 0.
    uint32_t ambientSent;
    const Dx9TextureSetRecord* textureSet;
    uint32_t colourWrite;
    uint32_t textureFactor;
    // The bit pattern of the float bias, compared as bits; 0 is also the bits of 0.0f.
    uint32_t depthBias;
    uint32_t depthFunction;
    uint32_t depthWrite;
    uint32_t depthTest;
    uint32_t viewId;
    uint32_t viewRegisters[3];  // where the view went for viewId
    // Bit 0x100 set: fog off; bit 0x200 set: multisample antialiasing off. 0 means both on.
    uint32_t fogBits;
    float projection[16], view[16], viewProjection[16];
    // The pass the bound texture set was bound for, so that each new pass binds again.
    uint32_t bindingPass;
    Dx9StreamCache stream;
};

// The cache's starting image. colourWrite starts at a value the code never computes (0, 8 or 15),
// so the first item always sends it. viewId starts at 0xFFFFFFFF, so the first item always fetches
// its view. The light slots start as 0xFFFFFFFF, and the eye's w as 1.
const DrawCache kInitial = [] {
    DrawCache s = {};
    s.constants.eye[3] = 1;
    for (uint32_t i = 0; i < kDx9LightsPerKind; ++i)
        s.constants.directional[i] = s.constants.point[i] = 0xFFFFFFFFu;
    s.colourWrite = s.textureFactor = 0xFFFFFFFFu;
    s.depthFunction = D3DCMP_LESSEQUAL;
    s.depthWrite = s.depthTest = 1;
    s.viewId = 0xFFFFFFFFu;
    return s;
}();

// One list for the process: only one batch executes at a time.
Array<Dx9DrawItem> g_items{256};
// When set, it replaces buffer preparation for every item (see Prepare).
Dx9DrawPrepareHook g_prepareHook;
Dx9DrawRegisterHook g_registerHook;
// Devices and their draw states (few devices; looked up per batch).
struct Owner {
    Dx9Device* device;
    DrawCache* state;
};
// A device's cache lives from its first batch until Dx9DrawStateFree.
Array<Owner> g_states{4};

// Linear search. A device with no cache yet gets a new one copied from kInitial, so it never
// returns null.
DrawCache* StateOf(Dx9Device* device) {
    for (Owner& o : g_states)
        if (o.device == device)
            return o.state;
    DrawCache* state = new DrawCache(kInitial);
    *g_states.Grow(1) = {device, state};
    return state;
}

template <typename T>
const T* At(const uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}

// A run of items sharing one preparation key, linked through the items' next index. first is -1
// while empty.
struct Chain {
    uint32_t key;
    int32_t first, last;
};

// Fills the item's vertices, indices, vertex count, pre-transformed flag and key, from either the
// geoset or the dynaset path of the buffer code. A null vertices result makes the executor skip
// the item.
void Prepare(Dx9Device* device, Dx9DrawItem* item, uint32_t* key) {
    if (g_prepareHook) {
        g_prepareHook(device, *item, key, item);
        return;
    }
    const Dx9DrawRecord* d = item->draw;
    Dx9BufferItem b = {d->geometryId, d->drawFlags, d->viewId, d->modelId, d->part};
    if (d->type == kDx9SubGeoset)
        Dx9BufferPrepareGeoset(device, item->shader->shaderFlags, b, &item->preTransformed, key, &item->vertices,
                               &item->indices, &item->vertexCount);
    else
        Dx9BufferPrepareDynaset(device, b, &item->preTransformed, key, &item->vertices, &item->indices,
                                &item->vertexCount);
}

// The matrix copied and transposed, the form every matrix constant below is sent in.
void Transposed(float* out, const float* m) {
    memcpy(out, m, 64);
    Mat4Transpose(out);
}

void SetState(Dx9Device* device, D3DRENDERSTATETYPE state, uint32_t value) {
    DX9_CHECK(device->d3dDevice->SetRenderState(state, value));
}

}  // namespace

void Dx9DrawSetPrepareHook(Dx9DrawPrepareHook hook) {
    g_prepareHook = hook;
}

void Dx9DrawSetRegisterHook(Dx9DrawRegisterHook hook) {
    g_registerHook = hook;
}

const Dx9DrawItem* Dx9DrawItems(uint32_t* count) {
    *count = g_items.count;
    return g_items.data;
}

// Sets the cache back to kInitial. It touches Direct3D only when a device exists.
void Dx9ResetDrawStateCache(Dx9Device* device) {
    *StateOf(device) = kInitial;
    // The image holds fog and antialiasing as on (bits 0), and the items
    // only send what differs from it. A new or reset Direct3D device starts
    // with fog off: without turning it on here, fogged items would draw
    // unfogged until an item without fog had been drawn.
    if (device->d3dDevice) {
        SetState(device, D3DRS_FOGENABLE, 1);
        SetState(device, D3DRS_MULTISAMPLEANTIALIAS, 1);
    }
}

// Turns fog off and records that in the cache, so the next item with fog on sends it again. It
// does nothing when fog is already recorded as off.
void Dx9DrawStateFogOff(Dx9Device* device) {
    DrawCache* s = StateOf(device);
    if (s->fogBits & 0x100)
        return;
    s->fogBits |= 0x100;
    SetState(device, D3DRS_FOGENABLE, 0);
}

// Swap-removes the device's entry: the last entry takes its slot, and the count drops by one with
// the capacity kept. Order among devices is not kept.
void Dx9DrawStateFree(Dx9Device* device) {
    for (uint32_t i = 0; i < g_states.count; ++i)
        if (g_states.data[i].device == device) {
            delete g_states.data[i].state;
            g_states.data[i] = g_states.data[g_states.count - 1];
            g_states.SetCapacity(g_states.capacity, g_states.count - 1);
            return;
        }
}

// Returns the first item's index, or -1 when the batch has no dynamic or geoset draws. The item
// list is emptied first, keeping at least 256 slots.
int32_t Dx9BuildDrawItems(Dx9Device* device, const GrPacket* packet) {
    g_items.SetCapacity(g_items.capacity < 256 ? 256 : g_items.capacity, 0);
    // Up to four chains per group. The first three each hold one key; the fourth takes every key
    // met after the first three are taken. Example keys A, B, C, D, A give chains A:[0,4], B:[1],
    // C:[2], D:[3] and the order 0, 4, 1, 2, 3. A later E joins the fourth chain after 3, and that
    // chain's key becomes E.
    Chain slots[4];
    for (Chain& c : slots)
        c = {0, -1, -1};
    int32_t head = -1, tail = -1;
    uint32_t group = 0;
    const Dx9ShaderRecord* shader = nullptr;
    const Dx9TextureSetRecord* textureSet = nullptr;
    // Appends the group's non-empty chains to the list in slot order, then empties all four.
    auto close = [&] {
        for (Chain& c : slots) {
            if (c.first >= 0) {
                if (head < 0)
                    head = c.first;
                else
                    g_items.data[tail].next = c.first;
                tail = c.last;
            }
            c = {0, -1, -1};
        }
    };
    const uint8_t* base = reinterpret_cast<const uint8_t*>(packet);
    const uint8_t* end = base + At<Dx9DrawBatchRecord>(base)->size;
    const uint8_t* p = base + At<Dx9DrawBatchRecord>(base)->headerSize;
    while (p < end) {
        // A shader record, then a texture-set record, may come before a draw. Each stays current
        // for the draws after it until another replaces it.
        if (At<GrPacket>(p)->type == kDx9SubShader) {
            shader = At<Dx9ShaderRecord>(p);
            p += At<GrPacket>(p)->size;
            ASSERT(p < end);
        }
        if (At<GrPacket>(p)->type == kDx9SubTextureSet) {
            textureSet = At<Dx9TextureSetRecord>(p);
            p += At<GrPacket>(p)->size;
            ASSERT(p < end);
        }
        const Dx9DrawRecord* draw = At<Dx9DrawRecord>(p);
        // A change of group closes the chains, so items are never reordered across groups. The
        // first group's start also closes, which does nothing since the chains are empty.
        if (draw->group != group) {
            close();
            group = draw->group;
        }
        if (draw->type == kDx9SubDynamic || draw->type == kDx9SubGeoset) {
            ASSERT(shader);
            int32_t index = int32_t(g_items.count);
            Dx9DrawItem* item = g_items.Grow(1);
            *item = {draw, textureSet, shader, 0, nullptr, nullptr, 0, -1};
            uint32_t key = 0;
            Prepare(device, item, &key);
            // The index is used again after Prepare rather than the earlier pointer, since a
            // pointer into the array may not stay valid across the call.
            item = &g_items.data[index];
            uint32_t s = 0;
            while (s < 3 && slots[s].first >= 0 && slots[s].key != key)
                ++s;
            Chain& chain = slots[s];
            chain.key = key;
            if (chain.first < 0)
                chain.first = index;
            else
                g_items.data[chain.last].next = index;
            chain.last = index;
        }
        // Records of other types are stepped over by their size and give no item.
        p += draw->size;
    }
    close();
    if (tail >= 0)
        g_items.data[tail].next = -1;
    return head;
}

// Resolves each stage's index in the set to a texture id (0xFFFFFFFF: none) and passes them on.
// Without a set, count stays 0, so every stage with an index gets none, and the priority is 0.
void Dx9BindTextureSet(Dx9Device* device, const Dx9TextureSetRecord* set, uint32_t stageCount,
                       const uint32_t* stageIndices) {
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    if (set)
        device->callbacks->materialGetTextureIds(set->textureSetId, &count, &ids);
    uint32_t stageIds[8];
    // stageIds has room for 8 stages, so any more are ignored.
    if (stageCount > 8)
        stageCount = 8;
    for (uint32_t i = 0; i < stageCount; ++i) {
        uint32_t index = stageIndices[i];
        stageIds[i] = 0xFFFFFFFFu;
        if (index == 0xFFFFFFFFu)
            continue;
        // The index comes from the material file: one beyond the set binds
        // nothing rather than reading past it.
        if (index >= count) {
            LogReportThrottled(2, __FILE__, __LINE__,
                               "Dx9BindTextureSet(): stage %u asks texture %u of a set of %u, none bound", i, index,
                               count);
            continue;
        }
        stageIds[i] = ids[index];
    }
    Dx9SetStageTextures(device, stageCount, stageIds, set ? set->priority : 0.0f);
}

// Returns kGrResultNoDevice without a device, Dx9DeviceBeginScene's result when the scene can't
// open, and kGrResultDeviceLost when lost. It returns kGrResultDone when there are no items, and
// kDrawNeedsReset when resources are lost before or during the draws.
uint32_t Dx9DrawBatchExecute(Dx9Device* device, const GrPacket* packet) {
    if (!device->d3dDevice) {
        ASSERT(!"Dx9DrawBatchExecute() without a Direct3D device");
        return kGrResultNoDevice;
    }
    if (!device->sceneOpen) {
        uint32_t result = Dx9DeviceBeginScene(device);
        if (result)
            return result;
    }
    if (device->lost)
        return kGrResultDeviceLost;
    DrawCache* s = StateOf(device);
    const Dx9DrawBatchRecord* batch = reinterpret_cast<const Dx9DrawBatchRecord*>(packet);
    // The ambient colour is sent before the items are built, so a batch without items still
    // updates it.
    if (!s->ambientSent || s->ambient != batch->ambient) {
        s->ambient = batch->ambient;
        s->ambientSent = 1;
        SetState(device, D3DRS_AMBIENT, batch->ambient);
    }
    int32_t head = Dx9BuildDrawItems(device, packet);
    if (head < 0)
        return kGrResultDone;
    if (device->resourcesLost)
        return kDrawNeedsReset;
    IDirect3DDevice9* d3d = device->d3dDevice;
    const GrDdiCallbacks* cb = device->callbacks;
    device->drawBatch = 1;
    // lastPass starts at 1 so the first item opens a run. bindings counts every texture binding
    // and firstBindings those of pass 0; both go to the performance counters at the end.
    uint32_t pass = 0, lastPass = 1, draws = 0, bindings = 0, firstBindings = 0;
    int32_t runFirst = head, at = head;
    const Dx9ShaderRecord* shader = nullptr;
    bool newPass = false;
    Dx9PassInfo info = {};
    // Runs are consecutive items with one shader, drawn once per pass. Example: items 0 and 1 use
    // shader X with two passes, item 2 uses shader Y with one. Pass 0 draws 0 and 1. At item 2 the
    // run returns to item 0 for pass 1, drawing 0 and 1 again. Item 2 then opens Y's run, and the
    // end of the list ends the loop. A loss or a driver error also ends it.
    while (!device->lost && !device->resourcesLost) {
        const Dx9DrawItem* item = at >= 0 ? &g_items.data[at] : nullptr;
        if (!item || item->shader != shader) {
            if (lastPass) {
                if (!item)
                    break;
                shader = item->shader;
                pass = 0;
                runFirst = at;
            } else {
                at = runFirst;
                item = &g_items.data[at];
                ++pass;
            }
            info = {};
            uint32_t last = 1;
            Dx9ShaderObjectGet(device, shader->shaderId);
            // When a pass can't begin, the item it would start at is skipped, and the next item
            // opens a run of its own from pass 0.
            if (!Dx9ShaderBeginPass(device, shader->shaderId, pass, &info, &last)) {
                lastPass = 1;
                shader = nullptr;
                at = item->next;
                continue;
            }
            lastPass = last;
            newPass = true;
        }
        const Dx9DrawRecord* draw = item->draw;
        int32_t next = item->next;
        // Prepare left no vertex buffer: nothing to draw.
        if (!item->vertices) {
            at = next;
            continue;
        }
        // d. Textures.
        if (newPass || item->textureSet != s->textureSet || pass != s->bindingPass) {
            s->textureSet = item->textureSet;
            s->bindingPass = pass;
            Dx9BindTextureSet(device, item->textureSet, info.stageCount, info.textureIndices);
            ++bindings;
            if (!pass)
                ++firstBindings;
        }
        newPass = false;
        // e-g. Lights and the vertex shader.
        uint32_t flags = shader->shaderFlags;
        uint32_t format = Dx9BufferFormat(item->vertices);
        Dx9DrawStateCache& c = s->constants;
        // Lights are used only when the shader has flag 0x80000 and the vertex format lacks bit
        // 0x40. Otherwise the counts are zeroed, so the vertex shader is bound for no lights.
        bool lit = (flags & 0x80000) && !(format & 0x40);
        if (lit) {
            Dx9SelectLights(device, draw->lightMask, draw->drawFlags, &c);
        } else {
            c.directionalCount = c.pointCount = 0;
        }
        // A vertex shader that can't be bound skips the item; nothing of it is drawn.
        if (!Dx9ShaderBindVertex(device, shader->shaderId, draw->drawFlags, pass, format, c.directionalCount,
                                 c.pointCount, draw->constants, draw->constantCount, c.registers)) {
            at = next;
            continue;
        }
        if (g_registerHook)
            g_registerHook(c.registers);
        if (lit) {
            Dx9SetVertexConstants(device, c.registers[kDx9ConstLightAmbient], c.ambient);
            for (uint32_t i = 0; i < c.directionalCount; ++i) {
                ASSERT(c.directional[i] < kDx9LightSlots);
                const Dx9Light* l = Dx9GetLight(device, c.directional[i]);
                float v[4] = {l->vector[0], l->vector[1], l->vector[2], 0};
                Dx9SetVertexConstants(device, c.registers[kDx9ConstLightDirDir0 + i], v);
                Dx9SetVertexConstants(device, c.registers[kDx9ConstLightDirDiffuse0 + i], l->colour);
            }
            for (uint32_t i = 0; i < c.pointCount; ++i) {
                ASSERT(c.point[i] < kDx9LightSlots);
                const Dx9Light* l = Dx9GetLight(device, c.point[i]);
                // A point light's w carries 1 / rangeScale in the position and the range in the
                // colour.
                float pos[4] = {l->vector[0], l->vector[1], l->vector[2], 1.0f / l->rangeScale};
                float col[4] = {l->colour[0], l->colour[1], l->colour[2], l->range};
                Dx9SetVertexConstants(device, c.registers[kDx9ConstLightPtPos0 + i], pos);
                Dx9SetVertexConstants(device, c.registers[kDx9ConstLightPtDiffuse0 + i], col);
            }
            // With no directional light, slot 0 is zeroed so the shader reads no stale light
            // there.
            if (!c.directionalCount) {
                static const float kZero[4] = {};
                Dx9SetVertexConstants(device, c.registers[kDx9ConstLightDirDir0], kZero);
                Dx9SetVertexConstants(device, c.registers[kDx9ConstLightDirDiffuse0], kZero);
            }
        }
        // h. Colour writes.
        uint32_t pf = info.passFlags;
        // Pass flag 0x4 writes no channel, 0x8 writes alpha only (D3DCOLORWRITEENABLE_ALPHA is 8),
        // otherwise all four channels (15).
        uint32_t colourWrite = (pf & 0x4) ? 0 : (pf & 0x8) ? 8 : 15;
        if (colourWrite != s->colourWrite) {
            s->colourWrite = colourWrite;
            SetState(device, D3DRS_COLORWRITEENABLE, colourWrite);
        }
        // i. Texture factor.
        if (flags & 0x40000) {
            if (s->textureFactor != 0) {
                s->textureFactor = 0;
                SetState(device, D3DRS_TEXTUREFACTOR, 0);
            }
        } else if ((flags & 0x20000) && s->textureFactor != draw->colour) {
            s->textureFactor = draw->colour;
            SetState(device, D3DRS_TEXTUREFACTOR, draw->colour);
        }
        // j. The item's colour.
        uint32_t argb = draw->colour;
        // ARGB bytes to RGBA floats. Example: 0x80FF0000 gives {1, 0, 0, 128/255}.
        float colour[4] = {float(argb >> 16 & 0xFF) / 255.0f, float(argb >> 8 & 0xFF) / 255.0f,
                           float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
        Dx9SetVertexConstants(device, c.registers[kDx9ConstModelColor], colour);
        // k. Fog and antialiasing.
        uint32_t fogBits = (draw->drawFlags | (device->fog.enabled ? 0 : 0x100)) & 0x300;
        if (fogBits != s->fogBits) {
            uint32_t changed = fogBits ^ s->fogBits;
            s->fogBits = fogBits;
            if (changed & 0x100)
                SetState(device, D3DRS_FOGENABLE, fogBits & 0x100 ? 0 : 1);
            if ((changed & 0x200) && device->multisampled)
                SetState(device, D3DRS_MULTISAMPLEANTIALIAS, fogBits & 0x200 ? 0 : 1);
        }
        // l. Depth.
        uint32_t function, write = 1, test = 1;
        // A render target drawn without depth always passes the test and writes no depth.
        if (device->renderTarget != 0xFFFFFFFFu && device->noDepth) {
            function = D3DCMP_ALWAYS;
            write = 0;
        } else {
            // Pass 0 uses LESSEQUAL. Later passes use EQUAL, drawing only where depth matches what
            // is stored, unless pass flag 0x10 or draw flag 0x40 is set.
            function = (!pass || (pf & 0x10) || (draw->drawFlags & 0x40)) ? D3DCMP_LESSEQUAL : D3DCMP_EQUAL;
            if (flags & 0x3800000)
                write = 0;
            if (flags & 0x4000000) {
                if (!(flags & 0x400000) || (draw->drawFlags & 0xE0000))
                    write = 0;
            }
        }
        if ((flags & 0x100) || (pf & 0x40))
            write = 0;
        if ((flags & 0x80) || (pf & 0x20))
            test = 0;
        // Draw flag 0x4 forces EQUAL, even over the no-depth case above.
        if (draw->drawFlags & 0x4)
            function = D3DCMP_EQUAL;
        if (function != s->depthFunction) {
            s->depthFunction = function;
            SetState(device, D3DRS_ZFUNC, function);
        }
        if (write != s->depthWrite) {
            s->depthWrite = write;
            SetState(device, D3DRS_ZWRITEENABLE, write);
        }
        if (test != s->depthTest) {
            s->depthTest = test;
            SetState(device, D3DRS_ZENABLE, test);
        }
        // m. Depth bias.
        float bias = (pass && (flags & 0x40000000)) ? float(pass) * (-1.0f / 65535.0f) : 0.0f;
        uint32_t biasBits;
        memcpy(&biasBits, &bias, 4);
        if (biasBits != s->depthBias) {
            s->depthBias = biasBits;
            SetState(device, D3DRS_DEPTHBIAS, biasBits);
        }
        // n. Haze: its colour and the two ranges of packets 9 and 10.
        const auto& fog = device->fog;
        const auto& range = device->fogRange;
        float hazeHeight[4] = {range.start, range.halfScale, range.scale, range.bias};
        float hazeParams[4] = {fog.start, fog.end, fog.scale, fog.bias};
        Dx9SetVertexConstants(device, c.registers[kDx9ConstHazeColor], fog.colourF);
        Dx9SetVertexConstants(device, c.registers[kDx9ConstHazeHeight], hazeHeight);
        Dx9SetVertexConstants(device, c.registers[kDx9ConstHazeParams], hazeParams);
        // o. The view, again whenever the shader now bound keeps it in other
        // registers than those it was last written to: a shader without
        // view registers (an unlit quad) must not leave the next one stale.
        const uint32_t viewRegisters[3] = {c.registers[kDx9ConstView], c.registers[kDx9ConstProjection],
                                           c.registers[kDx9ConstViewProj]};
        if (draw->viewId != s->viewId || memcmp(viewRegisters, s->viewRegisters, sizeof viewRegisters) != 0) {
            s->viewId = draw->viewId;
            memcpy(s->viewRegisters, viewRegisters, sizeof viewRegisters);
            float v[4][4], pr[4][4], eye[3];
            cb->getViewMatrices(draw->viewId, v, pr, eye);
            c.eye[0] = eye[0];
            c.eye[1] = eye[1];
            c.eye[2] = eye[2];
            c.eye[3] = 1;
            memcpy(s->view, v, 64);
            memcpy(s->projection, pr, 64);
            uint32_t planes = device->clipPlanes.count;
            // With adapter compatibility flag 0x1, the single stored plane is built into the
            // projection instead of being set as a clip plane.
            bool oblique = planes && (device->adapter.compatFlags & 0x1);
            if (oblique) {
                ASSERT(planes == 1);
                float out[16];
                Dx9ObliqueProjection(s->view, s->projection, device->clipPlanes.data[0].v, out);
                memcpy(s->projection, out, 64);
            }
            Mat4Multiply(s->viewProjection, s->view, s->projection);
            // Otherwise planes are transformed by the inverse transpose of the view-projection.
            // Dx9DeviceSetClipPlanes records the view they were set for, so this happens once per
            // view.
            if (planes && !oblique && device->clipPlaneView != draw->viewId) {
                float t[16];
                memcpy(t, s->viewProjection, 64);
                Mat4Inverse(t);
                Mat4Transpose(t);
                Dx9DeviceSetClipPlanes(device, draw->viewId, t);
            }
            float t[16];
            Transposed(t, s->view);
            Dx9SetVertexConstants(device, c.registers[kDx9ConstView], t);
            Transposed(t, s->projection);
            Dx9SetVertexConstants(device, c.registers[kDx9ConstProjection], t);
            Transposed(t, s->viewProjection);
            Dx9SetVertexConstants(device, c.registers[kDx9ConstViewProj], t);
        }
        // p. The world.
        float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Pre-transformed geometry keeps the identity world. Otherwise the part's bone matrices
        // are fetched, and bone 0 becomes the world.
        if (!item->preTransformed) {
            uint32_t bones = 0;
            const float(*matrices)[4][4] = nullptr;
            cb->getPartDeviceMatrices(draw->modelId, draw->part, &bones, &matrices);
            ASSERT(bones && matrices);
            // Bones go as 3 x 4 (rows of the transposed 4 x 4).
            uint32_t word = c.registers[kDx9ConstBones];
            if (word != kDx9NoRegister) {
                uint32_t reg = word & 0xFFFF;
                for (uint32_t b = 0; b < bones && 3 * b + 3 <= (word >> 16); ++b) {
                    float t[16];
                    Transposed(t, &matrices[b][0][0]);
                    d3d->SetVertexShaderConstantF(reg + 3 * b, t, 3);
                }
            }
            memcpy(world, &matrices[0][0][0], 64);
            // The last column is cleared and element 15 set to 1, so the world is affine.
            world[3] = world[7] = world[11] = 0;
            world[15] = 1;
        }
        float worldView[16], worldViewProj[16], t[16];
        Mat4Multiply(worldView, world, s->view);
        Mat4Multiply(worldViewProj, worldView, s->projection);
        Dx9SetVertexConstants(device, c.registers[kDx9ConstCameraPosition], c.eye);
        Transposed(t, world);
        Dx9SetVertexConstants(device, c.registers[kDx9ConstWorld], t);
        Transposed(t, worldView);
        Dx9SetVertexConstants(device, c.registers[kDx9ConstWorldView], t);
        Transposed(t, worldViewProj);
        Dx9SetVertexConstants(device, c.registers[kDx9ConstWorldViewProj], t);
        // q, r. Pixel constants, time, texture and bump matrices.
        if (info.pixelConstants)
            Dx9SetPixelConstants(device, &c, info.pixelConstants, info.pixelConstantCount, draw);
        Dx9SetTimeConstant(device, &c);
        if (pf & 0x800)
            Dx9SetTextureMatrices(device, draw, &c, info.matrixStageCount, info.stageSources, info.matrixIds);
        if (pf & 0x400)
            Dx9SetBumpMatrices(device, draw, info.matrixStageCount, info.matrixIds);
        // s. The draw.
        Dx9BufferSetStream(device, &s->stream, item->vertices);
        uint32_t vFirst = 0, vCount = 0;
        Dx9BufferRange(item->vertices, &vFirst, &vCount);
        HRESULT hr;
        if (item->indices) {
            Dx9BufferSetIndices(device, &s->stream, item->indices, item->vertices);
            uint32_t iFirst = 0, iCount = 0;
            Dx9BufferRange(item->indices, &iFirst, &iCount);
            // The indexed draw offsets indices by the range's first vertex and draws a triangle
            // list of iCount / 3 triangles.
            hr = d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(vFirst), 0, item->vertexCount, iFirst,
                                           iCount / 3);
        } else {
            hr = d3d->DrawPrimitive(D3DPT_TRIANGLELIST, vFirst, vCount / 3);
        }
        // A driver internal error marks resources lost. That ends the loop and makes the batch
        // return kDrawNeedsReset.
        if (hr == D3DERR_DRIVERINTERNALERROR)
            device->resourcesLost = 1;
        ++draws;
        at = next;
    }
    // Unbinding the streams and indices after the loop means the cache's records of them are
    // cleared below to match.
    DX9_CHECK(d3d->SetStreamSource(0, nullptr, 0, 0));
    DX9_CHECK(d3d->SetIndices(nullptr));
    device->drawBatch = 0;
    Dx9UnbindStageTextures(device);
    // The next batch's first item binds its shaders again: the shader
    // state's record must not name what is no longer set.
    Dx9ShaderUnbind(device);
    s->textureSet = nullptr;
    // The next batch fetches its view again, and binds its textures and streams again.
    s->viewId = 0xFFFFFFFFu;
    s->stream.vertexBuffer = nullptr;
    s->stream.indexBuffer = nullptr;
    cb->perfAdd(2, draws);
    cb->perfAdd(6, firstBindings);
    cb->perfAdd(7, bindings);
    return device->resourcesLost ? kDrawNeedsReset : kGrResultDone;
}
