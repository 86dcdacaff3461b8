#pragma once
#include "Agent.h"
#include <cstdint>

// The player's actions, as messages to the game server. Main event context
// only. Each returns the sender's answer (1 handed on, 0 with no game
// connection: dropped and logged) unless a check stops it first:
// - with no own character nothing is sent and 0 is returned;
// - commands that need the character alive return, while it is dead, the
//   complement of its state flags (never 0, so a caller can tell why);
// - commands of explorable areas return the map's instance kind elsewhere;
// - lists longer than the message can carry are refused (0, logged).
// A point is x, y (floats) and its plane word.

struct ChCliPoint {
    float x, y;
    uint32_t plane;
};

enum : uint32_t {
    kChCliSendListMax = 16,      // items, values and compass words per list
    kChCliGuildServiceMax = 4,   // values of a guild service
    kChCliVoteCountMax = 5,
    kChCliVoteTextMax = 31,      // characters; longer texts are cut
    kChCliGuildNameMax = 32,
    kChCliGuildTagMax = 6,
    kChCliAccountNameMax = 122,
};

// Hero and pet commands.
uint32_t ChCliCommandHeroBehaviour(AgentId agent, uint32_t mode);  // mode 0-2
uint32_t ChCliCommandHeroTarget(AgentId agent, AgentId target);
uint32_t ChCliCommandHeroClear(AgentId agent);
uint32_t ChCliCommandHeroSkillSlot(AgentId agent, uint32_t slot);  // slot 0-7
uint32_t ChCliFlagHero(AgentId agent, const ChCliPoint& point);
uint32_t ChCliFlagAllHeroes(const ChCliPoint& point);

// Requests of the in-game windows.
uint32_t ChCliSend25(uint32_t value);
uint32_t ChCliSend26(AgentId agent, uint32_t value);
uint32_t ChCliSend27(AgentId agent, uint32_t value);
uint32_t ChCliSend28(uint32_t value, AgentId agent);
uint32_t ChCliSend2a(AgentId agent, uint32_t value);
uint32_t ChCliSend2b(AgentId agent, uint32_t a, uint32_t b);
uint32_t ChCliSend2c(AgentId agent, uint32_t value);
uint32_t ChCliSend2e();
uint32_t ChCliSend2f(uint32_t value);
uint32_t ChCliSend31(uint32_t value, uint32_t count, const uint32_t* values);
uint32_t ChCliSend32(uint32_t value, uint32_t flag = 1);
uint32_t ChCliSend34();
uint32_t ChCliSend35(uint32_t value);
uint32_t ChCliSelectWeaponSet(uint32_t set);
uint32_t ChCliSend39(AgentId agent);
uint32_t ChCliGuildAddService(uint32_t service, uint32_t kind, uint32_t count, const uint32_t* values);
uint32_t ChCliGuildAdjustFaction(uint32_t a, uint32_t kind, uint32_t b);
uint32_t ChCliGuildRegister(uint32_t value, const wchar_t* name, const wchar_t* tag);
// Five colour and shape bytes, a u16 and a u8.
struct ChCliTabard {
    uint8_t bytes[5];
    uint16_t emblem;
    uint8_t flags;
};
uint32_t ChCliGuildSetTabard(uint32_t value, const ChCliTabard& tabard);
uint32_t ChCliSend3f(AgentId agent, uint32_t value);
uint32_t ChCliSend41(uint32_t value);
uint32_t ChCliSend42(uint32_t value);
uint32_t ChCliSend45(AgentId agent, uint32_t value);
uint32_t ChCliSetSecondaryProfession(AgentId agent, uint32_t profession);
uint32_t ChCliSend48(AgentId agent);
uint32_t ChCliSend4a(uint32_t player);
uint32_t ChCliSend49(uint32_t value);
// Asks to observe the agent (message 0x49). Its field holds one byte: a
// larger agent id is refused (logged) rather than sent as another agent.
uint32_t ChCliSendObserveAgent(AgentId agent);
// Asks the server for a trade with the agent (message 0x4F); the server
// opens it through the trade messages.
uint32_t ChCliSend4f(AgentId agent);
// Items with their quantities (null: none given) and values with theirs.
// Item quantities that all equal the items' current counts are dropped; a
// message without quantities goes as 0x50, else as 0x53.
uint32_t ChCliVendorTransact(uint32_t kind, uint32_t a, uint32_t itemCount, const uint32_t* items,
                             const uint32_t* itemQuantities, uint32_t b, uint32_t valueCount,
                             const uint32_t* values, const uint32_t* valueQuantities);
uint32_t ChCliVendorTradeSend51(uint32_t value);
uint32_t ChCliVendorTradeSend52(uint32_t a, uint32_t b, uint32_t c, uint32_t count1, const uint32_t* list1,
                                uint32_t d, uint32_t count2, const uint32_t* list2);
uint32_t ChCliSetAccountName(uint32_t value, const wchar_t* name);
uint32_t ChCliItemAction(uint32_t a, uint32_t b, uint32_t c);
uint32_t ChCliHeroItemAction(AgentId agent, uint32_t a, uint32_t b, uint32_t c);
uint32_t ChCliSend57(AgentId agent, uint32_t value);
uint32_t ChCliSend58(AgentId agent, uint32_t value);
uint32_t ChCliSend59(uint32_t value);
uint32_t ChCliSetHairStyle(uint32_t value);
uint32_t ChCliSend5d(uint32_t a, uint32_t b);
uint32_t ChCliSetTitle(uint32_t title);
uint32_t ChCliClearTitle();
uint32_t ChCliSkillCaptureSend60();
uint32_t ChCliSkillCaptureSend61(uint32_t value);
uint32_t ChCliCharCreateSend66(uint32_t a, uint32_t b);
// count at most kChCliVoteCountMax.
uint32_t ChCliVote(const wchar_t* text, uint32_t count);

// Uses the skill in the slot (0-7) of the agent's bar on the target: the
// slot's timer when it is not ready, the account's chapter mask when the
// skill's chapter is locked outside the maps that lend every skill, 0 for
// an empty slot.
uint32_t ChCliUseSkill(AgentId agent, uint32_t slot, AgentId target, uint32_t value);

// Movement: the own character moves at once on the display world and the
// server is told. Heading codes 1-8 by the signs of the forward and side
// axes; the move vector is the direction scaled by speed.
uint32_t ChCliHeadingCode(float forward, float side);
void ChCliMoveDirection(const float direction[2], float forward, float speed, float side, uint32_t send);
void ChCliMoveToPoint(const ChCliPoint& point);
void ChCliTurn(float rate);  // -1 to 1
// Tells the server where the own character stands, unless it stands less
// than 1 from the last position sent on the same plane.
uint32_t ChCliSyncPosition();
// The map position message (0x4E): only for a point inside the map and
// while the own character lives.
uint32_t ChCliSendMapPoint(const ChCliPoint& point);
// Kept on the own character, no message: the goal pair while it is alive,
// bit 2 of its action flags whenever it exists.
void ChCliSetOwnGoal(uint32_t a, uint32_t b);
void ChCliSetOwnCharActionFlag(uint32_t set);
