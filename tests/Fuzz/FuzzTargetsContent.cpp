// Targets of content files that the client reads through its file layer:
// string files with their decoding and markup, profile files, maps with
// every chunk, model files as they arrive and are loaded, and form files.
#include "File.h"
#include "Fuzz.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapSmallChunkWriter.h"
#include "MapWorldChunkWriter.h"
#include "SoundApi.h"
#include "MdlFileWriter.h"
#include "MdlLoad.h"
#include "MdlRiffWriter.h"
#include "MsProgress.h"
#include "PrRecordWriter.h"
#include "PrUpgrade.h"
#include "Profile.h"
#include "Prop.h"
#include "ExeTime.h"
#include "TextMemoryFile.h"
#include "TrnTexFile.h"
#include "CtlMarkup.h"
#include "EvtLocal.h"
#include "FrApi.h"
#include "FrForm.h"
#include "FrLocal.h"
#include "FrRect.h"
#include "FrTime.h"
#include "DnApi.h"
#include "GrImage.h"
#include "ImgMem.h"
#include <windows.h>
#include <cstring>
#include <string>

// A file of this process in a folder of the target's own under the
// temporary folder, for what the target reads through the file layer. The
// files that earlier runs left there go first; those of a run still going
// stay, since they cannot be deleted while open.
std::wstring FuzzScratchFile(const wchar_t* target, const wchar_t* extension) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"VtFuzz-" + target;
    CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*." + extension).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return folder + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"." + extension;
}

namespace {

const FuzzWord kNoWords[] = {{}};


void WriteWhole(const std::wstring& path, const uint8_t* data, size_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, data, DWORD(size), &written, nullptr);
    CloseHandle(file);
}

// ---- String files ----

constexpr uint32_t kStringFileId = 0x3F00;
constexpr uint32_t kStringsPerFile = 16;

void Receive(void*, const wchar_t* text) {
    volatile size_t n = wcslen(text);
    (void)n;
}

// The text layer's own: a context per event context (the property set
// makes it), the cache reading
// the string file (the input) and every string of it decoded, its
// parameters and markup resolved.
void RunStrings(const uint8_t* data, size_t size) {
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    TestTextFile::s_fileId = kStringFileId;
    TestTextFile::s_file = {std::string(reinterpret_cast<const char*>(data), size), true};
    TextCacheSetFileOps(&TestTextFile::kMemoryFiles);
    TextCacheConfigure(TestTextFile::Download, kStringsPerFile);
    wchar_t name[4], absent[4];
    FileIdToName(kStringFileId, name);
    FileIdToName(kStringFileId + 1, absent);
    const wchar_t* files[] = {name, absent};
    TextCacheSetFiles(0, 2, files);
    for (uint32_t id = 0; id < kStringsPerFile; ++id)
        TextDecodeString(TextEncodeString(id), Receive, nullptr);
    TextDecodeString(TextEncodeStringArgs(1, 10, TextEncodeString(2), 0), Receive, nullptr);
    TextCacheTick(32);
    TextCacheTick(32);
    TestTextFile::StopStrings(kStringFileId);
    // A string may wait for others that no file holds: its caller, going
    // away, cancels it, as every caller does.
    TextCancelDecode(Receive, nullptr);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
    TextCacheSetFileOps(nullptr);
    // Emptied to nothing: a string keeps its buffer through an assignment.
    std::string().swap(TestTextFile::s_file.bytes);
}

void SeedStrings(std::vector<FuzzBytes>* out) {
    StringFileWriter writer;
    writer.Packed(L"Hello, [b]world[/b]!").Packed(L"<c=@ItemBasic>Sword</c> of %str1%").Packed(L"plain")
        .Packed(L"Secret words", 0x1234567890ull).Empty();
    for (uint32_t i = 5; i < kStringsPerFile; ++i)
        writer.Packed(L"line " + std::to_wstring(i) + L" <brx> [x] \"quote\" 100%");
    out->push_back(FuzzFromString(writer.Bytes()));
}

const FuzzWord kStringWords[] = {FuzzWord::Of("<c="), FuzzWord::Of("</c>"), FuzzWord::Of("<brx>"),
    FuzzWord::Of("["), FuzzWord::Of("]"), FuzzWord::Of("%str1%"), FuzzWord::Of("%num1%"), FuzzWord::Of("<a="),
    {}};

FuzzRegistration s_strings({"string-file", RunStrings, SeedStrings, kStringWords, 8192, nullptr, false, 3000});

// ---- Markup of display texts ----

// Lays each run out as a fixed-width font would: eight units a character,
// a new line at the rectangle's right edge.
void MarkupRun(const CtlTextMl::State*, const FrRect* rect, float continuation[2], FrRect* bounds, uint32_t* count,
               const wchar_t* text, uintptr_t) {
    uint32_t n = 0;
    while (n < *count && text[n]) {
        continuation[0] += 8;
        if (continuation[0] > rect->x1 - rect->x0) {
            continuation[0] = 0;
            continuation[1] += 16;
        }
        ++n;
    }
    *count = n ? n : *count;
    if (bounds)
        *bounds = *rect;
}

// A decoded text (a chat line, an item's description) walked by the markup
// as a label measures and paints it, without images.
void RunMarkup(const uint8_t* data, size_t size) {
    std::wstring text(size / 2, L'\0');
    memcpy(text.data(), data, text.size() * 2);
    CtlTextMl::State defaults = {};
    defaults.linkId = -1;
    defaults.style = -1;
    FrRect bounds = {-1, -1, -1, -1};
    CtlTextMl::Walk walk = {&defaults, {0, 0, 200, 200}, 16, &bounds, text.c_str(), nullptr, 0, nullptr,
                            MarkupRun, 0};
    CtlTextMl::Markup(&walk);
}

void SeedMarkup(std::vector<FuzzBytes>* out) {
    for (const wchar_t* text : {L"<c=#ff8000>Orange</c> and <b>bold</b><br>next <a=3>link</a>",
                                L"<p=center><font=2>Title</font></p><li>one<li>two<brx><img=0 size=16,16>",
                                L"<quote>said</quote> <u>under</u> <s>strike</s> <indent=2>in</indent> <x=1>"}) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text);
        out->push_back(FuzzBytes(bytes, bytes + wcslen(text) * 2));
    }
}

const FuzzWord kMarkupWords[] = {FuzzWord::Of("<\0"), FuzzWord::Of(">\0"), FuzzWord::Of("/\0"),
    FuzzWord::Of("=\0"), FuzzWord::Of("c\0=\0"), FuzzWord::Of("#\0"), FuzzWord::Of(",\0"), {}};

FuzzRegistration s_markup({"markup", RunMarkup, SeedMarkup, kMarkupWords, 4096, nullptr});

// ---- Profile files ----

std::wstring s_profilePath;

void SetUpProfile() {
    s_profilePath = FuzzScratchFile(L"profile", L"ini");
}

// A settings file read as the client reads its profiles: enumerated, and
// values taken by every type.
void RunProfile(const uint8_t* data, size_t size) {
    WriteWhole(s_profilePath, data, size);
    HProfile profile = ProfileCreate(size && (data[0] & 1) ? uint32_t(kProfileSectionsByCase) : 0u);
    if (ProfileLoadFile(profile, s_profilePath.c_str())) {
        HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
        uint32_t n = 0;
        while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
            if (++n > 64)
                break;
            HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
            uint32_t k = 0;
            while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
                if (++k > 64)
                    break;
                for (uint32_t index = 0; index < 3; ++index) {
                    ProfileGetString(profile, section, key, L"", index);
                    ProfileGetInt(profile, section, key, 0, index);
                    ProfileGetUint(profile, section, key, 0, index);
                    ProfileGetFloat(profile, section, key, 0, index);
                }
            }
            HandleClose(keys);
        }
        HandleClose(sections);
        ProfileSetString(profile, L"Fuzz", L"Key", L"a, \"b\"; c", 0);
    }
    HandleClose(profile);
}

void SeedProfile(std::vector<FuzzBytes>* out) {
    for (const wchar_t* text : {L"\xFEFF[Display]\r\nWidth=800\r\nHeight=600\r\nMode=1, 2, \"three, four\"\r\n"
                                L"; comment\r\n[Sound]\r\nVolume=0.75\r\nName = \"quoted \" value\r\n",
                                L"\xFEFF[form.Main]\r\nDefSize=640,480\r\nOk=10,20,80,24,LT,40,12\r\n"
                                L"Cancel=-90,-30,80,24,RB\r\n[FORM.main]\r\nx=1\r\n"}) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text);
        out->push_back(FuzzBytes(bytes, bytes + wcslen(text) * 2));
    }
}

const FuzzWord kProfileWords[] = {FuzzWord::Of("\xFF\xFE"), FuzzWord::Of("[\0"), FuzzWord::Of("]\0"),
    FuzzWord::Of("=\0"), FuzzWord::Of(",\0"), FuzzWord::Of("\"\0"), FuzzWord::Of(";\0"),
    FuzzWord::Of("\r\0\n\0"), {}};

FuzzRegistration s_profile({"profile", RunProfile, SeedProfile, kProfileWords, 8192, SetUpProfile, true, 3000});

// ---- Maps ----

// A map as shipped, bloated into its working form as the download stores
// it, then loaded as the client enters it.
void RunMap(const uint8_t* data, size_t size) {
    if (!size)
        return;  // the download stores no empty file
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    Array<uint8_t> out;
    if (MapFileBloat(L"fuzz.map", uint32_t(size), data, 0, 2, &progress, &out, nullptr, nullptr)) {
        MsProgressInit(&progress, nullptr, nullptr);
        if (MapRecord* map = MapFileLoad(0, L"fuzz.map", 0, out.Count(), out.Data(), &progress))
            MapDestroy(map);
    }
    // A file that is already in its working form loads as it is.
    MsProgressInit(&progress, nullptr, nullptr);
    if (MapRecord* map = MapFileLoad(0, L"fuzz.map", 0, uint32_t(size), data, &progress))
        MapDestroy(map);
}

void SeedMap(std::vector<FuzzBytes>* out) {
    const float rect[4] = {-3072, -3072, 3072, 3072};
    static const uint32_t guid[4] = {1, 1, 1, 1};
    MapFileWriter shipped(1);
    shipped.Add(MapTestId(0, 1), MapHeaderChunk()).Add(MapTestId(12, 1), MapParamsChunk(rect, 3u << 24, guid));
    shipped.Add(MapTestId(10, 1), MapLocationsStripped({{0, {{100, 200, 128, 32768}}}}));
    out->push_back(FuzzFromString(shipped.Bytes()));
    out->push_back(FuzzFromString(MapMinimalClientFile().Bytes()));
    // Client maps with the occluders, shore and sound emitters.
    MapFileWriter world = MapMinimalClientFile();
    world.Add(MapTestId(21, 2), MapOccludersChunk({{9, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}}}));
    world.Add(MapTestId(16, 2, true), MapDependenciesChunk({L"beach.dds"}));
    world.Add(MapTestId(16, 2), MapShoreChunk({{0, 5, 1, 0, {{10, 40}, {30, 20}}, 0}}));
    world.Add(MapTestId(18, 2), MapSoundChunk(0, kSoundNone, {{1, kSoundNone, 10, 20, 5, 50, 30}}));
    out->push_back(FuzzFromString(world.Bytes()));
}

const FuzzWord kMapWords[] = {FuzzWord::Of("ffvb"), FuzzWord::Of("\x24\x11\x87\x39"),
    FuzzWord::Of("\x30\x98\x93\x29"), {}};

FuzzRegistration s_map({"map", RunMap, SeedMap, kMapWords, 1u << 16, nullptr});

// ---- Models ----

HArchive s_archive;
constexpr uint32_t kModelId = 0x4101;

void SetUpModel() {
    std::wstring path = FuzzScratchFile(L"model", L"dat");
    s_archive = FileArchiveOpen(path.c_str(), kFileWrite, nullptr, nullptr);
    if (s_archive) {
        FileArchiveSetDefault(s_archive);
        // As the client's archive: what each input wrote is committed, and
        // its blocks come free again.
        FileArchiveSetAutoCommit(s_archive, true);
    }
    else
        fprintf(stderr, "fuzz: no scratch archive for the model target\n");
}

// A model file as it arrives (its kind told, bloated into the working
// streams of its archive entry) and as the model layer then loads it.
void RunModel(const uint8_t* data, size_t size) {
    if (!s_archive)
        return;
    Array<uint8_t> form;
    uint32_t failed = 0;
    void* slot = nullptr;
    void* pending = DnBloatFile(kModelId, uint32_t(size), data, &failed, &form, &slot);
    for (uint32_t step = 0; pending && step < 1000; ++step)
        pending = DnBloatFile(kModelId, uint32_t(size), data, &failed, &form, &slot);
    if (!failed) {
        wchar_t name[4];
        FileIdToName(kModelId, name);
        ModelGeometry* geometry = nullptr;
        ModelData* modelData = nullptr;
        ModelFileLoad(name, &geometry, &modelData, nullptr);
    }
    ModelCacheFlush();
    FileDeleteId(0, kModelId);
}

MdlModelData ModelData1() {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100}};
    return d;
}

void SeedModel(std::vector<FuzzBytes>* out) {
    auto add = [&](const MdlBytes& b) { out->push_back(FuzzBytes(b.bytes.begin(), b.bytes.end())); };
    add(MdlRiffContainer({{3001, MdlShippedData(ModelData1())}}, 2));
    add(MdlRiffContainer({{3000, MdlShippedGeometry(MdlGeometry())}, {3001, MdlShippedData(ModelData1())}}, 2));
    add(MdlRiffContainer({{3000, MdlShippedGeometry(MdlGeometry())}}, 5));
    out->push_back(FuzzFromString(MdlUprightTriangleFile()));
}

const FuzzWord kModelWords[] = {FuzzWord::Of("ffvb"), FuzzWord::Of("\xb8\x0b\0\0"),
    FuzzWord::Of("\xb9\x0b\0\0"), FuzzWord::Of("\xa0\x0f\0\0"), FuzzWord::Of("\xa1\x0f\0\0"), {}};

FuzzRegistration s_model({"model", RunModel, SeedModel, kModelWords, 1u << 16, SetUpModel, true, 3000});

// ---- Terrain texture files ----

std::wstring s_terrainPath;

void SetUpTerrainTexture() {
    s_terrainPath = FuzzScratchFile(L"terrain-texture", L"dds");
}

// A terrain texture as the terrain reads one: a plain 256 x 256 DXT3 file
// turned into the terrain form in memory, and the file read in whichever
// form it is (never written back).
void RunTerrainTexture(const uint8_t* data, size_t size) {
    Array<uint8_t> bloated;
    TrnTexFileBloat(uint32_t(size), data, &bloated);
    WriteWhole(s_terrainPath, data, size);
    HFile file = FileOpen(s_terrainPath.c_str(), kFileRead, nullptr);
    TrnTexFile* record = TrnTexFileCreate(s_terrainPath.c_str(), file, false);
    if (file)
        HandleClose(file);
    TrnTexFileDestroy(record);
}

void SeedTerrainTexture(std::vector<FuzzBytes>* out) {
    ImgSize size = {256, 256};
    ImgBuffer image = ImgAlloc(IMG_FORMAT_DXT3, size, 0, nullptr);
    for (uint32_t level = 0; level < ImgCalcLevelCount(size); ++level) {
        uint64_t bytes = ImgCalcLevelBytes(IMG_FORMAT_DXT3, size, level);
        for (uint64_t i = 0; i < bytes; ++i)
            image[level][i] = uint8_t(i * 7 + level);
    }
    Array<uint8_t> dds;
    if (GrImageWriteMemory(&dds, L"ground.dds", image, nullptr, IMG_FORMAT_DXT3, size, 0)) {
        out->push_back(FuzzBytes(dds.Data(), dds.Data() + dds.Count()));
        Array<uint8_t> terrain;
        if (TrnTexFileBloat(dds.Count(), dds.Data(), &terrain))
            out->push_back(FuzzBytes(terrain.Data(), terrain.Data() + terrain.Count()));
    }
    ImgFree(image);
}

const FuzzWord kTerrainWords[] = {FuzzWord::Of("DDS "), FuzzWord::Of("DXT3"), FuzzWord::Of("ATTX"),
    FuzzWord::Of("XTTA"), FuzzWord::Of("ffvb\x07"), {}};

FuzzRegistration s_terrainTexture({"terrain-texture", RunTerrainTexture, SeedTerrainTexture, kTerrainWords,
                                   1u << 17, SetUpTerrainTexture, true, 1000});

// ---- Preference records ----

// A preference record from the servers, brought up to the current version
// one version at a time: the first byte picks the account's or a
// character's, the record starts with its own u16 version.
void RunPrefs(const uint8_t* data, size_t size) {
    bool account = !(FuzzTakeByte(&data, &size) & 1);
    if (size < 2)
        return;
    uint32_t version = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    Array<uint8_t> out(64);
    if (account)
        PrUpgradeAccount(version, uint32_t(size), data, &out);
    else
        PrUpgradeCharacter(version, uint32_t(size), data, &out);
}

void SeedPrefs(std::vector<FuzzBytes>* out) {
    using namespace PrBlob;
    const Bytes keys = {1, 0, 0x41, 0, 0, 0};
    Bytes bits;
    PutU16(&bits, 0x0048);
    auto add = [&](uint8_t which, const Bytes& record) {
        Bytes b = {which};
        b.insert(b.end(), record.begin(), record.end());
        out->push_back(b);
    };
    add(0, Join({Version(1), Bare('k', keys), Bare('f', bits)}));
    add(0, Join({Version(3), Bare('f', {2, 0x78, 0x00, 0x08, 0x00}), Bare('k', keys)}));
    add(0, Join({Version(4), Sized('f', {2, 0x78, 0x00, 0x08, 0x00}), Sized('k', keys)}));
    add(1, Join({Version(1), Bare('w', {1, 0, 0, 0, 0}), Bare('f', bits)}));
    add(1, Join({Version(3), Sized('w', {1, 0, 0, 0, 0})}));
}

const FuzzWord kPrefWords[] = {FuzzWord::Of("k"), FuzzWord::Of("f"), FuzzWord::Of("w"), FuzzWord::Of("s"),
    FuzzWord::Of("n"), {}};

FuzzRegistration s_prefs({"preference-records", RunPrefs, SeedPrefs, kPrefWords, 4096, nullptr});


// ---- Form files ----

std::wstring s_formPath;
PropContext* s_formProps = nullptr;

// The framework runs on a context of its own, made current for each input
// (the thread holds no set of its own at the process's end).
void SetUpForm() {
    s_formPath = FuzzScratchFile(L"form", L"txt");
    s_formProps = PropContextCreate(kPropInteractive | kPropNoCreate);
    ExeThreadSetSlots(s_formProps);
    PropSet(kPropSlotEventContext, EvtContextRecordAlloc());
    ExeThreadSetSlots(nullptr);
}

// A form file as the client reads its layouts at start-up, then every form
// applied to a window whose children are named after the form's keys, laid
// out and measured against a screen whose size the first bytes pick. Each
// input starts from an empty store and a new framework.
void RunForm(const uint8_t* data, size_t size) {
    uint32_t width = 1 + FuzzTakeByte(&data, &size) * 16;
    uint32_t height = 1 + FuzzTakeByte(&data, &size) * 12;
    WriteWhole(s_formPath, data, size);
    ExeThreadSetSlots(s_formProps);
    FrInitialize(nullptr);
    FrSetScreenSize(width, height);
    FrLoadFormFile(s_formPath.c_str());
    HProfile profile = ProfileCreate(kProfileSectionsByCase);
    if (ProfileLoadFile(profile, s_formPath.c_str())) {
        HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
        uint32_t n = 0;
        while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
            if (++n > 16)
                break;
            HFrame window = FrCreate(0, 0, int32_t(n), FrDefProc, 0, nullptr);
            HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
            int32_t id = 0;
            while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
                if (++id > 32)
                    break;
                FrCreate(window, 0, id, FrDefProc, 0, key);
            }
            HandleClose(keys);
            FrSetLayoutName(window, section);
            FrLayoutAll();
            Vec2 measured;
            FrGetMeasuredSize(&measured, window);
        }
        HandleClose(sections);
    }
    HandleClose(profile);
    FrShutdown();
    FrFormResetForTest();
    ExeThreadSetSlots(nullptr);
}

std::string FormUtf16(const wchar_t* text) {
    std::string bytes = "\xFF\xFE";
    for (; *text; ++text) {
        bytes += char(*text & 0xFF);
        bytes += char((*text >> 8) & 0xFF);
    }
    return bytes;
}

void SeedForm(std::vector<FuzzBytes>* out) {
    for (const wchar_t* text : {L"[Dialog]\r\nDefSize=400,300\r\nOk=10,20,80,24,LT,40,12\r\n"
                                L"Cancel=-90,-30,80,24,RB\r\nList=0,0,10,20,LrTb\r\nScreen=10,20,30,40,SRB\r\n",
                                L"[Main]\r\nDefSize=640,480\r\nCentred=0,0,101,60\r\nShort=7\r\n"
                                L"Noise=5,6,7,8,x?L9t!,3,4\r\n[MAIN]\r\nOther=1,2,3,4,LT\r\n[Empty]\r\n"}) {
        std::string bytes = std::string("\x40\x30", 2) + FormUtf16(text);
        out->push_back(FuzzFromString(bytes));
    }
}

const FuzzWord kFormWords[] = {FuzzWord::Of("\xFF\xFE"), FuzzWord::Of("[\0"), FuzzWord::Of("]\0"),
    FuzzWord::Of("=\0"), FuzzWord::Of(",\0"), FuzzWord::Of("D\0e\0f\0S\0i\0z\0e\0"), FuzzWord::Of("S\0R\0B\0"),
    FuzzWord::Of("L\0R\0T\0B\0"), FuzzWord::Of("\r\0\n\0"), {}};

// The file layer reads on its own threads, as for profiles.
FuzzRegistration s_form({"form-file", RunForm, SeedForm, kFormWords, 8192, SetUpForm, true, 2000});

}  // namespace
