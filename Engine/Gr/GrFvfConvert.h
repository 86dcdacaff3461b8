#pragma once
#include "GrFvf.h"
#include "GrMatrix.h"
#include "Hash.h"
#include <cstdint>

// Vertices from one format code to another, optionally placed by transform
// records. A transform record is a GrXform: three rows applied to points
// (with the translation) and to directions (without it, no renormalising);
// its flags word is read as the kind by GrFvfTransformTexCoords only.
//
// Components present in both formats are copied (or transformed), those
// only in the destination are written as zeros, those only in the source
// are dropped. The packed frame is built from the source's normal, tangent
// and binormal when the destination wants it and the source has all three.
// With the transform on, each vertex is placed by transforms[low byte of its
// matrix index word] (transforms[0] without one); the destination cannot
// then carry the index.

// Writes count vertices from vertex destinationFirst of destination on.
// The transform is on when transformFlag is set, or when the source's
// matrix index cannot go anywhere else (the destination lacks it).
// transforms may be null when nothing is transformed.
void ConvertFvf(void* destination, uint32_t destinationFirst, GrFvf destinationFormat, const void* source,
                GrFvf sourceFormat, uint32_t count, const GrXform* transforms, uint32_t transformFlag);
// ConvertFvf from vertex 0 without the transform flag (back-end callback 15).
void GrFvfConvertVertices(void* destination, GrFvf destinationFormat, const void* source, GrFvf sourceFormat,
                          uint32_t count, const GrXform* transforms);
// A 2-D affine transform of texture set textureSet (below the format's set
// count) of count vertices from vertex first, in place. The record's kind
// (its flags) picks the work: 0 translation only (nothing is written for a
// zero translation), 2 axis scales and translation, any other the full 2x2.
void GrFvfTransformTexCoords(void* vertices, uint32_t first, GrFvf format, uint32_t textureSet, uint32_t count,
                             const GrXform* transform);
// Per vertex: plane . (position, 1), with planes[the whole matrix index
// word] when the format has one, else planes[0] (back-end callback 14).
void GrFvfPlaneDistances(float* out, const void* vertices, GrFvf format, uint32_t count, const float (*planes)[4]);

// A dedicated converter for one (destination, source, transform) triple.
// Converters are static objects that register when constructed and leave
// the registry at exit; each writes exactly the generic routine's bytes.
struct GrFvfConverterEntry {
    GrFvf destination;
    GrFvf source;
    uint32_t transform;  // 0 or 1
    HashLink link;
};

class GrFvfConverter : public GrFvfConverterEntry {
public:
    GrFvfConverter(GrFvf destination, GrFvf source, uint32_t transform);
    virtual ~GrFvfConverter();
    GrFvfConverter(const GrFvfConverter&) = delete;
    GrFvfConverter& operator=(const GrFvfConverter&) = delete;
    // Writes count vertices from destination up to destinationEnd exactly.
    virtual void Convert(void* destination, void* destinationEnd, const void* source, uint32_t count,
                         const GrXform* transforms) const = 0;
};

// For tests and benchmarks: the registered converter of a triple (null when
// none), and the generic routine that ConvertFvf falls back on (the
// transform already decided, never an equal-format copy).
const GrFvfConverter* GrFvfFindConverter(GrFvf destination, GrFvf source, uint32_t transform);
void GrFvfConvertGeneric(void* destination, GrFvf destinationFormat, const void* source, GrFvf sourceFormat,
                         uint32_t count, const GrXform* transforms, uint32_t transform);
