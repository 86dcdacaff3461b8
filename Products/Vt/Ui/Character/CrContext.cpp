/*
 * Holds the state that the creation pages share and turns their choices into requests to the game
 * server through a swappable table of service functions. Pages call the setters. Each setter
 * changes the context and broadcasts a creation event only when something changed, capturing
 * CrContextCanCreate before the change so kCrEvtCreateRule fires only when that rule flips.
 * Profession and dye requests begin a wait. While the wait lasts, or while the spacing since the
 * last request has not run out, later choices are parked as a pending profession or a queued slot
 * bit. CrContextPoll sends them one at a time, and the server answers (CrContextOnProfession,
 * CrContextOnItemAdded, CrContextOnItemRemoved) end the wait. Appearance words pack eight bit
 * fields, and option indices are translated to stored values per set, sex and profession.
 */
#include "CrContext.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "Cps.h"
#include "EdError.h"
#include "ExeTime.h"
#include "File.h"
#include "FrBroadcast.h"
#include "GcApi.h"
#include "ItCli.h"
#include "Log.h"
#include "Mem.h"
#include "MsCli.h"
#include "PrApi.h"
#include "Random.h"
#include "SndApi.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiIcon.h"
#include <cstring>

namespace {

// Context slots 7 and 8 map here, and ItemEquipSlot answers it for unknown items; kNoIcon is the
// icon answer for equipment slots without a download icon.
constexpr uint32_t kNoEquipSlot = 9;
constexpr uint32_t kNoIcon = 8;
constexpr uint32_t kMusicLayer = 4;

// Context slot -> equipment slot; slots 0-4 are the coloured outfit
// pieces (head, torso, legs, hands, feet), 5 and 6 the weapons.
constexpr uint32_t CrSlotMap[kCrSlotCount] = {4, 2, 3, 6, 5, 0, 1, kNoEquipSlot, kNoEquipSlot};
// Equipment slot -> download icon: weapons never show one.
constexpr uint32_t kEquipIcon[kCrSlotCount] = {kNoIcon, kNoIcon, 2, 3, 4, 5, 6, 2, 2};

// Indexed by profession; profession 0 has theme 0, and PageMusic passes the entry to setMusic.
constexpr uint32_t kThemes[11] = {0,          0xBD8403A2, 0xBFC032E8, 0x84342CB6, 0x4362D1C8, 0xC7B94686,
                                  0x57339EEC, 0xA068CDB1, 0xD22A5138, 0xBD6A64DC, 0xBEC4444D};

// {shift, width} of the eight fields.
constexpr uint8_t kFields[8][2] = {{15, 5}, {10, 5}, {24, 6}, {20, 4}, {30, 2}, {1, 4}, {0, 1}, {5, 5}};

// Flag preferences that creation sets: the weapon bar's slots 1 to 4.
enum : uint32_t { kPrefSlot1 = 13, kPrefSlot2 = 14, kPrefSlot3 = 15, kPrefSlot4 = 16 };

// Composite part kinds of faces and hair styles, by sex.
constexpr uint32_t kPartFaces[2] = {11, 10};
constexpr uint32_t kPartHair[2] = {13, 12};

// Adapters that give the service table entries of its own signatures over the client calls.
void SendProfession(uint32_t chapter, uint32_t profession) { ChCliCharCreateSend66(chapter, profession); }
void SendDye(uint32_t equipSlot, uint32_t colour) { ItCliRequest8A(equipSlot, colour); }
void SendCreate(const wchar_t* name, const uint8_t value[8]) { MsCliSend91(name, value); }
void SetMusic(uint32_t layer, uint32_t state) { SndSetMusicState(int32_t(layer), int32_t(state)); }
// Slot 9 or above, or a player with no inventory yet, answers 0; the visibility output of the item
// client is read into a local and dropped.
uint32_t EquippedItem(uint32_t equipSlot) {
    if (equipSlot >= kNoEquipSlot || !ItCliHasPlayerInventory())
        return 0;
    uint32_t shown = 0;
    return ItCliGetEquippedItem(ItCliGetPlayerInventoryId(), equipSlot, &shown);
}
// The equipment slot of an item the server announced: one the item client
// does not hold is in none.
uint32_t ItemEquipSlot(uint32_t item) {
    if (!ItCliItemExists(item)) {
        LogPrintfA(2, "CrContextOnItemAdded(): item %u from the server is not known; ignored", item);
        return kNoEquipSlot;
    }
    return ItCliGetItemEquipSlot(item);
}
// Only the count of the composite list is kept; the list itself is not used.
uint32_t PartCount(uint32_t kind, uint32_t set, uint32_t profession) {
    uint32_t count = 0;
    CpsGetCompositeList(kind, set, profession, &count);
    return count;
}
// FileIdToName fills a three-character buffer, which is passed on as the sound's name.
void PlaySound(uint32_t fileId) {
    wchar_t name[3];
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}

uint32_t PlayerAgent() { return ChCliGetControlledAgentId(); }
// Answers 0 past the last character. The name is copied whole and then cut at 19, so a name that
// fills the buffer still ends in a terminator; the deleted marker is the character's state field.
uint32_t Character(uint32_t index, wchar_t name[20], uint32_t* deleted) {
    GcApi::CCharacter c;
    if (!GcGetCharacterByIndex(index, &c))
        return 0;
    std::memcpy(name, c.name, sizeof c.name);
    name[19] = 0;
    *deleted = c.state;
    return 1;
}

// Aggregate initialisation is positional: this order must match the field order of CrServices
// exactly, or each pointer lands in the wrong member.
const CrServices kReal = {SendProfession, SendDye,      SendCreate,     SetMusic,  PrSetFlag, TextSetFeminine,
                          RandomU32,      UiIconForgetItemIcon, EquippedItem, ItemEquipSlot, PartCount,
                          PlaySound,      PlayerAgent,  Character,      PrGetString, PrSetString, GcPlayCharacter};
// One table for the whole process, shared by every context; CrSetServices swaps it for tests.
const CrServices* s_services = &kReal;

// Packs the combination into 0-65; for example set 2, sex 1, profession 10 gives 44 + 11 + 10 =
// 65, the last entry of defaults.
uint32_t Index(uint32_t set, uint32_t sex, uint32_t profession) {
    ASSERT(set < 3 && sex < 2 && profession < 11);
    return set * 22 + sex * 11 + profession;
}

uint32_t Now() { return ExeTimeGetMs(); }
// Milliseconds since a stamp of the wrapping clock.
int32_t Age(uint32_t stamp) { return ExeTimeDiff(Now(), stamp); }

// Options of the colour tables: the whole range of the set and profession.
uint32_t ColourCount(uint32_t field, uint32_t set, uint32_t profession) {
    // Colour tables take no sex. The list pointer is ignored, and out-of-range sets or professions
    // have no options, so the caller sees 0.
    if (set > 2 || profession > 10)
        return 0;
    uint32_t count = 0;
    if (field == kCrFieldHairColour)
        ConstColorHairGet(set, 0, profession, &count);
    else
        ConstColorSkinGet(set, 0, profession, &count);
    return count;
}

// The sex is masked to 0 or 1 so the part-kind table is never read out of range.
uint32_t FaceCount(uint32_t set, uint32_t sex, uint32_t profession) {
    return s_services->partCount(kPartFaces[sex & 1], set, profession);
}

// Callers take CrContextCanCreate before their change and pass it here, so the event fires only
// when the rule actually flipped.
void BroadcastCreateRule(uint32_t before, const CCrContext* context) {
    if (before != CrContextCanCreate(context))
        FrBroadcast(kCrEvtCreateRule);
}

// Music follows the profession only while the profession page is showing; other pages leave the
// music as it is.
void PageMusic(const CCrContext* context) {
    if (context->page == kCrPageProfession)
        s_services->setMusic(kMusicLayer, CrProfessionTheme(context->profession));
}

// Asserts that no request is outstanding, so each path that sends must first check waiting (or,
// like Poll, return while it is set).
void BeginWait(CCrContext* context) {
    ASSERT(!context->waiting);
    uint32_t before = CrContextCanCreate(context);
    context->waiting = 1;
    BroadcastCreateRule(before, context);
}

void EndWait(CCrContext* context) {
    // Answers come from the server: one with nothing outstanding only ends
    // a wait that is not there.
    uint32_t before = CrContextCanCreate(context);
    context->waiting = 0;
    BroadcastCreateRule(before, context);
}

// A reference into defaults, so assigning through it rewrites the word of the current set, sex and
// profession.
uint32_t& Current(CCrContext* context) {
    return context->defaults[Index(context->set, context->sex, context->profession)];
}

// Equipment slot 9 never matches, even though context slots 7 and 8 map to it; for example
// equipment slot 0 answers context slot 5.
int32_t FindSlotOfEquip(uint32_t equipSlot) {
    for (uint32_t s = 0; s < kCrSlotCount; ++s)
        if (CrSlotMap[s] == equipSlot && equipSlot != kNoEquipSlot)
            return int32_t(s);
    return -1;
}

}  // namespace

void CrSetServices(const CrServices* services) { s_services = services ? services : &kReal; }
const CrServices* CrGetServices() { return s_services; }
const CrServices& CrRealServices() { return kReal; }

uint32_t CrSlotEquipSlot(uint32_t slot) {
    ASSERT(slot < kCrSlotCount);
    return CrSlotMap[slot];
}

// Out-of-range equipment slots also answer kNoIcon.
uint32_t CrSlotDownloadIcon(uint32_t equipSlot) { return equipSlot < kCrSlotCount ? kEquipIcon[equipSlot] : kNoIcon; }

uint32_t CrProfessionTheme(uint32_t profession) { return profession < 11 ? kThemes[profession] : 0; }

// Example for the body scale, field {1, 4}: bits 1-4 holding 10 (binary 1010) have bit 3 set, so
// the value is sign-extended to 0xFFFFFFFA, which reads as -6.
uint32_t CrAppearanceGetField(uint32_t word, uint32_t field) {
    ASSERT(field < 8);
    uint32_t width = kFields[field][1];
    uint32_t value = (word >> kFields[field][0]) & ((1u << width) - 1);
    if (field == kCrFieldBodyScale && (value & 8))
        value |= ~0xFu;
    return value;
}

// Shifting and then masking drops any bits of value wider than the field, so a sign-extended -6 is
// stored as 10 in the body scale's four bits.
uint32_t CrAppearanceSetField(uint32_t word, uint32_t field, uint32_t value) {
    ASSERT(field < 8);
    uint32_t mask = ((1u << kFields[field][1]) - 1) << kFields[field][0];
    return (word & ~mask) | ((value << kFields[field][0]) & mask);
}

// Only face, hair style, hair colour and skin have options; every other field answers 0.
uint32_t CrAppearanceOptionCount(uint32_t set, uint32_t sex, uint32_t profession, uint32_t field) {
    switch (field) {
    case kCrFieldFace:
        return FaceCount(set, sex, profession);
    case kCrFieldHairStyle:
        return s_services->partCount(kPartHair[sex & 1], set, profession);
    case kCrFieldHairColour:
    case kCrFieldSkin:
        return ColourCount(field, set, profession);
    default:
        return 0;
    }
}

// Set 0, profession 0 and professions above 10 use indices as values. Faces are numbered across
// sets: with 8 set-0 faces and 6 set-1 faces, set 2 index 2 stores 2 + 8 + 6 = 16.
uint32_t CrAppearanceIndexToValue(uint32_t field, uint32_t index, uint32_t set, uint32_t sex, uint32_t profession) {
    if (set == 0 || profession < 1 || profession > 10)
        return index;
    switch (field) {
    case kCrFieldHairStyle:
        return ConstCharUnifyField2(index, set, profession, sex & 1);
    case kCrFieldFace: {
        uint32_t value = index + FaceCount(0, sex, profession);
        if (set == 2)
            value += FaceCount(1, sex, profession);
        return value;
    }
    case kCrFieldHairColour:
        return ConstCharUnifyField1(index, set, profession);
    case kCrFieldSkin:
        return ConstCharUnifyField7(index, set, profession);
    default:
        return index;
    }
}

// The face offset is subtracted, and a value below it comes back unchanged. Other fields are
// searched index by index, and a value that no index produces also comes back unchanged.
uint32_t CrAppearanceValueToIndex(uint32_t field, uint32_t value, uint32_t set, uint32_t sex, uint32_t profession) {
    if (set == 0 || profession < 1 || profession > 10)
        return value;
    if (field == kCrFieldFace) {
        uint32_t before = FaceCount(0, sex, profession) + (set == 2 ? FaceCount(1, sex, profession) : 0);
        return value >= before ? value - before : value;
    }
    uint32_t count = CrAppearanceOptionCount(set, sex, profession, field);
    for (uint32_t i = 0; i < count; ++i)
        if (CrAppearanceIndexToValue(field, i, set, sex, profession) == value)
            return i;
    return value;
}

// Calls random in a fixed order (face, style, hair colour, skin, scale), so a stubbed random sees
// that sequence.
uint32_t CrContextRandomAppearance(uint32_t set, uint32_t profession, uint32_t sex) {
    uint32_t faces = CrAppearanceOptionCount(set, sex, profession, kCrFieldFace);
    uint32_t styles = CrAppearanceOptionCount(set, sex, profession, kCrFieldHairStyle);
    uint32_t hair = CrAppearanceOptionCount(set, sex, profession, kCrFieldHairColour);
    uint32_t skin = CrAppearanceOptionCount(set, sex, profession, kCrFieldSkin);
    if (!faces || !styles || !hair || !skin)
        return 0;
    uint32_t face = s_services->random() % faces;
    uint32_t style = s_services->random() % styles;
    uint32_t hairColour = s_services->random() % hair;
    uint32_t skinColour = s_services->random() % skin;
    // (r & 15) - 8 spans -8 to 7 as a wrapped unsigned; for example 3 gives 0xFFFFFFFB, stored as
    // 11, which reads back as -5.
    uint32_t scale = (s_services->random() & 15) - 8;
    uint32_t word = 0;
    word = CrAppearanceSetField(word, kCrFieldBodyScale, scale);
    word = CrAppearanceSetField(word, kCrFieldSkin,
                                CrAppearanceIndexToValue(kCrFieldSkin, skinColour, set, sex, profession));
    word = CrAppearanceSetField(word, kCrFieldHairColour,
                                CrAppearanceIndexToValue(kCrFieldHairColour, hairColour, set, sex, profession));
    word = CrAppearanceSetField(word, kCrFieldHairStyle,
                                CrAppearanceIndexToValue(kCrFieldHairStyle, style, set, sex, profession));
    word = CrAppearanceSetField(word, kCrFieldFace, CrAppearanceIndexToValue(kCrFieldFace, face, set, sex, profession));
    word = CrAppearanceSetField(word, kCrFieldSet, set);
    word = CrAppearanceSetField(word, kCrFieldProfession, profession);
    return CrAppearanceSetField(word, kCrFieldSex, sex);
}

CCrContext* CrContextCreate(HFrame scene) {
    auto* c = static_cast<CCrContext*>(MEM_ALLOC(sizeof(CCrContext), 0));
    // Zeroing leaves every bitmask, stamp, wait and name length empty before the fields below are
    // set.
    std::memset(c, 0, sizeof(*c));
    c->scene = scene;
    // kCrPageCount means no page yet, so the first CrContextSetPage always broadcasts.
    c->page = kCrPageCount;
    s_services->setFlag(kPrefSlot1, 1);
    s_services->setFlag(kPrefSlot3, 0);
    s_services->setFlag(kPrefSlot4, 0);
    c->profession = 1;
    c->pendingProfession = kCrProfessionNone;
    // A zero stamp could read as lying ahead on the wrapping clock: start
    // both as long past.
    c->professionStamp = Now() - kCrColourSpacingMs;
    c->colourStamp = Now() - kCrColourSpacingMs;
    // The starting sex is random and is passed to setFeminine at once, matching what
    // CrContextSetSex does later.
    c->sex = s_services->random() & 1;
    s_services->setFeminine(c->sex == 1);
    for (uint32_t set = 0; set < 3; ++set)
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t p = 0; p < 11; ++p)
                c->defaults[Index(set, sex, p)] = CrContextRandomAppearance(set, p, sex);
    // Counts dye colours up to the first id of 0; with an empty list every slot gets colour 0, and
    // otherwise all slots share one random colour.
    uint32_t colours = 0;
    while (ConstItemColorDyeId(colours))
        ++colours;
    uint32_t colour = colours ? ConstItemColorDyeId(s_services->random() % colours) : 0;
    for (CCrSlotColour& slot : c->slotColours)
        slot.colour = colour;
    return c;
}

// Only frees the memory; requests already sent are not cancelled.
void CrContextDestroy(CCrContext* context) { MemFree(context); }

void CrContextStartRoleplaying(CCrContext* context) {
    CrContextClearFlags(context, kCrModePvp);
    s_services->setFlag(kPrefSlot2, 0);
    CrContextSetPage(context, kCrPageChapter);
}

void CrContextStartPvp(CCrContext* context) {
    CrContextSetFlags(context, kCrModePvp);
    s_services->setFlag(kPrefSlot2, 1);
    CrContextSetPage(context, kCrPageChapter);
}

// Choosing the same page again broadcasts nothing and leaves the music alone.
void CrContextSetPage(CCrContext* context, uint32_t page) {
    ASSERT(page < kCrPageCount);
    if (page == context->page)
        return;
    context->page = page;
    FrBroadcast(kCrEvtPage);
    PageMusic(context);
}

void CrContextSetSex(CCrContext* context, uint32_t sex) {
    ASSERT(sex < 2);
    if (sex == context->sex)
        return;
    context->sex = sex;
    s_services->setFeminine(sex == 1);
    FrBroadcast(kCrEvtSex);
}

// kCrEvtChapter is broadcast even when the chapter is unchanged.
void CrContextSetChapter(CCrContext* context, uint32_t chapter) {
    ASSERT(chapter < 4);
    context->chapter = chapter;
    if (chapter) {
        context->set = chapter - 1;
        // Current is evaluated after set changes, so this writes the set field of the new set's
        // word for the current sex and profession.
        Current(context) = CrAppearanceSetField(Current(context), kCrFieldSet, context->set);
        // The profession is kept only when it belongs to the new chapter; otherwise profession 1
        // is requested.
        uint32_t keep = ConstCharProfessionChapter(context->profession) == chapter ? context->profession : 1;
        CrContextChapterProfession(context, keep);
    } else {
        // Chapter 0 drops any pending profession, which can make creation possible again.
        uint32_t before = CrContextCanCreate(context);
        context->pendingProfession = kCrProfessionNone;
        BroadcastCreateRule(before, context);
    }
    FrBroadcast(kCrEvtChapter, chapter);
}

// The index is turned into a stored value first; an unchanged word broadcasts nothing.
void CrContextSetField(CCrContext* context, uint32_t field, uint32_t index) {
    ASSERT(field < 8 && field != kCrFieldProfession && field != kCrFieldSet && field != kCrFieldSex);
    uint32_t value = CrAppearanceIndexToValue(field, index, context->set, context->sex, context->profession);
    uint32_t word = CrAppearanceSetField(Current(context), field, value);
    if (word == Current(context))
        return;
    Current(context) = word;
    FrBroadcast(kCrEvtField, field);
}

uint32_t CrContextGetField(const CCrContext* context, uint32_t field) {
    return CrAppearanceGetField(CrContextGetAppearance(context), field);
}

uint32_t CrContextGetAppearance(const CCrContext* context) {
    return context->defaults[Index(context->set, context->sex, context->profession)];
}

uint32_t CrContextGetAppearanceForSex(const CCrContext* context, uint32_t sex) {
    return context->defaults[Index(context->set, sex, context->profession)];
}

void CrContextSetNameLength(CCrContext* context, uint32_t length) {
    uint32_t before = CrContextCanCreate(context);
    context->nameTyped = length;
    BroadcastCreateRule(before, context);
}

// Outstanding slot requests (busySlots) are not part of idleness: only the wait, queued slots and
// a pending profession are.
uint32_t CrContextIsIdle(const CCrContext* context) {
    return !context->waiting && !context->queuedSlots && context->pendingProfession == kCrProfessionNone;
}

uint32_t CrContextCanCreate(const CCrContext* context) { return context->nameTyped != 0 && CrContextIsIdle(context); }

void CrContextSetFlags(CCrContext* context, uint32_t bits) {
    uint32_t mode = context->mode | bits;
    if (mode == context->mode)
        return;
    context->mode = mode;
    FrBroadcast(kCrEvtFlags);
}

void CrContextClearFlags(CCrContext* context, uint32_t bits) {
    uint32_t mode = context->mode & ~bits;
    if (mode == context->mode)
        return;
    context->mode = mode;
    FrBroadcast(kCrEvtFlags);
}

// Professions of chapter 0 are allowed in every chapter.
uint32_t CrContextIsProfessionAllowed(const CCrContext* context, uint32_t profession) {
    uint32_t chapter = ConstCharProfessionChapter(profession);
    return chapter == 0 || chapter == context->chapter;
}

// Every parked choice replaces the pending one and restamps, so rapid clicks keep pushing the send
// back and only the last choice leaves. Example: a click at 0 sends, clicks at 20 and 40 park, and
// after the answer Poll sends the 40 choice once 90 is reached.
void CrContextQueueProfession(CCrContext* context, uint32_t profession) {
    if (context->finished || context->waiting || Age(context->professionStamp) < int32_t(kCrProfessionSpacingMs)) {
        uint32_t before = CrContextCanCreate(context);
        context->pendingProfession = profession;
        context->professionStamp = Now();
        BroadcastCreateRule(before, context);
        return;
    }
    CrContextRequestProfession(context, profession);
}

// Unlike the page's path this ignores the 50 ms spacing; it parks only while finished or waiting.
void CrContextChapterProfession(CCrContext* context, uint32_t profession) {
    if (!context->finished && !context->waiting) {
        CrContextRequestProfession(context, profession);
        return;
    }
    uint32_t before = CrContextCanCreate(context);
    context->pendingProfession = profession;
    context->professionStamp = Now();
    BroadcastCreateRule(before, context);
}

// Asserts through BeginWait that no request is outstanding. PvP sends chapter 0, and the one wait
// covers the profession and all the dye messages that follow.
void CrContextRequestProfession(CCrContext* context, uint32_t profession) {
    context->pendingProfession = kCrProfessionNone;
    context->professionStamp = Now();
    BeginWait(context);
    s_services->sendProfession((context->mode & kCrModePvp) ? 0 : context->chapter, profession);
    // The new outfit arrives undyed.
    for (uint32_t s = 0; s < kCrSlotCount; ++s)
        if (CrSlotMap[s] != kNoEquipSlot)
            s_services->sendDye(CrSlotMap[s], context->slotColours[s].colour);
}

// An out-of-range answer is ignored without ending the wait.
void CrContextOnProfession(CCrContext* context, uint32_t profession) {
    if (profession > 10) {
        LogPrintfA(2, "CrContextOnProfession(): profession %u from the server is not 0-10; ignored", profession);
        return;
    }
    context->profession = profession;
    FrBroadcast(kCrEvtProfession);
    FrBroadcast(kCrEvtField, kCrFieldProfession);
    EndWait(context);
    PageMusic(context);
}

// The same colour again sends nothing; flags bit 0 marks the colour as not yet sent.
void CrContextSetColour(CCrContext* context, uint32_t slot, uint32_t colour) {
    ASSERT(slot < kCrSlotCount);
    if (context->slotColours[slot].colour == colour)
        return;
    context->slotColours[slot].colour = colour;
    context->slotColours[slot].flags |= 1;
    CrContextRequestColour(context, slot);
}

void CrContextRequestColour(CCrContext* context, uint32_t slot) {
    ASSERT(slot < kCrSlotCount);
    // A slot that maps to no equipment slot has nothing to dye.
    if (CrSlotMap[slot] == kNoEquipSlot)
        return;
    uint32_t before = CrContextCanCreate(context);
    // In PvP only slots holding an item are dyed; otherwise any queued request of the slot is
    // dropped.
    if (!(context->mode & kCrModePvp) || CrContextGetSlotItem(context, slot)) {
        // Queueing restamps colourStamp, so the 500 ms count starts again from the latest change.
        if (context->finished || context->waiting || Age(context->colourStamp) < int32_t(kCrColourSpacingMs)) {
            context->colourStamp = Now();
            context->queuedSlots |= 1u << slot;
        } else {
            CrContextSendColour(context, slot);
        }
        context->changedSlots |= 1u << slot;
    } else {
        context->queuedSlots &= ~(1u << slot);
    }
    BroadcastCreateRule(before, context);
}

// The slot stays busy until an item event for it arrives; BeginWait asserts nothing else is
// outstanding.
void CrContextSendColour(CCrContext* context, uint32_t slot) {
    ASSERT(slot < kCrSlotCount);
    context->busySlots |= 1u << slot;
    context->colourStamp = Now();
    BeginWait(context);
    s_services->sendDye(CrSlotMap[slot], context->slotColours[slot].colour);
    context->slotColours[slot].flags = 0;
}

uint32_t CrContextGetSlotColour(const CCrContext* context, uint32_t slot) {
    ASSERT(slot < kCrSlotCount);
    return context->slotColours[slot].colour;
}

// Busy means either queued to leave or sent and unanswered.
uint32_t CrContextSlotBusy(const CCrContext* context, uint32_t slot) {
    ASSERT(slot < kCrSlotCount);
    return ((context->queuedSlots | context->busySlots) >> slot) & 1;
}

uint32_t CrContextGetSlotItem(const CCrContext*, uint32_t slot) {
    ASSERT(slot < kCrSlotCount);
    return CrSlotMap[slot] == kNoEquipSlot ? 0 : s_services->equippedItem(CrSlotMap[slot]);
}

// A pending profession takes priority: while one waits for its spacing, no colour leaves.
void CrContextPoll(CCrContext* context) {
    if (context->finished || context->waiting)
        return;
    if (context->pendingProfession != kCrProfessionNone) {
        if (Age(context->professionStamp) >= int32_t(kCrProfessionSpacingMs))
            CrContextRequestProfession(context, context->pendingProfession);
        return;
    }
    // Greater than 499 is the same as at least 500 ms; the slot scan ends because queuedSlots is
    // nonzero, and the lowest slot leaves first, one per call.
    if (context->queuedSlots && Age(context->colourStamp) > int32_t(kCrColourSpacingMs) - 1) {
        uint32_t slot = 0;
        while (!((context->queuedSlots >> slot) & 1))
            ++slot;
        context->queuedSlots &= ~(1u << slot);
        // Sending begins the wait, which already tells the pages that
        // nothing is queued any more only when the rule changed.
        CrContextSendColour(context, slot);
    }
}

// Item 0 is logged but still ends the wait, so the creation does not stay blocked.
void CrContextOnItemAdded(CCrContext* context, uint32_t item) {
    if (!item) {
        LogPrintfA(2, "CrContextOnItemAdded(): item 0 from the server; ignored");
        EndWait(context);
        return;
    }
    s_services->forgetIcon(item);
    // An item in no context slot is not recorded, yet the wait still ends below.
    int32_t slot = FindSlotOfEquip(s_services->itemEquipSlot(item));
    if (slot >= 0) {
        context->slotItems[slot] = item;
        context->busySlots &= ~(1u << slot);
        FrBroadcast(kCrEvtSlotItem, uint32_t(slot));
    }
    EndWait(context);
}

// Only the first slot holding the item is cleared, and the wait ends for every call, item 0
// included.
void CrContextOnItemRemoved(CCrContext* context, uint32_t item) {
    if (item)
        s_services->forgetIcon(item);
    for (uint32_t s = 0; s < kCrSlotCount; ++s) {
        if (item && context->slotItems[s] == item) {
            context->slotItems[s] = 0;
            context->busySlots &= ~(1u << s);
            FrBroadcast(kCrEvtSlotItem, s);
            break;
        }
    }
    EndWait(context);
}
