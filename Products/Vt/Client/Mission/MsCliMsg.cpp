#include "ConstColor.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "Log.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "PyCli.h"
#include "TextApi.h"
#include <cstring>
#include <iterator>

using namespace MissionMsg;

// Announcements of mission events, the server's on-screen text, and the
// messages the map client passes straight on to the display.

namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kWhite = 0xFFFFFFFF;

void ShowMessage(const void* text, const void* second, uint32_t colour) {
    const ChCliBannerEvent event = {static_cast<const wchar_t*>(text), static_cast<const wchar_t*>(second), 0,
                                    -1.0f, colour};
    FrBroadcast(kChCliEventBanner, &event);
}

// How an announcement picks its colour.
enum class Colour : uint8_t {
    Default,             // the team's or the side's
    Red,
    White,
    DefaultObservedRed,  // default when observing, else red
    ObservedOwnOther,    // white observing, red own, green other
    OwnObservedOther,    // red own, white observing, green other
};

constexpr uint32_t kNone = 0;     // the column shows nothing
constexpr uint32_t kAsSide = 1;   // observers read the own or other column
constexpr uint32_t kSecondMission = 1;  // the second text names the mission value

struct CAnnouncement {
    uint32_t observing;  // text id, kNone or kAsSide
    bool observingTeam;  // the observer's text names the team
    uint32_t own;
    uint32_t other;
    bool otherTeam;
    Colour colour;
    uint32_t second;  // text id, kSecondMission (own column only) or 0
};

// By event code; the codes past the table, and 13, show nothing.
constexpr CAnnouncement kAnnouncements[] = {
    {kNone, false, 2628, kNone, false, Colour::Red, 0},
    {kNone, false, 2629, kNone, false, Colour::Red, 0},
    {2632, true, 2630, 2631, false, Colour::Default, 0},
    {54520, true, 37712, 54519, false, Colour::Default, 0},
    {kAsSide, false, 2636, 2638, true, Colour::Default, 0},
    {2635, true, 2633, 2634, false, Colour::Default, 0},
    {2640, true, 2639, kNone, false, Colour::DefaultObservedRed, 0},
    {2641, false, 2641, 2641, false, Colour::White, 0},
    {2642, false, 2642, 2642, false, Colour::White, 0},
    {2645, true, 2643, 2644, false, Colour::Default, 0},
    {28139, false, 28139, 28139, false, Colour::Default, 0},
    {54747, true, 54746, 54745, false, Colour::ObservedOwnOther, 0},
    {58608, false, 58608, 58608, false, Colour::OwnObservedOther, 0},
    {kNone, false, kNone, kNone, false, Colour::White, 0},
    {2646, false, 2646, 2646, false, Colour::White, 2653},
    {2647, false, 2647, 2647, false, Colour::White, 0},
    {2649, true, 2648, kNone, false, Colour::Default, kSecondMission},
    {2651, true, 2650, kNone, false, Colour::Default, kSecondMission},
};

bool MapTakesMissionValue() {
    uint32_t type = MsCliGetMapType();
    return type != 0 && type != 3 && type != 16;
}

}  // namespace

uint32_t MsCliOnMsg195(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    uint32_t code = GameMsgReadU32(record, Field(k195, 1));
    uint32_t agent = GameMsgReadU32(record, Field(k195, 2));
    const MsnTeam::CTeam* entry = agent ? MsnTeamFind(&c->teams, agent, 0) : nullptr;
    if ((agent && !entry) || code >= std::size(kAnnouncements))
        return 1;
    const MsnTeam::CTeam* ownEntry = MsnTeamGet(&c->teams, PyCliGetOwnPartyId());
    bool own = ownEntry && ownEntry->key == agent;
    bool observing = (c->stateFlags & MsCli::kStateEntry) != 0;
    // Team 0 is no team: it has neither a colour nor a name of its own.
    uint32_t team = entry ? entry->value1 : 0;
    uint32_t defaultColour = own || observing ? kGreen : kRed;
    if (observing && entry) {
        defaultColour = kGreen;
        if (team)
            ConstColorTeamSecondary(&defaultColour, team);
    }
    const uint16_t* teamName = TextEncodeString(team ? ConstColorTeamNameId(team) : 3);

    const CAnnouncement& a = kAnnouncements[code];
    // Observers read their own column, except where the table sends them
    // to the side of the agent.
    bool observerColumn = observing && a.observing != kAsSide;
    bool ownColumn = !observerColumn && own;
    uint32_t text = observerColumn ? a.observing : ownColumn ? a.own : a.other;
    bool named = observerColumn ? a.observingTeam : !ownColumn && a.otherTeam;
    if (text == kNone)
        return 1;

    uint32_t colour = defaultColour;
    switch (a.colour) {
    case Colour::Default:
        break;
    case Colour::Red:
        colour = kRed;
        break;
    case Colour::White:
        colour = kWhite;
        break;
    case Colour::DefaultObservedRed:
        colour = observing ? defaultColour : kRed;
        break;
    case Colour::ObservedOwnOther:
        colour = observing ? kWhite : own ? kRed : kGreen;
        break;
    case Colour::OwnObservedOther:
        colour = own ? kRed : observing ? kWhite : kGreen;
        break;
    }

    const uint16_t* shown = named ? TextEncodeStringArgs(text, 10, teamName, 0) : TextEncodeString(text);
    const uint16_t* second = nullptr;
    if (a.second == kSecondMission) {
        if (ownColumn && MapTakesMissionValue())
            second = TextEncodeStringArgs(2652, 1, c->missionValue, 0);
    } else if (a.second) {
        second = TextEncodeString(a.second);
    }
    ShowMessage(shown, second, colour);
    return 1;
}

// ---- Server text -------------------------------------------------------------------
// The server sends a long text in pieces and then says how to show it.

uint32_t MsCliOnMsg1B4(const void* record, void*) {
    wchar_t piece[122];
    memcpy(piece, static_cast<const uint8_t*>(record) + Field(k1B4, 1), sizeof piece);
    piece[121] = 0;
    uint32_t length = 0;
    while (piece[length])
        ++length;
    Array<wchar_t>& text = MsCliMainContext()->serverText;
    if (length > kMsCliServerTextMax - text.Count()) {
        LogPrintfA(2, "MsCliOnMsg1B4(): the server text would pass %u characters", kMsCliServerTextMax);
        return 1;
    }
    text.AddRange(piece, length);
    return 1;
}

uint32_t MsCliOnMsg17F(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    uint32_t flag = GameMsgReadU32(record, Field(k17F, 1));
    c->serverText.Add(0);
    // Shown as the message's title: an encoded string.
    if (!TextIsValid(reinterpret_cast<const uint16_t*>(c->serverText.Data()))) {
        LogPrintfA(2, "MsCliOnMsg17F(): the server text is not a valid encoded string");
        c->serverText.Free();
        return 1;
    }
    ShowMessage(c->serverText.Data(), nullptr, flag ? kGreen : kRed);
    c->serverText.Free();
    return 1;
}

uint32_t MsCliOnMsg180(const void*, void*) {
    MsCli::CContext* c = MsCliMainContext();
    c->serverText.Add(0);
    // Shown as a notification's plain text argument, which a character below
    // kTextLiteralFirst would end or split.
    if (!TextIsLiteral(c->serverText.Data())) {
        LogPrintfA(2, "MsCliOnMsg180(): the server text holds a character below U+%04X", kTextLiteralFirst);
        c->serverText.Free();
        return 1;
    }
    FrBroadcast(kMsCliEventServerText, c->serverText.Data());
    c->serverText.Free();
    return 1;
}

// ---- Passed on to the display ----------------------------------------------------------

uint32_t MsCliOnMsg18D(const void* record, void*) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    wchar_t name[20];
    memcpy(name, bytes + Field(k18D, 2), sizeof name);
    name[19] = 0;
    MsCliBlockEvent event = {};
    memcpy(event.block, bytes + Field(k18D, 1), sizeof event.block);
    // The created character's name becomes the own character's name, the
    // last created name the account screens show and the name played, all
    // shown as plain text arguments, which a character below
    // kTextLiteralFirst would end or split. Such a name is not passed on:
    // creation goes on under the name the player typed.
    event.name = name;
    if (!TextIsLiteral(name)) {
        LogPrintfA(2, "MsCliOnMsg18D(): the created character's name holds a character below U+%04X; not taken",
                   kTextLiteralFirst);
        event.name = nullptr;
    }
    event.value = GameMsgReadU32(record, Field(k18D, 3));
    event.count = GameMsgReadU32(record, Field(k18D, 4));
    event.bytes = bytes + Field(k18D, 5);
    FrBroadcast(kMsCliEventBlock, &event);
    return 1;
}

uint32_t MsCliOnMsg18F(const void*, void*) {
    MsCliSend90();
    FrBroadcast(kMsCliEventCharCreate);
    return 1;
}

uint32_t MsCliOnMsg190(const void* record, void*) {
    FrBroadcast(kMsCliEventCreateRefused, GameMsgReadU32(record, Field(k190, 1)));
    return 1;
}

uint32_t MsCliOnMsg191(const void* record, void*) {
    FrBroadcast(kMsCliEventCredits, GameMsgReadU32(record, Field(k191, 1)));
    return 1;
}

uint32_t MsCliOnMsg199(const void* record, void*) {
    const MsCliUnreadFlagEvent event = {0, GameMsgReadU32(record, Field(k199, 1)) == 2};
    FrBroadcast(kMsCliEventUnreadFlag, &event);
    return 1;
}

uint32_t MsCliOnMsg1B6(const void* record, void*) {
    const MsCliSummaryRequestEvent event = {GameMsgReadU32(record, Field(k1B6, 1)),
                                            GameMsgReadU32(record, Field(k1B6, 2)),
                                            GameMsgReadU32(record, Field(k1B6, 3))};
    FrBroadcast(kMsCliEventSummaryRequest, &event);
    return 1;
}
