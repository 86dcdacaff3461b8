#pragma once
#include "FrImgList.h"
#include <cstdint>

// What the party windows' own files share and no caller outside needs.

// An image list over a content file's texture that holds count images; null
// when the file gives no texture (the pictures then show nothing).
HFrameImageList PtImageListOver(uint32_t fileId, uint32_t format, uint32_t op, uint32_t textureFlags, ImgSize cell,
                                ImgSize page, uint32_t count);
// Closes the list when there is one and empties the pointer.
void PtImageListClose(HFrameImageList* list);
