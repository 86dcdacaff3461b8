#pragma once
#include <cstdint>
#include "Hash.h"
#include "ImgFmt.h"

// Some textures carry two 7-bit signals in one alpha channel: one in alphas
// 0 to 127, the other in 128 to 255. Unpacking rewrites the alpha in place
// so that it holds one of them at full range; colour never changes. The
// unpackers register per (format, mode) at static initialisation; the
// registry is read-only afterwards, so any thread may unpack its own images.

enum : uint32_t {
    IMG_UNPACK_HIGH = 0,  // a < 128 gives 0, else 2 (a - 128)
    IMG_UNPACK_LOW = 1,   // a < 128 gives 2a, else 255
};

// Unpacks count levels (not 0) of an image of level-0 size `size` in place,
// levels[0] the largest. The format comes from content: one without an
// unpacker (anything but "ARGB 8888" and "DXT5") is logged and left as it is.
void ImgUnpack(uint8_t* const* levels, ImgFormat format, ImgSize size, uint32_t count, uint32_t mode);

struct ImgUnpackerEntry {
    ImgFormat format;
    uint32_t mode;
    HashLink link;
};

// A registered unpacker: a statically allocated object that enters the
// registry when constructed and leaves it at process exit. Unpack works on
// one level: width x height pixels, or the blocks that cover them.
class ImgUnpacker : public ImgUnpackerEntry {
public:
    virtual void Unpack(void* level, ImgSize size) const = 0;

    ImgUnpacker(const ImgUnpacker&) = delete;
    ImgUnpacker& operator=(const ImgUnpacker&) = delete;

protected:
    ImgUnpacker(ImgFormat format, uint32_t mode);
    ~ImgUnpacker();
};

// Every unpacker in registration order, for diagnostics.
const Hash<ImgUnpackerEntry>* ImgUnpackRegistry();
// The unpacker of this format and mode, or null.
const ImgUnpacker* ImgUnpackLookup(ImgFormat format, uint32_t mode);
