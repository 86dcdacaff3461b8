/*
 * Keeps six standard cursor images and optional per-frame images, and decides which one shows
 * (s_current) from the frame that owns the cursor. The chosen image goes either to the device as a
 * hardware cursor, through its changed flag and FrCursorUpdate, or into a quad model (s_model)
 * that mouse moves reposition and FrCursorDraw renders. All module state is set up when the first
 * frame is created and torn down when the last is destroyed. Textures loaded by name are cached
 * until teardown. A single follower frame can be attached and is kept at the mouse point minus an
 * offset.
 */
#include "FrCursor.h"
#include "FrLocal.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Mem.h"
#include "Str.h"
#include <cmath>
#include <cstring>

namespace {

// Side of every cursor texture in pixels, and of the drawn quad at UI scale 1.
constexpr uint32_t kSide = 32;
constexpr uint32_t kCursorTextureFlags = 0x44;  // cursor, writable
constexpr uint32_t kHardwareCursorCap = 0x40;

// Keyed by the case-insensitive hash of its name; owns the duplicated name and the loaded texture
// handle, both freed in TearDown.
struct CacheEntry {
    wchar_t* name;
    HGrTexture texture;
    HashLink link;
};

// Module state: set up with the first frame, torn down with the last.
uint32_t s_frames;
FrCursorImage s_standard[kFrCursorCount];
Hash<CacheEntry> s_cache;
FrCursorImage* s_current;
FrFrame* s_owner;
// Index into s_standard that shows while no frame owns the cursor.
uint32_t s_noOwnerShape;
// FrShowCursor adds 1 or subtracts 1, so two hides and one show leave -1 and the cursor hidden.
int32_t s_shown;  // visible while 0 or more
HGrModel s_model;  // the drawn cursor; null with a hardware cursor
Vec2 s_mouse;      // fractions of the window
HFrame s_frame;    // the frame that follows the mouse
// Subtracted from the mouse point to place the follower frame's bottom-left corner.
Vec2 s_frameOffset;

// The built-in arrow: black outline, white fill, tip at (0, 0).
const char* const kArrow[] = {
    "X",          "XX",          "XoX",         "XooX",        "XoooX",       "XooooX",      "XoooooX",
    "XooooooX",   "XoooooooX",   "XooooooooX",  "XoooooooooX", "XooooooXXXX", "XoooXooX",    "XooXXooX",
    "XoX..XooX",  "XX...XooX",   "X.....XooX",  "......XooX",  ".......XooX", ".......XooX", "........XX",
};

// 64 "DXT1" blocks of colours 0x0000 and 0xFFFF: index 0 black, 1 white,
// 3 transparent.
HGrTexture BuildArrow() {
    ImgSize size = {kSide, kSide};
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT1, size, 1, nullptr);
    uint8_t* blocks = image[0];
    for (uint32_t by = 0; by < kSide / 4; ++by) {
        for (uint32_t bx = 0; bx < kSide / 4; ++bx) {
            uint32_t indices = 0;
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 4; ++x) {
                    uint32_t row = by * 4 + y, column = bx * 4 + x;
                    // Pixels past the pattern's 21 rows, past the end of a row, or marked '.' keep
                    // index 3.
                    uint32_t index = 3;
                    if (row < sizeof kArrow / sizeof kArrow[0] && column < StrLenA(kArrow[row])) {
                        char c = kArrow[row][column];
                        index = c == 'X' ? 0 : c == 'o' ? 1 : 3;
                    }
                    // Pixel (x, y) of the block takes bits 2*(y*4+x); for example x=1, y=2 lands
                    // in bits 18 and 19.
                    indices |= index << (2 * (y * 4 + x));
                }
            }
            // Eight blocks per row of eight bytes each, so block bx=2, by=1 starts at (8+2)*8 =
            // 80.
            uint8_t* block = blocks + (by * (kSide / 4) + bx) * 8;
            const uint16_t colours[2] = {0x0000, 0xFFFF};
            memcpy(block, colours, 4);
            memcpy(block + 4, &indices, 4);
        }
    }
    HGrTexture texture = GrTextureCreate(image, IMG_FORMAT_DXT1, size, 1, 0x4);
    GrImageFree(image);
    return texture;
}

// The cached texture of a name, loaded once.
HGrTexture CachedTexture(const wchar_t* name) {
    uint32_t hash = StrHashNoCaseW(name);
    CacheEntry* entry = s_cache.Find(hash, [name](CacheEntry* e) { return StrCompareNoCaseW(e->name, name) == 0; });
    if (!entry) {
        // Entries stay until TearDown, so each name is loaded at most once per setup and later
        // callers get the same handle.
        entry = static_cast<CacheEntry*>(MEM_ALLOC(sizeof(CacheEntry), kMemZero));
        entry->name = StrDupW(name);
        entry->texture = GrTextureLoad(name, kCursorTextureFlags);
        s_cache.Insert(entry, hash);
    }
    return entry->texture;
}

void SetTexture(FrCursorImage* image, HGrTexture texture) {
    // The material was built from the old texture, so it is dropped and Material rebuilds it
    // lazily. The new handle is duplicated before the old one is closed, so passing the image's
    // own texture keeps it alive.
    HandleCloseIfSet(image->material);
    image->material = nullptr;
    HGrTexture old = image->texture;
    image->texture = texture ? HandleDuplicate(texture) : nullptr;
    HandleCloseIfSet(old);
}

void ReleaseImage(FrCursorImage* image) {
    HandleCloseIfSet(image->material);
    HandleCloseIfSet(image->texture);
    *image = {};
}

HGrMaterial Material(FrCursorImage* image) {
    // Built on first need and kept until SetTexture or ReleaseImage drops it; stays null while the
    // image has no texture.
    if (!image->material && image->texture) {
        const uint32_t op = 7, flags = 0x19a;
        const int32_t coordSet = 0;
        image->material = GrMaterialCreate(1, &image->texture, &op, &flags, &coordSet, nullptr, 0x3e0, 0);
    }
    return image->material;
}

Vec2 MousePoint() {
    Vec2 screen = FrScreenSize();
    // For example, (0.5, 0.25) on a 1920 x 1080 screen gives (960, 270).
    return {s_mouse.x * screen.x, s_mouse.y * screen.y};
}

// The drawn quad's lower-left corner goes where the hot spot lands on the
// mouse.
void TranslateModel() {
    if (!s_model || !s_current)
        return;
    float s = FrGetUiScale();
    Vec2 p = MousePoint();
    // At scale 1 with hot spot (0, 0): dx = -0.5 and dy = -31.5, so the quad's top edge sits at
    // p.y + 0.5 and the centre of the top-left pixel falls on the mouse.
    float dx = -s * 32.0f * (float(s_current->hotX) / 32.0f + 1.0f / 64.0f);
    float dy = -s * 32.0f * (1.0f - float(s_current->hotY) / 32.0f - 1.0f / 64.0f);
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {p.x + dx, p.y + dy, 0});
    GrModelSetTransform(s_model, 0);
}

void BuildModel() {
    HandleCloseIfSet(s_model);
    s_model = nullptr;
    // Falls back to standard cursor 0 when the current image was cleared.
    if (!s_current)
        s_current = &s_standard[0];
    HGrMaterial material = Material(s_current);
    if (!material)
        return;
    // For example, UI scale 1.5 gives a 48-pixel quad.
    float side = kSide * FrGetUiScale();
    s_model = FrModelBuildQuad({0, 0, side, side}, {0, 0}, {1, 1}, material);
    TranslateModel();
}

// The current image changed: the drawn cursor takes it at once, the
// device at its next update.
void ShowImage(FrCursorImage* image) {
    s_current = image;
    if (s_model) {
        if (HGrMaterial material = Material(image))
            GrModelSetMaterialAll(s_model, material);
        TranslateModel();
    } else {
        // With no drawn model the flag makes the next FrCursorUpdate hand the image to the device.
        image->changed = 1;
    }
}

void Choose(FrFrame* owner) {
    // The owner's own image, else standard 0; without an owner, the standard shape chosen by
    // FrCursorSetNoOwnerShape.
    FrCursorImage* image = owner ? (owner->cursor.image ? owner->cursor.image : &s_standard[0])
                                 : &s_standard[s_noOwnerShape];
    s_owner = owner;
    if (image != s_current)
        ShowImage(image);
}

// The frame's own image, made from standard cursor 0 when it has none.
// made tells whether it is new.
FrCursorImage* OwnImage(FrFrame* frame, bool* made) {
    *made = !frame->cursor.image;
    if (*made) {
        auto* image = static_cast<FrCursorImage*>(MEM_ALLOC(sizeof(FrCursorImage), kMemZero));
        // The new image copies standard 0's hot spot and takes a duplicate of its texture handle.
        image->hotX = s_standard[0].hotX;
        image->hotY = s_standard[0].hotY;
        SetTexture(image, s_standard[0].texture);
        frame->cursor.image = image;
    }
    return frame->cursor.image;
}

// After the frame's own image changed: a new one shows if the frame owns
// the cursor; one that shows already goes out again.
void OwnImageChanged(FrFrame* frame, bool made) {
    // A new image shows only if the frame already owns the cursor; an existing one is re-shown
    // only when it is the current image.
    if (made) {
        if (s_owner == frame)
            Choose(frame);
    } else if (s_current == frame->cursor.image) {
        ShowImage(frame->cursor.image);
    }
}

// Drawing into an own image must not draw into the texture it shares with
// a standard cursor: it gets a writable texture of its own first.
void MakeWritable(FrCursorImage* image) {
    // Blitting the old texture in keeps its picture, so a later blit draws over it.
    HGrTexture own = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, {kSide, kSide}, 0, kCursorTextureFlags);
    if (image->texture)
        GrTextureBltFull(own, {0, 0}, image->texture, 0);
    SetTexture(image, own);
    // SetTexture took its own duplicate; closing the creation handle leaves the image as the only
    // holder.
    HandleClose(own);
}

void SetUp() {
    // The hash is initialised only once; after a teardown the emptied hash is reused.
    if (s_cache.offset == kListOffsetUnset)
        s_cache.Init(int32_t(offsetof(CacheEntry, link)));
    HGrTexture arrow = BuildArrow();
    for (FrCursorImage& image : s_standard) {
        image = {};
        SetTexture(&image, arrow);
    }
    // Each standard image holds its own duplicate, so the handle returned by BuildArrow is closed.
    HandleCloseIfSet(arrow);
    s_current = &s_standard[0];
    s_owner = nullptr;
    s_noOwnerShape = 0;
    // The adapter of the framework's device decides; without a device
    // nothing could take a hardware cursor.
    uint32_t backEnd = GrDeviceGetBackEnd(FrDrawDevice());
    uint32_t caps = 0;
    if (backEnd != 3 && GrDeviceQueryAdapter(backEnd, 0, 0, nullptr, &caps, nullptr) &&
        (caps & kHardwareCursorCap)) {
        // Hardware cursor: no model is built, and the mark makes the first FrCursorUpdate send the
        // arrow.
        s_current->changed = 1;
        return;
    }
    BuildModel();
}

void TearDown() {
    // Frames' own images are freed by FrCursorOnFrameDestroy before the count reaches zero; here
    // only the model, the standard images and the cache remain.
    HandleCloseIfSet(s_model);
    s_model = nullptr;
    for (FrCursorImage& image : s_standard)
        ReleaseImage(&image);
    while (CacheEntry* entry = s_cache.First()) {
        s_cache.Remove(entry);
        HandleCloseIfSet(entry->texture);
        MemFree(entry->name);
        MemFree(entry);
    }
    s_current = nullptr;
    s_owner = nullptr;
    s_frame = 0;
    s_shown = 0;
}

}  // namespace

void FrCursorOnFrameCreate(FrFrame* frame) {
    frame->cursor.image = nullptr;
    // The first frame sets the module up; later ones only count.
    if (s_frames++ == 0)
        SetUp();
}

void FrCursorOnFrameDestroy(FrFrame* frame) {
    // The cursor moves off a destroyed owner's image before that image is freed.
    if (s_owner == frame)
        Choose(nullptr);
    if (FrCursorImage* image = frame->cursor.image) {
        frame->cursor.image = nullptr;
        ReleaseImage(image);
        MemFree(image);
    }
    // The follower frame is forgotten when it is destroyed.
    if (s_frame == frame->chain.handle)
        s_frame = 0;
    ASSERT(s_frames);
    if (--s_frames == 0)
        TearDown();
}

// The cursor frame is made under the root with child id -2.
int FrCursorIsCursorFrame(HFrame frame) {
    // Matches the child id that FrCursorAttachFrame passes to FrCreate.
    return frame && FrGetRoot() && FrGetChild(0, -2) == frame ? 1 : 0;
}

void FrCursorUpdate() {
    // Hardware path only: the image is sent once per change, and only while the cursor is shown.
    if (s_model || !s_current || s_shown < 0 || !s_current->changed || !GrDeviceExists())
        return;
    GrDeviceSetCursor(FrDrawDevice(), s_current->texture, int32_t(s_current->hotX), int32_t(s_current->hotY));
    s_current->changed = 0;
}

void FrCursorDraw(float) {
    // Drawn path only: the root's draw transforms are set before the quad is attached to the view
    // and rendered.
    if (!s_model || s_shown < 0 || !GrDeviceExists())
        return;
    if (FrFrame* root = FrGetRoot()) {
        FrSetDrawTransforms(root->chain.handle);
        GrModelAttachCurrentView(s_model);
    }
    GrDeviceRender(FrDrawDevice(), 1, &s_model, 1);
}

void FrCursorRebuild() {
    // Only a drawn cursor has a size tied to the UI scale.
    if (s_model)
        BuildModel();
}

// A nonzero word counts as a show, zero as a hide.
void FrCursorOnLock(uint32_t word) { FrShowCursor(word ? 1 : 0); }

void FrCursorSetShown(int shown) { FrShowCursor(shown); }

void FrCursorSetOwner(FrFrame* frame) {
    // Ignored while no frame exists and the module is not set up.
    if (s_frames)
        Choose(frame);
}

void FrCursorOnMouseMove(float x, float y) {
    // Non-finite positions are dropped, so neither the quad nor the follower moves.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    s_mouse = {x, y};
    TranslateModel();
    if (s_frame && FrIsValid(s_frame)) {
        Vec2 p = MousePoint();
        FrSetPosition(s_frame, {p.x - s_frameOffset.x, p.y - s_frameOffset.y});
    }
}

void FrCursorOnDragEnd() { FrCursorDetachFrame(); }

void FrCursorSetNoOwnerShape(uint32_t index) {
    // Out-of-range indices are also ignored when assertions are off.
    ASSERT(index < kFrCursorCount);
    if (index >= kFrCursorCount)
        return;
    s_noOwnerShape = index;
    // Re-chosen only when no frame owns the cursor, since an owner's image takes precedence.
    if (s_frames && !s_owner)
        Choose(nullptr);
}

const FrCursorImage* FrCursorCurrent() { return s_current; }

const FrCursorImage* FrCursorStandard(uint32_t index) { return index < kFrCursorCount ? &s_standard[index] : nullptr; }

FrFrame* FrCursorOwner() { return s_owner; }

uint32_t FrCursorCacheCount() { return s_cache.Count(); }

int FrCursorIsDrawn() { return s_model ? 1 : 0; }

const GrXform* FrCursorModelTransform() {
    return s_model ? GrModelGetPaletteRecord(GrModelFromHandle(s_model), 0) : nullptr;
}

void FrCursorDefine(uint32_t index, const wchar_t* name, uint32_t hotX, uint32_t hotY) {
    ASSERT(index < kFrCursorCount);
    ASSERT(name);
    // Ignored before the first frame, because SetUp would reset every standard image anyway.
    if (index >= kFrCursorCount || !name || !s_frames)
        return;
    FrCursorImage* image = &s_standard[index];
    SetTexture(image, CachedTexture(name));
    image->hotX = hotX;
    image->hotY = hotY;
    if (s_current == image)
        ShowImage(image);
}

void FrSetCursorShape(HFrame handle, uint32_t index) {
    FrFrame* frame = FrGetRecord(handle);
    ASSERT(index < kFrCursorCount);
    if (index >= kFrCursorCount)
        return;
    bool made;
    FrCursorImage* image = OwnImage(frame, &made);
    // Only the image's handle is replaced, so a later FrCursorDefine of this index leaves the
    // frame's copy as it is.
    SetTexture(image, s_standard[index].texture);
    image->hotX = s_standard[index].hotX;
    image->hotY = s_standard[index].hotY;
    OwnImageChanged(frame, made);
}

void FrSetCursorImage(HFrame handle, const wchar_t* name, uint32_t hotX, uint32_t hotY) {
    FrFrame* frame = FrGetRecord(handle);
    ASSERT(name);
    if (!name)
        return;
    bool made;
    FrCursorImage* image = OwnImage(frame, &made);
    SetTexture(image, CachedTexture(name));
    image->hotX = hotX;
    image->hotY = hotY;
    // A new image needs no ShowImage here: Choose sees it differ from s_current and shows it.
    if (!made && s_current == image)
        ShowImage(image);
    Choose(frame);
}

void FrSetCursorByName(HFrame handle, const wchar_t* name) {
    FrFrame* frame = FrGetRecord(handle);
    ASSERT(name);
    if (!name)
        return;
    FrSetCursorModel(handle, CachedTexture(name));
    (void)frame;
}

void FrSetCursorModel(HFrame handle, HHandle texture) {
    FrFrame* frame = FrGetRecord(handle);
    ASSERT(texture);
    if (!texture)
        return;
    bool made;
    FrCursorImage* image = OwnImage(frame, &made);
    // Without its own writable texture, the blit would draw into a texture shared with a standard
    // cursor or the name cache.
    MakeWritable(image);
    GrTextureBltFull(image->texture, {0, 0}, texture, 0);
    OwnImageChanged(frame, made);
}

void FrClearCursor(HFrame handle) {
    FrFrame* frame = FrGetRecord(handle);
    FrCursorImage* image = frame->cursor.image;
    if (!image)
        return;
    frame->cursor.image = nullptr;
    // Clearing s_current makes Choose see a difference and show the owner's new pick. For a frame
    // that is not the owner, s_current stays null until the next Choose, and the update and move
    // paths skip it.
    if (s_current == image)
        s_current = nullptr;
    if (s_owner == frame)
        Choose(frame);
    // Freed only after Choose, so ShowImage never touches the released image.
    ReleaseImage(image);
    MemFree(image);
}

void FrShowCursor(int show) {
    int32_t before = s_shown;
    // The count changes even before the first frame exists.
    s_shown += show ? 1 : -1;
    // A drawn cursor reads s_shown when it draws; only the hardware path needs device calls here.
    if (s_model || !s_frames || !s_current)
        return;
    // A show from below zero marks the image for resending; a hide from zero or above removes the
    // device cursor at once.
    if (show && before < 0) {
        s_current->changed = 1;
    } else if (!show && before >= 0 && GrDeviceExists()) {
        GrDeviceSetCursor(FrDrawDevice(), nullptr, 0, 0);
    }
}

HFrame FrCursorAttachFrame(uint32_t style, FrProc proc, uintptr_t userData, Vec2 size, Vec2 offset) {
    ASSERT(!s_frame || !FrIsValid(s_frame));
    ASSERT(proc);
    // Only one follower frame exists at a time.
    if ((s_frame && FrIsValid(s_frame)) || !proc)
        return 0;
    HFrame frame = FrCreate(0, style | kFrStyleWindow, -2, proc, userData, nullptr);
    if (!frame || !FrIsValid(frame))
        return 0;
    FrMouseSetFlags(frame, 0, ~0u);
    s_frame = frame;
    s_frameOffset = offset;
    Vec2 p = MousePoint();
    // Anchored at the bottom-left, matching FrCursorOnMouseMove's later positioning.
    FrSetRectAnchored(frame, {p.x - offset.x, p.y - offset.y}, size, kFrAnchorLeft | kFrAnchorBottom);
    return frame;
}

void FrCursorDetachFrame() {
    HFrame frame = s_frame;
    // The handle is cleared first, so a second call finds nothing to destroy.
    s_frame = 0;
    if (frame && FrIsValid(frame))
        FrDestroy(frame);
}
