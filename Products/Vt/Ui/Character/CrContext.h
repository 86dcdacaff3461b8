#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The state that every page of character creation shares: the page, the
// chosen chapter, sex and profession, a default appearance word for every
// combination of appearance set, sex and profession, whether a name is
// typed, the outfit and its dye colours, and the bookkeeping of the
// requests sent to the game server's creation instance. Pages never talk to
// each other: they change the context, and the context broadcasts the
// creation events below to every frame registered for them. The server
// decides the profession and dyes the outfit, so each change is a request:
// at most one is outstanding, profession requests leave at most every 50 ms
// and colour requests at most every 500 ms; later changes wait their turn
// and CrContextPoll (every frame update of the root) sends them. Main event
// context only.

// Creation events.
inline constexpr FrEvent<uint32_t> kCrEvtField{0x20000000};  // the appearance field 0-7
inline constexpr FrEvent<> kCrEvtSex{0x20000001};
inline constexpr FrEvent<uint32_t> kCrEvtChapter{0x20000002};  // the chapter
inline constexpr FrEvent<> kCrEvtCreateRule{0x20000003};        // CrContextCanCreate may have changed
inline constexpr FrEvent<uint32_t> kCrEvtSlotItem{0x20000004};  // the slot
inline constexpr FrEvent<> kCrEvtFlags{0x20000005};
inline constexpr FrEvent<> kCrEvtProfession{0x20000006};  // the server set a new profession
inline constexpr FrEvent<> kCrEvtPage{0x20000008};

// Pages of the wizard.
enum : uint32_t {
    kCrPageChapter = 0,
    kCrPageProfession = 1,
    kCrPageSex = 2,
    kCrPageAppearance = 3,
    kCrPageBody = 4,
    kCrPageName = 5,
    kCrPageCount = 6,  // also the page before the first is chosen
};

// Fields of the appearance word as creation uses them.
enum : uint32_t {
    kCrFieldFace = 0,
    kCrFieldHairColour = 1,
    kCrFieldHairStyle = 2,
    kCrFieldProfession = 3,
    kCrFieldSet = 4,
    kCrFieldBodyScale = 5,  // signed, -8 to 7
    kCrFieldSex = 6,
    kCrFieldSkin = 7,
};

// Mode bits.
enum : uint32_t {
    kCrModeShowHeadgear = 0x1,
    kCrModePvp = 0x2,
};

constexpr uint32_t kCrSlotCount = 9;
constexpr uint32_t kCrProfessionNone = 11;
constexpr uint32_t kCrDefaultCount = 66;  // 3 sets x 2 sexes x 11 professions
constexpr uint32_t kCrProfessionSpacingMs = 50;
constexpr uint32_t kCrColourSpacingMs = 500;

struct CCrSlotColour {
    uint32_t colour;  // an entry of the dye colour list
    uint32_t flags;   // bit 0: changed since it was last sent
};

struct CCrContext {
    uint32_t defaults[kCrDefaultCount];  // set x 22 + sex x 11 + profession
    uint32_t nameTyped;                  // length of the typed name
    uint32_t finished;                   // the character was sent: no more requests
    uint32_t waiting;                    // a profession or colour request is outstanding
    uint32_t mode;
    uint32_t set;                        // appearance set 0-2, from the chapter
    HFrame scene;                        // the pre-game scene
    uint32_t sex;
    uint32_t page;
    uint32_t slotItems[kCrSlotCount];
    CCrSlotColour slotColours[kCrSlotCount];
    uint32_t changedSlots;
    uint32_t busySlots;    // a colour request outstanding
    uint32_t queuedSlots;  // a colour request waiting to leave
    uint32_t colourStamp;  // ExeTimeGetMs of the last colour request
    uint32_t chapter;      // 0 before the choice
    uint32_t profession;
    uint32_t professionStamp;
    uint32_t pendingProfession;  // kCrProfessionNone: none
};

// What creation asks of other modules, as one table of the real functions;
// tests put doubles in its place (null restores the real ones).
struct CrServices {
    // Game messages: the profession (102), a dye request (138) and the
    // creation itself (145, {appearance word, 0}).
    void (*sendProfession)(uint32_t chapter, uint32_t profession);
    void (*sendDye)(uint32_t equipSlot, uint32_t colour);
    void (*sendCreate)(const wchar_t* name, const uint8_t value[8]);
    void (*setMusic)(uint32_t layer, uint32_t state);
    void (*setFlag)(uint32_t flag, uint32_t value);
    void (*setFeminine)(uint32_t feminine);
    uint32_t (*random)();
    void (*forgetIcon)(uint32_t item);
    // The player's item in an equipment slot 0-8, 0 for none.
    uint32_t (*equippedItem)(uint32_t equipSlot);
    // The item's equipment slot 0-8, 9 when it is worn nowhere.
    uint32_t (*itemEquipSlot)(uint32_t item);
    // The composite's number of parts of a kind (10-13) for a set and
    // profession.
    uint32_t (*partCount)(uint32_t kind, uint32_t set, uint32_t profession);
    void (*playSound)(uint32_t fileId);
    // The local player's agent (0 before it is known).
    uint32_t (*playerAgent)();
    // The account's characters as the account service listed them: name
    // and the deleted marker of entry index; 0 past the last.
    uint32_t (*character)(uint32_t index, wchar_t name[20], uint32_t* deleted);
    // String preferences: 1 the character order, 2 the last created name.
    const wchar_t* (*getString)(uint32_t index);
    void (*setString)(uint32_t index, const wchar_t* text);
    // The account service's play request for a character.
    void (*playCharacter)(const wchar_t* name);
};
void CrSetServices(const CrServices* services);
const CrServices* CrGetServices();
const CrServices& CrRealServices();

// The creation's slot table: the equipment slot of a context slot (9 none)
// and the download icon of an equipment slot (8 none).
uint32_t CrSlotEquipSlot(uint32_t slot);
uint32_t CrSlotDownloadIcon(uint32_t equipSlot);

// Fields of an appearance word; the body scale comes back sign-extended
// (as uint32_t) and is stored in its four bits.
uint32_t CrAppearanceGetField(uint32_t word, uint32_t field);
uint32_t CrAppearanceSetField(uint32_t word, uint32_t field, uint32_t value);

// Option indices of a field against the values stored in the word. Faces
// of all sets are numbered one after the other; colours and hair styles of
// sets 1 and 2 come from the shared rules' tables.
uint32_t CrAppearanceIndexToValue(uint32_t field, uint32_t index, uint32_t set, uint32_t sex, uint32_t profession);
uint32_t CrAppearanceValueToIndex(uint32_t field, uint32_t value, uint32_t set, uint32_t sex, uint32_t profession);
uint32_t CrAppearanceOptionCount(uint32_t set, uint32_t sex, uint32_t profession, uint32_t field);
// A random complete word for the combination, 0 when any of faces, hair
// styles, hair colours and skin colours has no option.
uint32_t CrContextRandomAppearance(uint32_t set, uint32_t profession, uint32_t sex);

// The context lives from the root's create to its destroy.
CCrContext* CrContextCreate(HFrame scene);
void CrContextDestroy(CCrContext* context);
void CrContextStartRoleplaying(CCrContext* context);
void CrContextStartPvp(CCrContext* context);

void CrContextSetPage(CCrContext* context, uint32_t page);  // page below 6 (asserted)
void CrContextSetSex(CCrContext* context, uint32_t sex);
void CrContextSetChapter(CCrContext* context, uint32_t chapter);  // 0 to 3 (asserted)
// Any field but 3, 4 and 6 (asserted), by option index.
void CrContextSetField(CCrContext* context, uint32_t field, uint32_t index);
uint32_t CrContextGetField(const CCrContext* context, uint32_t field);
uint32_t CrContextGetAppearance(const CCrContext* context);
uint32_t CrContextGetAppearanceForSex(const CCrContext* context, uint32_t sex);
void CrContextSetNameLength(CCrContext* context, uint32_t length);
uint32_t CrContextIsIdle(const CCrContext* context);
uint32_t CrContextCanCreate(const CCrContext* context);
void CrContextSetFlags(CCrContext* context, uint32_t bits);
void CrContextClearFlags(CCrContext* context, uint32_t bits);
uint32_t CrContextIsProfessionAllowed(const CCrContext* context, uint32_t profession);

// Profession requests: from the profession page (queued when one is
// outstanding or the last left less than 50 ms ago), from a chapter change,
// at once, and the server's answer.
void CrContextQueueProfession(CCrContext* context, uint32_t profession);
void CrContextChapterProfession(CCrContext* context, uint32_t profession);
void CrContextRequestProfession(CCrContext* context, uint32_t profession);
// The server's decision; a value outside 0-10 is logged and ignored.
void CrContextOnProfession(CCrContext* context, uint32_t profession);

// Colour requests; slot below 9 (asserted), colour from the dye list.
void CrContextSetColour(CCrContext* context, uint32_t slot, uint32_t colour);
void CrContextRequestColour(CCrContext* context, uint32_t slot);
void CrContextSendColour(CCrContext* context, uint32_t slot);
uint32_t CrContextGetSlotColour(const CCrContext* context, uint32_t slot);
uint32_t CrContextSlotBusy(const CCrContext* context, uint32_t slot);
uint32_t CrContextGetSlotItem(const CCrContext* context, uint32_t slot);
void CrContextPoll(CCrContext* context);

// Item events of the item client (the item id as it came).
void CrContextOnItemAdded(CCrContext* context, uint32_t item);
void CrContextOnItemRemoved(CCrContext* context, uint32_t item);

// The music theme of a profession on music layer 4 (0 for profession 0).
uint32_t CrProfessionTheme(uint32_t profession);
