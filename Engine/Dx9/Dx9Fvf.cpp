#include "Dx9Fvf.h"
#include "Dx9Bind.h"
#include "EdError.h"
#include "Mem.h"
#include "RtlMath.h"
#include <windows.h>
#include <d3d9.h>
#include <new>

namespace {

// Scanned in order: a row applies when all its bits are there, which it
// then takes away. Position with matrix index goes first, so that the
// index rides in the last blend weight as a colour.
const struct {
    uint32_t grBits;
    uint32_t deviceBits;
} kTranslation[] = {
    {0x3, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},  // position and matrix index
    {0x1, D3DFVF_XYZ},                               // position
    {0x4, D3DFVF_NORMAL},                            // normal
    {0x10, DX9FVF_TANGENT},                          // tangent
    {0x20, DX9FVF_BINORMAL},                         // binormal
    {0x8, D3DFVF_DIFFUSE},                           // colour
    {0x40, DX9FVF_PACKED_FRAME},                     // packed frame
};

constexpr uint32_t kGrTextureSets = 0xFF00;  // one bit per texture set
constexpr uint32_t kPrivateBits = DX9FVF_TANGENT | DX9FVF_BINORMAL | DX9FVF_PACKED_FRAME;

}  // namespace

uint32_t Dx9FvfFromGrFvf(uint32_t grFvf) {
    // The packed frame replaces the float vectors; both would be one vector twice.
    ASSERT(!(grFvf & 0x40) || !(grFvf & (0x4 | 0x10 | 0x20)));
    uint32_t result = 0;
    if (grFvf & kGrTextureSets) {
        // Sets up to the highest present one are sent.
        uint32_t highest = MathHighestSetBit(grFvf & kGrTextureSets);
        result = (highest - 7) << 8;
        grFvf &= ~kGrTextureSets;
    }
    for (const auto& row : kTranslation) {
        if (!grFvf)
            break;
        if ((grFvf & row.grBits) == row.grBits) {
            result |= row.deviceBits;
            grFvf &= ~row.grBits;
        }
    }
    ASSERT(grFvf == 0);
    return result;
}

IDirect3DVertexDeclaration9* Dx9CreateVertexDeclaration(IDirect3DDevice9* device, uint32_t format) {
    ASSERT(device);
    D3DVERTEXELEMENT9 elements[20];  // every element once, 8 sets and the end
    uint32_t count = 0;
    uint16_t offset = 0;
    auto add = [&](BYTE type, BYTE usage, BYTE index, uint16_t size) {
        elements[count++] = {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
        offset = uint16_t(offset + size);
    };
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
    // The matrix index of a skinned vertex, as the colour the vertex
    // shaders take it from.
    if ((format & 0x400E) == D3DFVF_XYZB1)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0, 4);
    if (format & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (format & DX9FVF_TANGENT)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 12);
    if (format & DX9FVF_BINORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, 12);
    if (format & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    if (format & DX9FVF_PACKED_FRAME) {
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0, 4);
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0, 4);
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0, 4);
    }
    uint32_t sets = (format >> 8) & 0xF;
    ASSERT(sets <= 8);  // Direct3D has no more
    for (uint32_t i = 0; i < sets; ++i)
        add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, BYTE(i), 8);
    elements[count++] = D3DDECL_END();
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(elements, &declaration)))
        return nullptr;
    return declaration;
}

void Dx9SetVertexFormat(IDirect3DDevice9* device, Dx9DeclarationCache* cache, uint32_t format) {
    ASSERT(device && cache);
    if (!(format & kPrivateBits)) {
        DX9_CHECK(device->SetFVF(format));
        return;
    }
    ASSERT(!(format & DX9FVF_PACKED_FRAME) || !(format & (DX9FVF_TANGENT | DX9FVF_BINORMAL | D3DFVF_NORMAL)));
    if (!cache->table) {
        cache->table = new (MEM_ALLOC(sizeof(Hash<Dx9DeclarationCache::CEntry>), 0))
            Hash<Dx9DeclarationCache::CEntry>();
        cache->table->Init(HASH_OFFSET(Dx9DeclarationCache::CEntry, link), 8);
    }
    uint32_t hash = HashU32(format);
    auto* entry = cache->table->Find(hash, [&](const Dx9DeclarationCache::CEntry* e) { return e->format == format; });
    if (!entry) {
        IDirect3DVertexDeclaration9* declaration = Dx9CreateVertexDeclaration(device, format);
        if (!declaration)
            return;
        entry = static_cast<Dx9DeclarationCache::CEntry*>(MEM_ALLOC(sizeof *entry, 2));
        entry->format = format;
        entry->declaration = declaration;
        cache->table->Insert(entry, hash);
    }
    DX9_CHECK(device->SetVertexDeclaration(entry->declaration));
}

void Dx9ReleaseVertexDeclarations(Dx9DeclarationCache* cache) {
    ASSERT(cache);
    if (!cache->table)
        return;
    while (auto* entry = cache->table->First()) {
        cache->table->Remove(entry);
        entry->declaration->Release();
        MemFree(entry);
    }
    cache->table->~Hash<Dx9DeclarationCache::CEntry>();
    MemFree(cache->table);
    cache->table = nullptr;
}
