/*
 * Builds and caches colour tables for glyph drawing. FntColorGetTable looks a key up in a
 * process-wide hash. On a miss it allocates a table, has Build fill all 17 rows through the packer
 * set by FntColorSetPacker, and inserts the table. Each lookup resets the table's age, and
 * FntColorAgeTables counts ages up and frees tables left idle too long, or frees all of them. A
 * packer must be set before the first miss.
 */
#include "FntColor.h"
#include <algorithm>
#include "EdError.h"
#include "Hash.h"

namespace {

constexpr uint32_t kMaxAge = 6000;

struct FntColorTable {
    HashLink link;
    uint32_t format;
    uint32_t argb;
    uint8_t t0, t1, u0, u1;
    uint32_t age;
    uint32_t rows[kFntColorRows][256];
};

struct ColorState {
    Hash<FntColorTable> tables;
    FntColorPacker packer = nullptr;
    ColorState() { tables.Init(HASH_OFFSET(FntColorTable, link)); }
};

ColorState& State() {
    static ColorState* state = new ColorState;  // lives for the process
    return *state;
}

// A plain byte sum, so many keys share a value; the full field comparison in FntColorGetTable
// tells them apart.
uint32_t KeyHash(uint32_t format, uint32_t argb, const uint8_t t[2], const uint8_t u[2]) {
    uint32_t sum = format;
    for (int shift = 0; shift < 32; shift += 8)
        sum += (argb >> shift) & 0xFF;
    return sum + t[0] + t[1] + u[0] + u[1];
}

// Integer arithmetic throughout, truncating: every machine gets the same
// pixels.
void Build(FntColorTable* table) {
    const int32_t t0 = table->t0, t1 = table->t1, u0 = table->u0, u1 = table->u1;
    ASSERT(u0 >= 1);
    const int32_t a = int32_t(table->argb >> 24);
    const int32_t c[3] = {int32_t(table->argb & 0xFF), int32_t((table->argb >> 8) & 0xFF),
                          int32_t((table->argb >> 16) & 0xFF)};
    int32_t ramp[256];
    // Alpha rises linearly from 0 at t0 to the colour's alpha at t1: with t0 64, t1 128 and alpha
    // 255, v 96 gives 32 * 255 / 64 = 127.
    for (int32_t v = 0; v < 256; ++v)
        ramp[v] = v <= t0 ? 0 : v < t1 ? (v - t0) * a / (t1 - t0) : a;
    int32_t dark[3], bright[3];
    for (int i = 0; i < 3; ++i) {
        // Below t1 the colour is darkened by t1 / u0 when t1 < u0: channel 200 with t1 64 and u0
        // 128 gives 100.
        dark[i] = c[i] * std::min(t1, u0) / u0;
        const int32_t other = std::max(c[(i + 1) % 3], c[(i + 2) % 3]);
        // Lifted toward white by the stronger other channel: 120 with other 60 gives (600 + 60) /
        // 3 = 220.
        bright[i] = std::min(255, (5 * c[i] + other) / 3);
    }
    int32_t tone[256][3];
    // Tone is dark up to t1, rises to the colour at u0 and to bright at u1, then stays bright.
    for (int32_t v = 0; v < 256; ++v) {
        for (int i = 0; i < 3; ++i) {
            if (v > u0)
                tone[v][i] = v >= u1 ? bright[i] : c[i] + (bright[i] - c[i]) * (v - u0) / (u1 - u0);
            else
                tone[v][i] = v <= t1 ? dark[i] : dark[i] + (c[i] - dark[i]) * (v - t1) / (u0 - t1);
        }
    }
    const FntColorPacker pack = State().packer;
    auto word = [](int32_t alpha, int32_t b, int32_t g, int32_t r) {
        return uint32_t(alpha) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    };
    for (int32_t v = 0; v < 256; ++v)
        table->rows[0][v] = pack(table->format, word(ramp[v], tone[v][0], tone[v][1], tone[v][2]));
    for (uint32_t k = 1; k < kFntColorRows; ++k) {
        const int32_t shadow = ramp[16 * (k - 1)];
        for (int32_t v = 0; v < 256; ++v) {
            // The text's alpha is laid over a black shadow, and through is the light both layers
            // let pass; shadow 255 gives h 255 and the colour scaled by ramp / 255.
            const int32_t through = (255 - shadow) * (255 - ramp[v]) / 255;
            const int32_t h = 255 - through;
            uint32_t argb;
            // h is 0 only when both shadow and ramp are 0, which would divide by zero below.
            if (h == 0)
                argb = word(0, tone[v][0], tone[v][1], tone[v][2]);
            else
                argb = word(h, tone[v][0] * ramp[v] / h, tone[v][1] * ramp[v] / h, tone[v][2] * ramp[v] / h);
            table->rows[k][v] = pack(table->format, argb);
        }
    }
    // No shadow at coverage 0 changes nothing.
    ASSERT(std::equal(table->rows[0], table->rows[0] + 256, table->rows[1]));
    table->age = 0;
}

void Free(FntColorTable* table) {
    State().tables.Remove(table);
    delete table;
}

}  // namespace

void FntColorSetPacker(FntColorPacker packer) { State().packer = packer; }

const uint32_t* FntColorGetTable(uint32_t format, uint32_t argb, const uint8_t t[2], const uint8_t u[2]) {
    ASSERT(t && u);
    ColorState& st = State();
    const uint32_t key = KeyHash(format, argb, t, u);
    FntColorTable* table = st.tables.Find(key, [&](const FntColorTable* e) {
        return e->format == format && e->argb == argb && e->t0 == t[0] && e->t1 == t[1] && e->u0 == u[0] &&
               e->u1 == u[1];
    });
    if (table) {
        table->age = 0;
        return table->rows[0];
    }
    ASSERT(st.packer);
    table = new FntColorTable{};
    table->format = format;
    table->argb = argb;
    table->t0 = t[0];
    table->t1 = t[1];
    table->u0 = u[0];
    table->u1 = u[1];
    Build(table);
    st.tables.Insert(table, key);
    return table->rows[0];
}

void FntColorAgeTables(uint32_t freeAll) {
    ColorState& st = State();
    FntColorTable* next;
    // next is taken before Free unlinks the table from the hash.
    for (FntColorTable* table = st.tables.First(); table; table = next) {
        next = st.tables.Next(table);
        if (freeAll || ++table->age > kMaxAge)
            Free(table);
    }
}

uint32_t FntColorTableCount() { return State().tables.Count(); }
