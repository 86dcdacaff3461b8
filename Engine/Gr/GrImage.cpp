/*
 * Reads, writes and converts images for the graphics layer by dispatching to per-format code in
 * the image library. Reading runs the probes of kReaders in order, and the first probe that
 * accepts the bytes gives the format, size and level count. The matching decoder then fills a
 * buffer allocated for the whole mip chain, and a palette image is widened when its palette is not
 * wanted. Writing picks an encoder from kWriters by the name's extension. Level conversion,
 * rectangle copies, scaling and mip building go through ImgBltImage and ImgResample, and any blit
 * the library reports as slow is noted to GrPerf.
 */
#include "GrImage.h"
#include "EdError.h"
#include "ImgAtex.h"
#include "ImgBloat.h"
#include "ImgBmp.h"
#include "ImgDds.h"
#include "File.h"
#include "GrPerf.h"
#include "ImgBlt.h"
#include "ImgPal.h"
#include "ImgJpeg.h"
#include "ImgPcx.h"
#include "ImgPsd.h"
#include "ImgRaw.h"
#include "ImgScale.h"
#include "ImgTga.h"
#include "OsPath.h"
#include <algorithm>
#include <cstring>
#include <iterator>

namespace Gr {

// A file format's probe and decoder. The probe vets every byte the
// decoder will rely on, so the decoder has no failure path.
struct CImageReader {
    // Returns nonzero to accept the bytes, and then fills in the pixel format, the level-0 size
    // and the number of levels stored in the file.
    int (*probe)(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels);
    // Decodes into a buffer that the caller has already allocated for exactly that format and
    // size; GrImageRead passes a palette pointer only for palette formats, else null.
    void (*read)(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                 ImgBuffer image, uint32_t* palette);
};

// An encoder for a file name extension; it fills the emptied array.
struct CImageWriter {
    // Lowercase and without the dot, because ExtensionEquals lowers only the name's side before
    // comparing.
    const wchar_t* extension;
    int (*write)(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                 Array<uint8_t>* out);
};

}  // namespace Gr

// Any surface kind: a cube map read as a plain image gives its first face.
static int DdsProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    // The surface kind is dropped, so a cube or volume file probes like any other DDS;
    // GrImageReadDdsCube is the one that checks it.
    uint32_t kind;
    return ImgDdsProbe(data, bytes, format, size, levels, &kind);
}

// Tried in this order; the texture files come first because nearly every
// image the client reads is one.
static const Gr::CImageReader kReaders[] = {
    {ImgAtexProbe, ImgAtexRead},
    {DdsProbe, ImgDdsRead},
    {ImgBmpProbe, ImgBmpRead},
    {ImgDcxProbe, ImgDcxRead},
    {ImgPcxProbe, ImgPcxRead},
    {ImgPsdProbe, ImgPsdRead},
    {ImgTgaProbe, ImgTgaRead},  // last: its header has no magic
};

// Each extension appears once, so the first match in GrImageWrite is the only match.
static const Gr::CImageWriter kWriters[] = {
    {L"atex", ImgAtexWriteAtex},
    {L"attx", ImgAtexWriteAttx},
    {L"dds", ImgDdsWrite},
    {L"tga", ImgTgaWrite},
    {L"bmp", ImgBmpWrite},
    {L"rle", ImgRleWrite},
    {L"pcx", ImgPcxWrite},
    {L"dcx", ImgDcxWrite},
    {L"psd", ImgPsdWrite},
    {L"raw", ImgRawWrite},
    {L"jpg", ImgJpegWrite},
};

// Passing 0 levels allocates the whole chain, as GrImageRead and Depalettize rely on.
ImgBuffer GrImageAlloc(ImgFormat format, ImgSize size, uint32_t levels, uint32_t** palette) {
    return ImgAlloc(format, size, levels, palette);
}

void GrImageFree(ImgBuffer image) {
    ImgFree(image);
}

uint32_t GrImageLevelCount(ImgSize size) {
    return ImgCalcLevelCount(size);
}

// Allocates every level of the target format but converts only `levels` of them. The old image is
// freed only after the blit has read it, and the caller's pointer is then switched to the new
// buffer.
void Depalettize(ImgBuffer* image, const uint32_t* palette, ImgFormat target, ImgSize size, uint32_t levels) {
    ASSERT(image && *image && palette);
    ImgBuffer converted = ImgAlloc(target, size, 0, nullptr);
    uint32_t kind = 0;
    ImgBltImage(converted, nullptr, target, nullptr, *image, palette, IMG_FORMAT_P_8, nullptr, size, levels, 0,
                &kind);
    // The library raises kind above 1 for a conversion it could not do the fast way; such a
    // conversion is reported but still done.
    if (kind > 1)
        GrPerfNoteSlowBlit("GrImage", "Depalettize()", IMG_FORMAT_P_8, target, 0);
    ImgFree(*image);
    *image = converted;
}

int GrImageRead(uint32_t bytes, const void* data, ImgBuffer* image, uint32_t** palette, ImgFormat* format,
                ImgSize* size, uint32_t* levels) {
    // Asking for a palette without an image has no meaning, because the palette comes from the
    // decoded image.
    ASSERT(image || !palette);
    // Every out is cleared first, so each return of 0 below leaves the outs cleared as the header
    // promises.
    if (image)
        *image = nullptr;
    if (palette)
        *palette = nullptr;
    if (format)
        *format = IMG_FORMAT_COUNT;
    if (size)
        *size = {0, 0};
    if (levels)
        *levels = 0;
    if (!data || !bytes)
        return 0;

    const Gr::CImageReader* reader = nullptr;
    ImgFormat found = IMG_FORMAT_COUNT;
    ImgSize foundSize = {0, 0};
    uint32_t stored = 0;
    // The first probe to accept wins. TGA is tried last because its probe, having no magic to
    // check, could accept another format's bytes.
    for (const Gr::CImageReader& r : kReaders) {
        if (r.probe(data, bytes, &found, &foundSize, &stored)) {
            reader = &r;
            break;
        }
    }
    if (!reader)
        return 0;

    bool paletted = (ImgFormatFlags(found) & IMG_FORMAT_FLAG_PALETTE) != 0;
    // The image is decoded even when only the format is wanted, provided the file is paletted. The
    // reported format ("ARGB 8888" or "RGB 888") depends on whether any palette entry is
    // translucent, and only decoding can tell.
    if (image || (format && paletted)) {
        uint32_t* colours = nullptr;
        // Every level of the chain is allocated, but the decoder fills only the `stored` levels;
        // the rest are left for the caller, for example GrImageBuildMips.
        ImgBuffer read = ImgAlloc(found, foundSize, 0, paletted ? &colours : nullptr);
        reader->read(data, bytes, found, foundSize, stored, read, colours);
        if (paletted && !palette) {
            // For example, a palette with one translucent entry gives "ARGB 8888", and a fully
            // opaque palette gives "RGB 888".
            ImgFormat target = ImgPalHasAlpha(colours) ? IMG_FORMAT_ARGB_8888 : IMG_FORMAT_RGB_888;
            // The probe vetted the size at one byte a pixel; the converted
            // image takes three or four, which must fit the same limit.
            if (image && !ImgCalcSizeIsAcceptable(target, foundSize, "GrImageRead()")) {
                // The decoded buffer is freed, and the outs keep the cleared values set at the
                // top.
                ImgFree(read);
                return 0;
            }
            // When only the format was asked for, no conversion is done, yet the format reported
            // is still the target.
            if (image)
                Depalettize(&read, colours, target, foundSize, stored);
            found = target;
            // The palette belonged to the unconverted image, so it must not be handed out with the
            // converted one.
            colours = nullptr;
        }
        if (image) {
            *image = read;
            if (palette)
                *palette = colours;
        } else {
            ImgFree(read);
        }
    }
    // The outs are written only on success, after every failure path has returned.
    if (format)
        *format = found;
    if (size)
        *size = foundSize;
    if (levels)
        *levels = stored;
    return 1;
}

// File names come from the user and from the game's own code alike;
// extensions are matched without regard to ASCII case.
static bool ExtensionEquals(const wchar_t* a, const wchar_t* b) {
    // The name's side is lowered and compared with the table side as it is, so table entries must
    // be lowercase. The loop ends true only when both strings end together: "DDS" matches "dds",
    // but "ddsx" fails at 'x' against the terminator.
    for (;; ++a, ++b) {
        wchar_t x = *a >= L'A' && *a <= L'Z' ? wchar_t(*a - L'A' + L'a') : *a;
        if (x != *b)
            return false;
        if (!x)
            return true;
    }
}

int GrImageWrite(const wchar_t* name, ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size,
                 uint32_t levels, Array<uint8_t>* out) {
    ASSERT(name && image && out);
    ASSERT(palette || !(ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE));
    const wchar_t* extension = PathGetExtension(name);
    // A name with no dot is used whole, so "Shot.TGA" and a bare "tga" both select the TGA
    // encoder.
    extension = *extension == L'.' ? extension + 1 : name;
    uint32_t chain = ImgCalcLevelCount(size);
    // For example, with a 4,096-pixel chain of 13 levels, a request for 0 or 20 levels becomes 13,
    // and 5 stays 5.
    if (!levels || levels > chain)
        levels = chain;
    for (const Gr::CImageWriter& w : kWriters) {
        if (ExtensionEquals(extension, w.extension)) {
            // The output is emptied only once an encoder has matched; an unknown extension returns
            // 0 and leaves `out` as it was.
            out->Clear();
            out->step = 65536;
            return w.write(image, palette, format, size, levels, out);
        }
    }
    return 0;
}

// Treats 0, and anything at or above the chain length, as the whole chain.
static uint32_t LevelsUpTo(ImgSize size, uint32_t levels) {
    uint32_t chain = ImgCalcLevelCount(size);
    return levels && levels < chain ? levels : chain;
}

void GrImageBlt(ImgBuffer destination, const uint32_t* destinationPalette, ImgFormat destinationFormat,
                ImgBuffer source, const uint32_t* sourcePalette, ImgFormat sourceFormat, ImgSize size,
                uint32_t levels, uint32_t flags) {
    ASSERT(destination && source);
    ASSERT(destinationPalette || !(ImgFormatFlags(destinationFormat) & IMG_FORMAT_FLAG_PALETTE));
    ASSERT(sourcePalette || !(ImgFormatFlags(sourceFormat) & IMG_FORMAT_FLAG_PALETTE));
    // The image library converts at most 12 levels a call; chains from
    // 4,096 pixels up are longer, and the rest goes in further calls.
    constexpr uint32_t kBatch = 12;
    uint32_t count = LevelsUpTo(size, levels);
    uint32_t kind = 0;
    // ImgBuffer is an array of level pointers, so `+ first` starts a batch at that level. For a
    // 13-level chain, the first call converts 12 levels at full size, and the second converts 1
    // level at size >> 12.
    for (uint32_t first = 0; first < count; first += kBatch) {
        ImgSize from = {std::max(size.width >> first, 1u), std::max(size.height >> first, 1u)};
        ImgBltImage(destination + first, destinationPalette, destinationFormat, nullptr, source + first,
                    sourcePalette, sourceFormat, nullptr, from, std::min(kBatch, count - first), flags, &kind);
    }
    // `kind` keeps its value across the batches, so one note covers the whole conversion.
    if (kind > 1)
        GrPerfNoteSlowBlit("GrImage", "GrImageBlt()", sourceFormat, destinationFormat, flags);
}

static bool IsPowerOfTwo(uint32_t v) {
    // Zero is rejected. For example, 64 & 63 is 0 and passes, while 96 & 95 is 64 and fails.
    return v && !(v & (v - 1));
}

void GrImageBltRect(ImgBuffer destination, const uint32_t* destinationPalette, ImgFormat destinationFormat,
                    ImgPoint point, ImgSize destinationSize, ImgBuffer source, const uint32_t* sourcePalette,
                    ImgFormat sourceFormat, ImgRect rect, ImgSize sourceSize, uint32_t levels, uint32_t flags) {
    ASSERT(destination && source);
    ImgSize block = ImgFormatBlockSize(destinationFormat);
    ASSERT(!(point.x % block.width) && !(destinationSize.width % block.width) && !(rect.x0 % block.width) &&
           !(rect.x1 % block.width) && !(sourceSize.width % block.width));
    ASSERT(!(point.y % block.height) && !(destinationSize.height % block.height) && !(rect.y0 % block.height) &&
           !(rect.y1 % block.height) && !(sourceSize.height % block.height));
    ASSERT(IsPowerOfTwo(destinationSize.width) && IsPowerOfTwo(destinationSize.height));
    ASSERT(IsPowerOfTwo(sourceSize.width) && IsPowerOfTwo(sourceSize.height));
    // Only levels that exist in both chains can be copied; the `levels` argument can lower that
    // count further but never raise it.
    uint32_t chain = std::min(ImgCalcLevelCount(destinationSize), ImgCalcLevelCount(sourceSize));
    uint32_t kind = 0;
    ImgBltImageRect(destination, destinationPalette, destinationFormat, point, destinationSize, nullptr, source,
                    sourcePalette, sourceFormat, rect, sourceSize, nullptr, levels && levels < chain ? levels : chain,
                    flags, &kind);
    if (kind > 1)
        GrPerfNoteSlowBlit("GrImage", "GrImageBltRect()", sourceFormat, destinationFormat, flags);
}

void GrImageScale(void* destination, const uint32_t* destinationPalette, ImgFormat destinationFormat,
                  ImgSize destinationSize, const void* source, const uint32_t* sourcePalette,
                  ImgFormat sourceFormat, ImgSize sourceSize, float filter) {
    ASSERT(destination && source);
    ASSERT(destinationFormat < IMG_FORMAT_COUNT && sourceFormat < IMG_FORMAT_COUNT);
    ASSERT(destinationSize.width && destinationSize.height && sourceSize.width && sourceSize.height);
    // One-level "ARGB 8888" stand-ins for the sides that are not so.
    ImgBuffer wideSource = nullptr, wideDestination = nullptr;
    // Both sides are single-level pixel pointers. The source is used in place when it is already
    // "ARGB 8888", and so is the destination.
    const uint32_t* from = static_cast<const uint32_t*>(source);
    uint32_t* to = static_cast<uint32_t*>(destination);
    if (sourceFormat != IMG_FORMAT_ARGB_8888) {
        wideSource = ImgAlloc(IMG_FORMAT_ARGB_8888, sourceSize, 1);
        // ImgBltImage takes an array of level pointers, so the one plain pointer is wrapped as a
        // one-entry array.
        const uint8_t* level = static_cast<const uint8_t*>(source);
        ImgBltImage(wideSource, nullptr, IMG_FORMAT_ARGB_8888, nullptr, &level, sourcePalette, sourceFormat, nullptr,
                    sourceSize, 1, 0, nullptr);
        from = reinterpret_cast<const uint32_t*>(wideSource[0]);
    }
    if (destinationFormat != IMG_FORMAT_ARGB_8888) {
        wideDestination = ImgAlloc(IMG_FORMAT_ARGB_8888, destinationSize, 1);
        to = reinterpret_cast<uint32_t*>(wideDestination[0]);
    }
    ImgResample(to, destinationSize, from, sourceSize, filter);
    // The resampled pixels are converted from the temporary back into the caller's format and
    // palette.
    if (wideDestination) {
        uint8_t* level = static_cast<uint8_t*>(destination);
        ImgBltImage(&level, destinationPalette, destinationFormat, nullptr, wideDestination, nullptr,
                    IMG_FORMAT_ARGB_8888, nullptr, destinationSize, 1, 0, nullptr);
    }
    ImgFree(wideDestination);
    ImgFree(wideSource);
}

int GrImageBloatAtex(uint32_t bytes, const void* data, Array<uint8_t>* out, DnBloatState** state) {
    // Fewer than 4 bytes, or any other magic, returns 0 without calling DnBloat or touching
    // `state`.
    if (bytes < 4 || !data || memcmp(data, "ATEX", 4) != 0)
        return 0;
    return DnBloat(bytes, data, out, state);
}

static ImgSize LevelSize(ImgSize size, uint32_t level) {
    // Each side halves per level but never drops below 1: a 256 x 64 image at level 7 is 2 x 1.
    return {std::max(size.width >> level, 1u), std::max(size.height >> level, 1u)};
}

// Levels first to end - 1 of one image into another of the same size, at
// most 12 levels per library call.
static void ConvertLevels(ImgBuffer destination, const uint32_t* destinationPalette, ImgFormat destinationFormat,
                          ImgBuffer source, const uint32_t* sourcePalette, ImgFormat sourceFormat, ImgSize size,
                          uint32_t first, uint32_t end) {
    constexpr uint32_t kBatch = 12;
    // Unlike GrImageBlt, batches can start at any level, use no flags and report no slow blits.
    // For example, first 0 and end 1 make a single call with one level.
    for (uint32_t level = first; level < end; level += kBatch) {
        ImgBltImage(destination + level, destinationPalette, destinationFormat, nullptr, source + level,
                    sourcePalette, sourceFormat, nullptr, LevelSize(size, level), std::min(kBatch, end - level), 0,
                    nullptr);
    }
}

void GrImageBuildMips(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t first,
                      uint32_t count, float filter) {
    ASSERT(image && format < IMG_FORMAT_COUNT && first >= 1);
    ASSERT(palette || !(ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE));
    count = LevelsUpTo(size, count);
    // Level 0 has no level above it to resample from, and a `first` past the chain leaves nothing
    // to build.
    if (first >= count)
        return;
    // The resampler works on "ARGB 8888" only: other formats take a detour
    // through a temporary that holds the levels the chain is built from.
    ImgBuffer wide = image;
    if (format != IMG_FORMAT_ARGB_8888) {
        wide = ImgAlloc(IMG_FORMAT_ARGB_8888, size, count);
        // Only the levels below `first` are converted; they are the source the new levels are
        // built from.
        ConvertLevels(wide, nullptr, IMG_FORMAT_ARGB_8888, image, palette, format, size, 0, first);
    }
    // Each level is resampled from the level before it in the temporary, so levels must be built
    // in rising order: level first + 1 reads the level this loop has just written.
    for (uint32_t level = first; level < count; ++level) {
        ImgResample(reinterpret_cast<uint32_t*>(wide[level]), LevelSize(size, level),
                    reinterpret_cast<const uint32_t*>(wide[level - 1]), LevelSize(size, level - 1), filter);
    }
    if (wide != image) {
        // Only the newly built levels are converted back, so levels below `first` in the caller's
        // image are not rewritten.
        ConvertLevels(image, palette, format, wide, nullptr, IMG_FORMAT_ARGB_8888, size, first, count);
        ImgFree(wide);
    }
}

int GrImageReadFile(const wchar_t* name, ImgBuffer* image, uint32_t** palette, ImgFormat* format, ImgSize* size,
                    uint32_t* levels) {
    HFile file = name ? FileOpen(name, kFileRead, nullptr) : nullptr;
    // A null name or a file that cannot be opened goes through GrImageRead with no data, which
    // clears the outs and returns 0.
    if (!file)
        return GrImageRead(0, nullptr, image, palette, format, size, levels);
    uint32_t bytes = 0;
    const void* data = FileReadAll(file, &bytes);
    // A failed read is passed on as 0 bytes, so the result is the same as for an unopenable file.
    int result = GrImageRead(data ? bytes : 0, data, image, palette, format, size, levels);
    if (data)
        FileFreeData(file, data);
    HandleClose(file);
    return result;
}

int GrImageReadDdsCube(const void* data, uint32_t bytes, ImgCubeBuffer* image, ImgFormat* format, ImgSize* size,
                       uint32_t* levels) {
    if (image)
        *image = nullptr;
    if (format)
        *format = IMG_FORMAT_COUNT;
    if (size)
        *size = {0, 0};
    if (levels)
        *levels = 0;
    ImgFormat found = IMG_FORMAT_COUNT;
    ImgSize foundSize = {0, 0};
    uint32_t stored = 0, kind = 0;
    // A file that probes as a plain or volume DDS file is rejected here, even though GrImageRead
    // would accept it.
    if (!data || !bytes || !ImgDdsProbe(data, bytes, &found, &foundSize, &stored, &kind) ||
        kind != IMG_DDS_KIND_CUBE)
        return 0;
    if (image) {
        *image = ImgAllocCube(found, foundSize, 0);
        ImgDdsReadCube(data, bytes, found, foundSize, stored, *image);
    }
    if (format)
        *format = found;
    if (size)
        *size = foundSize;
    if (levels)
        *levels = stored;
    return 1;
}

int GrImageWriteMemory(Array<uint8_t>* out, const wchar_t* name, ImgBuffer image, const uint32_t* palette,
                       ImgFormat format, ImgSize size, uint32_t levels) {
    ASSERT(out);
    ASSERT(palette || !(ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE));
    return GrImageWrite(name, image, palette, format, size, LevelsUpTo(size, levels), out);
}

int GrImageWriteFile(const wchar_t* name, ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size,
                     uint32_t levels) {
    ASSERT(palette || !(ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE));
    Array<uint8_t> bytes{256};
    int written = 0;
    // The image is encoded in memory first, so a refused format or an unknown extension never
    // opens the file.
    if (GrImageWrite(name, image, palette, format, size, LevelsUpTo(size, levels), &bytes)) {
        if (HFile file = FileOpen(name, kFileWrite, nullptr)) {
            FileWrite(file, bytes.Data(), bytes.Count());
            HandleClose(file);
            written = 1;
        }
    }
    // The encoded bytes are freed on every path, whether or not the file was written.
    bytes.Free();
    return written;
}
