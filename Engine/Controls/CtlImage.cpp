/*
 * Implements two display controls as frame procedures. Each keeps a heap record in the frame's
 * user-data slot from create until destroy. The image-list control holds a duplicated list handle
 * and a cell index, and clears its content layer whenever either changes. On paint it adds that
 * cell stretched over the paint size, and on measure it reports the list's size. The picture
 * control holds a duplicated texture with its used rectangle and size, and works out a model
 * rectangle from the style's fitting rule during paint. Point conversions then read that same
 * rectangle, so they reflect the most recent paint.
 */
#include "CtlImage.h"
#include "CtlDump.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Handle.h"
#include "Mem.h"
#include <algorithm>
#include <new>

#if UINTPTR_MAX == 0xffffffffu
// On 32-bit builds the picture record must stay seven 4-byte words: one handle and three two-float
// vectors.
static_assert(sizeof(CtlImgImage) == 28, "the picture record is seven words");
#endif

namespace {

constexpr const char* kListSource = "CtlImageList";
constexpr const char* kImgSource = "CtlImg";
// Both controls draw only into content layer 5. kLayerMask is that layer's bit, used both to test
// paint requests and to clear only that layer.
constexpr uint32_t kLayer = 5;
constexpr uint32_t kLayerMask = 1u << kLayer;
// Marks an image-list control with no cell chosen, so nothing is drawn and measuring reports 0 by
// 0.
constexpr uint32_t kNoIndex = 0xffffffffu;

// The mouse codes both controls hand to their parent.
bool ForwardMouse(const FrMessage* m, uintptr_t w) {
    switch (m->code) {
    case kFrCodeMouseDown.code:
        FrNotify(m->frame, kCtlImgNotifyPressed, FrWParam(kFrCodeMouseDown, w));
        return true;
    case kFrCodeMouseOver.code:
        FrNotify(m->frame, kCtlImgNotifyHover, FrWParam(kFrCodeMouseOver, w));
        return true;
    case kFrCodeDragEnd.code:
        FrNotify(m->frame, kCtlImgNotifyDragEnd, FrWParam(kFrCodeDragEnd, w));
        return true;
    default:
        return false;
    }
}

// Owned record of the image-list control: list is a duplicate the control must close, and index
// only matters while list is set.
struct CtlImageListData {
    HFrame frame = 0;
    HFrameImageList list = 0;
    uint32_t index = kNoIndex;
};

CtlImageListData* ListObject(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kListSource);
    return reinterpret_cast<CtlImageListData*>(*m->userData);
}

// Duplicates the new handle before closing the held one, so the two may be the same handle. The
// index is taken as given, not checked against the list, and the layer is cleared so the next
// paint redraws.
void ListSetImage(const FrMessage* m, CtlImageListData* data, const FrCodePair* pair) {
    ASSERT_AS(pair && pair->first, kListSource);
    HFrameImageList list = HandleDuplicate(HHandle(pair->first));
    HandleCloseIfSet(data->list);
    data->list = list;
    data->index = uint32_t(pair->second);
    FrClearContentLayers(m->frame, kLayerMask);
}

// A cell is drawn or measured only when both a list and an index are set.
bool ListHasImage(const CtlImageListData* data) { return data->list && data->index != kNoIndex; }

}  // namespace

uintptr_t CtlImageListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        ASSERT_AS(m->userData && !*m->userData, kListSource);
        // Placement-new into engine memory, so destroy must run the destructor and then MemFree.
        auto* data = new (MEM_ALLOC(sizeof(CtlImageListData), 0)) CtlImageListData;
        data->frame = m->frame;
        *m->userData = reinterpret_cast<uintptr_t>(data);
        // The create parameter may carry an initial {list, index} pair; without one the control
        // starts empty.
        auto* initial = FrCreateData<const FrCodePair*>(w);
        if (initial)
            ListSetImage(m, data, initial);
        FrMouseSetFlags(m->frame, 0, 0xffffffffu);
        break;
    }
    case kFrCodeDestroy.code: {
        CtlImageListData* data = ListObject(m);
        // Closes the duplicated list, destroys then frees the record, and zeroes the slot so any
        // later lookup asserts.
        HandleCloseIfSet(data->list);
        data->~CtlImageListData();
        MemFree(data);
        *m->userData = 0;
        break;
    }
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        CtlImageListData* data = ListObject(m);
        // The cell is stretched over the full paint size with no insets subtracted, and only when
        // layer 5 is requested.
        if ((paint->layers & kLayerMask) && ListHasImage(data))
            FrAddImageListImage(m->frame, {0, 0, paint->width, paint->height}, data->list, data->index, kLayer,
                                nullptr);
        break;
    }
    case kFrCodeMeasure.code: {
        auto* record = FrWParam(kFrCodeMeasure, w);
        CtlImageListData* data = ListObject(m);
        *record->size = {0, 0};
        if (ListHasImage(data))
            FrImageListGetSize(record->size, data->list);
        break;
    }
    case kCtlImageListGetImage.code: {
        auto* out = FrLParam(kCtlImageListGetImage, l);
        ASSERT_AS(out, kListSource);
        CtlImageListData* data = ListObject(m);
        // Hands out a new duplicate that the receiver owns; CtlImageListGetImage closes it when
        // its caller did not ask for the list.
        out->first = uintptr_t(data->list ? HandleDuplicate(data->list) : nullptr);
        out->second = data->index;
        break;
    }
    case kCtlImageListGetIndex.code:
        ASSERT_AS(l, kListSource);
        *FrLParam(kCtlImageListGetIndex, l) = ListObject(m)->index;
        break;
    case kCtlImageListSetIndex.code: {
        CtlImageListData* data = ListObject(m);
        // Setting an index requires a list, but the index is not range-checked.
        ASSERT_AS(data->list, kListSource);
        data->index = FrWParam(kCtlImageListSetIndex, w);
        FrClearContentLayers(m->frame, kLayerMask);
        break;
    }
    case kCtlImageListSetImage.code:
        ListSetImage(m, ListObject(m), FrWParam(kCtlImageListSetImage, w));
        break;
    default:
        ForwardMouse(m, w);
        break;
    }
    // Every message, handled or not, also reaches the default procedure.
    return FrDefProc(m, w, l);
}

// Starts from a zeroed pair and closes any handle the caller did not ask for, so the duplicate
// made by the control is not leaked.
void CtlImageListGetImage(HFrame frame, HFrameImageList* list, uint32_t* index) {
    FrCodePair pair = {0, 0};
    FrSend(frame, kCtlImageListGetImage, {}, &pair);
    if (list)
        *list = HFrameImageList(pair.first);
    else if (pair.first)
        HandleClose(HHandle(pair.first));
    if (index)
        *index = uint32_t(pair.second);
}

namespace {

// imageSize drives measuring and the fitting rules. modelRect is written by each paint and read by
// point conversion. The transforms are reapplied to every model drawn.
struct CtlImgData {
    Vec2 imageSize = {0, 0};
    FrRect modelRect = {0, 0, 0, 0};
    HHandle texture = 0;
    Vec2 uvSize = {0, 0};
    Vec2 uvOrigin = {0, 0};
    Array<CtlImgTransform> transforms{4};
};

CtlImgData* ImgObject(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kImgSource);
    return reinterpret_cast<CtlImgData*>(*m->userData);
}

void ImgSetImage(const FrMessage* m, CtlImgData* data, const CtlImgImage* image) {
    // A null texture stays null, leaving nothing to draw. All content is cleared and the size
    // invalidated, because the picture's size feeds measuring.
    HHandle texture = image->texture ? HandleDuplicate(image->texture) : nullptr;
    HandleCloseIfSet(data->texture);
    data->texture = texture;
    data->uvSize = image->uvSize;
    data->uvOrigin = image->uvOrigin;
    data->imageSize = image->imageSize;
    FrClearContent(m->frame);
    FrInvalidateSize(m->frame);
}

// Shrinks the picture proportionally to fit and never enlarges it. Example: a 200 by 100 picture
// in 150 by 200 scales width first to 150 by 75, and 75 then passes the height check.
void ImgMeasure(const CtlImgData* data, const FrMeasureRecord* record) {
    Vec2 size = data->imageSize;
    if (size.x > record->availableWidth) {
        size.y *= record->availableWidth / size.x;
        size.x = record->availableWidth;
    }
    if (size.y > record->availableHeight) {
        size.x *= record->availableHeight / size.y;
        size.y = record->availableHeight;
    }
    *record->size = size;
}

void ImgPaint(const FrMessage* m, CtlImgData* data, const FrPaintInfo* paint) {
    FrInvalidateSize(m->frame);
    if (!data->texture || !(paint->layers & kLayerMask))
        return;
    // The picture fills the client rect, where content coordinates start:
    // a look that gives the frame insets borders the picture, and the
    // picture stays inside the frame.
    float insets[4];
    FrGetInsets(insets, m->frame);
    // Client size: width minus the two horizontal insets, height minus the two vertical ones, each
    // clamped at 0.
    float W = std::max(0.0f, paint->width - insets[0] - insets[2]);
    float H = std::max(0.0f, paint->height - insets[1] - insets[3]);
    FrRect quad = {0, 0, W, H};
    Vec2 uvSize = data->uvSize, uvOrigin = data->uvOrigin;
    // Either fill style takes priority over fit; with none of the three, the picture stretches
    // over the client rect.
    bool fill = (m->style & (kCtlImgFillCentre | kCtlImgFillCorner)) != 0;
    bool fit = !fill && (m->style & kCtlImgFit);
    if (fill || fit) {
        // Both rules divide by the frame's and the picture's heights: with a
        // side of 0 there is no sensible quad to draw.
        if (!(W > 0 && H > 0 && data->imageSize.x > 0 && data->imageSize.y > 0))
            return;
        // u is the client's aspect and v the picture's; the rule shrinks whichever axis makes them
        // differ.
        float u = W / H, v = data->imageSize.x / data->imageSize.y;
        Vec2 s = {1, 1};
        // Fill crops the texture on the relatively longer axis. Example: a 200 by 100 client (u 2)
        // and a square picture (v 1) give s {1, 0.5}, half the texture height, and p 200 by 200.
        // The drawn quad stays the client rect; modelRect records where the whole picture would
        // lie.
        if (fill) {
            if (u > v)
                s.y = v / u;
            else
                s.x = u / v;
            Vec2 p = {W / s.x, H / s.y};
            if (m->style & kCtlImgFillCentre) {
                // The overflow is split evenly. In the example dy is 50, modelRect is {0, -50,
                // 200, 150}, and the uv origin moves down a quarter of the uv height so the middle
                // half shows.
                float dx = (p.x - W) / 2, dy = (p.y - H) / 2;
                data->modelRect = {-dx, -dy, p.x - dx, p.y - dy};
                uvOrigin = {uvOrigin.x + data->uvSize.x * (1 - s.x) / 2, uvOrigin.y + data->uvSize.y * (1 - s.y) / 2};
            } else {
                // The uv origin is kept, so all cropping falls beyond p.x and p.y.
                data->modelRect = {0, 0, p.x, p.y};
            }
            uvSize = {data->uvSize.x * s.x, data->uvSize.y * s.y};
        } else {
            // Fit shrinks the quad instead. For a 200 by 100 client and a square picture, s is
            // {0.5, 1}, giving a 100 by 100 quad offset 50 from the left; quad and modelRect are
            // the same here.
            if (u > v)
                s.x = v / u;
            else
                s.y = u / v;
            Vec2 size = {W * s.x, H * s.y};
            Vec2 offset = {W / 2 * (1 - s.x), H / 2 * (1 - s.y)};
            data->modelRect = {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
            quad = data->modelRect;
        }
    } else {
        data->modelRect = {0, 0, W, H};
    }
    HGrModel model = nullptr;
    // The model may come back null, in which case no transforms are applied.
    FrAddModel(m->frame, quad, data->texture, uvSize, uvOrigin, kLayer, &model);
    if (!model)
        return;
    // Each record resets the renderer's texture transform to identity, multiplies in its three
    // rows, and applies the result to its part, in record order.
    for (const CtlImgTransform& t : data->transforms) {
        GrTransformIdentity(kGrTransformTexture);
        GrTransformMultiply(kGrTransformTexture, t.rows[0], t.rows[1], t.rows[2]);
        GrModelSetTextureTransform(model, t.part);
    }
    // Only the local model reference is closed once its transforms are set.
    HandleClose(model);
}

// Maps through the last paint's modelRect. Example: with rect {0, -50, 200, 150}, picture (0.5,
// 0.25) maps to frame (100, 100), and back again. Before any paint the rect is empty, so frame
// points map to (0, 0) and picture points map to the rect's origin.
void ImgConvert(const CtlImgData* data, const CtlImgPoint* point, bool toFrame) {
    ASSERT_AS(point && point->out, kImgSource);
    const FrRect& r = data->modelRect;
    ASSERT_AS(r.x0 <= r.x1 && r.y0 <= r.y1, "Rect");
    float w = r.x1 - r.x0, h = r.y1 - r.y0;
    if (toFrame) {
        *point->out = {r.x0 + w * point->x, r.y0 + (1 - point->y) * h};
    } else if (w == 0 || h == 0) {
        *point->out = {0, 0};
    } else {
        *point->out = {(point->x - r.x0) / w, 1 - (point->y - r.y0) / h};
    }
}

}  // namespace

uintptr_t CtlImgProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        ASSERT_AS(m->userData && !*m->userData, kImgSource);
        auto* data = new (MEM_ALLOC(sizeof(CtlImgData), 0)) CtlImgData;
        *m->userData = reinterpret_cast<uintptr_t>(data);
        // The create data's first word is the initial picture pointer, which may be 0.
        auto* initial = reinterpret_cast<const CtlImgImage*>(*FrWParam(kFrCodeCreate, w));
        if (initial)
            ImgSetImage(m, data, initial);
        FrMouseSetFlags(m->frame, 0, 0xffffffffu);
        break;
    }
    case kFrCodeDestroy.code: {
        CtlImgData* data = ImgObject(m);
        HandleCloseIfSet(data->texture);
        data->~CtlImgData();
        MemFree(data);
        *m->userData = 0;
        break;
    }
    case kFrCodePaint.code:
        ImgPaint(m, ImgObject(m), FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeMeasure.code:
        ImgMeasure(ImgObject(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kCtlImgToFrame.code:
        ImgConvert(ImgObject(m), FrWParam(kCtlImgToFrame, w), true);
        break;
    case kCtlImgToPicture.code:
        ImgConvert(ImgObject(m), FrWParam(kCtlImgToPicture, w), false);
        break;
    case kCtlImgSetImage.code:
        // Setting requires a record, although a null texture inside it is allowed.
        ASSERT_AS(w, kImgSource);
        ImgSetImage(m, ImgObject(m), FrWParam(kCtlImgSetImage, w));
        break;
    case kCtlImgSetTransforms.code: {
        auto* list = FrWParam(kCtlImgSetTransforms, w);
        // A null record array is accepted only with count 0. The new list replaces the stored
        // transforms rather than extending them, and content is cleared so the next paint
        // reapplies them.
        ASSERT_AS(list && (list->records || !list->count), kImgSource);
        CtlImgData* data = ImgObject(m);
        data->transforms.Clear();
        data->transforms.AddRange(list->records, list->count);
        FrClearContent(m->frame);
        break;
    }
    default:
        ForwardMouse(m, w);
        break;
    }
    // Unlike the image-list procedure, this one returns 0 without calling the default procedure.
    return 0;
}

// The control duplicates the texture, so the caller keeps and still owns its own handle.
void CtlImgSetImage(HFrame frame, const CtlImgImage* image) {
    ASSERT_AS(image, kImgSource);
    FrSend(frame, kCtlImgSetImage, image);
}

// Registers both procedures by name with FrDumpDescribe during static initialisation.
static const bool s_imgDescribed = FrDumpDescribe(CtlImgProc, "CtlImg", true, nullptr);
static const bool s_imageListDescribed = FrDumpDescribe(CtlImageListProc, "CtlImageList", true, nullptr);
