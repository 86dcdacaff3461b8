/*
 * Builds and runs the panel that opens on a location tag. GmMapInfoProc gives the panel the dialog
 * base proc, hands travel queries, holder broadcasts and destruction to the GmMapInfo instance,
 * and leaves all else to UiCtlInstance. OnCreate makes the child frames, fills the port list for a
 * port-list map and picks the first map shown. SetMap then stores that map's default district
 * choice, and Refresh fills the picture, title, description, district drop and tabard from the map
 * row and the guild record. The region, extra, map and district words are what a travel query
 * copies out. s_panels lets MapInfoShownMap find a panel by its frame.
 */
#include "GmMapInfo.h"
#include "FrCodes.h"
#include "UiCtlSmall.h"
#include "UiDistrict.h"
#include "GmMapHelpers.h"
#include "ConstMission.h"
#include "CtlDef.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlTextSelectable.h"
#include "CtlView.h"
#include "FrMouse.h"
#include "UiCtlDialog.h"
#include "UiCtlTip.h"
#include "UiGroup.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "File.h"
#include "FrForm.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBuild.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "GuCli.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiCtlButton.h"
#include "CtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiDistrict.h"
#include "UiTabard.h"
#include <cstring>
#include <vector>
#include "UiArt.h"

namespace {

constexpr uint32_t kFlagPortList = 0x10000, kFlagRedirect = 0x8000000;
constexpr uint32_t kTypeGuildHall = 4;
constexpr uint32_t kNoRegion = 18, kNoDistrict = 7;

const ConstMission::CMap* Row(uint32_t map) {
    return map < ConstMissionTable().Count() ? ConstMissionGet(map) : nullptr;
}

constexpr uint32_t kTabardFrameFile = 175175;
constexpr uint32_t kTextHolder = 692, kTextNoHolder = 693, kTextStanding = 694, kTextGuildName = 510;
constexpr uint32_t kSeparatorHolder = 2, kSeparatorDescription = 7;

// Sides 0 and 1 each have their own text id. Any other side uses id 3.
uint32_t SideTextId(uint32_t side) { return side == 0 ? 27709 : side == 1 ? 27710 : 3; }

class GmMapInfo : public UiClassWindow {
public:
    // region and extra hold the language and territory of the current district choice, and
    // district holds its index. All three go out unchanged in the travel answer.
    uint32_t region = kNoRegion;
    uint32_t extra = 0xFFFFFFFFu;
    // The map the panel shows now. Changing it goes through SetMap, which also resets the district
    // choice.
    uint32_t map = kMapNone;
    uint32_t district = kNoDistrict;
    // The map's point in the parent's coordinates. OnPaint aims the pointer at it.
    float anchor[2] = {0, 0};

    void OnCreate(const uintptr_t* create) override;
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnPaint(const FrPaintInfo* paint) override;
    void SetMap(uint32_t shown);
    void Refresh();
};

// Every live panel: added in OnCreate, removed when kFrCodeDestroy reaches GmMapInfoProc, and
// searched by MapInfoShownMap.
Array<GmMapInfo*> s_panels{2};

void GmMapInfo::OnCreate(const uintptr_t* create) {
    // The create record's first word carries the MapInfoParam, and the panel asserts that it is
    // present.
    const auto* param = reinterpret_cast<const MapInfoParam*>(create[0]);
    ASSERT(param);
    s_panels.Add(this);
    // The engine's dialog under the panel keeps its keys; the product's
    // dialog look on top draws the panel its parts stand on.
    FrAddHandler(frame, UiCtlDialogProc, 0);
    const ConstMission::CMap* r = Row(param->map);
    const bool hall = r && r->type == kTypeGuildHall;
    const bool ports = r && (r->flags & kFlagPortList);
    // A map is either a guild hall or a port-list map, never both. The layout name chosen further
    // on depends on which it is.
    ASSERT(!(hall && ports));
    HFrame border = FrCreate(frame, 0, kMapInfoChildBorder, UiFrameBorderProc, 0, L"BorderThumb");
    FrSetHandlerFlags(border, UiFrameBorderProc, kUiPanelLookA, 0);
    FrSetPriority(border, 2);
    FrCreate(frame, 0x222000, kMapInfoChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(24)), L"BtnCancel");
    FrCreate(frame, 0x224000, kMapInfoChildTravel, UiCtlButtonProc, uintptr_t(TextEncodeString(687)), L"BtnTravel");
    // A guild hall gets no district drop. Refresh then finds no drop child and skips that step.
    if (!hall)
        FrCreate(frame, 0x1000, kMapInfoChildDistrict, UiCtlDistrictDropProc, 0, L"District");
    const uint32_t noMap = kConstMissionCount;
    // The picture starts with kConstMissionCount as its map. Refresh then sends the map actually
    // shown.
    HFrame picture = FrCreate(frame, 0x1000 | kUiMissionImageNoText, kMapInfoChildPicture, UiMissionImageProc,
                              uintptr_t(&noMap), L"ImgThumb");
    FrSetPriority(picture, 0);
    HFrame tabard = FrCreate(frame, 0, kMapInfoChildTabard, MapInfoTabardFrameProc, 0, L"TabardAlliance");
    FrSetPriority(tabard, 1);
    // A long description scrolls inside the panel.
    const CtlViewChild description = {0, CtlTextMlProc, 0};
    FrCreate(frame, kCtlViewVScrollRight, kMapInfoChildDescription, UiCtlScrollViewProc, uintptr_t(&description),
             L"TxtDesc");
    HFrame title = FrCreate(frame, 0xA4000, kMapInfoChildTitle, CtlTextProc, 0, L"TxtTitle");
    FrSetFont(title, 8);
    uint32_t shown = param->map;
    if (ports) {
        FrCreate(frame, kUiSeparatorVertical, kMapInfoChildPortGap, UiSeparatorProc, 0, L"GapPorts");
        const CtlViewChild content = {kCtlFrameListSelectNext | kCtlFrameListSelectFirst, CtlFrameListSelectProc, 0};
        HFrame view =
            FrCreate(frame, kCtlViewVScrollRight, kMapInfoChildPorts, UiCtlScrollViewProc, uintptr_t(&content), L"ListPorts");
        FrAddHandler(view, UiFrameBorderProc, 0);
        HFrame list = CtlViewGetContent(view);
        HFrame caption =
            FrCreate(frame, 0x80000, kMapInfoChildPortsCaption, CtlTextProc, uintptr_t(TextEncodeString(697)), L"TxtPorts");
        FrSetFont(caption, 8);
        uint32_t hubs[kMapHubMax];
        // r is non-null here because ports needs a row. The panel asserts that at least one hub
        // comes back.
        const uint32_t count = MapChapterHubs(r->world, hubs);
        ASSERT(count);
        for (uint32_t i = 0; i < count; ++i) {
            const ConstMission::CMap* hub = Row(hubs[i]);
            // Hubs on the panel's own world are left out, so the list offers only other worlds.
            // Each item's id is its hub's map id.
            if (!hub || hub->world == r->world)
                continue;
            const CtlFrameListItemDef item = {0x4000, CtlTextSelectableProc, uintptr_t(TextEncodeString(hub->nameId))};
            CtlFrameListAddItem(list, int32_t(hubs[i]), item);
        }
        int32_t selected = -1;
        // When the list has already selected its first item, the panel opens on that port instead
        // of on the tag's own map.
        if (CtlFrameListGetSelection(list, &selected) && selected >= 0)
            shown = uint32_t(selected);
    }
    FrSetLayoutName(frame, hall ? L"GmMapInfo-GuildHall" : ports ? L"GmMapInfo-UsingPortList" : L"GmMapInfo");
    anchor[0] = param->x, anchor[1] = param->y;
    // SetMap runs only after every child exists, because Refresh looks the children up by id.
    SetMap(shown);
    // kGuCliEventHolders broadcasts make GmMapInfoProc call Refresh, so the holder text and the
    // tabard follow changes.
    FrRegisterBroadcast(frame, kGuCliEventHolders.code);
}

// The default choice for the map, as the screen manager's travel record
// takes it: any district (0), the language as the region word and the
// territory as the extra word.
void GmMapInfo::SetMap(uint32_t shown) {
    int32_t territory = 0;
    uint32_t language = 0;
    // The default territory and language for the shown map come from UiChooseDistrict.
    UiChooseDistrict(shown, &territory, &language);
    // Any district picked earlier in the drop is dropped, because a new map starts from its own
    // defaults with district 0.
    district = 0, region = language, extra = uint32_t(territory);
    map = shown;
    Refresh();
}

void GmMapInfo::Refresh() {
    const ConstMission::CMap* r = Row(map);
    // A map without a row leaves every child as it was.
    if (!r)
        return;
    // A map a guild can hold names its holder and the holder's standing
    // above the description.
    GuCliMapGuildRecord guild{};
    // A map is contested only when its guild counter threshold is non-zero. It is held only when
    // the guild client also returns a record for it.
    const bool contested = r->allianceControl != 0;
    const bool held = contested && GuCliGetMapGuildRecord(map, &guild);
    // The district choice offers the districts of the map travel goes to,
    // starting from the words the panel answers with.
    if (HFrame districtDrop = FrGetChild(frame, kMapInfoChildDistrict)) {
        uint32_t target = map;
        // A redirecting map offers the districts of the map it stands for, and that map must be a
        // real one.
        if (r->flags & kFlagRedirect) {
            ASSERT(r->standsFor != kMapNone);
            target = r->standsFor;
        }
        // The drop's record order is {map, territory, language, district}, so extra goes in as
        // territory and region goes in as language.
        const UiDistrictRecord choice = {target, int32_t(extra), region, int32_t(district)};
        FrSend(districtDrop, kUiDistrictDropSetCurrent, &choice);
    }
    if (HFrame picture = FrGetChild(frame, kMapInfoChildPicture))
        FrSend(picture, kUiMissionImageSetMap, map);
    if (HFrame title = FrGetChild(frame, kMapInfoChildTitle))
        FrSend(title, kCtlTextSetEncoded, TextEncodeString(r->nameId));
    // The scroll view's content is the multi-line text frame made in OnCreate.
    if (HFrame description = CtlViewGetContent(FrGetChild(frame, kMapInfoChildDescription))) {
        Array<uint16_t> text(64);
        // A held map shows: holder name and tag, separator, side and standing, separator,
        // description. A contested but unheld map shows: the no-holder text, separator,
        // description. Any other map shows only the description.
        if (held) {
            const uint16_t* name = TextEncodeStringArgs(kTextGuildName, 7, guild.name, 8, guild.tag, 0);
            TextEncodeToBuffer(&text, kTextHolder, 10, name, 0);
            TextAppendIdToBuffer(&text, kSeparatorHolder);
            const uint16_t* side = TextEncodeStringArgs(SideTextId(guild.side), 1, guild.standing, 0);
            TextAppendToBuffer(&text, kTextStanding, 11, side, 0);
            TextAppendIdToBuffer(&text, kSeparatorDescription);
            TextAppendIdToBuffer(&text, r->descriptionId);
        } else if (contested) {
            TextEncodeIdToBuffer(&text, kTextNoHolder);
            TextAppendIdToBuffer(&text, kSeparatorDescription);
            TextAppendIdToBuffer(&text, r->descriptionId);
        } else {
            TextEncodeIdToBuffer(&text, r->descriptionId);
        }
        CtlTextMlSetText(description, text.Data());
    }
    if (HFrame tabard = FrGetChild(frame, kMapInfoChildTabard)) {
        // A design is sent only for a held map. Otherwise the tabard is hidden and keeps whatever
        // design it had before.
        if (held) {
            const UiTabardDesign design = {0, guild.cape};
            FrSend(tabard, kUiTabardSetDesign, &design);
        }
        FrShow(tabard, held ? 1 : 0);
    }
}

void GmMapInfo::OnChildNotify(FrNotifyRecord* n) {
    switch (n->childId) {
    case kMapInfoChildCancel:
        // Destroying the frame sends kFrCodeDestroy through GmMapInfoProc, which removes the panel
        // from s_panels.
        if (n->code == kCtlBtnNotifyClicked.code)
            FrDestroy(frame);
        return;
    case kMapInfoChildTravel:
        if (n->code == kCtlBtnNotifyClicked.code)
            FrNotify(frame, kMapInfoNotifyTravel);
        return;
    case kMapInfoChildDistrict:
        // The drop's record is {map, territory, language, district}; the
        // travel record keeps the language as the region word and the
        // territory as the extra word, as the default choice does.
        if (n->code == kUiDistrictDropNotifyChosen.code) {
            // A chosen record replaces district, region and extra together, and the shown map
            // stays as it is.
            if (const UiDistrictRecord* chosen = FrWParam(kUiDistrictDropNotifyChosen, n))
                district = uint32_t(chosen->district), region = chosen->language, extra = uint32_t(chosen->territory);
        }
        return;
    case kMapInfoChildPorts:
        // The list's notifications come through its scroll view.
        if (n->code == kCtlFrameListNotifySelected.code) {
            // Selecting a port shows that port's map and resets the district choice to its
            // defaults through SetMap.
            SetMap(uint32_t(FrWParam(kCtlFrameListNotifySelected, n)));
        } else if (n->code == kCtlFrameListNotifyItem.code) {
            // A double click on a port travels there at once.
            const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
            if (note && note->code == kCtlRowNotifyActivated.code) {
                const FrMouseMsg* mouse = FrWParam(kCtlRowNotifyActivated, note);
                if (mouse && mouse->doubleClick)
                    FrNotify(frame, kMapInfoNotifyTravel);
            }
        }
        return;
    default:
        return;
    }
}

void GmMapInfo::OnPaint(const FrPaintInfo* paint) {
    // Only the background layer (bit 0) carries the pointer.
    if (!(paint->layers & 0x1))
        return;
    Vec2 at{};
    // The anchor is held in the parent's coordinates and converted to the panel's own, the space
    // of paint->own.
    FrScreenToFrame(&at, FrGetParent(frame), {anchor[0], anchor[1]}, frame);
    const float rect[4] = {paint->own.x0, paint->own.y0, paint->own.x1, paint->own.y1};
    const float a[2] = {at.x, at.y};
    float points[4][2];
    uint16_t indices[6];
    const uint32_t count = MapInfoPointer(rect, a, points, indices);
    // An anchor inside the inner rectangle yields no indices, and nothing is drawn.
    if (!count)
        return;
    float v[4][3];
    for (int i = 0; i < 4; ++i)
        v[i][0] = points[i][0], v[i][1] = points[i][1], v[i][2] = 0;
    HHandle geoset = GrGeosetCreate(4, 0x1, v, count, indices, 0);
    HGrTexture texture = GrBuildSolidTextureDefault(0x60000000u);
    const uint32_t op = 7, stage = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x3E0, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    // The geoset, texture, material and model are made again on each background paint and closed
    // before returning.
    FrAddModels(frame, 1, &model, 0);
    HandleClose(model);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
}

}  // namespace

// With paint {0, 0, 100, 50}: inner left 5, right 96, top 46, bottom 3, centre (50, 25). Anchor
// (120, 30) is beside but not above or below. Near x is 96, near y 46 (30 > 25) and far y 3, so
// only triangle {anchor, (96, 46), (96, 3)} is emitted and the count is 3.
uint32_t MapInfoPointer(const float paint[4], const float anchor[2], float points[4][2], uint16_t indices[6]) {
    // y upwards: the top edge is y1.
    const float left = paint[0] + 5, right = paint[2] - 4, top = paint[3] - 4, bottom = paint[1] - 3;
    const float cx = (paint[0] + paint[2]) / 2, cy = (paint[1] + paint[3]) / 2;
    const bool beside = anchor[0] < left || anchor[0] > right;
    // An anchor outside the inner rectangle both across and up or down gets both triangles, 6
    // indices.
    const bool aboveBelow = anchor[1] > top || anchor[1] < bottom;
    const float nearX = anchor[0] < cx ? left : right, farX = anchor[0] < cx ? right : left;
    const float nearY = anchor[1] > cy ? top : bottom, farY = anchor[1] > cy ? bottom : top;
    points[0][0] = anchor[0], points[0][1] = anchor[1];
    points[1][0] = nearX, points[1][1] = nearY;
    points[2][0] = farX, points[2][1] = nearY;
    points[3][0] = nearX, points[3][1] = farY;
    uint32_t n = 0;
    if (aboveBelow)
        indices[n++] = 0, indices[n++] = 2, indices[n++] = 1;
    if (beside)
        indices[n++] = 0, indices[n++] = 1, indices[n++] = 3;
    return n;
}

uintptr_t MapInfoTabardFrameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiTabardProc;
        return 0;
    case kFrCodePaint.code: {
        const auto* paint = FrWParam(kFrCodePaint, w);
        // The frame goes on the layer being painted, the background: the
        // caret layer (7) shows only on the frame with the keyboard focus.
        if (paint->layers & 0x1) {
            wchar_t name[4];
            FileIdToName(kTabardFrameFile, name);
            FrAddNineGridDefault(m->frame, UiArtFrameRect(m->frame, paint->own), name, {32, 32}, 7, 0, 0,
                                 nullptr);
        }
        break;
    }
    case kFrCodeInsets.code: {
        float* out = FrLParam(kFrCodeInsets, l);
        // All four insets are answered here, without calling the default proc.
        out[0] = 8, out[1] = 5, out[2] = 8, out[3] = 8;
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uint32_t MapInfoShownMap(HFrame panel) {
    // A frame that is not a live panel gives kMapNone.
    for (GmMapInfo* p : s_panels)
        if (p->frame == panel)
            return p->map;
    return kMapNone;
}

uintptr_t GmMapInfoProc(const FrMessage* m, uintptr_t wparam, uintptr_t lparam) {
    if (m->code == kFrCodePreCreate.code) {
        // The product's dialog look under the panel.
        FrCreateRecord* r = FrWParam(kFrCodePreCreate, wparam);
        *r->base = CtlDefDialogProc;
        *r->style |= 0x28;
        return 0;
    }
    // Travel queries, holder broadcasts and destruction are taken here only after the instance
    // object exists, which the userData test checks.
    if (m->code == kMapInfoCodeTravel.code && m->userData && *m->userData) {
        auto* p = UiCtlInstanceGetObject<GmMapInfo>(m);
        *FrLParam(kMapInfoCodeTravel, lparam) = {p->region, p->extra, p->map, p->district};
        return 0;
    }
    if (m->code == kGuCliEventHolders.code && m->userData && *m->userData) {
        UiCtlInstanceGetObject<GmMapInfo>(m)->Refresh();
        return 0;
    }
    if (m->code == kFrCodeDestroy.code && m->userData && *m->userData) {
        GmMapInfo* p = UiCtlInstanceGetObject<GmMapInfo>(m);
        for (uint32_t i = 0; i < s_panels.Count(); ++i)
            if (s_panels[i] == p)
                s_panels.RemoveAtUnordered(i--);
    }
    // Destroy falls through to here as well, so UiCtlInstance handles it after the panel has left
    // s_panels.
    return UiCtlInstance<GmMapInfo>(m, wparam, lparam);
}
