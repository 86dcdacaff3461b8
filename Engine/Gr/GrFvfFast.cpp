/*
 * Holds the converter registry together with the dedicated converters. Each static CFastConverter
 * runs its base constructor during static initialisation, which inserts it into a hash table keyed
 * by KeyHash of its triple; its destructor removes it at exit. GrFvfFindConverter hashes a triple
 * and compares all three fields against each candidate, so hash collisions only cost lookups. The
 * table sits in a function-local static, so it exists as soon as the first converter asks for it.
 */
#include "EdError.h"
#include "GrFvfConvert.h"
#include "GrFvfConvertLocal.h"

// The registry and the converters share this file: ConvertFvf looks up
// through GrFvfFindConverter, so a program that converts anything links the
// converters too, however its libraries are grouped.

namespace {

// Built by the first converter that registers, and so destroyed after the
// last of them has left it.
struct CRegistry {
    Hash<GrFvfConverterEntry> table;
    // Entries are chained through their link field, which the table finds by its offset inside
    // GrFvfConverterEntry.
    CRegistry() { table.Init(HASH_OFFSET(GrFvfConverterEntry, link), 8, 1024); }
};

Hash<GrFvfConverterEntry>& Registry() {
    static CRegistry s_registry;
    return s_registry.table;
}

uint32_t KeyHash(GrFvf destination, GrFvf source, uint32_t transform) {
    // Example: (0x5, 0x7, 1) gives 0x5 ^ 0xE ^ 0x0 ^ 1 = 0xA. Unequal triples may share a key;
    // Find's comparison separates them.
    return destination ^ (source << 1) ^ (destination >> 4) ^ transform;
}

// One triple with its strides fixed: the per-vertex routine inlined with
// constant formats.
template <GrFvf Destination, GrFvf Source, uint32_t Transform>
class CFastConverter final : public GrFvfConverter {
public:
    CFastConverter() : GrFvfConverter(Destination, Source, Transform) {}

    void Convert(void* destination, void* destinationEnd, const void* source, uint32_t count,
                 const GrXform* transforms) const override {
        // Strides are compile-time constants. Example: Stride(0x105) = 12 * 2 + 8 = 32 and
        // Stride(0x107) = 24 + 4 + 8 = 36.
        constexpr uint32_t ds = GrFvfLocal::Stride(Destination), ss = GrFvfLocal::Stride(Source);
        if (Transform)
            ASSERT(transforms || !count);
        auto* d = static_cast<uint8_t*>(destination);
        auto* s = static_cast<const uint8_t*>(source);
        for (uint32_t i = 0; i < count; ++i, d += ds, s += ss)
            GrFvfLocal::ConvertVertex(d, s, Destination, Source, Transform, transforms);
        // Holds only when the caller's end pointer, computed from GrFvfStride, agrees with this
        // template's stride for count vertices.
        ASSERT(d == destinationEnd);
    }
};

}  // namespace

GrFvfConverter::GrFvfConverter(GrFvf destination, GrFvf source, uint32_t transform)
    : GrFvfConverterEntry{destination, source, transform, {}} {
    // Lookups compare transform for equality, and ConvertFvf only ever passes 0 or 1, so any other
    // value would never be found.
    ASSERT(transform <= 1);
    // Without the transform nothing could use up the source's index.
    if (!transform)
        ASSERT(!(source & GR_FVF_MATRIX_INDEX) || (destination & GR_FVF_MATRIX_INDEX));
    // The table stores the entry base subobject; GrFvfFindConverter casts it back to the
    // converter.
    Registry().Insert(static_cast<GrFvfConverterEntry*>(this), KeyHash(destination, source, transform));
}

// Removing itself at exit keeps the table from pointing at destroyed converters, since the
// registry is destroyed after them.
GrFvfConverter::~GrFvfConverter() { Registry().Remove(static_cast<GrFvfConverterEntry*>(this)); }

const GrFvfConverter* GrFvfFindConverter(GrFvf destination, GrFvf source, uint32_t transform) {
    const GrFvfConverterEntry* entry =
        Registry().Find(KeyHash(destination, source, transform), [&](const GrFvfConverterEntry* e) {
            return e->destination == destination && e->source == source && e->transform == transform;
        });
    // The cast back is valid because only GrFvfConverter constructors insert entries. A failed
    // lookup stays null.
    return static_cast<const GrFvfConverter*>(entry);
}

// The common pairs: (destination, source, transform).
static const CFastConverter<0x1, 0x5, 0> s_converter1;
// Each triple is (destination, source, transform). A pair with its reverse, such as 0x1 and 0x5,
// copies the position and either drops the normal or writes it as zeros.
static const CFastConverter<0x5, 0x1, 0> s_converter2;
// The transform is 1 here because the source's matrix index (0x2) has no place in the destination.
// Each vertex is placed by the record that its index selects.
static const CFastConverter<0x5, 0x7, 1> s_converter3;
static const CFastConverter<0x101, 0x105, 0> s_converter4;
static const CFastConverter<0x105, 0x101, 0> s_converter5;
static const CFastConverter<0x105, 0x105, 1> s_converter6;
static const CFastConverter<0x101, 0x103, 1> s_converter7;
static const CFastConverter<0x105, 0x107, 1> s_converter8;
static const CFastConverter<0x301, 0x305, 0> s_converter9;
static const CFastConverter<0x305, 0x301, 0> s_converter10;
static const CFastConverter<0x305, 0x305, 1> s_converter11;
static const CFastConverter<0x305, 0x307, 1> s_converter12;
static const CFastConverter<0x701, 0x705, 0> s_converter13;
static const CFastConverter<0x705, 0x701, 0> s_converter14;
static const CFastConverter<0x705, 0x705, 1> s_converter15;
static const CFastConverter<0x705, 0x707, 1> s_converter16;
static const CFastConverter<0xF01, 0xF05, 0> s_converter17;
static const CFastConverter<0xF05, 0xF01, 0> s_converter18;
static const CFastConverter<0xF05, 0xF05, 1> s_converter19;
static const CFastConverter<0xF05, 0xF07, 1> s_converter20;
static const CFastConverter<0x5, 0x105, 0> s_converter21;
static const CFastConverter<0x5, 0x305, 0> s_converter22;
static const CFastConverter<0x5, 0x705, 0> s_converter23;
static const CFastConverter<0x5, 0xF05, 0> s_converter24;
static const CFastConverter<0x5, 0x107, 1> s_converter25;
static const CFastConverter<0x5, 0x307, 1> s_converter26;
static const CFastConverter<0x5, 0x707, 1> s_converter27;
static const CFastConverter<0x5, 0xF07, 1> s_converter28;
static const CFastConverter<0x705, 0x105, 0> s_converter29;
static const CFastConverter<0x705, 0x305, 0> s_converter30;
static const CFastConverter<0x105, 0x305, 0> s_converter31;
static const CFastConverter<0x705, 0x105, 1> s_converter32;
static const CFastConverter<0x705, 0x305, 1> s_converter33;
static const CFastConverter<0x105, 0x305, 1> s_converter34;
// Source 0x135 has float normal, tangent and binormal, and the destination 0x141 wants the packed
// frame, so ConvertVertex packs the three vectors per vertex.
static const CFastConverter<0x141, 0x135, 0> s_converter35;
static const CFastConverter<0x341, 0x335, 0> s_converter36;
static const CFastConverter<0x341, 0x337, 1> s_converter37;
// Without the transform, the index word travels into the destination (0x343 keeps bit 0x2), as the
// constructor's assertion requires.
static const CFastConverter<0x343, 0x337, 0> s_converter38;
static const CFastConverter<0x741, 0x735, 0> s_converter39;
static const CFastConverter<0x741, 0x737, 1> s_converter40;
static const CFastConverter<0x743, 0x737, 0> s_converter41;
static const CFastConverter<0xF41, 0xF37, 1> s_converter42;
static const CFastConverter<0xF43, 0xF37, 0> s_converter43;
static const CFastConverter<0xF41, 0xF35, 0> s_converter44;
