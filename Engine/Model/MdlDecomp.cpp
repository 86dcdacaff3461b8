/*
 * Unpacks the picture chunks of a model file. The shipped stream is read whole and opened as a
 * RIFF container that reads those bytes in place. CopyChunk then writes each wanted chunk's bytes
 * into another stream of the same file id. The extra chunk is only tried once the picture chunk
 * was copied. MdlPlaceholderTexture only forwards to the graphics layer.
 */
#include "MdlDecomp.h"
#include "EdError.h"
#include "File.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "Log.h"
#include "Riff.h"

enum : uint32_t {
    kChunkPicture = 4003,
    kChunkPictureExtra = 4010,
    kStreamShipped = 0,
    kStreamPicture = 1,
    kStreamPictureExtra = 12,
};

// Replaces the stream's content with the chunk's bytes.
static bool CopyChunk(HRiff riff, uint32_t chunkId, uint32_t fileId, uint32_t stream) {
    uint32_t size = 0;
    const void* bytes = RiffFindChunk(riff, chunkId, &size);
    if (!bytes)
        return false;
    // If the write stream cannot be opened, the chunk is still released and the result is false.
    HFile out = FileOpenArchiveId(nullptr, fileId, stream, kFileWrite, nullptr);
    if (out) {
        FileWrite(out, bytes, size);
        HandleClose(out);
    }
    RiffReleaseChunk(riff, chunkId);
    return out != nullptr;
}

uint32_t IMdlDecompUnpackUiImpostor(uint32_t fileId) {
    HFile file = FileOpenArchiveId(nullptr, fileId, kStreamShipped, kFileRead, nullptr);
    uint32_t size = 0;
    const void* data = file ? FileReadAll(file, &size) : nullptr;
    if (!data) {
        LogPrintfA(2, "IMdlDecompUnpackUiImpostor: unable to lock file %x", unsigned(fileId));
        if (file)
            HandleClose(file);
        return 0;
    }
    uint32_t result = 0;
    // The container borrows data, so it is closed before the file data is freed below.
    HRiff riff = RiffIdentify(size, data) ? RiffOpen(kRiffBorrowed, size, data) : nullptr;
    if (riff) {
        if (CopyChunk(riff, kChunkPicture, fileId, kStreamPicture)) {
            result = 1;
            CopyChunk(riff, kChunkPictureExtra, fileId, kStreamPictureExtra);
        }
        HandleClose(riff);
    }
    FileFreeData(file, data);
    HandleClose(file);
    return result;
}

HGrTexture MdlPlaceholderTexture(uint32_t flags) { return GrTextureCreateWhiteDxt1(flags); }
