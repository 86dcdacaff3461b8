// Targets of a character's records from outside: the composite data file
// (its lists and records, and a body dressed from them, from memory and as
// the start reads it from the archive), the monsters made from NPC entries
// and characters as the server tells of them, the summary the
// select screen draws a character from, and the template codes players
// paste into chat and keep in template files.
#include "AcctTemplate.h"
#include "Agent.h"
#include "Array.h"
#include "CharData.h"
#include "ChCli.h"
#include "ChCliCharacterInfo.h"
#include "ChSummary.h"
#include "Cps.h"
#include "CpsData.h"
#include "CpsDataWriter.h"
#include "CpsLocal.h"
#include "CpsModelWriter.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "File.h"
#include "Fuzz.h"
#include "GrDevice.h"
#include "Handle.h"
#include "ItCli.h"
#include "ItemMsgRecord.h"
#include "MdlLoad.h"
#include "Prop.h"
#include "SummaryDataWriter.h"
#include <cstdio>
#include <cstring>

namespace {

// ---- Composite data ----

HGrDevice s_cpsDevice = nullptr;
HArchive s_cpsArchive = nullptr;

// The composites draw through a device and read their parts' files from
// the archive: a device without a back end and an empty scratch archive,
// so every part's file is one that is not there yet.
void SetUpComposite() {
    std::wstring path = FuzzScratchFile(L"composite-data", L"dat");
    s_cpsArchive = FileArchiveOpen(path.c_str(), kFileWrite, nullptr, nullptr);
    if (s_cpsArchive)
        FileArchiveSetDefault(s_cpsArchive);
    else
        fprintf(stderr, "fuzz: no scratch archive for the composite data target\n");
    s_cpsDevice = GrDeviceCreate(2, 0, nullptr);
    if (!s_cpsDevice)
        fprintf(stderr, "fuzz: no device for the composite data target\n");
}

uint32_t TakeWord(const uint8_t** data, size_t* size) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i)
        word |= FuzzTakeByte(data, size) << 8 * i;
    return word;
}

// Every reader of the loaded tables, as the client's run them: the lists of
// every race, profession and kind as the creation screen counts them, each
// listed id's class and files as the scenes and manifests ask, the files of
// every record as the download lists them, and a body of the appearance
// dressed from the lists with a listed item on it, refreshed and taken down.
void ReadCompositeTables(uint32_t appearance) {
    Array<uint32_t> files;
    CpsEnumAllFiles(&files);
    uint32_t item = 0;
    for (uint32_t race = 0; race <= CpsDataRaceCount(); ++race) {
        for (uint32_t profession = 0; profession < kCpsProfessions; ++profession) {
            for (uint32_t kind = 0; kind < kCpsKinds; ++kind) {
                uint32_t count = 0;
                const uint16_t* ids = CpsGetCompositeList(kind, race, profession, &count);
                for (uint32_t k = 0; k < count && k < 8; ++k) {
                    files.Clear();
                    const CompositeId id = ids[k];
                    CpsAddManifest(1, &id, &files);
                    CpsCompositeMatches(id, profession, CpsGetCompositeClass(id));
                    if (CpsIsItemComposite(id) && !item)
                        item = id;
                }
            }
        }
    }
    float scale = 0;
    if (HCompositePlayer player = CpsCreatePlayer(0, appearance >> 31, appearance, {0, 0, 0}, nullptr, &scale)) {
        CpsUpdate();
        if (item)
            CpsSetPlayerCompositeItem(player, item, appearance & 0xFFFF, appearance >> 16 & 0xFF);
        CpsUpdate();
        files.Clear();
        CpsAddCurrentModelFiles(&files);
        CpsSetPlayerAppearance(player, appearance ^ 0x00FF00FF, &scale);
        CpsUpdate();
        HandleClose(player);
    }
}

// The input: the appearance word of the body to dress (u32), then the data
// file, parsed from memory; then every reader of its tables.
void RunComposite(const uint8_t* data, size_t size) {
    if (!s_cpsArchive || !s_cpsDevice)
        return;
    const uint32_t appearance = TakeWord(&data, &size);
    // Each input has a property set of its own, as the string files have:
    // the composites' and models' services come and go with it.
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    if (CpsDataParse(data, uint32_t(size)))
        ReadCompositeTables(appearance);
    CpsShutdown();
    CpsDataFree();
    ModelCacheFlush();
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}

FuzzBytes CompositeInput(uint32_t appearance, const CpsDataFile& file) {
    FuzzBytes bytes;
    for (uint32_t i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(appearance >> 8 * i));
    const std::string body = file.Bytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

uint32_t Appearance(uint32_t profession, uint32_t race, uint32_t sex) {
    return CharDataAppearanceSet(kCpsAppearProfession, profession) | CharDataAppearanceSet(kCpsAppearRace, race) |
           CharDataAppearanceSet(kCpsAppearSex, sex) | CharDataAppearanceSet(kCpsAppearHeight, 3) |
           CharDataAppearanceSet(kCpsAppearHairStyle, 1) | CharDataAppearanceSet(kCpsAppearFace, 2);
}

// Everything a body of the race and profession needs, for both sexes, one
// entry a kind, with file ids that name the part; and an item part of each
// class that dresses a body.
void AddBody(CpsDataFile* f, uint32_t race, uint32_t profession) {
    for (uint32_t kind : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 10u, 11u, 12u, 13u}) {
        const uint32_t geometry = 0x10000 + kind * 0x1000 + race * 0x100 + profession * 0x10;
        f->List(race, profession, kind,
                {uint16_t(f->Add(CpsTestHeader(kind, profession),
                                 {{0, geometry}, {1, geometry + 2}, {5, geometry + 1}, {6, geometry + 4}}))});
    }
    for (uint32_t itemClass : {14u, 15u, 16u, 17u, 18u, 19u}) {
        const uint32_t geometry = 0x40000 + itemClass * 0x100 + profession;
        f->List(race, profession, itemClass,
                {uint16_t(f->Add(CpsTestHeader(itemClass, profession, kCpsHeaderKeepBase),
                                 {{0, geometry}, {2, geometry + 2}, {4, geometry + 4}, {10, geometry + 6}}))});
    }
}

void SeedComposite(std::vector<FuzzBytes>* out) {
    CpsDataFile one;
    AddBody(&one, 0, 1);
    out->push_back(CompositeInput(Appearance(1, 0, 0), one));
    CpsDataFile two;
    AddBody(&two, 0, 2);
    AddBody(&two, 1, 7);
    two.List(2, 3, 10, {1, 2, 3});
    two.trailing = std::string("\x01\x00\x00\x00\x05\x00\x00\x00", 8);
    out->push_back(CompositeInput(Appearance(7, 0, 1), two));
    CpsDataFile empty;
    out->push_back(CompositeInput(Appearance(1, 0, 0), empty));
}

const FuzzWord kCompositeWords[] = {FuzzWord::Of("\x01\x00"), FuzzWord::Of("\xFF\xFF"),
    FuzzWord::Of("\xFF\x07\x00\x00"), FuzzWord::Of("\x00\x00\x80\x03"), FuzzWord::Of("\xFF\xFF\xFF\x7F"), {}};

// The textures of a body come and go on the file layer's threads.
FuzzRegistration s_composite({"composite-data", RunComposite, SeedComposite, kCompositeWords, 1u << 15,
                              SetUpComposite, true, 1000});

// ---- Composite data through the archive ----

HArchive s_loadArchive = nullptr;
HGrDevice s_loadDevice = nullptr;

void SetUpCompositeLoad() {
    std::wstring path = FuzzScratchFile(L"composite-load", L"dat");
    s_loadArchive = FileArchiveOpen(path.c_str(), kFileWrite, nullptr, nullptr);
    if (s_loadArchive) {
        FileArchiveSetDefault(s_loadArchive);
        // Each input writes the file anew: its blocks come free again.
        FileArchiveSetAutoCommit(s_loadArchive, true);
    } else {
        fprintf(stderr, "fuzz: no scratch archive for the composite load target\n");
    }
    s_loadDevice = GrDeviceCreate(2, 0, nullptr);
    if (!s_loadDevice)
        fprintf(stderr, "fuzz: no device for the composite load target\n");
}

// The tables a start-up had before the file in the archive was read: a load
// that refuses the file must leave them as they were.
std::string EarlierCompositeData() {
    CpsDataFile earlier;
    earlier.List(0, 1, 11, {uint16_t(earlier.Add(CpsTestHeader(11, 1), {{0, 0x2000}, {1, 0x2002}}))});
    earlier.List(0, 1, 14, {uint16_t(earlier.Add(CpsTestHeader(14, 1), {{0, 0x2100}}))});
    return earlier.Bytes();
}

// The input as composite-data's: the appearance word, then the data file,
// which lies in the archive as the content file the client's start reads
// (CpsInit). A file the start takes must still be there and read as its
// bytes parse; a refused one must be gone from the archive, with the tables
// of before left whole. Then every reader of the tables, as above.
void RunCompositeLoad(const uint8_t* data, size_t size) {
    if (!s_loadArchive || !s_loadDevice)
        return;
    const uint32_t appearance = TakeWord(&data, &size);
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    static const std::string earlier = EarlierCompositeData();
    CpsDataParse(earlier.data(), uint32_t(earlier.size()));
    uint32_t earlierRecords = 0;
    CpsDataGetAll(&earlierRecords);
    if (HFile file = FileOpenArchiveId(nullptr, kCpsDataFileId, 0, kFileWrite, nullptr)) {
        FileWrite(file, data, uint32_t(size));
        HandleClose(file);
    }
    const bool loaded = CpsInit();
    const bool kept = FileExistsId(nullptr, kCpsDataFileId, 0);
    uint32_t records = 0;
    CpsDataGetAll(&records);
    if (loaded && !kept)
        FuzzReportFinding("assertion", "the composite data file the start took is gone from the archive");
    if (!loaded && kept)
        FuzzReportFinding("assertion", "a refused composite data file stays in the archive");
    if (!loaded && records != earlierRecords)
        FuzzReportFinding("assertion", "a refused composite data file changed the tables loaded before");
    if (loaded)
        ReadCompositeTables(appearance);
    CpsShutdown();
    CpsDataFree();
    ModelCacheFlush();
    FileDeleteId(nullptr, kCpsDataFileId);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}

// composite-data's inputs, and a file cut inside a record.
void SeedCompositeLoad(std::vector<FuzzBytes>* out) {
    SeedComposite(out);
    CpsDataFile cut;
    AddBody(&cut, 0, 1);
    FuzzBytes bytes = CompositeInput(Appearance(1, 0, 0), cut);
    bytes.resize(bytes.size() - 3);
    out->push_back(bytes);
}

FuzzRegistration s_compositeLoad({"composite-load", RunCompositeLoad, SeedCompositeLoad, kCompositeWords, 1u << 15,
                                  SetUpCompositeLoad, true, 100});

// ---- Monster composites ----

// The monsters' models and skin in their own scratch archive: a body that
// carries items and is made of parts, a part, a plain body, its skin, and
// an item's model.
HArchive s_monsterArchive = nullptr;
HGrDevice s_monsterDevice = nullptr;
enum : uint32_t {
    kMonsterPartsBody = 0x3700,
    kMonsterPart = 0x3600,
    kMonsterBody = 0x3900,
    kMonsterSkin = 0x3901,
    kMonsterItem = 0x3100,
};

void PutMonsterFile(uint32_t id, uint32_t stream, const std::string& bytes) {
    HFile file = FileOpenArchiveId(nullptr, id, stream, kFileWrite, nullptr);
    if (!file) {
        fprintf(stderr, "fuzz: monster file %x not written\n", id);
        return;
    }
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

void PutMonsterModel(uint32_t id, const std::string& working) {
    PutMonsterFile(id, 0, "shipped");
    PutMonsterFile(id, 2, working);
}

void SetUpMonster() {
    std::wstring path = FuzzScratchFile(L"composite-monster", L"dat");
    s_monsterArchive = FileArchiveOpen(path.c_str(), kFileWrite, nullptr, nullptr);
    if (!s_monsterArchive) {
        fprintf(stderr, "fuzz: no scratch archive for the monster target\n");
        return;
    }
    FileArchiveSetDefault(s_monsterArchive);
    s_monsterDevice = GrDeviceCreate(2, 0, nullptr);
    if (!s_monsterDevice)
        fprintf(stderr, "fuzz: no device for the monster target\n");
    const std::vector<uint32_t> keys(kCpsLinkKeys, kCpsLinkKeys + kCpsLinkPositions);
    PutMonsterModel(kMonsterPartsBody, CpsTestModel(keys, 72.0f, 0, true));
    PutMonsterModel(kMonsterPart, CpsTestModel());
    PutMonsterModel(kMonsterBody, CpsTestModel(keys, 120.0f));
    PutMonsterFile(kMonsterSkin, 0, CpsTestDds(8, 8, 1));
    PutMonsterModel(kMonsterItem, CpsTestModel({}, 72.0f, 0x20));
}

constexpr uint32_t kMonsterSteps = 48;
constexpr uint32_t kMonsterLive = 6;

enum : uint8_t {
    kMonsterOpNpc,         // npc, five words: an NPC entry (0x56)
    kMonsterOpComposites,  // npc, count, count words: its composite ids (0x57)
    kMonsterOpAgent,       // agent, name reference word: a character agent
    kMonsterOpDisguise,    // agent, npc (0xaf)
    kMonsterOpItem,        // item, model word, type, dye byte, dye word (0x162)
    kMonsterOpCreate,      // agent, class word: a monster
    kMonsterOpSlot,        // which, slot, item, dye word
    kMonsterOpGeometry,    // which, agent: the body's geometry from its ids
    kMonsterOpUpdate,      // the composites refresh
    kMonsterOpClose,       // which
    kMonsterOps
};

// A script of what the game server tells of NPC entries, characters and
// items, and of what the agent views then make of them: monsters of a
// class, items in their slots, a body's geometry from its composite ids,
// refreshed and taken down, as the views do each frame. Every value is the
// server's, as it arrives.
void RunMonster(const uint8_t* data, size_t size) {
    if (!s_monsterArchive || !s_monsterDevice)
        return;
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    AgSetMapBounds(kChCliTestRect);
    HComposite live[kMonsterLive] = {};
    for (uint32_t step = 0; step < kMonsterSteps && size; ++step) {
        switch (FuzzTakeByte(&data, &size) % kMonsterOps) {
        case kMonsterOpNpc: {
            const uint32_t npc = FuzzTakeByte(&data, &size);
            uint32_t words[5];
            for (uint32_t& w : words)
                w = TakeWord(&data, &size);
            ChCliRecvNpc(npc, words, FuzzTakeByte(&data, &size), FuzzTakeByte(&data, &size), L"Npc");
            break;
        }
        case kMonsterOpComposites: {
            const uint32_t npc = FuzzTakeByte(&data, &size);
            const uint32_t count = FuzzTakeByte(&data, &size) % 12;
            uint32_t ids[12];
            for (uint32_t i = 0; i < count; ++i)
                ids[i] = TakeWord(&data, &size);
            ChCliRecvNpcComposites(npc, count, ids);
            break;
        }
        case kMonsterOpAgent: {
            const AgentId agent = 1 + FuzzTakeByte(&data, &size) % 32;
            const AgCreateInfo info = ChCliTestCharacterInfo(agent, TakeWord(&data, &size));
            AgCreateAgent(&info);
            break;
        }
        case kMonsterOpDisguise: {
            const AgentId agent = FuzzTakeByte(&data, &size);
            ChCliRecvAgentDisguise(agent, FuzzTakeByte(&data, &size));
            break;
        }
        case kMonsterOpItem: {
            const uint32_t item = FuzzTakeByte(&data, &size);
            ItemClient::CItemModel m{};
            m.model = TakeWord(&data, &size);
            m.typeCode = uint8_t(FuzzTakeByte(&data, &size));
            m.dyeByte = uint8_t(FuzzTakeByte(&data, &size));
            m.dyeWord = uint16_t(TakeWord(&data, &size));
            ItCliTestPutItem(item, m);
            break;
        }
        case kMonsterOpCreate: {
            const AgentId agent = FuzzTakeByte(&data, &size);
            const uint32_t classId = TakeWord(&data, &size);
            HComposite& at = live[FuzzTakeByte(&data, &size) % kMonsterLive];
            HandleCloseIfSet(at);
            HModel model = nullptr;
            float scale = 0;
            at = CpsCreateMonster(agent, classId, {0, 0, 0}, &model, &scale);
            HandleCloseIfSet(model);
            break;
        }
        case kMonsterOpSlot: {
            HComposite at = live[FuzzTakeByte(&data, &size) % kMonsterLive];
            const uint32_t slot = FuzzTakeByte(&data, &size) % kCpsSlotCount;
            const uint32_t item = FuzzTakeByte(&data, &size);
            const uint32_t dye = TakeWord(&data, &size);
            if (at)
                CpsSetSlotItem(at, slot, item, dye);
            break;
        }
        case kMonsterOpGeometry: {
            HComposite at = live[FuzzTakeByte(&data, &size) % kMonsterLive];
            const AgentId agent = FuzzTakeByte(&data, &size);
            if (at)
                CpsSetCharacterGeometry(at, agent);
            break;
        }
        case kMonsterOpUpdate:
            CpsUpdate();
            break;
        case kMonsterOpClose: {
            HComposite& at = live[FuzzTakeByte(&data, &size) % kMonsterLive];
            HandleCloseIfSet(at);
            at = nullptr;
            break;
        }
        }
    }
    Array<uint32_t> files;
    CpsAddCurrentModelFiles(&files);
    for (HComposite& at : live)
        HandleCloseIfSet(at);
    CpsShutdown();
    ItCliReset();
    ModelCacheFlush();
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}

struct MonsterScript {
    FuzzBytes bytes;
    MonsterScript& Op(uint8_t op) {
        bytes.push_back(op);
        return *this;
    }
    MonsterScript& Byte(uint32_t v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    MonsterScript& Word(uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> 8 * i));
        return *this;
    }
    MonsterScript& Npc(uint32_t npc, uint32_t model, uint32_t skin, uint32_t modelWord, uint32_t flags) {
        return Op(kMonsterOpNpc).Byte(npc).Word(model).Word(skin).Word(modelWord).Word(0).Word(flags).Byte(0).Byte(0);
    }
    MonsterScript& Agent(uint32_t agent, uint32_t nameRef) { return Op(kMonsterOpAgent).Byte(agent - 1).Word(nameRef); }
    MonsterScript& Create(uint32_t agent, uint32_t classId, uint32_t which) {
        return Op(kMonsterOpCreate).Byte(agent).Word(classId).Byte(which);
    }
};

// The tests' monsters: a class with a hue shift and a skin, one sharing it,
// one without either, one of scale 0; a body made of parts whose entry
// lists composite ids, with an item in a slot; a disguise.
void SeedMonster(std::vector<FuzzBytes>* out) {
    MonsterScript skins;
    skins.Npc(5, kMonsterBody, kMonsterSkin, 0x64000010, 0)
        .Npc(6, kMonsterBody, 0, 0x96000000, 0)
        .Npc(2, 0, 0, 0x50000010, 0)
        .Npc(4, 0, 0, 0, 0)
        .Agent(11, kChCliRefNpc + 5)
        .Agent(12, kChCliRefNpc + 2)
        .Agent(13, kChCliRefNpc + 6)
        .Agent(14, kChCliRefNpc + 4)
        .Create(11, kChCliRefNpc + 5, 0)
        .Create(12, kChCliRefNpc + 5, 1)
        .Create(13, kChCliRefNpc + 6, 2)
        .Create(14, kChCliRefNpc + 6, 3)
        .Op(kMonsterOpUpdate);
    out->push_back(skins.bytes);
    MonsterScript parts;
    parts.Npc(3, kMonsterPartsBody, 0, 0x64000000, 0x4)
        .Op(kMonsterOpComposites).Byte(3).Byte(3).Word(kMonsterPart).Word(kMonsterPart).Word(kMonsterPart)
        .Agent(7, kChCliRefNpc + 3)
        .Create(7, kChCliRefNpc + 3, 0)
        .Op(kMonsterOpItem).Byte(1).Word(kMonsterItem).Byte(5).Byte(0).Word(0)
        .Op(kMonsterOpSlot).Byte(0).Byte(0).Byte(1).Word(0)
        .Op(kMonsterOpGeometry).Byte(0).Byte(7)
        .Op(kMonsterOpUpdate)
        .Op(kMonsterOpDisguise).Byte(7).Byte(5)
        .Create(7, kChCliRefNpc + 3, 1)
        .Op(kMonsterOpClose).Byte(0)
        .Op(kMonsterOpUpdate);
    out->push_back(parts.bytes);
}

const FuzzWord kMonsterWords[] = {FuzzWord::Of("\x00\x37\x00\x00"), FuzzWord::Of("\x00\x36\x00\x00"),
    FuzzWord::Of("\x00\x39\x00\x00"), FuzzWord::Of("\x01\x39\x00\x00"), FuzzWord::Of("\x00\x31\x00\x00"),
    FuzzWord::Of("\x00\x00\x00\x20"), FuzzWord::Of("\x00\x00\x00\x30"), FuzzWord::Of("\x00\x00\x00\x64"), {}};

FuzzRegistration s_monster({"composite-monster", RunMonster, SeedMonster, kMonsterWords, 1024, SetUpMonster, true,
                            120});

// ---- Character summaries ----

// The summary bytes of a character list entry, as the select screen reads
// them: decoded (older versions upgraded), its profession and items asked
// for, and encoded again as the client stores it, which must read back.
void RunSummary(const uint8_t* data, size_t size) {
    UiChSummary summary;
    bool outdated = false;
    if (!ChSummaryDecode(&summary, uint32_t(size), data, &outdated))
        return;
    ChSummaryGetProfession(&summary);
    ChSummaryHasGuildKey(&summary);
    for (uint32_t i = 0; i <= kChSummaryItemMax; ++i) {
        uint32_t id = 0, colour = 0, variant = 0;
        ChSummaryGetItem(&summary, i, &id, &colour, &variant);
    }
    Array<uint8_t> encoded;
    ChSummaryEncode(&summary, &encoded);
    UiChSummary again;
    if (encoded.Count() > kChSummaryDataMax)
        FuzzReportFinding("assertion", "a decoded summary encodes past the size a list entry holds");
    if (!ChSummaryDecode(&again, encoded.Count(), encoded.Data(), nullptr))
        FuzzReportFinding("assertion", "a decoded summary, encoded again, does not read back");
}

void SeedSummary(std::vector<FuzzBytes>* out) {
    out->push_back(SummaryHeader(6, 12, 0x1234, 0x5A5A5A5A, 7, SummaryPacked(2, 20, 0, 3, 1), 2)
                       .Item(0x3001, 9, 1)
                       .Item(0x3002, 0, 0)
                       .bytes);
    out->push_back(SummaryHeader(5, 40, kChSummaryNoLocation, 0x01020304, 0, SummaryPacked(1, 5, 1, 0, 0), 1)
                       .Item(0x2001, 3)
                       .bytes);
    out->push_back(SummaryHeader(4, 0, 0, 0, 0, 0, 0).bytes);
    out->push_back({0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0});
    out->push_back({0});
}

const FuzzWord kSummaryWords[] = {FuzzWord::Of("\x06\x00"), FuzzWord::Of("\x05\x00"), FuzzWord::Of("\x04\x00"),
    FuzzWord::Of("\x03\x00"), FuzzWord::Of("bwen"), {}};

FuzzRegistration s_summary({"character-summary", RunSummary, SeedSummary, kSummaryWords, 128, nullptr});

// ---- Template codes ----

// The first byte picks the reader: a skill or an equipment code pasted as
// text, or a template file's bytes read as the template list reads them
// (either kind, by the code's header). A valid template is what the client
// then shows, saves and shares: its code, made again, must read back the same.
void RunTemplate(const uint8_t* data, size_t size) {
    const uint32_t reader = FuzzTakeByte(&data, &size) % 3;
    AcctSkillTemplate skill{}, skillAgain{};
    AcctEquipTemplate equip{}, equipAgain{};
    uint32_t status = 0;
    Array<wchar_t> code;
    if (reader == 2) {
        Array<uint8_t> stream;
        AcctTemplateTextToBits(&stream, reinterpret_cast<const char*>(data), uint32_t(size));
        BitReader bits;
        BitReaderConstruct(&bits);
        BitReaderInitFromArray(&bits, &stream);
        const uint32_t kind = AcctTemplateDecode(&bits, &skill, &equip);
        if (kind == kAcctTemplateSkill)
            AcctTemplateSkillToText(&skill, &code);
        else if (kind == kAcctTemplateEquip)
            AcctTemplateEquipToText(&equip, &code);
        else
            return;
        if (kind == kAcctTemplateSkill ? !AcctTemplateSkillFromText(code.Data(), &skillAgain, &status)
                                       : !AcctTemplateEquipFromText(code.Data(), &equipAgain, &status))
            FuzzReportFinding("assertion", "a template read from a file, coded again, does not read back");
        return;
    }
    // A code as pasted: the bytes as characters, to the first zero.
    std::wstring text;
    for (size_t i = 0; i < size && data[i]; ++i)
        text += wchar_t(data[i]);
    if (reader == 0) {
        if (!AcctTemplateSkillFromText(text.c_str(), &skill, &status))
            return;
        AcctTemplateUsesSecondary(&skill);
        AcctTemplateSkillToText(&skill, &code);
        if (!AcctTemplateSkillFromText(code.Data(), &skillAgain, &status) ||
            memcmp(&skill, &skillAgain, sizeof skill))
            FuzzReportFinding("assertion", "a pasted skill code, coded again, does not read back the same");
    } else {
        if (!AcctTemplateEquipFromText(text.c_str(), &equip, &status))
            return;
        AcctTemplateEquipToText(&equip, &code);
        if (!AcctTemplateEquipFromText(code.Data(), &equipAgain, &status) ||
            memcmp(&equip, &equipAgain, sizeof equip))
            FuzzReportFinding("assertion", "a pasted equipment code, coded again, does not read back the same");
    }
}

FuzzBytes TemplateInput(uint8_t reader, const char* code) {
    FuzzBytes bytes = {reader};
    bytes.insert(bytes.end(), code, code + strlen(code));
    return bytes;
}

// Codes of the tests' worked examples: a skill code, one with wide fields
// and an equipment code, each for every reader.
void SeedTemplate(std::vector<FuzzBytes>* out) {
    for (const char* code : {"OQAREZAAAAAAAAAAAA", "OwcT0mn2FCAAWqruAAAAAoJAAEA", "Pk5EZcKQhxUBeAqPAA"})
        for (uint8_t reader = 0; reader < 3; ++reader)
            out->push_back(TemplateInput(reader, code));
}

const FuzzWord kTemplateWords[] = {FuzzWord::Of("O"), FuzzWord::Of("P"), FuzzWord::Of("A"), FuzzWord::Of("/"),
    FuzzWord::Of("+"), {}};

FuzzRegistration s_template({"template-code", RunTemplate, SeedTemplate, kTemplateWords, 256, nullptr});

}  // namespace
