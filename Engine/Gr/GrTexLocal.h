#pragma once
#include <cstdint>
#include "GrId.h"
#include "GrImage.h"

// Texture data and the views between it and texture handles, shared by the
// 2-D module, the view module and the back-end callbacks.

enum : uint32_t {
    kGrTexAdopt = 0x1,        // creation only: the image's memory is handed over
    kGrTexKeepImage = 0x2,
    kGrTexCursor = 0x4,
    kGrTexSkipDetail = 0x8,
    kGrTexFullDetail = 0x10,
    kGrTexSingleLevel = 0x20,
    kGrTexWritable = 0x40,
    kGrTexAlpha = 0x80,
    kGrTexGivenLevels = 0x100,
    kGrTexHighPriority = 0x200,
    kGrTexTarget = 0x10000,
    kGrTexFileBacked = 0x20000,
};

constexpr uint32_t kGrTexNoFormat = IMG_FORMAT_COUNT;  // 23
constexpr uint32_t kGrTexKind2d = 0;
constexpr uint32_t kGrTexKindCube = 2;

class GrTextureView;

// The base of 2-D and cube texture data: an id object of type 10 that
// views hold (one reference per view).
class GrTextureData : public CIGrIdObject {
public:
    virtual void AddView(GrTextureView* view, bool primary) = 0;
    virtual void RemoveView(GrTextureView* view) = 0;
    virtual void DropImage() = 0;
    virtual GrTextureData* Clone(uint32_t flags) = 0;
    virtual void Flush() = 0;
    virtual void GetInfo(ImgSize* size, uint32_t* levels, uint32_t* flags) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual uint32_t GetFormat() = 0;
    virtual uint32_t GetKind() = 0;
    virtual bool IsReady() = 0;
    virtual int MakeExclusive() = 0;
    virtual int SaveToFile(const wchar_t* path) = 0;
};

using GrTexViewCallback = void (*)(GrTextureView* view, void* userData);

class GrTextureView : public CRefObject {
public:
    explicit GrTextureView(GrTextureData* d) : data(d) {}
    ~GrTextureView() override;

    GrTextureData* data;
    GrTexViewCallback destroyCallback = nullptr;
    void* userData = nullptr;
};

// The constructor's flag rule: 0x1 cleared, 0x20 for a cursor or render
// target, 0x10 with 0x20, 0x2 with 0x40.
uint32_t GrTexNormalizeFlags(uint32_t flags);

GrTextureView* GrTexViewCreate(GrTextureData* data, bool primary);
void GrTexViewSetCallback(GrTextureView* view, GrTexViewCallback callback, void* userData);
void GrTexViewMakeWritable(GrTextureView* view);
void GrTexViewFlush(GrTextureView* view);
uint32_t GrTexViewGetDataId(GrTextureView* view);
uint32_t GrTexViewGetKind(GrTextureView* view);
bool GrTexViewIsReady(GrTextureView* view);
uint32_t GrTexRetargetCount();
// The buckets of the table of textures loaded by name, for the tests of
// its size.
uint32_t GrTextureNameBucketCount();
// For tests that must see a texture still on its way whatever the
// machine's speed: while hold is 1 the loads that run in the background
// (at creation and in the frame work) leave a file read where it is, so
// its texture stays unready. The reads themselves go on; a blocking load
// (GrTextureMakeReady) takes its file as ever.
void GrTexHoldFileLoads(uint32_t hold);

// The view behind a texture handle ('grtx'); asserts a live handle.
GrTextureView* GrTexViewFromHandle(HHandle texture);
// A new handle on the view (it takes one reference).
HHandle GrTexHandleCreate(GrTextureView* view);

// GrTextureCreate for the layer's own holders (sheets, fonts): the view
// with one reference that the caller releases, no handle.
GrTextureView* IGrTextureCreate(ImgBuffer image, uint32_t format, ImgSize size, uint32_t levels, uint32_t flags);

// A writable 2-D texture without an image (its first write allocates and
// clears one), of the chain's levels unless the flags say one: a view that
// is not primary, with one reference for the caller.
GrTextureView* IGrTextureCreateBlank(uint32_t format, ImgSize size, uint32_t flags);
// Converts the top-left size of the image (levels levels, at most the
// texture's) into the 2-D texture at point, now. The texture is then sent
// again whole when it had no image yet, else as the changed rectangle.
void IGrTextureWriteRect(GrTextureData* texture, ImgPoint point, ImgBuffer image, uint32_t format,
                         ImgSize imageSize, ImgSize size, uint32_t levels);

// The texture data of an id; a dead id is fatal after the log line.
GrTextureData* GrTexDataFromId(uint32_t id);

// The placeholder of a texture without an image: one 4 x 4 "DXT1" block
// of eight 0xFF bytes, which decodes as transparent black.
extern const uint8_t kGrTexPlaceholderBlock[8];

inline bool GrTexIsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Why an image read from a file cannot be a texture, or null when it can:
// sides of at least 4 that are powers of two.
inline const char* GrTexImageProblem(bool read, ImgSize size) {
    if (!read)
        return "format unrecognized";
    if (size.width < 4 || size.height < 4)
        return "dimensions too small";
    if (!GrTexIsPowerOfTwo(size.width) || !GrTexIsPowerOfTwo(size.height))
        return "dimensions not a power of two";
    return nullptr;
}

// The queue of file sources waiting to load, linked through the sources'
// own pending, pendingPrev and pendingNext fields; adding or removing twice
// does nothing.
template <class Source>
void GrTexPendingLink(Source* s, Source*& head, Source*& tail) {
    if (s->pending)
        return;
    s->pending = true;
    s->pendingPrev = tail;
    s->pendingNext = nullptr;
    (tail ? tail->pendingNext : head) = s;
    tail = s;
}

template <class Source>
void GrTexPendingUnlink(Source* s, Source*& head, Source*& tail) {
    if (!s->pending)
        return;
    (s->pendingPrev ? s->pendingPrev->pendingNext : head) = s->pendingNext;
    (s->pendingNext ? s->pendingNext->pendingPrev : tail) = s->pendingPrev;
    s->pendingPrev = s->pendingNext = nullptr;
    s->pending = false;
}
