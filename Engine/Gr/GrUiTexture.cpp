#include "GrUiTexture.h"
#include "EdError.h"
#include "File.h"
#include "GrImage.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "ImgFmt.h"
#include "Log.h"
#include "MdlDecomp.h"
#include "Riff.h"
#include <bit>
#include <cstring>

enum : uint32_t {
    kChunkPicture = 4003,
    kPictureHeader = 16,
    kPlaceholderFlags = 0x40,
};

static int32_t LoadStream(uint32_t id, uint32_t stream, HGrTexture* out, uint32_t flags) {
    if (!FileExistsId(nullptr, id, stream))
        return 0;
    wchar_t name[4];
    FileIdStreamToName(id, stream, name);
    *out = GrTextureLoad(name, flags);
    return *out ? 1 : 0;
}

// What a texture can be made of: the picture comes from a model file, and
// the texture takes only sides of a power of two from 4 up, some levels and
// a format of its own list without a palette.
static bool Creatable(ImgFormat format, ImgSize size, uint32_t levels) {
    auto side = [](uint32_t v) { return v >= 4 && std::has_single_bit(v); };
    return side(size.width) && side(size.height) && levels && format < IMG_FORMAT_COUNT &&
           !(ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE);
}

// The chunk: u32 1, a word not read, u32 1, the offset of the picture
// (16 up to the chunk's size), then the picture to the chunk's end.
static void LoadPicture(const uint8_t* chunk, uint32_t size, HGrTexture* out, uint32_t flags) {
    uint32_t words[4];
    if (size < kPictureHeader) {
        LogPrintfA(2, "LoadUiTextureFile(): picture chunk of %u bytes", unsigned(size));
        return;
    }
    memcpy(words, chunk, sizeof words);
    if (words[0] != 1 || words[2] != 1 || words[3] < kPictureHeader || words[3] > size) {
        LogPrintfA(2, "LoadUiTextureFile(): picture chunk header %u %u, offset %u of %u", unsigned(words[0]),
                   unsigned(words[2]), unsigned(words[3]), unsigned(size));
        return;
    }
    ImgBuffer image = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize imageSize = {};
    uint32_t levels = 0;
    if (GrImageRead(size - words[3], chunk + words[3], &image, nullptr, &format, &imageSize, &levels) &&
        Creatable(format, imageSize, levels)) {
        *out = GrTextureCreate(image, format, imageSize, levels, flags | 0x1);  // the image is handed over
        return;
    }
    LogPrintfA(2, "LoadUiTextureFile(): the picture (format %u, %u x %u) makes no texture", unsigned(format),
               unsigned(imageSize.width), unsigned(imageSize.height));
    if (image)
        GrImageFree(image);
    *out = MdlPlaceholderTexture(kPlaceholderFlags);
}

int32_t LoadUiTextureFile(const wchar_t* name, HGrTexture* first, uint32_t firstFlags, HGrTexture* second,
                          uint32_t secondFlags) {
    if (first)
        *first = nullptr;
    if (second)
        *second = nullptr;
    if (uint32_t id = FileNameToId(name)) {
        if (!FileExistsId(nullptr, id, 1) && !IMdlDecompUnpackUiImpostor(id))
            return 0;
        int32_t result = 1;
        if (first)
            result = LoadStream(id, 1, first, firstFlags);
        if (second)
            result = LoadStream(id, 12, second, secondFlags);
        return result;
    }
    HFile file = FileOpen(name, kFileRead, nullptr);
    if (!file)
        return 0;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    uint32_t kind = data ? RiffIdentify(size, data) : 0;
    if (first && (kind == 2 || kind == 5)) {
        if (HRiff riff = RiffOpen(kRiffBorrowed, size, data)) {
            uint32_t chunkSize = 0;
            if (const void* chunk = RiffFindChunk(riff, kChunkPicture, &chunkSize)) {
                LoadPicture(static_cast<const uint8_t*>(chunk), chunkSize, first, firstFlags);
                RiffReleaseChunk(riff, kChunkPicture);
            }
            HandleClose(riff);
        }
    }
    if (data)
        FileFreeData(file, data);
    HandleClose(file);
    return 0;
}
