/*
 * Connects texture handles, views and shared texture data. A handle wraps a view, each view points
 * at one data object, and one data object can serve several views. Making a view writable keeps
 * its data if MakeExclusive succeeds; otherwise it moves the view to a clone and bumps a retarget
 * count. The Ddi functions let a back end reach data by id, and GrTexFormatAlternative lists, by
 * index, the formats a back end can fall back to.
 */
#include "GrTex.h"
#include <atomic>
#include "EdError.h"
#include "GrTexLocal.h"
#include "Log.h"
#include "Prop.h"

static constexpr uint32_t kTextureKey = HandleKey('g', 'r', 't', 'x');

// Grows each time a view moves to other data; material texture sets compare
// it with the value they saw to know when to refresh their data ids.
static std::atomic<uint32_t> s_retargets{0};

const uint8_t kGrTexPlaceholderBlock[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// Each rule feeds the next. A cursor or target becomes single-level and therefore also
// full-detail, so kGrTexCursor alone returns cursor, single-level and full-detail. kGrTexAdopt
// never survives.
uint32_t GrTexNormalizeFlags(uint32_t flags) {
    flags &= ~kGrTexAdopt;
    if (flags & (kGrTexCursor | kGrTexTarget))
        flags |= kGrTexSingleLevel;
    if (flags & kGrTexSingleLevel)
        flags |= kGrTexFullDetail;
    if (flags & kGrTexWritable)
        flags |= kGrTexKeepImage;
    return flags;
}

GrTextureView::~GrTextureView() {
    // The callback runs while the view still holds its data.
    if (destroyCallback)
        destroyCallback(this, userData);
    data->RemoveView(this);
}

GrTextureView* GrTexViewCreate(GrTextureData* data, bool primary) {
    ASSERT(data);
    auto* view = new GrTextureView(data);
    data->AddView(view, primary);
    return view;
}

void GrTexViewSetCallback(GrTextureView* view, GrTexViewCallback callback, void* userData) {
    ASSERT(view);
    view->destroyCallback = callback;
    view->userData = userData;
}

void GrTexViewMakeWritable(GrTextureView* view) {
    ASSERT(view);
    GrTextureData* old = view->data;
    // The data is already exclusive, so the view keeps it and the retarget count does not change.
    if (old->MakeExclusive())
        return;
    // The copy is made (or queued) while the old data still has this view,
    // then the view moves; the other views keep the old data alive.
    GrTextureData* copy = old->Clone(old->GetFlags());
    copy->AddView(view, false);
    view->data = copy;
    old->RemoveView(view);
    ++s_retargets;
}

void GrTexViewFlush(GrTextureView* view) { view->data->Flush(); }
uint32_t GrTexViewGetDataId(GrTextureView* view) { return view->data->id; }
uint32_t GrTexViewGetKind(GrTextureView* view) { return view->data->GetKind(); }
bool GrTexViewIsReady(GrTextureView* view) { return view->data->IsReady(); }
uint32_t GrTexRetargetCount() { return s_retargets.load(); }

GrTextureView* GrTexViewFromHandle(HHandle texture) {
    auto* view = static_cast<GrTextureView*>(HandleGetObject(texture, kTextureKey));
    ASSERT(view);
    return view;
}

HHandle GrTexHandleCreate(GrTextureView* view) {
    ASSERT(PropIsInteractive());
    return HandleCreate(view, "HGrTexture", kTextureKey, nullptr, nullptr);
}

GrTextureData* GrTexDataFromId(uint32_t id) { return static_cast<GrTextureData*>(GrIdDeref(kGrIdTexture, id)); }

uint32_t GrTextureGetDataId(HHandle texture) { return GrTexViewFromHandle(texture)->data->id; }

void GrTextureMakeReady(HHandle texture) { GrTexViewFromHandle(texture)->data->Flush(); }

HGrTexture GrTextureClone(HGrTexture texture) {
    ASSERT(PropIsInteractive());
    GrTextureView* view = GrTexViewFromHandle(texture);
    // Writable data gets a new non-primary view for the clone; for any other data, the new handle
    // wraps the same view.
    if (view->data->GetFlags() & kGrTexWritable)
        view = GrTexViewCreate(view->data, false);
    return GrTexHandleCreate(view);
}

void DdiTextureDropImage(uint32_t id) { GrTexDataFromId(id)->DropImage(); }

void DdiTextureGetInfo(uint32_t id, ImgSize* size, uint32_t* levels, uint32_t* flags) {
    GrTexDataFromId(id)->GetInfo(size, levels, flags);
}

uint32_t GrTexFormatAlternative(uint32_t format, uint32_t n) {
    ASSERT(format < kGrTexNoFormat);
    // n of 0 is the format itself; n from 1 upward picks from the fallback list below.
    if (n == 0)
        return format;
    const uint32_t flags = ImgFormatFlags(ImgFormat(format));
    // Formats flagged VU have no fallback.
    if (flags & IMG_FORMAT_FLAG_VU)
        return kGrTexNoFormat;
    const bool alpha = (flags & IMG_FORMAT_FLAG_ALPHA) != 0;
    const bool fullAlpha = (flags & IMG_FORMAT_FLAG_ALPHA_FULL) != 0;
    uint32_t list[10];
    uint32_t count = 0;
    if (flags & IMG_FORMAT_FLAG_LUMINANCE)
        list[count++] = IMG_FORMAT_AL_88;
    switch (format) {
        case IMG_FORMAT_RGB_888: list[count++] = IMG_FORMAT_ARGB_8888; break;
        case IMG_FORMAT_RGB_555: list[count++] = IMG_FORMAT_ARGB_1555; break;
        case IMG_FORMAT_DXTA: list[count++] = IMG_FORMAT_DXT5; break;
        case IMG_FORMAT_DXT1: list[count++] = IMG_FORMAT_DXT3; break;
        default: break;
    }
    if (!alpha && format != IMG_FORMAT_RGB_565)
        list[count++] = IMG_FORMAT_RGB_565;
    if (!alpha && format != IMG_FORMAT_RGB_555)
        list[count++] = IMG_FORMAT_RGB_555;
    if (!fullAlpha && format != IMG_FORMAT_RGB_555 && format != IMG_FORMAT_ARGB_1555)
        list[count++] = IMG_FORMAT_ARGB_1555;
    if (format != IMG_FORMAT_ARGB_4444)
        list[count++] = IMG_FORMAT_ARGB_4444;
    // Take a format that is none of those named here and has no luminance, alpha or full-alpha
    // flag. Its list is 565, 555, 1555, 4444, 888, X888, 8888, so n 7 gives ARGB_8888 and n 8
    // gives none.
    bool ended = false;
    if (!alpha) {
        if (format == IMG_FORMAT_RGB_888) {
            ended = true;  // nothing wider than itself without alpha
        } else {
            list[count++] = IMG_FORMAT_RGB_888;
            if (format != IMG_FORMAT_XRGB_8888)
                list[count++] = IMG_FORMAT_XRGB_8888;
        }
    }
    if (!ended && format != IMG_FORMAT_RGB_888 && format != IMG_FORMAT_ARGB_8888)
        list[count++] = IMG_FORMAT_ARGB_8888;
    // At most nine entries are added, so they fit the list of ten.
    return n <= count ? list[n - 1] : kGrTexNoFormat;
}

uint32_t DdiTextureGetFormat(uint32_t id, uint32_t n, uint32_t* format, uint32_t* bits) {
    ASSERT(format && bits);
    const uint32_t alternative = GrTexFormatAlternative(GrTexDataFromId(id)->GetFormat(), n);
    *format = alternative;
    // Past the end of the list, format becomes kGrTexNoFormat, bits becomes 0, and the result is
    // 0.
    if (alternative == kGrTexNoFormat) {
        *bits = 0;
        return 0;
    }
    *bits = ImgFormatBitsPerPixel(ImgFormat(alternative));
    return 1;
}

uint32_t DdiTextureGetKind(uint32_t id) { return GrTexDataFromId(id)->GetKind(); }

uint32_t DdiTextureExists(uint32_t id) { return GrIdIsLive(kGrIdTexture, id) ? 1 : 0; }
