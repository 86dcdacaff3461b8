/*
 * Shows a marked-up, multi-line text whose links become child text buttons and whose inline images
 * become child image frames. Text that is set is kept as its source and decoded through
 * FrDecodeText. The decoded text, which the parent can rewrite first, is appended after the mark.
 * Paint, measure and layout all run the same markup walk through CtlTextMl::Markup with different
 * run callbacks: painting adds plain runs to the text layer, measuring only collects bounds, and
 * layout destroys and recreates the link buttons and images. Clicks on those children come back as
 * child notices and are passed on as one link notice that carries the link id.
 */
#include "CtlTextMl.h"
#include "CtlDump.h"
#include "CtlImage.h"
#include "CtlTextButton.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "Handle.h"
#include "Mem.h"
#include "Pool.h"
#include "Str.h"
#include <cwchar>
#include <new>

using CtlTextMl::AnchorParam;
using CtlTextMl::State;

namespace {

constexpr const char* kSource = "CtlTextMl";
constexpr uint32_t kTextLayer = 6;
constexpr uint32_t kTextLayerMask = 1u << kTextLayer;
// Child ids: link buttons get 2, images inside a link get 1, and other images get 0. This is how
// child notices are told apart.
constexpr int32_t kLinkButtonId = 2;
constexpr int32_t kLinkedImageId = 1;

// Every control's anchors are alike and short-lived: one pool serves all.
Pool s_anchors;

// Per-frame data. The anchors are pool blocks owned here, the links own their MEM_ALLOC'd texts,
// and the materials are handles closed when new text is set or on destroy.
struct CtlTextMlData {
    // The source with its 0, then after the mark the display text with its 0.
    Array<wchar_t> text{128};
    // Index where the display text starts; -1 until the decode arrives.
    int32_t mark = -1;
    // When nonzero, Decoded offers the display text to the parent for editing.
    uint32_t editByParent = 0;
    HFrame frame = 0;
    // The run state every walk starts from; the colour, link and effects codes change its fields.
    State defaults = {0, 0xff64beebu, 0x100, 0xff78d2ffu, 0, 0, -1, 0, 0, {0}};
    Array<CtlTextMlLink> links{32};
    Array<AnchorParam*> anchors{64};
    Array<HHandle> materials{64};

    const wchar_t* Display() const { return mark < 0 ? nullptr : text.Data() + mark; }
    // Source length: everything before the mark, or the whole text while the decode is pending.
    uint32_t SourceCount() const { return mark < 0 ? text.Count() : uint32_t(mark); }
};

CtlTextMlData* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<CtlTextMlData*>(*m->userData);
}

void FreeAnchors(CtlTextMlData* data) {
    for (AnchorParam* anchor : data->anchors)
        PoolFree(&s_anchors, anchor);
    data->anchors.Clear();
}

void FreeLinks(CtlTextMlData* data) {
    for (CtlTextMlLink& link : data->links)
        MemFree(link.text);
    data->links.Clear();
}

void CloseMaterials(CtlTextMlData* data) {
    for (HHandle material : data->materials)
        HandleCloseIfSet(material);
    data->materials.Clear();
}

// Any change to text or style needs a new layout (link buttons and images), a new size and freshly
// drawn content.
void Refresh(HFrame frame) {
    FrRequestLayout(frame);
    FrInvalidateSize(frame);
    FrClearContent(frame);
}

// Narrows the source back to 16-bit words and decodes it. A 0 is appended when the source is empty
// or does not end in one, so FrDecodeText always gets a terminated string; the array is sized for
// at least one word.
void Decode(CtlTextMlData* data, uint32_t slot) {
    uint32_t n = data->SourceCount();
    Array<uint16_t> source(n ? n : 1);
    uint16_t* words = source.Grow(n);
    for (uint32_t i = 0; i < n; ++i)
        words[i] = uint16_t(data->text[i]);
    if (!n || words[n - 1])
        source.Add(0);
    FrDecodeText(data->frame, source.Data(), slot);
}

// Stores the words up to and including their 0 as the source, marks the display text unknown and
// starts the decode; the result comes back as a text-decoded message.
void SetText(CtlTextMlData* data, const uint16_t* encoded) {
    ASSERT_AS(encoded, kSource);
    data->text.Clear();
    uint32_t i = 0;
    do
        data->text.Add(wchar_t(encoded[i]));
    while (encoded[i++]);
    data->mark = -1;
    FrDecodeText(data->frame, encoded, 0);
}

// Drops the display text and decodes the source again.
void Redecode(CtlTextMlData* data, uint32_t slot) {
    // An empty text, or a mark of 0, leaves no source before the display text to decode.
    if (data->text.Empty() || data->mark == 0)
        return;
    data->text.SetCount(data->SourceCount());
    data->mark = -1;
    Decode(data, slot);
}

// One walk of the control's display text with the given callbacks.
FrRect Walk(CtlTextMlData* data, FrRect rect, CtlTextMl::RunProc run, CtlTextMl::ImageProc image) {
    // The walk widens this box over every run and Walk returns it. Run callbacks reach the control
    // data through the walk's user value.
    FrRect bounds = {0, 0, 0, 0};
    CtlTextMl::Walk walk = {&data->defaults,
                            rect,
                            FrGetFontHeight(data->frame),
                            &bounds,
                            data->Display(),
                            data->materials.Data(),
                            data->materials.Count(),
                            image,
                            run,
                            uintptr_t(data)};
    CtlTextMl::Markup(&walk);
    return bounds;
}

// kCtlTextMlOneLine maps to the layout's one-line flag; otherwise the text wraps.
uint32_t AlignOf(HFrame frame) { return FrTestStyle(frame, kCtlTextMlOneLine) ? uint32_t(kFrAlignOneLine) : 0u; }

// Every run asks for its bounds, the characters it consumed and the continuation from the previous
// run; it asks for laid-out lines only when a line array is given.
FrTextOutput Output(FrRect* bounds, uint32_t* consumed, float continuation[2], Array<FrTextLine>* lines) {
    return {kFrTextWantBounds | kFrTextWantConsumed | kFrTextContinue | (lines ? kFrTextWantLines : 0u), bounds,
            consumed, lines, continuation};
}

// Measures up to *count characters of a run, continuing where the previous run ended, and writes
// back how many fit; the walk uses that number to advance.
void MeasureRun(CtlTextMlData* data, const State* state, const FrRect* rect, float continuation[2],
                FrRect* bounds, uint32_t* count, const wchar_t* text, Array<FrTextLine>* lines) {
    uint32_t consumed = 0;
    FrTextOutput output = Output(bounds, &consumed, continuation, lines);
    Vec2 size;
    FrMeasureText(&size, data->frame, text, int32_t(*count), rect, AlignOf(data->frame), state->style,
                  state->effects, &output);
    *count = consumed;
}

void MeasuringRun(const State* state, const FrRect* rect, float continuation[2], FrRect* bounds, uint32_t* count,
                  const wchar_t* text, uintptr_t user) {
    MeasureRun(reinterpret_cast<CtlTextMlData*>(user), state, rect, continuation, bounds, count, text, nullptr);
}

// Draws plain runs into the text layer. Link runs are not drawn here, because layout turns them
// into buttons: they are only measured to keep the walk's position, and while links are being
// collected they return a fixed box at once.
void PaintRun(const State* state, const FrRect* rect, float continuation[2], FrRect* bounds, uint32_t* count,
              const wchar_t* text, uintptr_t user) {
    auto* data = reinterpret_cast<CtlTextMlData*>(user);
    if (state->inLink) {
        if (FrTestStyle(data->frame, kCtlTextMlCollectLinks)) {
            *bounds = {1, 1, 0, 0};
            return;
        }
        MeasureRun(data, state, rect, continuation, bounds, count, text, nullptr);
        return;
    }
    uint32_t consumed = 0;
    FrTextOutput output = Output(bounds, &consumed, continuation, nullptr);
    FrAddText(data->frame, text, int32_t(*count), rect, AlignOf(data->frame), state->style, state->effects,
              state->colour, &output, nullptr, kTextLayer);
    ASSERT_AS(continuation[1] <= 0, kSource);
    *count = consumed;
}

// For each line a link run wraps onto, creates one text button placed at that line's box, so a
// link broken over two lines becomes two buttons with one link id. Each button gets a pool anchor
// holding the link id and a copy of the link text; LaidOut frees these anchors before rebuilding.
void ChildRun(const State* state, const FrRect* rect, float continuation[2], FrRect* bounds, uint32_t* count,
              const wchar_t* text, uintptr_t user) {
    auto* data = reinterpret_cast<CtlTextMlData*>(user);
    if (!state->inLink) {
        MeasureRun(data, state, rect, continuation, bounds, count, text, nullptr);
        return;
    }
    Array<FrTextLine> lines(8);
    MeasureRun(data, state, rect, continuation, bounds, count, text, &lines);
    // While links are being collected, no buttons are created.
    if (FrTestStyle(data->frame, kCtlTextMlCollectLinks))
        return;
    uint32_t style = FrTestStyle(data->frame, kCtlTextMlLinkOnPress) ? uint32_t(kCtlTextBtnClickOnPress) : 0u;
    for (const FrTextLine& line : lines) {
        HFrame button = FrCreate(data->frame, style, kLinkButtonId, CtlTextBtnProc, 0, nullptr);
        auto* anchor = static_cast<AnchorParam*>(PoolAlloc(&s_anchors, sizeof(AnchorParam), "CtlTextMl::AnchorParam"));
        anchor->linkId = state->linkId;
        memcpy(anchor->text, state->linkText, sizeof anchor->text);
        data->anchors.Add(anchor);
        FrSetUserData(button, uintptr_t(anchor));
        // Only the visible characters of the line become the button's text.
        CtlTextBtnSetPlainText(button, line.first, line.visible);
        FrSend(button, kCtlTextBtnSetColour, &state->linkColour);
        FrSend(button, kCtlTextBtnSetHoverColour, &state->linkHoverColour);
        FrSend(button, kCtlTextBtnSetAlign, &state->linkAlign);
        FrSetPosition(button, {line.box.x0, line.box.y0});
    }
}

// Adds an image child at the given place. A linked image gets id 1 and the link id as user data,
// so a press maps to a link notice; other images get id 0 and different mouse flags. Texture scale
// and offset are the view size and view position over the art size: art 256 by 128 viewed at 64,0
// with size 128 by 128 gives scale 0.5,1 and offset 0.25,0.
void ChildImage(const State* state, HHandle material, Vec2 position, Vec2 size, Vec2 artSize, Vec2 viewPos,
                Vec2 viewSize, uintptr_t user) {
    auto* data = reinterpret_cast<CtlTextMlData*>(user);
    bool linked = state->inLink != 0;
    HFrame image = FrCreate(data->frame, 0, linked ? kLinkedImageId : 0, CtlImgProc, 0, nullptr);
    if (linked) {
        FrMouseSetFlags(image, 0x11, 0);
        FrSetUserData(image, uintptr_t(intptr_t(state->linkId)));
    } else {
        FrMouseSetFlags(image, 0, 0xffffffffu);
    }
    CtlImgImage picture = {material,
                           {viewSize.x / artSize.x, viewSize.y / artSize.y},
                           {viewPos.x / artSize.x, viewPos.y / artSize.y},
                           size};
    CtlImgSetImage(image, &picture);
    FrSetRect(image, position, size);
}

// Measures each run and, for link runs, copies the consumed characters into a new zero-terminated
// block that links owns until FreeLinks.
void CollectRun(const State* state, const FrRect* rect, float continuation[2], FrRect* bounds, uint32_t* count,
                const wchar_t* text, uintptr_t user) {
    auto* data = reinterpret_cast<CtlTextMlData*>(user);
    MeasureRun(data, state, rect, continuation, bounds, count, text, nullptr);
    if (!state->inLink)
        return;
    auto* copy = static_cast<wchar_t*>(MEM_ALLOC((*count + 1) * sizeof(wchar_t), 0));
    memcpy(copy, text, *count * sizeof(wchar_t));
    copy[*count] = 0;
    data->links.Add({state->linkId, copy});
}

void Decoded(const FrMessage* m, CtlTextMlData* data, const FrDecodedText* decoded) {
    // A text that arrives after a newer one was set is out of date.
    if (data->mark != -1)
        return;
    HFrame frame = m->frame;
    // The display text is appended after the source, and the mark records where it starts.
    data->mark = int32_t(data->text.Count());
    data->text.AddRange(decoded->text, uint32_t(wcslen(decoded->text)));
    data->text.Add(0);
    // The parent can rewrite a copy of the display text, including its 0, through the edit notice.
    if (data->editByParent) {
        Array<wchar_t> edit(128);
        edit.AddRange(data->Display(), data->text.Count() - uint32_t(data->mark));
        FrNotify(frame, kCtlTextMlNotifyEdit, {}, &edit);
        // The notice can destroy the frame, so nothing is touched once the frame is gone.
        if (!FrIsValid(frame))
            return;
        data->text.SetCount(uint32_t(data->mark));
        data->text.AddRange(edit.Data(), edit.Count());
        // The edited text replaces the display text, with a 0 added when the parent left none.
        if (edit.Empty() || edit.Last())
            data->text.Add(0);
    }
    Refresh(frame);
    FrNotify(frame, kCtlTextMlNotifyDecoded, decoded->slot);
    // Collecting links walks with a very large rect so that nothing wraps or is cut off, then
    // sends the parent every link's id and text; with no links, the pointer is null.
    if (FrIsValid(frame) && FrTestStyle(frame, kCtlTextMlCollectLinks)) {
        FreeLinks(data);
        Walk(data, {0, 0, 1e6f, 1e6f}, CollectRun, nullptr);
        CtlTextMlLinks links = {data->links.Empty() ? nullptr : data->links.Data(), data->links.Count()};
        FrNotify(frame, kCtlTextMlNotifyLinks, &links);
    }
}

// Changes one run default and refreshes only when the value actually changes.
void SetValue(HFrame frame, uint32_t* field, uint32_t value) {
    if (*field == value)
        return;
    *field = value;
    Refresh(frame);
}

// The link buttons of a link id in child order.
template <typename Visit>
void ForEachLinkButton(HFrame frame, int32_t linkId, Visit visit) {
    // Stops at the first visit that returns false; children without an anchor are skipped.
    for (HFrame child = FrGetChildByOrder(frame, kFrFirstChild, 0); child;
         child = FrGetChildByOrder(frame, kFrNextChild, child)) {
        if (FrGetChildId(child) != kLinkButtonId)
            continue;
        auto* anchor = reinterpret_cast<const AnchorParam*>(FrGetUserData(child));
        if (anchor && anchor->linkId == linkId && !visit(child, anchor))
            return;
    }
}

}  // namespace

// Every handled message still reaches FrDefProc at the end.
uintptr_t CtlTextMlProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        ASSERT_AS(m->userData && !*m->userData, kSource);
        auto* data = new (MEM_ALLOC(sizeof(CtlTextMlData), 0)) CtlTextMlData;
        data->frame = m->frame;
        *m->userData = reinterpret_cast<uintptr_t>(data);
        // The create parameter is an encoded string or 0.
        auto* initial = reinterpret_cast<const uint16_t*>(*FrWParam(kFrCodeCreate, w));
        if (initial)
            SetText(data, initial);
        FrRegisterBroadcast(m->frame, kFrCodeLanguage);
        break;
    }
    case kFrCodeDestroy.code: {
        CtlTextMlData* data = Object(m);
        FreeAnchors(data);
        FreeLinks(data);
        CloseMaterials(data);
        data->~CtlTextMlData();
        MemFree(data);
        *m->userData = 0;
        break;
    }
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        CtlTextMlData* data = Object(m);
        if (data->Display() && (paint->layers & kTextLayerMask))
            Walk(data, {0, 0, paint->width, paint->height}, PaintRun, nullptr);
        break;
    }
    // Each layout frees the anchors and destroys all children, then walks again with ChildRun and
    // ChildImage to recreate link buttons and images for the new client size.
    case kFrCodeLaidOut.code: {
        auto* laidOut = FrWParam(kFrCodeLaidOut, w);
        CtlTextMlData* data = Object(m);
        FreeAnchors(data);
        FrDestroyChildren(m->frame);
        if (data->Display())
            Walk(data, {0, 0, laidOut->clientWidth, laidOut->clientHeight}, ChildRun, ChildImage);
        break;
    }
    // The size is the extent of the walk's bounds within the available area; it is 0 by 0 before
    // decoding.
    case kFrCodeMeasure.code: {
        auto* record = FrWParam(kFrCodeMeasure, w);
        CtlTextMlData* data = Object(m);
        *record->size = {0, 0};
        if (data->Display()) {
            FrRect b = Walk(data, {0, 0, record->availableWidth, record->availableHeight}, MeasuringRun, nullptr);
            *record->size = {b.x1 - b.x0, b.y1 - b.y0};
        }
        break;
    }
    // Clears the drawn content and the size; unlike Refresh, it requests no layout.
    case kFrCodeFontChanged.code:
        FrClearContent(m->frame);
        FrInvalidateSize(m->frame);
        break;
    case kFrCodeTextDecoded.code:
        Decoded(m, Object(m), FrWParam(kFrCodeTextDecoded, w));
        break;
    case kFrCodeLanguage:
        Redecode(Object(m), FrWParam(kFrEvtLanguage, w)->flag);
        break;
    // A press on a linked image and a click on a link button both become one link notice carrying
    // the link id and the child's lparam; for a button clicked on press, that lparam is the
    // double-click flag.
    case kFrCodeChildNotify.code: {
        auto* r = FrWParam(kFrCodeChildNotify, w);
        if (r->childId == kLinkedImageId && r->code == kCtlImgNotifyPressed.code)
            FrNotify(m->frame, kCtlTextMlNotifyLink, int32_t(FrGetUserData(r->frame)), r->lparam);
        else if (r->childId == kLinkButtonId && r->code == kCtlTextBtnNotifyClicked.code) {
            auto* anchor = reinterpret_cast<const AnchorParam*>(FrGetUserData(r->frame));
            if (anchor)
                FrNotify(m->frame, kCtlTextMlNotifyLink, anchor->linkId, r->lparam);
        }
        break;
    }
    // Acts only while parent editing is on; the new decode sends the fresh text through the edit
    // notice again.
    case kCtlTextMlRedecode.code: {
        CtlTextMlData* data = Object(m);
        if (data->editByParent)
            Redecode(data, 0);
        break;
    }
    // Joins the texts of all buttons of the link, one per wrapped line, into out. Each button
    // copies into the room that is left, and the loop stops when fewer than two characters remain.
    // With capacity 10 and the lines "Read " and "more", used becomes 5 and then 9.
    case kCtlTextMlGetLinkText.code: {
        auto* query = FrWParam(kCtlTextMlGetLinkText, w);
        auto* out = FrLParam(kCtlTextMlGetLinkText, l);
        ASSERT_AS(query && out && query->capacity, kSource);
        out[0] = 0;
        uint32_t used = 0;
        ForEachLinkButton(m->frame, query->linkId, [&](HFrame button, const AnchorParam*) {
            if (used + 1 >= query->capacity)
                return false;
            CtlTextBtnGetText(button, out + used, query->capacity - used);
            used += uint32_t(wcslen(out + used));
            return true;
        });
        break;
    }
    // The first matching button answers; out stays empty when no button matches.
    case kCtlTextMlGetLinkParam.code: {
        auto* query = FrWParam(kCtlTextMlGetLinkParam, w);
        auto* out = FrLParam(kCtlTextMlGetLinkParam, l);
        ASSERT_AS(query && out && query->capacity, kSource);
        out[0] = 0;
        ForEachLinkButton(m->frame, query->linkId, [&](HFrame, const AnchorParam* anchor) {
            StrCopyW(out, anchor->text, query->capacity);
            return false;
        });
        break;
    }
    // Appends the display text and then a 0; before decoding, it appends only the 0.
    case kCtlTextMlGetText.code: {
        auto* out = FrLParam(kCtlTextMlGetText, l);
        ASSERT_AS(out, kSource);
        const wchar_t* display = Object(m)->Display();
        if (display)
            out->AddRange(display, uint32_t(wcslen(display)));
        out->Add(0);
        break;
    }
    // Appends the source without its trailing zeros, then a single 0.
    case kCtlTextMlGetSource.code: {
        auto* out = FrLParam(kCtlTextMlGetSource, l);
        ASSERT_AS(out, kSource);
        CtlTextMlData* data = Object(m);
        uint32_t n = data->SourceCount();
        while (n && !data->text[n - 1])
            --n;
        out->AddRange(data->text.Data(), n);
        out->Add(0);
        break;
    }
    case kCtlTextMlSetLinkColour.code:
        SetValue(m->frame, &Object(m)->defaults.linkColour, *FrWParam(kCtlTextMlSetLinkColour, w));
        break;
    case kCtlTextMlSetLinkAlign.code:
        SetValue(m->frame, &Object(m)->defaults.linkAlign, FrWParam(kCtlTextMlSetLinkAlign, w));
        break;
    case kCtlTextMlSetLinkHover.code:
        SetValue(m->frame, &Object(m)->defaults.linkHoverColour, *FrWParam(kCtlTextMlSetLinkHover, w));
        break;
    case kCtlTextMlSetColour.code:
        SetValue(m->frame, &Object(m)->defaults.colour, *FrWParam(kCtlTextMlSetColour, w));
        break;
    // Only stores the flag; it takes effect at the next decode.
    case kCtlTextMlSetEditByParent.code:
        Object(m)->editByParent = FrWParam(kCtlTextMlSetEditByParent, w);
        break;
    case kCtlTextMlSetEffects.code:
        SetValue(m->frame, &Object(m)->defaults.effects, FrWParam(kCtlTextMlSetEffects, w));
        break;
    // The materials belong to the previous text's images, so they are closed before the new text
    // is set.
    case kCtlTextMlSetText.code: {
        CtlTextMlData* data = Object(m);
        CloseMaterials(data);
        SetText(data, FrWParam(kCtlTextMlSetText, w).words);
        break;
    }
    // Turns each image name into a material, in order, before decoding; the walk receives them as
    // one array in name order.
    case kCtlTextMlSetTextImages.code: {
        auto* images = FrWParam(kCtlTextMlSetTextImages, w);
        ASSERT_AS(images && images->text && (images->names || !images->count), kSource);
        CtlTextMlData* data = Object(m);
        CloseMaterials(data);
        for (uint32_t i = 0; i < images->count; ++i) {
            ASSERT_AS(images->names[i], kSource);
            HHandle material = CtlTextMl::ImageMaterial(images->names[i]);
            ASSERT_AS(material, kSource);
            data->materials.Add(material);
        }
        SetText(data, images->text);
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

void CtlTextMlSetText(HFrame frame, const uint16_t* encoded) {
    ASSERT_AS(encoded, kSource);
    FrSend(frame, kCtlTextMlSetText, encoded);
}

// Clears the array first so that the result holds only the text and its 0.
void CtlTextMlGetText(HFrame frame, Array<wchar_t>* text) {
    ASSERT_AS(text, kSource);
    text->Clear();
    FrSend(frame, kCtlTextMlGetText, {}, text);
}

void CtlTextMlGetSource(HFrame frame, Array<wchar_t>* text) {
    ASSERT_AS(text, kSource);
    text->Clear();
    FrSend(frame, kCtlTextMlGetSource, {}, text);
}

void CtlTextMlGetLinkText(HFrame frame, int32_t linkId, wchar_t* buffer, uint32_t capacity) {
    CtlTextMlLinkQuery query = {linkId, capacity};
    FrSend(frame, kCtlTextMlGetLinkText, &query, buffer);
}

void CtlTextMlGetLinkParam(HFrame frame, int32_t linkId, wchar_t* buffer, uint32_t capacity) {
    CtlTextMlLinkQuery query = {linkId, capacity};
    FrSend(frame, kCtlTextMlGetLinkParam, &query, buffer);
}

void CtlTextMlSetBullet(const wchar_t* name, Vec2 artSize, Vec2 viewPos, Vec2 viewSize, Vec2 offset) {
    CtlTextMl::SetBullet(name, artSize, viewPos, viewSize, offset);
}

// Registers the proc for dumps using CtlDumpDisplayText over this data type; the constant exists
// so that the call runs during static initialisation.
static const bool s_textMlDescribed =
    FrDumpDescribe(CtlTextMlProc, "CtlTextMl", false, CtlDumpDisplayText<CtlTextMlData>);
