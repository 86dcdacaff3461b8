#pragma once
#include "CtlTestFrames.h"
#include "FrCodes.h"
#include "GrDdi.h"
#include "GrGeoset.h"
#include "GrMatLocal.h"
#include "GrTex2d.h"
#include <set>
#include "GrGeosetLocal.h"
#include "GrMaterial.h"
#include "GrModelLocal.h"
#include "ImgFmt.h"
#include <cstring>
#include <vector>

// Controls under a parent P on the input fixture, with the notifications
// that reach P written down; and readers of the models a control painted.
namespace CtlTest {

struct Note {
    HFrame frame;
    uint32_t code;
    uintptr_t wparam;
    uintptr_t lparam;
};

constexpr uint32_t kLeft = 0, kLeftBit = 1;

class CtlControls : public CtlFrames {
protected:
    HFrame parent = 0;
    std::vector<Note> notes;

    void SetUp() override {
        CtlFrames::SetUp();
        auto record = s_behaviour[0].hook;
        s_behaviour[0].hook = [this, record](const FrMessage* m, uintptr_t w, uintptr_t l) {
            record(m, w, l);
            if (m->code != kFrCodeChildNotify.code)
                return;
            auto* r = reinterpret_cast<const FrNotifyRecord*>(w);
            notes.push_back({r->frame, r->code, r->wparam, r->lparam});
        };
        // Symmetric about the screen's middle row, so that a point means
        // the same place whichever way the event's y runs.
        parent = Make(0, {0, 80, 1280, 880});
    }
    // A control at {x0, 430, x0 + width, 530} of the screen.
    HFrame Control(FrProc proc, uint32_t style, uintptr_t param = 0, float x0 = 100, float width = 200,
                   int32_t id = 2) {
        HFrame f = FrCreate(parent, style, id, proc, param, nullptr);
        FrSetRect(f, {x0, 350}, {width, 100});
        FrLayoutAll();
        return f;
    }
    std::vector<Note> NotesWith(uint32_t code) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.code == code)
                out.push_back(n);
        return out;
    }
    // The codes of the notifications as "6 7 ...".
    std::string NoteCodes() const {
        std::string text;
        for (const Note& n : notes) {
            if (n.code < 6)  // the framework's own
                continue;
            if (!text.empty())
                text += ' ';
            text += std::to_string(n.code);
        }
        return text;
    }
    void Click(Vec2 p) {
        Down(kLeft, p, kLeftBit);
        Up(kLeft, p, 0);
    }
    static void Paint() { FrContentUpdate(0.02f); }
    static const Array<HHandle>& Layer(HFrame f, uint32_t layer) { return FrGetRecord(f)->content.layers[layer]; }
};

struct Corner {
    float x, y, u, v;
};

// The vertices of a one-part model as {x, y, u, v}.
inline std::vector<Corner> Corners(HHandle model) {
    GrModel* m = GrModelFromHandle(model);
    EXPECT_EQ(1u, m->parts.Count());
    const GrGeosetData* d = m->parts[0].geoset->data;
    std::vector<Corner> out;
    for (uint32_t i = 0; i < d->vertexCount; ++i) {
        float f[5];
        memcpy(f, &d->vertices[i * d->stride], 20);
        out.push_back({f[0], f[1], f[3], f[4]});
    }
    return out;
}

// {min x, min y, max x, max y} of the vertices, and the same of the uv.
inline FrRect Bounds(const std::vector<Corner>& corners, bool uv) {
    FrRect r = {1e30f, 1e30f, -1e30f, -1e30f};
    for (const Corner& c : corners) {
        float x = uv ? c.u : c.x, y = uv ? c.v : c.y;
        r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
    }
    return r;
}

// The first texel of a model's one texture as the back end holds it.
inline uint32_t TexelOf(HHandle model) {
    GrModel* m = GrModelFromHandle(model);
    GrMaterialInfo info = {};
    GrMaterialGetInfo(m->parts[0].material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
    EXPECT_EQ(1u, count);
    if (count != 1)
        return 0;
    uint32_t pixels[16] = {};
    GrDdiGetCallbacks()->textureBlt(ids[0], pixels, IMG_FORMAT_ARGB_8888, 16, 0);
    return pixels[0];
}

// Solid textures keep each channel in 5 or 6 bits.
inline void ExpectColourNear(uint32_t want, uint32_t got) {
    for (uint32_t shift : {0u, 8u, 16u, 24u})
        EXPECT_NEAR(int(want >> shift & 0xff), int(got >> shift & 0xff), 4) << "bits from " << shift;
}

// The colours (ARGB 4444 without alpha) of the fully covered texels of a
// text model's first band in the glyph sheet.
inline std::set<uint32_t> InkColours(HHandle handle) {
    struct Vertex {
        float x, y, z, u, v;
    };
    const GrModelPart& part = GrModelFromHandle(handle)->parts[0];
    const auto* v = static_cast<const Vertex*>(GrGeosetGetVertices(part.geoset));
    const uint32_t cellX = uint32_t((v[0].u - 1.0f / 512) * 256 + 0.5f);
    const uint32_t cellY = uint32_t((v[0].v - 1.0f / 512) * 256 + 0.5f);
    const uint32_t columns = uint32_t(v[1].u * 256 - v[0].u * 256 + 0.5f);
    GrMaterialInfo info{};
    GrMaterialGetInfo(part.material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
    std::set<uint32_t> colours;
    if (count != 1)
        return colours;
    std::vector<uint16_t> sheet(256 * 256);
    DdiTextureBlt(ids[0], sheet.data(), IMG_FORMAT_ARGB_4444, 512, 0);
    for (uint32_t y = cellY; y < cellY + 21 && y < 256; ++y)
        for (uint32_t x = cellX; x < cellX + columns && x < 256; ++x)
            if (sheet[y * 256 + x] >> 12 == 0xf)
                colours.insert(sheet[y * 256 + x] & 0xfff);
    return colours;
}

// An ARGB colour as the glyph sheet holds it: 4 bits a channel, no alpha.
inline uint32_t Ink(uint32_t argb) {
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8)
        out = out << 4 | (((argb >> shift & 0xff) * 15 + 127) / 255);
    return out;
}

}  // namespace CtlTest
