// Targets of a character's records from outside: the composite data file
// (its lists and records, and a body dressed from them), the summary the
// select screen draws a character from, and the template codes players
// paste into chat and keep in template files.
#include "AcctTemplate.h"
#include "Array.h"
#include "CharData.h"
#include "ChSummary.h"
#include "Cps.h"
#include "CpsData.h"
#include "CpsDataWriter.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "File.h"
#include "Fuzz.h"
#include "GrDevice.h"
#include "Handle.h"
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

// The input: the appearance word of the body to dress (u32), then the data
// file. The file is parsed as the client loads it at start-up; then every
// reader of its tables runs as the client's do: the lists of every race,
// profession and kind as the creation screen counts them, each listed
// id's class and files as the scenes and manifests ask, the files of
// every record as the download lists them, and a body of the appearance
// dressed from the lists with a listed item on it, refreshed and taken down.
void RunComposite(const uint8_t* data, size_t size) {
    if (!s_cpsArchive || !s_cpsDevice)
        return;
    const uint32_t appearance = TakeWord(&data, &size);
    // Each input has a property set of its own, as the string files have:
    // the composites' and models' services come and go with it.
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    if (CpsDataParse(data, uint32_t(size))) {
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
