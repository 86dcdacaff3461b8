#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "FrImgList.h"

// Two display controls that take no focus and hand mouse presses (34), hover
// changes (35) and drag ends (36) to their parent as notifications 7, 6 and 8
// with the message's wparam.
//
// CtlImageListProc shows one cell of a frame image list. Create it with
// FrCreate(parent, style, id, CtlImageListProc, uintptr_t(pair) or 0, name),
// pair a FrCodePair {list, index}.
//
// CtlImgProc shows a rectangle of a texture with one of four fitting rules
// and converts points between the frame and the picture. Create it with
// FrCreate(parent, style, id, CtlImgProc, uintptr_t(image) or 0, name).

// lparam: a new duplicate of the list (or 0) and the index.
inline constexpr FrCode<FrNone, FrCodePair*> kCtlImageListGetImage{70};
inline constexpr FrCode<FrNone, uint32_t*> kCtlImageListGetIndex{71};
inline constexpr FrCode<uint32_t> kCtlImageListSetIndex{72};  // a list must be set
inline constexpr FrCode<const FrCodePair*> kCtlImageListSetImage{73};  // {list != 0, index}

// Fitting rules of CtlImg; none stretches the picture over the frame.
enum : uint32_t {
    kCtlImgFillCentre = 0x2000,  // aspect kept, frame covered, cropped equally on both sides
    kCtlImgFillCorner = 0x4000,  // aspect kept, frame covered, cropped on the right or bottom
    kCtlImgFit = 0x8000,         // whole picture, aspect kept, centred
};

struct CtlImgPoint;
struct CtlImgImage;
struct CtlImgTransforms;
inline constexpr FrCode<CtlImgPoint*> kCtlImgToFrame{70};    // picture point to frame point
inline constexpr FrCode<CtlImgPoint*> kCtlImgToPicture{71};  // frame point to picture point
inline constexpr FrCode<const CtlImgImage*> kCtlImgSetImage{72};
inline constexpr FrCode<const CtlImgTransforms*> kCtlImgSetTransforms{73};

// Both controls' notifications carry the message's wparam.
inline constexpr FrNotice<uint32_t> kCtlImgNotifyHover{6};             // 1 entered, 0 left
inline constexpr FrNotice<const FrMouseMsg*> kCtlImgNotifyPressed{7};
inline constexpr FrNotice<const FrDragMsg*> kCtlImgNotifyDragEnd{8};

// The picture: the material of its texture (0 = nothing to draw; the
// control keeps a duplicate), the used texture rectangle and the picture's
// own size.
struct CtlImgImage {
    HHandle texture;  // HGrMaterial
    Vec2 uvSize;
    Vec2 uvOrigin;
    Vec2 imageSize;
};

// A 3 x 4 matrix for the texture coordinates of one part of the drawn model.
struct CtlImgTransform {
    uint32_t part;
    float rows[3][4];
};

struct CtlImgTransforms {
    uint32_t count;
    const CtlImgTransform* records;
};

// Picture points run from (0, 0) at the upper left to (1, 1) at the lower right.
struct CtlImgPoint {
    float x;
    float y;
    Vec2* out;
};

uintptr_t CtlImageListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CtlImgProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Either out pointer may be null; a list written to *list is the caller's to close.
void CtlImageListGetImage(HFrame frame, HFrameImageList* list, uint32_t* index);
void CtlImgSetImage(HFrame frame, const CtlImgImage* image);
