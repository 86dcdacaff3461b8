#pragma once
#include <cstdint>
#include "Hash.h"
#include "ImgFmt.h"

// The lower mip levels of an image, each made from the level above it by a
// 2:1 box filter that belongs to the pixel format. The filters register at
// static initialisation, one object per format; the registry is read-only
// afterwards, so any thread may generate levels of its own images.

// Sizes in pixels: the level being written and the level it is made from.
struct ImgMipSize {
    uint32_t destinationWidth;
    uint32_t destinationHeight;
    uint32_t sourceWidth;
    uint32_t sourceHeight;
};

struct ImgMipFilterEntry {
    ImgFormat format;
    HashLink link;
};

// A registered filter. Pitches are the bytes from one row of pixels (of
// 4 x 4 blocks for block formats) to the next; 0 means rows without gaps.
// ReduceBoth halves both sides, ReduceWidth a source one pixel high,
// ReduceHeight a source one pixel wide. A block level smaller than a block
// still occupies one whole block.
class ImgMipFilter : public ImgMipFilterEntry {
public:
    virtual void ReduceBoth(void* destination, uint32_t destinationPitch, const ImgMipSize* size,
                            const void* source, uint32_t sourcePitch) const = 0;
    virtual void ReduceWidth(void* destination, uint32_t destinationPitch, const ImgMipSize* size,
                             const void* source, uint32_t sourcePitch) const = 0;
    virtual void ReduceHeight(void* destination, uint32_t destinationPitch, const ImgMipSize* size,
                              const void* source, uint32_t sourcePitch) const = 0;

    ImgMipFilter(const ImgMipFilter&) = delete;
    ImgMipFilter& operator=(const ImgMipFilter&) = delete;

protected:
    explicit ImgMipFilter(ImgFormat format);
    ~ImgMipFilter();
};

// Every filter in registration order (ascending format codes).
const Hash<ImgMipFilterEntry>* ImgMipRegistry();

// The filter of this format, or null.
const ImgMipFilter* ImgMipLookup(ImgFormat format);

// Writes levels first to end - 1 (first at least 1, end at most the size's
// level count) from level first - 1, which must hold pixels. levels is a
// table of level addresses, level 0 first (an ImgBuffer is one); size is
// level 0's; pitches is indexed like levels, or null for packed rows.
// "VU 88" and "DXTN", which have no filter of their own but come from
// content, go level by level through "ARGB 8888".
void ImgMipGenerate(uint8_t* const* levels, ImgFormat format, const ImgSize* size, const uint32_t* pitches,
                    uint32_t first, uint32_t end);

// The level loop of ImgMipGenerate with the given filter: each step calls
// the reduction that its sizes need. Sides above 1 must be even.
void ImgMipApply(const ImgMipFilter* filter, uint8_t* const* levels, const ImgSize* size,
                 const uint32_t* pitches, uint32_t first, uint32_t end);
