/*
 * Converts vertex arrays from one format code to another and edits vertices in place. ConvertFvf
 * chooses between three paths. When the formats match and no transform is wanted, it does a plain
 * byte copy. Otherwise it uses the converter registered for the (destination, source, transform)
 * triple, or, with a debug trace, the generic per-vertex loop. GrFvfConvertVertices is ConvertFvf
 * from vertex 0 with the flag off. GrFvfTransformTexCoords rewrites one texture set in place, and
 * GrFvfPlaneDistances evaluates one plane per vertex.
 */
#include "GrFvfConvert.h"
#include "EdError.h"
#include "GrFvfConvertLocal.h"
#include "Log.h"
#include <bit>
#include <cstring>

void GrFvfConvertGeneric(void* destination, GrFvf destinationFormat, const void* source, GrFvf sourceFormat,
                         uint32_t count, const GrXform* transforms, uint32_t transform) {
    // transforms is read only when the transform is on, so it may be null otherwise.
    ASSERT(!transform || transforms);
    // The two sides step by their own strides, because ConvertVertex handles exactly one vertex
    // per call.
    uint32_t ds = GrFvfStride(destinationFormat), ss = GrFvfStride(sourceFormat);
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i < count; ++i, d += ds, s += ss)
        GrFvfLocal::ConvertVertex(d, s, destinationFormat, sourceFormat, transform, transforms);
}

void ConvertFvf(void* destination, uint32_t destinationFirst, GrFvf destinationFormat, const void* source,
                GrFvf sourceFormat, uint32_t count, const GrXform* transforms, uint32_t transformFlag) {
    ASSERT((destination && source) || !count);
    uint32_t stride = GrFvfStride(destinationFormat);
    // Only the destination is offset, by destinationFirst whole vertices; the source is read from
    // its start.
    uint8_t* out = static_cast<uint8_t*>(destination) + size_t(destinationFirst) * stride;
    // Equal formats have equal strides, and without a transform ConvertVertex would copy every
    // component unchanged, so one memcpy of count * stride bytes gives the same bytes.
    if (destinationFormat == sourceFormat && !transformFlag) {
        if (count)
            memcpy(out, source, size_t(count) * stride);
        return;
    }
    // An index that the destination cannot carry is only used up by placing
    // each vertex with its record.
    uint32_t transform = transformFlag || ((sourceFormat & GR_FVF_MATRIX_INDEX) &&
                                           !(destinationFormat & GR_FVF_MATRIX_INDEX))
                             ? 1
                             : 0;
    // Example: source 0x7 (position, index, normal) into 0x5 with the flag off gives transform 1.
    // That is the triple of the registered <0x5, 0x7, 1> converter.
    if (transform)
        ASSERT(!(destinationFormat & GR_FVF_MATRIX_INDEX));
    if (const GrFvfConverter* converter = GrFvfFindConverter(destinationFormat, sourceFormat, transform)) {
        // The end pointer lets the converter check that its fixed stride covered exactly count
        // vertices.
        converter->Convert(out, out + size_t(count) * stride, source, count, transforms);
        return;
    }
    DebugTrace(__FILE__, __LINE__, L"ConvertFvf(): No fast path for conversion from 0x%x to 0x%x transform %s",
               sourceFormat, destinationFormat, transform ? L"true" : L"false");
    GrFvfConvertGeneric(out, destinationFormat, source, sourceFormat, count, transforms, transform);
}

void GrFvfConvertVertices(void* destination, GrFvf destinationFormat, const void* source, GrFvf sourceFormat,
                          uint32_t count, const GrXform* transforms) {
    ConvertFvf(destination, 0, destinationFormat, source, sourceFormat, count, transforms, 0);
}

void GrFvfTransformTexCoords(void* vertices, uint32_t first, GrFvf format, uint32_t textureSet, uint32_t count,
                             const GrXform* transform) {
    // Counted by the bits present, so that the set's offset stays inside the
    // vertex even for a gap in the run.
    ASSERT(textureSet < uint32_t(std::popcount(format & GR_FVF_TEXCOORD_MASK)));
    ASSERT(transform && (vertices || !count));
    const float(*m)[4] = transform->m;
    uint32_t stride = GrFvfStride(format);
    // Texture sets lie after every other component, so their first offset is the stride of the
    // format without them. Example: 0x305 with set 1 gives 24 + 8 = 32.
    uint8_t* p = static_cast<uint8_t*>(vertices) + size_t(first) * stride +
                 GrFvfStride(format & ~GR_FVF_TEXCOORD_MASK) + 8 * textureSet;
    uint32_t kind = transform->flags;
    // Kind 0 with zero translation leaves every pair unchanged, so the loop is skipped.
    if (kind == 0 && m[0][3] == 0 && m[1][3] == 0)
        return;
    for (uint32_t i = 0; i < count; ++i, p += stride) {
        // Each pair is copied out and back with memcpy, so the vertex data needs no float
        // alignment.
        float uv[2];
        memcpy(uv, p, 8);
        // u and v are kept apart so that the second row still reads the original u after uv[0] is
        // overwritten.
        float u = uv[0], v = uv[1];
        if (kind == 0) {
            uv[0] = u + m[0][3];
            uv[1] = v + m[1][3];
        } else if (kind == kGrXformScaled) {
            uv[0] = u * m[0][0] + m[0][3];
            uv[1] = v * m[1][1] + m[1][3];
        } else {
            uv[0] = u * m[0][0] + v * m[0][1] + m[0][3];
            uv[1] = u * m[1][0] + v * m[1][1] + m[1][3];
        }
        memcpy(p, uv, 8);
    }
}

void GrFvfPlaneDistances(float* out, const void* vertices, GrFvf format, uint32_t count, const float (*planes)[4]) {
    ASSERT((format & GR_FVF_POSITION) && planes && ((out && vertices) || !count));
    uint32_t stride = GrFvfStride(format);
    auto* p = static_cast<const uint8_t*>(vertices);
    for (uint32_t i = 0; i < count; ++i, p += stride) {
        // The position is always the first component, at offset 0.
        Vec3 position = GrFvfLocal::Load3(p);
        uint32_t index = 0;
        if (format & GR_FVF_MATRIX_INDEX)
            memcpy(&index, p + 12, 4);  // the whole word, as the writers keep bits 8-31 zero
        // planes needs an entry for every index word that occurs in the vertices.
        const float* plane = planes[index];
        out[i] = plane[0] * position.x + plane[1] * position.y + plane[2] * position.z + plane[3];
    }
}
