/*
 * Draws a party marker label: a small box shown above the head of a player who leads a party.
 * Party size 0 or 1 shows a tinted player icon, and larger parties show the size as text beside
 * the party image. AtPartyProc creates a CAtParty on create and Setup fills in its children.
 * Measure and LayOut then size and place the children from the same spacing numbers.
 * GmPlayerIconProc keeps its player, colour and side in a PlayerIcon held in the frame's user
 * data, and paints image 0 of the party image list tinted with that colour.
 */
#include "AtLocal.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "GrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "TextApi.h"
#include <cmath>

// Party markers: over every other player who heads a party, the size of the
// party with the party icon, or a player icon for a party of one.

namespace {

// Setup creates either the icon child or the image and text children, never both sets, so Line can
// take the text child first and fall back to the icon.
constexpr int32_t kTextChild = 4, kIconChild = 5, kImageChild = 6;
constexpr uint32_t kPartySizeText = 4;
constexpr float kIconSide = 16;

// Relies on the create case of AtPartyProc having attached a CAtParty to the frame with AtAttach.
CAtParty* MarkerOf(HFrame frame) { return static_cast<CAtParty*>(AtGetLabel(frame)); }

// Runs once, from the create message; r must not be null (asserted). The marker starts hidden with
// its box, clickable and above-head flags set.
void Setup(CAtParty* marker, const AtPartyRecord* r) {
    ASSERT(r);
    HFrame frame = marker->frame;
    marker->agent = AtGetServices()->playerAgent(r->player);
    // Party sizes 0 and 1 take the icon branch; a size of 2 or more gets the image plus a text
    // built from partySize, drawn in the record's colour.
    if (r->partySize < 2) {
        HFrame icon = FrCreate(frame, 0xa300, kIconChild, GmPlayerIconProc, 0, nullptr);
        FrSend(icon, kGmPlayerIconPlayer, r->player);
        FrSend(icon, kGmPlayerIconColour, &r->colour);
        FrSend(icon, kGmPlayerIconSize, 16u);
    } else {
        HHandle list = AtPartyImageList();
        FrCodePair pair = {uintptr_t(list), 0};
        // The image list pair is passed as create data only when a list exists; otherwise the
        // image child gets 0.
        FrCreate(frame, 768, kImageChild, CtlImageListProc, list ? uintptr_t(&pair) : 0, nullptr);
        HFrame text = FrCreate(frame, 0xa4000, kTextChild, CtlTextProc, 0, nullptr);
        CtlTextSetText(text, TextEncodeStringArgs(kPartySizeText, 1, r->partySize, 0));
        FrSend(text, kCtlTextSetColour, &r->colour);
        FrSend(text, kCtlTextSetEffects, 16);
    }
    marker->colour = r->colour;
    FrSetFont(frame, 0);
    AtLabelSetHidden(marker, true);
    marker->flags |= kAtBox | kAtClickable | kAtAboveHead;
}

HFrame Line(HFrame frame) {
    HFrame line = FrGetChild(frame, kTextChild);
    return line ? line : FrGetChild(frame, kIconChild);
}

// The line goes at x 2 and is centred vertically; the 16-square image follows at line width plus
// 3. Example: height 20 and a text of 10 by 12 put the text at (2, 4) and the image at (13, 2).
void LayOut(HFrame frame, float height) {
    HFrame line = Line(frame);
    Vec2 size{};
    if (line) {
        FrMeasure(&size, line, {0, 0});
        FrSetRect(line, {2, (height - size.y) / 2}, size);
    }
    if (HFrame image = FrGetChild(frame, kImageChild))
        FrSetRect(image, {size.x + 3, (height - kIconSide) / 2}, {kIconSide, kIconSide});
}

// The player icon keeps what it was given and measures as its square. It
// draws the party figure of the labels' image list in its colour: the
// single figure of a party of one, where a larger party shows the same
// figure beside its size.
struct PlayerIcon {
    uint32_t player;
    uint32_t colour;
    float side;
};
constexpr uint32_t kIconLayer = 5;

}  // namespace

// The 17 covers the 16 image plus a 1 gap, and the 4 is 2 of padding on each side. Example: a text
// of 10 by 12 gives 27 by 16, then 31 by 20, which matches LayOut's 2 + 10 + 3 + 16 plus 2 on the
// right.
void CAtParty::Measure(Vec2* size, Vec2 available) {
    *size = {};
    if (HFrame line = Line(frame))
        FrMeasure(size, line, available);
    if (FrGetChild(frame, kImageChild)) {
        size->x += 17;
        size->y = fmaxf(size->y, kIconSide);
    }
    size->x += 4, size->y += 4;
}

uintptr_t AtPartyProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame frame = message->frame;
    CAtParty* marker = frame ? MarkerOf(frame) : nullptr;
    switch (message->code) {
    // The marker frame draws nothing itself; its children paint.
    case kFrCodePaint.code:
        return 0;
    case kFrCodeCreate.code: {
        auto* label = new CAtParty(frame);
        AtAttach(frame, label);
        Setup(label, FrCreateData<const AtPartyRecord*>(wparam));
        return 0;
    }
    case kFrCodeDestroy.code:
        if (marker) {
            // User data is cleared before the delete, so the frame keeps no pointer to the freed
            // marker.
            FrSetUserData(frame, 0);
            delete marker;
        }
        return 0;
    case kFrCodeLaidOut.code:
        LayOut(frame, FrWParam(kFrCodeLaidOut, wparam)->clientHeight);
        return FrDefProc(message, wparam, lparam);
    case kFrCodeMeasure.code:
        if (marker) {
            auto* measure = FrWParam(kFrCodeMeasure, wparam);
            marker->Measure(measure->size, {measure->availableWidth, measure->availableHeight});
        }
        return 0;
    default:
        return AtBaseProc(message, wparam, lparam);
    }
}

uintptr_t GmPlayerIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    // The frame's user-data slot holds this control's PlayerIcon pointer. Create fills it and
    // destroy frees it and nulls it.
    auto*& icon = *reinterpret_cast<PlayerIcon**>(message->userData);
    switch (message->code) {
    case kFrCodeCreate.code:
        icon = new PlayerIcon{0, 0xFFFFFFFFu, 16};
        return 0;
    case kFrCodeDestroy.code:
        delete icon;
        icon = nullptr;
        return 0;
    case kGmPlayerIconPlayer.code:
        icon->player = FrWParam(kGmPlayerIconPlayer, wparam);
        return 0;
    case kGmPlayerIconColour.code:
        icon->colour = *FrWParam(kGmPlayerIconColour, wparam);
        // Clearing the content makes the next paint add the image again in the new colour.
        FrClearContent(message->frame);
        return 0;
    case kGmPlayerIconSize.code:
        icon->side = float(FrWParam(kGmPlayerIconSize, wparam));
        FrInvalidateSize(message->frame);
        return 0;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, wparam)->size = {icon->side, icon->side};
        return 0;
    case kFrCodePaint.code: {
        const auto* paint = FrWParam(kFrCodePaint, wparam);
        // Paints only when the paint covers layer 5, the layer the image is added on.
        if (!(paint->layers & (1u << kIconLayer)))
            return 0;
        HHandle model = nullptr;
        FrAddImageListImage(message->frame, {0, 0, paint->width, paint->height}, AtPartyImageList(), 0, kIconLayer,
                            &model);
        if (model) {
            GrModelSetColor(model, icon->colour);
            HandleClose(model);
        }
        return 0;
    }
    case kGmPlayerIconGet.code: {
        auto* out = FrLParam(kGmPlayerIconGet, lparam);
        *out = {icon->player, icon->colour, icon->side};
        return 0;
    }
    default:
        return FrDefProc(message, wparam, lparam);
    }
}
