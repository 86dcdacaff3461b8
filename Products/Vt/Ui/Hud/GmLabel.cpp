/*
 * Shows centred banners of a title and an optional subtitle that fade in, stay a while and fade
 * out, and builds the map-name banner from map, mission, guild and alliance data read through a
 * replaceable services table. GmLabelShow and GmLabelShowMapName fill a GmLabelLook, fade out
 * every live banner, then create a frame whose GmLabelProc hands the look to GmLabelCreate during
 * creation. GmLabelCreate makes two invisible text children, packs the display and fade seconds
 * into the frame's user data and starts timer 0. GmLabelTimer then runs the fades in order.
 * s_labels tracks banners from creation to destruction so that the next banner can fade them out.
 */
#include "GmLabel.h"
#include "Array.h"
#include "ConstMission.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GmApi.h"
#include "GuCli.h"
#include "Log.h"
#include "MsCli.h"
#include "RtlMath.h"
#include "TextApi.h"
#include <algorithm>

namespace {

constexpr const char* kSource = "GmLabel";
// GmLabelShowMapName returns 0 for this one map, whatever its type.
constexpr uint32_t kNoBannerMap = 646;
constexpr float kGap = 12;

// Both table readers answer 0 for an index past the mission table, which GmLabelShowMapName reads
// as "no name" and as "no alliance control".
uint32_t RealMapNameId(uint32_t map) {
    if (map >= ConstMissionTable().Count())
        return 0;
    return ConstMissionGet(map)->nameId;
}
uint32_t RealAllianceControl(uint32_t map) {
    if (map >= ConstMissionTable().Count())
        return 0;
    return ConstMissionGet(map)->allianceControl;
}
// Returns false when the guild client has no record for the map, and then leaves name and tag as
// they were.
bool RealMapHolder(uint32_t map, const wchar_t** name, const wchar_t** tag) {
    GuCliMapGuildRecord holder;
    if (!GuCliGetMapGuildRecord(map, &holder))
        return false;
    *name = holder.name;
    *tag = holder.tag;
    return true;
}
// This is positional aggregate initialization, so the member order must follow GmLabelServices
// field by field.
constexpr GmLabelServices kReal = {MsCliGetMapId,       GmApiGetMapType,   MsCliGetMissionMap, RealMapNameId,
                                   GuCliGetMarkedGuild, GuCliGetGuildName, GuCliGetGuildTag,   RealAllianceControl,
                                   RealMapHolder};
// Points at kReal unless GmLabelSetServices installed doubles; every map-name query goes through
// it.
const GmLabelServices* s_services = &kReal;

// The live labels, sorted by frame handle.
Array<HFrame> s_labels{8};

// Zero, negative and NaN inputs all give 0; the negated comparison is what catches NaN.
uint32_t Whole(float seconds) {
    // Past 65535 seconds the packed word would wrap and the rounding would
    // refuse the value: no banner shows that long anyway.
    if (!(seconds > 0))
        return 0;
    return MathRoundU(std::min(seconds, float(kGmLabelMaxSeconds)));
}

// The user data word holds the display seconds in bits 16 to 31 and the fade seconds in bits 0 to
// 15, as GmLabelCreate writes them; display 6 with fade 2 is stored as 0x00060002.
uint32_t Packed(HFrame label) { return uint32_t(FrGetUserData(label)); }

void GmLabelCreate(HFrame frame, const GmLabelLook* look) {
    FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    s_labels.Add(frame);
    // Sorting again after each Add keeps s_labels ordered by frame handle, as its declaration
    // states.
    std::sort(s_labels.begin(), s_labels.end());
    if (!look)
        AssertFail("a label without its look", kSource, __LINE__);
    // Byte 0 (blue) lands in bits 0 to 7 and byte 3 (alpha) in bits 24 to 31, so the bytes {0, 0,
    // 255, 64} become 0x40FF0000.
    const uint32_t colour = uint32_t(look->colour[0]) | uint32_t(look->colour[1]) << 8 |
                            uint32_t(look->colour[2]) << 16 | uint32_t(look->colour[3]) << 24;
    const struct {
        const uint16_t* text;
        uint32_t font;
    } kLines[2] = {{look->title, 10}, {look->subtitle, look->subtitleFont}};
    for (int32_t id = 0; id < 2; ++id) {
        // An empty subtitle is no text at all.
        const uint16_t* line = kLines[id].text && kLines[id].text[0] ? kLines[id].text : nullptr;
        // Child id 0 is the title and 1 is the subtitle; GmLabelTimer and GmLabelLayout find them
        // by these ids. A null text still creates its child, so both children always exist for the
        // layout's assert.
        HFrame text = FrCreate(frame, 0x24100, id, CtlTextProc, uintptr_t(line), nullptr);
        FrSetFont(text, kLines[id].font);
        // Both lines start fully transparent; only the timer fades make them visible.
        FrSetAlpha(text, 0);
        FrSend(text, kCtlTextSetColour, &colour);
    }
    // Whole rounds both times, so fractions of a second in display or fade are lost from here on.
    FrSetUserData(frame, Whole(look->display) << 16 | Whole(look->fade));
    // Timer 0 fires after the look's delay and starts the sequence in GmLabelTimer.
    FrTimerSet(frame, 0, look->delay);
}

// Timer 0 fades the title in and arms timers 1 and 2. Timer 1 fades the subtitle in one second
// later. Timer 2 fires display seconds after the title began and fades the whole frame out. With
// the map banner's 3 s delay, 6 s display and 2 s fade, the title starts at 3 s, the subtitle at 4
// s and the fade-out at 9 s.
void GmLabelTimer(HFrame frame, uint32_t id) {
    const float display = float(Packed(frame) >> 16), fade = float(Packed(frame) & 0xFFFF);
    switch (id) {
    case 0:
        FrFade(FrGetChild(frame, 0), 0, 1, fade, 0);
        FrTimerSet(frame, 1, 1.0f);
        FrTimerSet(frame, 2, display);
        break;
    case 1:
        FrFade(FrGetChild(frame, 1), 0, 1, fade, 0);
        break;
    case 2:
        FrFade(frame, 1, 0, fade, 1);
        break;
    default:
        break;
    }
}

// Puts the subtitle under the title with kGap between them and centres the pair both ways. The
// title gets the higher y, so y grows upward. With a client height of 600, a title 40 high and a
// subtitle 20 high: y1 = 300 - 36 = 264, so the subtitle spans 264 to 284 and the title 296 to
// 336.
void GmLabelLayout(HFrame frame, const FrLaidOutRecord* r) {
    HFrame title = FrGetChild(frame, 0), subtitle = FrGetChild(frame, 1);
    ASSERT(title && subtitle);
    const float w = r->clientWidth, h = r->clientHeight;
    Vec2 s0 = {0, 0}, s1 = {0, 0};
    FrMeasure(&s0, title, {w, h});
    FrMeasure(&s1, subtitle, {w, h});
    const float y1 = h / 2 - (s0.y + s1.y + kGap) / 2;
    FrSetRect(subtitle, {w / 2 - s1.x / 2, y1}, s1);
    FrSetRect(title, {w / 2 - s0.x / 2, y1 + s1.y + kGap}, s0);
}

// A null name or tag becomes an empty string before encoding, so a guild with a missing tag still
// yields a line.
const uint16_t* GuildLine(const wchar_t* name, const wchar_t* tag) {
    return TextEncodeStringArgs(510, 7, name ? name : L"", 8, tag ? tag : L"", 0);
}
const uint16_t* GuildLine(uint32_t guild) { return GuildLine(s_services->guildName(guild), s_services->guildTag(guild)); }

}  // namespace

// A null pointer restores the real services.
void GmLabelSetServices(const GmLabelServices* services) { s_services = services ? services : &kReal; }

// Kills timers 0 to 2 first, so that a pending fade-in or a scheduled fade-out cannot act on a
// banner that is already leaving. Each label then fades out over one second. After the list is
// cleared, the destroy handler finds nothing to remove for these frames.
void GmLabelFadeAll() {
    for (HFrame label : s_labels) {
        for (uint32_t timer = 0; timer < 3; ++timer)
            FrTimerKill(label, timer);
        FrFade(label, 1, 0, 1.0f, 1);
    }
    s_labels.Clear();
}

// Splits the two halves that GmLabelCreate packed; any frame's user data would be split the same
// way, so the label must be a banner.
void GmLabelGetSeconds(HFrame label, uint32_t* display, uint32_t* fade) {
    *display = Packed(label) >> 16;
    *fade = Packed(label) & 0xFFFF;
}

HFrame GmLabelShow(HFrame parent, int32_t childId, const GmLabelRequest* request) {
    ASSERT(request);
    // The smaller font 8 applies only when there is a non-empty subtitle to show in it; otherwise
    // the subtitle uses font 9.
    const bool small = request->subtitle && request->subtitle[0] && request->smallFont;
    // Requested banners start without delay, show for display seconds (4 when the request gives 0
    // or less) and fade over kGmLabelFade.
    GmLabelLook look = {request->title, request->subtitle, small ? 8u : 9u, {}, 0,
                        request->display > 0 ? request->display : kGmLabelDefaultDisplay, kGmLabelFade};
    for (int i = 0; i < 4; ++i)
        look.colour[i] = request->colour[i];
    // The old banners are faded before the new frame exists, so the new banner is not yet in
    // s_labels and is not faded with them.
    GmLabelFadeAll();
    return FrCreate(parent, 0, childId, GmLabelProc, uintptr_t(&look), nullptr);
}

HFrame GmLabelShowMapName(HFrame parent) {
    const uint32_t map = s_services->mapId();
    const uint32_t type = s_services->mapType(map);
    if (map == kNoBannerMap)
        return 0;
    // Map types 2, 14 and 18 always get a banner; any other type gets one only while missionMap()
    // returns 0.
    if (type != 2 && type != 14 && type != 18 && s_services->missionMap() != 0)
        return 0;
    const uint32_t nameId = s_services->mapNameId(map);
    // A map outside the table, or one with name id 0, is logged at level 2 and gets no banner.
    if (!nameId) {
        LogPrintfA(2, "GmLabelShowMapName(): map %u is not in the map table", map);
        return 0;
    }
    static const struct {
        uint32_t type, text;
    } kSubtitles[] = {{0, 819},    {1, 23682},  {12, 23682}, {15, 23682}, {2, 23681}, {14, 23681},
                      {5, 31435},  {6, 31435},  {7, 818},    {8, 1213},   {9, 820},   {10, 32240},
                      {11, 31434}, {13, 32241}, {18, 71287}, {19, 77605}};
    const uint16_t* subtitle = nullptr;
    uint32_t font = 9;
    // Every row is checked, so a later match would override an earlier one; a type absent from the
    // table leaves the subtitle null.
    for (const auto& row : kSubtitles)
        if (row.type == type)
            subtitle = TextEncodeString(row.text);
    // Type 4 replaces any table subtitle with the guild line in font 8; with no guild known yet,
    // it keeps the table's subtitle.
    if (type == 4) {
        // The hall's guild comes from the server; the game view waits for
        // it, and a banner built before it came shows the name alone.
        if (uint32_t guild = s_services->hallGuild()) {
            subtitle = GuildLine(guild);
            font = 8;
        } else {
            LogPrintfA(2, "GmLabelShowMapName(): guild hall map %u without its guild", map);
        }
    }
    // A map an alliance can hold names its holder beside the kind of map.
    const wchar_t *holder = nullptr, *tag = nullptr;
    if (s_services->allianceControl(map) && s_services->mapHolder(map, &holder, &tag)) {
        const uint16_t* line = GuildLine(holder, tag);
        // With a subtitle, text 33061 receives it as argument 10 and the holder line as argument
        // 11; without one, only the holder line is passed.
        subtitle = subtitle ? TextEncodeStringArgs(33061, 10, subtitle, 11, line, 0)
                            : TextEncodeStringArgs(33061, 11, line, 0);
        font = 8;
    }
    // Map banners wait 3 seconds, stay 6 and fade over kGmLabelFade; their colour bytes stay zero.
    GmLabelLook look = {TextEncodeString(nameId), subtitle, font, {}, 3.0f, 6.0f, kGmLabelFade};
    GmLabelFadeAll();
    return FrCreate(parent, 0, 0, GmLabelProc, uintptr_t(&look), nullptr);
}

uintptr_t GmLabelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Sets style bit 0x80 before creation and returns without calling FrDefProc.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= 0x80;
        return 0;
    // These two codes are answered with 0 and never reach FrDefProc.
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    case kFrCodeCreate.code:
        GmLabelCreate(m->frame, reinterpret_cast<const GmLabelLook*>(*FrWParam(kFrCodeCreate, w)));
        break;
    case kFrCodeDestroy.code:
        // A linear search removes only the first match; a frame already dropped by GmLabelFadeAll
        // is simply not found.
        for (uint32_t i = 0; i < s_labels.Count(); ++i)
            if (s_labels[i] == m->frame) {
                s_labels.RemoveAt(i);
                break;
            }
        break;
    case kFrCodeLaidOut.code:
        GmLabelLayout(m->frame, FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeTimer.code:
        GmLabelTimer(m->frame, FrWParam(kFrCodeTimer, w)->id);
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
