#include "ChCliLocal.h"
#include "FriendApi.h"
#include "CharData.h"
#include "CommCli.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "TextApi.h"

using namespace ChCli;

namespace {

constexpr uint32_t kGenderField = 6;    // field of the packed appearance word
constexpr uint32_t kNameArgLow = 13;    // numeric arguments that are player numbers
constexpr uint32_t kNameArgHigh = 15;
constexpr char kInvalidText[] = "Invalid coded string received from server";


// Writes the fragment over the pending text's terminator.
bool AppendFragment(Array<wchar_t>* pending, const uint16_t* text, const char* function) {
    ASSERT(text);
    uint32_t length = 0;
    while (length <= kChCliFragmentMax && text[length])
        ++length;
    if (length > kChCliFragmentMax)
        return ChCliRefuse(function, "fragment longer than %u words", kChCliFragmentMax);
    const uint32_t at = pending->count ? pending->count - 1 : 0;
    if (at + length + 1 > kChCliPendingTextMax)
        return ChCliRefuse(function, "pending text of %u words would pass %u", at + length + 1, kChCliPendingTextMax);
    pending->Resize(at + length + 1);
    for (uint32_t i = 0; i < length; ++i)
        pending->data[at + i] = wchar_t(text[i]);
    pending->data[at + length] = 0;
    return true;
}

const uint16_t* Words(const wchar_t* text) { return reinterpret_cast<const uint16_t*>(text); }

const uint16_t* ResolvePlayer(uint32_t player) { return Words(ChCliGetPlayerName(player)); }

// The raw name of a player in the table, null beyond it or when empty.
const wchar_t* RawName(ChCliContext* c, uint32_t player) {
    if (player >= c->players.count)
        return nullptr;
    const wchar_t* name = c->players.data[player].name;
    return name && *name ? name : nullptr;
}

// The friend list decides, unless the links name another judge.
bool Ignored(const wchar_t* name) {
    if (!name)
        return false;
    auto isIgnored = ChCliGetLinks().isIgnored;
    return isIgnored ? isIgnored(name) != 0 : FriendIsIgnored(name) != 0;
}

enum class Sender { Chat, Agent, Named, Player };

struct Closing {
    Sender sender;
    uint32_t player;      // Chat, Player
    const wchar_t* name;  // Named
};

// The checks and the resolution that every chat line goes through: the
// resolved text to show, or null when the line shows nothing (*refused tells
// a bad text from a dropped or empty line). The pending text is emptied by
// the caller after the broadcast.
const uint16_t* CloseChat(ChCliContext* c, const Closing& line, const char* function, bool* refused) {
    *refused = false;
    // With nothing pending the line is empty: nothing to show.
    if (!c->chatText.count)
        return nullptr;
    const uint16_t* text = Words(c->chatText.data);
    if (!TextIsValid(text)) {
        c->chatText.Clear();
        *refused = true;
        ChCliRefuse(function, "%s", kInvalidText);
        return nullptr;
    }
    const wchar_t* sender = nullptr;
    if ((line.sender == Sender::Chat || line.sender == Sender::Player) && line.player)
        sender = RawName(c, line.player);
    else if (line.sender == Sender::Named)
        sender = line.name;
    if (Ignored(sender)) {
        c->chatText.Clear();
        return nullptr;
    }
    const uint16_t* resolved = TextResolveDeferred(text, kNameArgLow, kNameArgHigh, ResolvePlayer);
    if (line.sender == Sender::Chat) {
        const uint32_t speaker = line.player ? line.player : c->ownPlayerNumber;
        if (speaker && speaker < c->players.count) {
            const uint32_t word = c->players.data[speaker].appearance[3];
            resolved = TextEncodeAppend(resolved, CharDataAppearanceGet(kGenderField, word) ? kChCliTextFemale
                                                                                                : kChCliTextMale);
        }
    }
    return resolved;
}

// The chat window shows a line's name and tag as plain text arguments,
// which a character below kTextLiteralFirst would end or split. The field
// holds at most room characters.
bool Literal(const wchar_t* text, uint32_t room, const char* function) {
    for (uint32_t i = 0; i < room && text[i]; ++i) {
        if (uint16_t(text[i]) < kTextLiteralFirst)
            return ChCliRefuse(function, "a name or tag holds a character below U+%04X", kTextLiteralFirst);
    }
    return true;
}

}  // namespace

bool ChCliRecvChatFragment(const uint16_t* text) {
    return AppendFragment(&ChCliContextGet()->chatText, text, "ChCliRecvChatFragment");
}

bool ChCliRecvDialogueFragment(const uint16_t* text) {
    return AppendFragment(&ChCliContextGet()->dialogText, text, "ChCliRecvDialogueFragment");
}

bool ChCliRecvChatLine(uint32_t player, uint32_t channel) {
    ChCliContext* c = ChCliContextGet();
    bool refused;
    const uint16_t* text = CloseChat(c, {Sender::Chat, player, nullptr}, "ChCliRecvChatLine", &refused);
    if (text) {
        const CommCliChatLine event = {channel, text};
        FrBroadcast(kCommCliEventChatLine, &event);
    }
    c->chatText.Clear();
    return !refused;
}

bool ChCliRecvAgentLine(AgentId agent, uint32_t channel, const wchar_t* tag) {
    ASSERT(tag);
    ChCliContext* c = ChCliContextGet();
    if (!Literal(tag, 8, "ChCliRecvAgentLine")) {
        c->chatText.Clear();
        return false;
    }
    bool refused;
    const uint16_t* text = CloseChat(c, {Sender::Agent, 0, nullptr}, "ChCliRecvAgentLine", &refused);
    if (text) {
        const ChCliAgentLineEvent event = {channel, text, tag, agent, 0};
        FrBroadcast(kChCliEventAgentLine, &event);
    }
    c->chatText.Clear();
    return !refused;
}

bool ChCliRecvNamedLine(uint32_t channel, const wchar_t* name, const wchar_t* tag) {
    ASSERT(name && tag);
    ChCliContext* c = ChCliContextGet();
    if (!Literal(name, 32, "ChCliRecvNamedLine") || !Literal(tag, 6, "ChCliRecvNamedLine")) {
        c->chatText.Clear();
        return false;
    }
    bool refused;
    const uint16_t* text = CloseChat(c, {Sender::Named, 0, name}, "ChCliRecvNamedLine", &refused);
    if (text) {
        const ChCliNamedLineEvent event = {channel, text, name, tag};
        FrBroadcast(kChCliEventNamedLine, &event);
    }
    c->chatText.Clear();
    return !refused;
}

bool ChCliRecvPlayerLine(uint32_t player, uint32_t channel) {
    ChCliContext* c = ChCliContextGet();
    bool refused;
    const uint16_t* text = CloseChat(c, {Sender::Player, player, nullptr}, "ChCliRecvPlayerLine", &refused);
    if (text) {
        const ChCliPlayerLineEvent event = {channel, text, player};
        FrBroadcast(kChCliEventPlayerLine, &event);
    }
    c->chatText.Clear();
    return !refused;
}

bool ChCliRecvDialogueLine(AgentId agent) {
    ChCliContext* c = ChCliContextGet();
    if (c->ownCharacter)
        ChCliFaceAgent(c->ownCharacter, agent);
    // The dialogue text goes on as received: the dialogue window checks it.
    const ChCliDialogueLineEvent event = {1, agent, c->dialogText.count ? Words(c->dialogText.data) : nullptr};
    FrBroadcast(kChCliEventDialogueLine, &event);
    c->dialogText.Clear();
    return true;
}
