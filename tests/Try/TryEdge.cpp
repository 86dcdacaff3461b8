/*
 * Each case below is a small function that sends one message, or a text and then its delivery, to
 * a GameServerDouble. Every message is a list of words whose first is the message code, with texts
 * and arrays passed as addresses through Ptr. kCases pairs each function with the message and
 * field it stretches, and TryEdgeCases hands out that fixed table.
 */
#include "TryEdge.h"
#include "GameServerDouble.h"
#include "GameServerEnterWorld.h"
#include <iterator>
#include <vector>

namespace {

// Texts and arrays travel in a message word as their address, so each one lives in static storage
// and outlives the call that sends it.
uintptr_t Ptr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The chat text's field takes 122 characters; the line goes to whoever the
// delivery (0x5E) names, on its channel.
constexpr uint32_t kChatMax = 122;
constexpr uint32_t kUnknown16 = 0xFFFF;  // an id in a 16-bit field that no agent, player or party has
constexpr uint32_t kUnknown32 = 0xFFFFFFFFu;

void ChatControlCharacters(GameServerDouble& g, uint32_t player, uint32_t) {
    // The text ends in plain letters, so any part that survives the control characters still
    // shows.
    static const wchar_t kText[] = L"\x01\x02\x07\x08\x1b[31m\t\r\n\x7f\x85\x200e\x202e end";
    g.Send({0x5D, Ptr(kText)});
    g.Send({0x5E, player, 0});
}

void ChatLongestNonLatin(GameServerDouble& g, uint32_t player, uint32_t) {
    // Static storage zeroes the extra element, so the 122 filled characters stay terminated.
    static wchar_t text[kChatMax + 1];
    // The largest index, 121, gives 121 * 37 = 4477, which is below 0x5000, so the modulo never
    // wraps and the characters run from 0x4E00 to 0x5F7D.
    for (uint32_t i = 0; i < kChatMax; ++i)
        text[i] = wchar_t(0x4E00 + i * 37 % 0x5000);
    g.Send({0x5D, Ptr(text)});
    g.Send({0x5E, player, 0});
}

void ChatUnknownSender(GameServerDouble& g, uint32_t, uint32_t) {
    static const wchar_t kText[] = L"from nobody";
    g.Send({0x5D, Ptr(kText)});
    g.Send({0x5E, kUnknown16, 0});
}

void ChatLargestChannel(GameServerDouble& g, uint32_t player, uint32_t) {
    static const wchar_t kText[] = L"on no channel";
    g.Send({0x5D, Ptr(kText)});
    g.Send({0x5E, player, 0xFF});
}

// This delivery has no chat text sent just before it.
void ChatDeliveryAlone(GameServerDouble& g, uint32_t player, uint32_t) { g.Send({0x5E, player, 0}); }

// The visited maps: five counted lists of up to 32 words each.
void VisitedEmpty(GameServerDouble& g, uint32_t, uint32_t) {
    static const uint32_t kNone = 0;
    // Each count is zero, but each list still points at a real zero word rather than at nothing.
    g.Send({0x95, 0, Ptr(&kNone), 0, Ptr(&kNone), 0, Ptr(&kNone), 0, Ptr(&kNone), 0, Ptr(&kNone)});
}

void VisitedLargest(GameServerDouble& g, uint32_t, uint32_t) {
    static uint32_t all[32];
    for (uint32_t& w : all)
        w = kUnknown32;
    g.Send({0x95, 32, Ptr(all), 32, Ptr(all), 32, Ptr(all), 32, Ptr(all), 32, Ptr(all)});
}

void ProfessionUnknownAgent(GameServerDouble& g, uint32_t, uint32_t) { g.Send({0xB8, kUnknown16, 1, 0, 0}); }

void ProfessionLargest(GameServerDouble& g, uint32_t, uint32_t agent) { g.Send({0xB8, agent, 0xFF, 0xFF, 0xFF}); }

void ProfessionTwice(GameServerDouble& g, uint32_t, uint32_t agent) { g.Send({0xB8, agent, 3, 3, 0}); }

void PartyUnknownMember(GameServerDouble& g, uint32_t, uint32_t) { g.Send({0x1D0, 1, kUnknown16, 0}); }

void PartyUnknownParty(GameServerDouble& g, uint32_t player, uint32_t) { g.Send({0x1B7, kUnknown16, player}); }

void HeroWithoutRecord(GameServerDouble& g, uint32_t player, uint32_t) {
    // 0xFFFE lies next to the unknown id but is not equal to it.
    g.Send({0x1C7, 1, player, kUnknown16 - 1, 0xFE, 0});
}

void MoveUnknownAgent(GameServerDouble& g, uint32_t, uint32_t) {
    // Both coordinates go as the bit patterns of floats near the float range's limits.
    g.Send({0x2A, kUnknown32, GameServerWorld::Bits(1e30f), GameServerWorld::Bits(-1e30f), kUnknown16, 0});
}

void StatisticsLargest(GameServerDouble& g, uint32_t, uint32_t) {
    std::vector<uintptr_t> words(16, kUnknown32);
    // The first word of every message is its code, so only the fifteen after it keep the all-ones
    // value.
    words[0] = 0xEA;
    g.Send(words);
}

void MapReadyAgain(GameServerDouble& g, uint32_t, uint32_t) { g.Send({0x193}); }

void CreationStartOnAMap(GameServerDouble& g, uint32_t, uint32_t) { g.Send({0x18F}); }

const TryEdgeCase kCases[] = {
    {"0x5D chat text", "control characters", ChatControlCharacters},
    {"0x5D chat text", "longest, non-Latin", ChatLongestNonLatin},
    {"0x5E chat delivery", "unknown sender", ChatUnknownSender},
    {"0x5E chat delivery", "largest channel", ChatLargestChannel},
    {"0x5E chat delivery", "out of order: no text before it", ChatDeliveryAlone},
    {"0x95 visited maps", "every list empty", VisitedEmpty},
    {"0x95 visited maps", "largest counts, every bit set", VisitedLargest},
    {"0xB8 professions", "unknown agent", ProfessionUnknownAgent},
    {"0xB8 professions", "largest professions", ProfessionLargest},
    {"0xB8 professions", "the same profession twice", ProfessionTwice},
    {"0x1D0 party member", "unknown player", PartyUnknownMember},
    {"0x1B7 party", "unknown party", PartyUnknownParty},
    {"0x1C7 party hero", "a hero with no record", HeroWithoutRecord},
    {"0x2A agent move", "unknown agent, far position", MoveUnknownAgent},
    {"0xEA statistics", "every value largest", StatisticsLargest},
    {"0x193 map ready", "out of order: again on the map", MapReadyAgain},
    {"0x18F creation start", "out of order: on a map", CreationStartOnAMap},
};

}  // namespace

// There are 17 cases, and their order is fixed because a seed picks one by index.
const TryEdgeCase* TryEdgeCases(uint32_t* count) {
    *count = uint32_t(std::size(kCases));
    return kCases;
}
