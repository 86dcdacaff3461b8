#pragma once
#include "Array.h"
#include "BitIo.h"
#include <cstdint>

// Skill and equipment template codes: the short texts that players paste
// into chat and that template files hold. Records go to a bit stream
// (least significant bit first) and the stream to text, six bits a
// character; decoding checks the result against the skill and attribute
// tables. Decoding never asserts on a code's content: a bad code is only
// reported invalid. No state; the records belong to the caller.

struct AcctSkillTemplate {
    uint32_t primary;    // profession 1..10 (0 = none: invalid when decoded)
    uint32_t secondary;  // 0..10, 0 = none
    uint32_t attribCount;  // at most 11 in a valid template
    uint32_t attribIds[12];
    uint32_t attribRanks[12];  // 0..12
    uint32_t skills[8];        // bar slots; 0 = empty, below 3422
};
static_assert(sizeof(AcctSkillTemplate) == 140);

struct AcctEquipItem {
    uint32_t slot;      // 0..8
    uint32_t code;      // PvP item, below 340
    uint32_t modCount;  // 0..3
    uint32_t mods[3];   // PvP upgrades, below 390
    uint32_t dye;       // dye colour 0..13 but 1
};

struct AcctEquipTemplate {
    uint32_t itemCount;  // 0..7
    AcctEquipItem items[7];
};
static_assert(sizeof(AcctEquipTemplate) == 200);

// Result of AcctTemplateDecode.
enum : uint32_t { kAcctTemplateSkill = 0, kAcctTemplateEquip = 1, kAcctTemplateInvalid = 2 };
// Status words of the text forms.
enum : uint32_t { kAcctTemplateStatusInvalid = 0, kAcctTemplateStatusOk = 3 };

// Write the stream without flushing the writer. The template must be one
// the client made: a profession above 10, an attribute count of 12 or
// more, an attribute above 50, a rank above 12 or a skill above 3421 fails
// an assertion, as does an equipment entry the stream cannot carry.
void AcctTemplateEncodeSkill(BitWriter* writer, const AcctSkillTemplate* skill);
void AcctTemplateEncodeEquip(BitWriter* writer, const AcctEquipTemplate* equip);

// True for a valid template of the kind. The record is written as the
// fields are read, so after a false result it holds what was read (an
// attribute count up to 15 among it) and must not be used.
bool AcctTemplateDecodeSkill(AcctSkillTemplate* skill, BitReader* reader);
bool AcctTemplateDecodeEquip(AcctEquipTemplate* equip, BitReader* reader);
// kAcctTemplateSkill or kAcctTemplateEquip for a valid template of that
// kind, else kAcctTemplateInvalid. Only the record of the kind that the
// stream's header names is written.
uint32_t AcctTemplateDecode(BitReader* reader, AcctSkillTemplate* skill, AcctEquipTemplate* equip);

// Appends the stream that the text carries; the first character outside
// the code's alphabet ends it.
void AcctTemplateTextToBits(Array<uint8_t>* bytes, const char* text, uint32_t length);
// Appends the characters of the stream (no terminator).
void AcctTemplateBitsToText(Array<char>* text, const uint8_t* bytes, uint32_t count);

// The code of a template as wide text; text then holds the characters and
// a terminating zero, which its count includes.
void AcctTemplateSkillToText(const AcctSkillTemplate* skill, Array<wchar_t>* text);
void AcctTemplateEquipToText(const AcctEquipTemplate* equip, Array<wchar_t>* text);
// Decode a code typed or pasted by a player. On success true with *status
// kAcctTemplateStatusOk; on failure false, the record all zeros and
// *status kAcctTemplateStatusInvalid. No argument may be null.
bool AcctTemplateSkillFromText(const wchar_t* text, AcctSkillTemplate* skill, uint32_t* status);
bool AcctTemplateEquipFromText(const wchar_t* text, AcctEquipTemplate* equip, uint32_t* status);

// Whether an attribute or skill of the template belongs to its secondary
// profession. The drop form clears an unused secondary and returns what
// the test returned.
bool AcctTemplateUsesSecondary(const AcctSkillTemplate* skill);
bool AcctTemplateDropUnusedSecondary(AcctSkillTemplate* skill);
