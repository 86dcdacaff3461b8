/*
 * Builds the popup item that announces an unlock (a hero, an item, a mission or a skill) and tells
 * of it in the chat. The window procedure hands creation to CUnlockBlurbItem, which reads the
 * GmUnlockRecord whose address is in the create parameter. From that record and the constant
 * tables it makes a title, a name, a description and at most one picture child. OnMeasure and
 * OnSizeChanged lay these out as a picture column beside a text column. Display time is either
 * fixed when there is no description, or set once the description text is decoded. Outside work
 * goes through the s_services table, and callers are expected to check a record with
 * GmUnlockRecordUsable before the item reads it.
 */
#include "GmPopup.h"
#include "Array.h"
#include "CommCli.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "ConstSkill.h"
#include "Cps.h"
#include "CtlImage.h"
#include "CtlTextMl.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "GmApi.h"
#include "GmCtlSkImage.h"
#include "GmDoll.h"
#include "GmPopupItem.h"
#include "GmSkHelpers.h"
#include "GrMaterial.h"
#include "Handle.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiCtlTip.h"
#include "UiFrameQueue.h"
#include "AcctCliApi.h"
#include <algorithm>
#include <cstddef>

// The account client's upgrade notice is the item blurb's record.
static_assert(offsetof(GmUnlockItemRecord, upgrade) == offsetof(AcctCliUpgradeNotice, upgrade) &&
              offsetof(GmUnlockItemRecord, name) == offsetof(AcctCliUpgradeNotice, name) &&
              offsetof(GmUnlockItemRecord, description) == offsetof(AcctCliUpgradeNotice, description) &&
              offsetof(GmUnlockItemRecord, texture) == offsetof(AcctCliUpgradeNotice, image) &&
              sizeof(GmUnlockItemRecord) == sizeof(AcctCliUpgradeNotice));

// The unlock blurb: a hero, an item, a mission or a skill that became
// available, with its picture, its name and description, announced in the
// chat when it shows. The records are the account client's and the map
// client's unlock events, read during their broadcast: everything the item
// keeps is copied or re-made from the tables.

namespace {

constexpr uint32_t kTitleStyle = 0x80300, kNameStyle = 0x80300, kDescriptionStyle = 0x300;
constexpr uint32_t kTitleFont = 9, kNameFont = 8, kDescriptionFont = 0;
constexpr uint32_t kNameColour = 0xFFFFEAB8u;  // bytes 184, 234, 255, 255
constexpr uint32_t kDollStyle = 0xD000, kPictureStyle = 0x2000;
constexpr float kPictureGap = 8, kTitleGap = 2, kNameGap = 4, kDescriptionMinWidth = 200;
constexpr uint32_t kChatChannel = 10;
// Both tables are indexed by the record's kind, so a kind must be below kGmUnlockKinds;
// GmUnlockRecordUsable rejects any other.
constexpr uint32_t kTitles[kGmUnlockKinds] = {0xD9E9, 0x482, 0x483, 0x484};
constexpr uint32_t kChatTexts[kGmUnlockKinds] = {0xD9EA, 0x485, 0x486, 0x487};

// The composite is made with a zero vector and no callbacks; a null result still gets a doll frame
// in OnCreate.
HHandle RealHeroComposite(uint32_t a, uint32_t b) { return CpsCreateComposite(a, b, {0, 0, 0}, nullptr, nullptr); }
// Wraps the loaded UI texture in a single-stage material and closes the texture reference
// afterwards. Returns null when the texture fails to load, which OnCreate logs before showing the
// item without a picture.
HHandle RealItemMaterial(uint32_t fileId) {
    HGrTexture texture = CpsLoadUiTextureFlags(fileId, 0);
    if (!texture)
        return nullptr;
    const uint32_t op = 7, stageFlags = 18;
    HHandle material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    return material;
}
const GmUnlockServices kReal = {RealHeroComposite, RealItemMaterial, CommCliShowMessage};
// Points at the real services until GmUnlockSetServices swaps in another table; every outside call
// the item makes goes through this pointer.
const GmUnlockServices* s_services = &kReal;

class CUnlockBlurbItem : public GmPopupItem {
public:
    uint32_t kind = 0;
    // OnCreate appends a terminating zero, so Data() is always a zero-terminated string for the
    // chat line's argument, even when the name is empty.
    Array<uint16_t> name{32};  // the name's encoded text, for the chat line

    // Each kind creates at most one of these four children, so the first one found is the picture.
    // An item whose material failed has none and returns 0, and measure and layout then drop the
    // picture column.
    HFrame Picture() const {
        for (int32_t id : {kGmUnlockChildImage, kGmUnlockChildDoll, kGmUnlockChildSkill, kGmUnlockChildMission})
            if (HFrame f = FrGetChild(frame, id))
                return f;
        return 0;
    }
    // Items use 52 by 64, the same rectangle the item image is given in OnCreate; every other kind
    // uses a 64 by 64 square.
    Vec2 PictureSize() const { return kind == kGmUnlockItem ? Vec2{52, 64} : Vec2{64, 64}; }

    void OnCreate(const uintptr_t* create) override {
        // The record is read only during this call: text is copied into name or handed to the text
        // children, and the picture is rebuilt from table rows and ids.
        const auto* data = reinterpret_cast<const GmUnlockRecord*>(create[0]);
        kind = data->kind;
        FrAddHandler(frame, UiCtlTipProc, 0);
        const uint16_t* title = TextEncodeString(kTitles[kind]);
        const uint16_t *nameText = nullptr, *description = nullptr;
        switch (kind) {
        // Heroes take their name and first text from the hero table row, and their picture from a
        // doll showing the composite built from the record's two parts.
        case kGmUnlockHero: {
            const auto* hero = static_cast<const GmUnlockHeroRecord*>(data->record);
            const ConstChar::CHero* row = ConstHeroGet(hero->hero);
            nameText = TextEncodeString(row->nameId);
            description = TextEncodeString(row->textIds[0]);
            HHandle composite = s_services->heroComposite(hero->partA, hero->partB);
            // The doll is made even when no composite was returned, so Picture still finds it and
            // the 64 by 64 column is kept.
            HFrame doll = FrCreate(frame, kDollStyle, kGmUnlockChildDoll, GmDollProc, 0, nullptr);
            if (composite) {
                FrSend(doll, kGmDollSetModel, &composite);
                HandleClose(composite);
            }
            // The doll starts invisible, matching the item's alpha of 0 set at the end of
            // OnCreate; OnTimeStep then copies the item's alpha to it.
            const float opacity = 0;
            FrSend(doll, kGmDollSetOpacity, &opacity);
            const GmDollColour colour = {{0xFF, 0xFF, 0xFF, 0xFF}, 1};
            FrSend(doll, kGmDollSetColour, &colour);
            const GmDollFraming framing = {0, 0, kGmDollNoPreset};
            FrSend(doll, kGmDollSetFraming, &framing);
            const GmDollPose pose = {3, 1};
            FrSend(doll, kGmDollSetPose, &pose);
            // The figure fades with the item: each time step hands it the
            // item's opacity.
            FrRegisterBroadcast(frame, kFrCodeTimeStep);
            break;
        }
        case kGmUnlockItem: {
            const auto* item = static_cast<const GmUnlockItemRecord*>(data->record);
            nameText = item->name;
            description = item->description;
            // With no description the display time is fixed here, and Measured later returns early
            // because display is no longer 0.
            if (!description)
                display = kGmPopupItemNoDescriptionSeconds;
            if (item->texture) {
                if (HHandle material = s_services->itemMaterial(item->texture)) {
                    HFrame image = FrCreate(frame, kPictureStyle, kGmUnlockChildImage, CtlImgProc, 0, nullptr);
                    // The material is drawn into 52 by 64, the size PictureSize reports for items.
                    const CtlImgImage picture = {material, {1, 1}, {0, 0}, {52, 64}};
                    FrSend(image, kCtlImgSetImage, &picture);
                    HandleClose(material);
                } else {
                    // The item still shows; with no picture child the text takes the full width.
                    LogPrintfA(2, "GmUnlockBlurbItemProc(): item picture %u cannot be loaded; shown without it",
                               item->texture);
                }
            }
            break;
        }
        case kGmUnlockMission: {
            const auto* mission = static_cast<const GmUnlockMissionRecord*>(data->record);
            const ConstMission::CMap* row = ConstMissionGet(mission->map);
            nameText = TextEncodeString(row->nameId);
            description = TextEncodeString(row->descriptionId);
            // The mission image receives the address of a local copy of the map id as its create
            // parameter.
            const uint32_t map = mission->map;
            FrCreate(frame, kPictureStyle, kGmUnlockChildMission, UiMissionImageProc, uintptr_t(&map), nullptr);
            break;
        }
        default: {
            const auto* skill = static_cast<const GmUnlockSkillRecord*>(data->record);
            nameText = TextEncodeString(ConstSkillGet(skill->skill)->nameId);
            // Skills take their description from GmSkDescribe rather than from a table text id.
            description = GmSkDescribe(skill->skill);
            HFrame image = FrCreate(frame, 0, kGmUnlockChildSkill, GmCtlSkImageProc, 0, nullptr);
            FrSend(image, kGmSkImageSetSkillTyped, skill->skill);
            break;
        }
        }
        // Copies the name up to its terminator; a null name adds nothing, so only the zero is
        // stored.
        for (const uint16_t* w = nameText; w && *w; ++w)
            name.Add(*w);
        name.Add(0);
        Text(kGmUnlockChildTitle, kTitleStyle, kTitleFont, title);
        HFrame n = Text(kGmUnlockChildName, kNameStyle, kNameFont, nameText);
        FrSend(n, kCtlTextMlSetColour, &kNameColour);
        FrSetUserData(n, kind);
        Text(kGmUnlockChildDescription, kDescriptionStyle, kDescriptionFont, description);
        // The item starts fully transparent.
        FrSetAlpha(frame, 0);
    }
    // Makes a multi-line text child with the given style and font and clears every mouse flag on
    // it, so clicks are not taken by the text. A null text leaves the child empty, though it is
    // still laid out.
    HFrame Text(int32_t id, uint32_t style, uint32_t font, const uint16_t* text) {
        HFrame f = FrCreate(frame, style, id, CtlTextMlProc, 0, nullptr);
        FrSetFont(f, font);
        FrMouseSetFlags(f, 0, 0xFFFFFFFFu);
        if (text)
            CtlTextMlSetText(f, text);
        return f;
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        // The display time depends on the decoded description, so it is computed only once the
        // description child reports that it has decoded its text.
        if (notify->childId == kGmUnlockChildDescription && notify->code == kCtlTextMlNotifyDecoded.code)
            Measured();
    }
    void OnTimeStep(const FrTimeStepRecord*) override {
        if (HFrame doll = FrGetChild(frame, kGmUnlockChildDoll)) {
            const float opacity = FrGetAlpha(frame);
            FrSend(doll, kGmDollSetOpacity, &opacity);
        }
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // A double click on the announcement puts it away, as a dialogue
        // balloon does.
        if (mouse->button == 0 && (mouse->doubleClick & 1) && mouse->over)
            FrDestroy(frame);
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        // The picture sits at x0 against y1, and the text column starts after it plus kPictureGap,
        // never past x1. For example, an item 300 wide puts its text at x 60 with width 240. The
        // title is placed against y1, the name next to it, and the description fills what is left
        // down to y0, with a height of at least 0.
        FrRect rect = {0, 0, laid->clientWidth, laid->clientHeight};
        if (HFrame picture = Picture()) {
            const Vec2 p = PictureSize();
            FrSetRect(picture, {rect.x0, rect.y1 - p.y}, p);
            rect.x0 = std::min(rect.x1, rect.x0 + p.x + kPictureGap);
        }
        const float width = rect.x1 - rect.x0;
        float top = rect.y1;
        auto place = [&](int32_t id, float gap) {
            HFrame f = FrGetChild(frame, id);
            Vec2 size{};
            FrMeasure(&size, f, {width, 0});
            FrSetRect(f, {rect.x0, top - size.y}, {width, size.y});
            top -= size.y + gap;
        };
        place(kGmUnlockChildTitle, kTitleGap);
        // After the name the gap is the item's font height, the same amount OnMeasure adds after
        // the description.
        place(kGmUnlockChildName, FrFontGetHeight(FrGetFont(frame)));
        HFrame description = FrGetChild(frame, kGmUnlockChildDescription);
        FrSetRect(description, {rect.x0, rect.y0}, {width, std::max(0.0f, top - rect.y0)});
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        // Width is the wider of title and name, and the description is measured at least 200 wide.
        // For example, a title of 120 by 20 and a name of 100 by 18 give 120 by 42 (with the gap
        // of 4). A description of 200 by 40 then gives 200 by 82 plus the font height. An item
        // picture adds 60 to the width and raises the height to at least 64.
        const float available = measure->availableWidth;
        Vec2 size{}, part{};
        FrMeasure(&size, FrGetChild(frame, kGmUnlockChildTitle), {available, 0});
        FrMeasure(&part, FrGetChild(frame, kGmUnlockChildName), {available, 0});
        size.x = std::max(size.x, part.x);
        size.y += part.y + kNameGap;
        FrMeasure(&part, FrGetChild(frame, kGmUnlockChildDescription), {std::max(size.x, kDescriptionMinWidth), 0});
        size.x = std::max(size.x, part.x);
        size.y += part.y + FrFontGetHeight(FrGetFont(frame));
        if (Picture()) {
            const Vec2 p = PictureSize();
            size.x += p.x + kPictureGap;
            size.y = std::max(size.y, p.y);
        }
        *measure->size = size;
    }

    void Measured() {
        // Runs only while no display time is set, so items without a description keep their fixed
        // time. The shown description, or an empty string when there is none, gives a reading time
        // that is turned into display seconds for the base class.
        if (display != 0)
            return;
        Array<wchar_t> shown;
        CtlTextMlGetText(FrGetChild(frame, kGmUnlockChildDescription), &shown);
        GmPopupItem::Measured(GmPopupUnlockDisplaySeconds(GmApiTextReadTime(shown.Count() ? shown.Data() : L"")));
    }

protected:
    void Shown() override {
        // The chat line takes the kind's text with the stored name as its argument; then the
        // item's window is activated.
        s_services->showMessage(kChatChannel, TextEncodeStringArgs(kChatTexts[kind], 10, name.Data(), 0));
        FrActivateWindow(frame);
    }
};

}  // namespace

const GmUnlockServices* GmUnlockGetServices() { return s_services; }
// Passing null restores the real services.
void GmUnlockSetServices(const GmUnlockServices* services) { s_services = services ? services : &kReal; }

uintptr_t GmUnlockBlurbItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return GmPopupItemProc<CUnlockBlurbItem, true>(m, w, l);
}

// The check OnCreate relies on, since OnCreate reads the tables without checks of its own. The
// record must be present and the kind in range, and hero, mission and skill ids must fall inside
// their tables. Skill 0 and a mission with a zero value are rejected. Items need a valid name,
// plus a valid description if one is given.
bool GmUnlockRecordUsable(const GmUnlockRecord& r) {
    if (!r.record || r.kind >= kGmUnlockKinds)
        return false;
    switch (r.kind) {
    case kGmUnlockHero: {
        const uint32_t hero = static_cast<const GmUnlockHeroRecord*>(r.record)->hero;
        return hero < ConstHeroTable().Count();
    }
    case kGmUnlockItem: {
        const auto* item = static_cast<const GmUnlockItemRecord*>(r.record);
        return item->name && TextIsValid(item->name) && (!item->description || TextIsValid(item->description));
    }
    case kGmUnlockMission: {
        const auto* mission = static_cast<const GmUnlockMissionRecord*>(r.record);
        return mission->value && mission->map < ConstMissionTable().Count();
    }
    default: {
        const uint32_t skill = static_cast<const GmUnlockSkillRecord*>(r.record)->skill;
        return skill && skill < ConstSkillTable().Count();
    }
    }
}
