/*
 * Holds the module state behind the two effect tables, the default resources, the lighting mode
 * and the material-wait counter. ModelEffectsLoad empties both tables and refills each one through
 * ModelEffectsInitialize. That function loads and translates the file, rereads the art root, then
 * opens one texture per texture entry and one solid texture per colour. MdlEffectTableClear undoes
 * this and runs before every load, because the header and the textures belong to the old data.
 * MdlTexCreateDefaults makes the solid textures before the one-stage materials that use them, and
 * MdlTexFreeDefaults closes every handle once.
 */
#include "MdlTex.h"
#include "EdError.h"
#include "File.h"
#include "GrBuild.h"
#include "GrMatProgram.h"
#include "GrTex2d.h"
#include "Log.h"
#include "MdlDecompBloat.h"
#include "MdlTexLocal.h"
#include "OsPath.h"
#include "OsQuery.h"
#include <cwchar>
#include <iterator>

namespace {

MdlEffectTable s_tables[2];
wchar_t s_artRoot[kPathMax] = L"C:\\art\\";
MdlTexDefaults s_defaults;
bool s_haveDefaults = false;
uint32_t s_lightingMode = 0;
int32_t s_skipWait = 0;
void (*s_purge)() = nullptr;

void SetArtRoot() {
    // On failure the buffer is rewritten with the default, so a root read by an earlier load does
    // not linger.
    if (!OsGetEnvironment(L"ArtRoot", kPathMax, s_artRoot))
        wcscpy(s_artRoot, L"C:\\art\\");
}

// A texture of the file by its reference: the id's name, or the name
// joined to the art root. Null when a name may not be used.
HGrTexture LoadTexture(const uint8_t* list, uint32_t index, bool byId) {
    wchar_t name[kPathMax];
    if (byId) {
        uint32_t id = AmetWord(list, index);
        // Zero and ids past kFileIdMax are logged and give null; the caller still stores the null
        // entry.
        if (!id || id > kFileIdMax) {
            LogPrintfA(2, "ModelEffectsInitialize(): texture %u has no file id", index);
            return nullptr;
        }
        FileIdToName(id, name);
        return GrTextureLoad(name, 0);
    }
    wchar_t relative[kPathMax];
    // Fails when the stored name does not fit the buffer or is refused by MdlEffectNameIsSafe.
    if (!AmetCopyName(AmetArray(list, index), relative, kPathMax) ||
        !MdlEffectJoinArtRoot(relative, name, kPathMax)) {
        LogPrintfA(2, "ModelEffectsInitialize(): texture %u is not a name under the art root", index);
        return nullptr;
    }
    return GrTextureLoad(name, 0);
}

}  // namespace

// Checks the name one component at a time, between separators. It refuses an empty name, a leading
// separator, any colon, and any component that is exactly "..". For example, "fx\\..\\a.dds" fails
// at its second component, while "fx\\...\\a.dds" passes because that component is three
// characters long.
bool MdlEffectNameIsSafe(const wchar_t* name) {
    if (!name[0] || name[0] == L'\\' || name[0] == L'/')
        return false;  // empty, absolute or a share
    const wchar_t* part = name;
    for (const wchar_t* p = name;; ++p) {
        if (*p == L':')
            return false;  // a drive, or a stream of a file
        if (!*p || *p == L'\\' || *p == L'/') {
            // p - part is the length of the component just ended; a trailing separator leaves an
            // empty last component, which passes.
            if (p - part == 2 && part[0] == L'.' && part[1] == L'.')
                return false;
            if (!*p)
                return true;
            part = p + 1;
        }
    }
}

bool MdlEffectJoinArtRoot(const wchar_t* relative, wchar_t* out, uint32_t capacity) {
    if (!MdlEffectNameIsSafe(relative))
        return false;
    size_t root = wcslen(s_artRoot), length = wcslen(relative);
    // The root check keeps an empty root from being read at index -1; an empty root gets a
    // backslash in front of the name.
    bool separator = root && (s_artRoot[root - 1] == L'\\' || s_artRoot[root - 1] == L'/');
    // The space needed is the root, one separator if the root lacks one, the name and the
    // terminator. For example, "C:\\art\\" (7) plus "fx\\a.dds" (8) needs 16.
    if (root + !separator + length + 1 > capacity)
        return false;
    wcscpy(out, s_artRoot);
    if (!separator)
        wcscat(out, L"\\");
    wcscat(out, relative);
    return true;
}

MdlEffectTable* MdlEffectTableGet(uint32_t which) {
    ASSERT(which < std::size(s_tables));
    return &s_tables[which];
}

const wchar_t* MdlEffectArtRoot() { return s_artRoot; }

void MdlEffectTableClear(MdlEffectTable* table) {
    ASSERT(table);
    // Failed loads stored null, so only set handles are closed; both arrays are then emptied.
    for (Array<HGrTexture>* list : {&table->textures, &table->solids}) {
        for (HGrTexture texture : *list)
            if (texture)
                HandleClose(texture);
        list->Free();
    }
    table->header = nullptr;
    table->data.Clear();
}

void ModelEffectsInitialize(MdlEffectTable* table, const wchar_t* name) {
    ASSERT(table && name);
    // The header and the textures point into what a reload would move.
    MdlEffectTableClear(table);
    AmetHeader* header = nullptr;
    // A failed load and a failed code translation are treated alike: logged under the display
    // name, with the table left empty.
    if (!AmetLoad(name, &table->data, &header) || !AmetTranslateCodes(header, table->data.Count())) {
        wchar_t shown[kPathMax];
        ModelDisplayName(name, shown, kPathMax);
        LogPrintfA(2, "ModelEffectsInitialize() failed on file '%S'", shown);
        table->header = nullptr;
        table->data.Clear();
        return;
    }
    table->header = header;
    // The root is refreshed before the by-name textures below are joined to it.
    SetArtRoot();
    const bool byId = header->flags & kAmetFileIdMode;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(header);
    const uint8_t* textures = AmetArray(base, 0x38 / 4);
    for (uint32_t i = 0; i < header->textureCount; ++i)
        table->textures.Add(LoadTexture(textures, i, byId));
    const uint8_t* colours = AmetArray(base, 0x40 / 4);
    for (uint32_t i = 0; i < header->colourCount; ++i)
        table->solids.Add(GrBuildSolidTextureDefault(AmetWord(colours, i)));
}

void ModelEffectsLoad(uint32_t fileId, const wchar_t* path) {
    for (MdlEffectTable& table : s_tables)
        MdlEffectTableClear(&table);
    // A zero id leaves the by-id table empty, and a null path leaves the by-path table empty.
    if (fileId) {
        wchar_t name[4];
        FileIdToName(fileId, name);
        ModelEffectsInitialize(&s_tables[kMdlEffectTableById], name);
    }
    if (path)
        ModelEffectsInitialize(&s_tables[kMdlEffectTableByPath], path);
}

// ---- Defaults ----

namespace {

// Creates a single-stage material with no uv sets or params and sort order 0; failure asserts.
HGrMaterial OneStage(HGrTexture texture, uint32_t op, uint32_t stageFlags, uint32_t materialFlags) {
    HGrMaterial material =
        MdlMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, materialFlags, 0);
    ASSERT(material);
    return material;
}

}  // namespace

void MdlTexCreateDefaults() {
    // The flag set at the end is the only guard against a second creation.
    ASSERT(!s_haveDefaults);
    MdlTexDefaults& d = s_defaults;
    // Colours are ARGB words: the bytes blue, green, red, alpha.
    d.transparentBlack = GrBuildSolidTextureDefault(0x00000000);
    d.grey160 = GrBuildSolidTextureDefault(0xFFA0A0A0);
    d.grey200 = GrBuildSolidTextureDefault(0xFFC8C8C8);
    d.darkGreen = GrBuildSolidTextureDefault(0xFF003000);
    d.missing = GrBuildSolidTextureDefault(0xFF300000);
    d.white = GrBuildSolidTextureDefault(0xFFFFFFFF);
    d.shadow = GrBuildSolidTextureDefault(0x99000000);
    d.translucentRed = GrBuildSolidTextureDefault(0x60FF0000);
    d.translucentGreen = GrBuildSolidTextureDefault(0x6000FF00);
    d.translucentBlue = GrBuildSolidTextureDefault(0x600000FF);
    d.red = GrBuildSolidTextureDefault(0xFFFF0000);
    d.green = GrBuildSolidTextureDefault(0xFF00FF00);
    // The materials go through MdlMaterialCreate, so their stage flags follow the lighting mode in
    // force at creation.
    d.redMarker = OneStage(d.red, 0, 0, 0x80);
    d.greenMarker = OneStage(d.green, 0, 0, 0x80);
    d.whiteMarker = OneStage(d.white, 0, 0, 0x80);
    d.line = OneStage(d.white, 0, 0x400000, 0x80);
    d.effectMissing = OneStage(d.white, 0, 0x400062, 0x80);
    d.translucentRedMaterial = OneStage(d.translucentRed, 7, 0, 0x80);
    d.translucentGreenMaterial = OneStage(d.translucentGreen, 7, 0, 0x80);
    d.translucentBlueMaterial = OneStage(d.translucentBlue, 7, 0, 0x80);
    d.plain = OneStage(d.white, 7, 0x1A, 0);
    d.startProgram = GrMaterialProgramCreate(0, MdlStartProgramSize(), MdlStartProgram(),
                                             kMdlStartProgramConstantCount, MdlStartProgramConstants());
    ASSERT(d.startProgram);
    s_haveDefaults = true;
}

void MdlTexFreeDefaults() {
    if (!s_haveDefaults)
        return;
    MdlTexDefaults& d = s_defaults;
    for (HHandle h : {d.redMarker, d.greenMarker, d.whiteMarker, d.line, d.effectMissing, d.translucentRedMaterial,
                      d.translucentGreenMaterial, d.translucentBlueMaterial, d.plain, d.startProgram,
                      d.transparentBlack, d.grey160, d.grey200, d.darkGreen, d.missing, d.white, d.shadow,
                      d.translucentRed, d.translucentGreen, d.translucentBlue, d.red, d.green})
        HandleClose(h);
    // Resetting the struct nulls every handle, and the cleared flag makes MdlTexGetDefaults return
    // null.
    d = {};
    s_haveDefaults = false;
}

const MdlTexDefaults* MdlTexGetDefaults() { return s_haveDefaults ? &s_defaults : nullptr; }

HGrMaterial MdlTexEffectMissing() {
    ASSERT(s_haveDefaults);
    // The caller owns the duplicate and must close it.
    return HandleDuplicate(s_defaults.effectMissing);
}

// ---- Lighting mode and waiting ----

void MdlTexSetPurgeHook(void (*purge)()) { s_purge = purge; }

void ModelSetLightingMode(uint32_t mode) {
    // Only modes 0 and 1 exist; setting the current mode again returns before any purge.
    ASSERT(mode <= 1);
    if (mode == s_lightingMode)
        return;
    // Sets made in the old mode would be found again by their keys.
    if (s_purge)
        s_purge();
    s_lightingMode = mode;
}

uint32_t ModelGetLightingMode() { return s_lightingMode; }

// Each nonzero push must be paired with a zero push to bring the count back down.
void ModelPushSkipMaterialWait(uint32_t flag) { s_skipWait += flag ? 1 : -1; }

int32_t ModelGetSkipMaterialWait() { return s_skipWait; }
