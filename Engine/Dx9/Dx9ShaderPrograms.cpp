/*
 * Builds the device objects of materials whose passes name a vertex program and, optionally, a
 * pixel program. For each pass the material's stage records are fetched through the device
 * callbacks. The stage records, with the programs taken out, are turned by Dx9ShaderStageTranslate
 * into the same word layout the stage shaders use. The programs are converted by Dx9ProgramBlob
 * and added to the shader cache, which hands back a reference kept per pass.
 * Dx9ShaderProgramsCreate builds passes in order until the material reports its last one, and a
 * single failing pass leaves the object with no passes.
 */
#include "Dx9ShaderPrograms.h"
#include "Dx9Dev.h"
#include "Dx9DevLocal.h"
#include "Dx9Shader.h"
#include "Dx9ShaderCache.h"
#include "Dx9ShaderLocal.h"
#include "Dx9ShaderStage.h"
#include "EdError.h"
#include "GrDdi.h"
#include "GrMatShader.h"
#include "Log.h"
#include <windows.h>
#include <d3d9.h>
#include <cstring>
#include <string>

namespace {

// One named constant of a blob: the low 16 bits of registerWord hold the first register and the
// high 16 bits hold the register count, so register 4 alone is 0x10004.
struct Constant {
    std::string name;
    uint32_t registerWord;
};

// The matrix a row name belongs to and the row: "grWorldViewProjT2" is
// row 2 of "grWorldViewProj". False for any other name.
bool RowOf(const char* name, std::string* matrix, uint32_t* row) {
    // The base must keep at least two characters and the row digit runs 0-3: "grWorldViewProjT2"
    // gives base "grWorldViewProj" and row 2, while "xT1" and "grWorldViewProjT7" are refused.
    size_t n = strlen(name);
    if (n < 4 || name[n - 2] != 'T' || name[n - 1] < '0' || name[n - 1] > '3')
        return false;
    std::string base(name, n - 2);
    uint32_t id = Dx9ShaderConstIdByName(base.c_str());
    // Only ids up to kDx9ConstWorldViewProj and the eight texture-transform ids count as matrices;
    // a row-like name whose base is any other id stays a plain constant under its full name.
    bool isMatrix = id <= kDx9ConstWorldViewProj || (id >= kDx9ConstTexTrans0 && id < kDx9ConstTexTrans0 + 8);
    if (!isMatrix)
        return false;
    *matrix = base;
    *row = uint32_t(name[n - 1] - '0');
    return true;
}

// Names the programs use for well-known values under other names.
const char* WellKnownName(const char* name) {
    if (!strcmp(name, "grCamera"))
        return "grCameraPosition";
    if (!strcmp(name, "grFogColor"))
        return "grHazeColor";
    if (!strcmp(name, "grConstColor"))
        return "grModelColor";
    return name;
}

// Constant vectors of fixed value: "grZhot" is zero, a half, one and two.
bool FixedVector(const char* name, float v[4]) {
    static const struct {
        const char* name;
        float v[4];
    } kFixed[] = {
        {"grZhot", {0.0f, 0.5f, 1.0f, 2.0f}},
        {"grOne", {1.0f, 1.0f, 1.0f, 1.0f}},
        {"grHalf", {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const auto& f : kFixed)
        if (!strcmp(name, f.name)) {
            // Copies the four floats, 16 bytes, for the def instruction.
            memcpy(v, f.v, 16);
            return true;
        }
    return false;
}

// Writes one 32-bit word at byte offset at; it never grows the blob, so the blob must already
// reach at + 4.
void Put(std::vector<uint8_t>* blob, uint32_t at, uint32_t value) { memcpy(blob->data() + at, &value, 4); }

// A def instruction takes six tokens: this opcode, the destination register and four float values.
constexpr uint32_t kOpDef = 81;
constexpr uint32_t kDefConstant = 0xA00F0000u;  // c#, all four components written

}  // namespace

std::vector<uint8_t> Dx9ProgramBlob(const void* bytecode, uint32_t size, uint32_t constantCount,
                                    const char* const* names) {
    // size must be whole tokens; names may be null only when there are no constants.
    ASSERT(bytecode && size % 4 == 0 && (names || !constantCount));
    std::vector<Constant> constants;
    // Fixed vectors go into the program itself, right after its version.
    std::vector<uint32_t> tokens(1);
    // Only the version token is copied now; the rest of the bytecode is appended after the loop,
    // so every def sits between the version and the first instruction.
    memcpy(tokens.data(), bytecode, 4);
    for (uint32_t i = 0; i < constantCount; ++i) {
        std::string matrix;
        uint32_t row = 0;
        float fixed[4];
        if (FixedVector(names[i], fixed)) {
            // The destination is register i, the register the name belongs to: "grOne" at register
            // 3 becomes def c3 = 1, 1, 1, 1, and it gets no entry in the constant list.
            uint32_t def[6] = {kOpDef, kDefConstant | i};
            memcpy(def + 2, fixed, 16);
            tokens.insert(tokens.end(), def, def + 6);
            continue;
        }
        if (!RowOf(names[i], &matrix, &row)) {
            // A plain constant occupies register i alone.
            constants.push_back({WellKnownName(names[i]), i | 1u << 16});
            continue;
        }
        // A row extends the matrix begun in the register before it.
        if (row && !constants.empty()) {
            Constant& last = constants.back();
            uint32_t first = last.registerWord & 0xFFFF, count = last.registerWord >> 16;
            // The entry is extended only when it is the same matrix, already holds exactly row
            // rows and ends just before register i. For example, "grWorldViewProjT0" at register 4
            // gives 4 | 1 << 16, and "grWorldViewProjT1" at register 5 passes because 1 == 1 and 4
            // + 1 == 5, giving 4 | 2 << 16.
            if (last.name == matrix && count == row && first + row == i) {
                last.registerWord = first | (count + 1) << 16;
                continue;
            }
        }
        if (row) {
            // A row that skips, repeats or starts a matrix without its row 0 gets no entry in the
            // constant list.
            LogPrintfA(2, "Dx9ProgramBlob(): constant %s is not in order after row 0", names[i]);
            continue;
        }
        // Row 0 opens a one-register matrix entry that the following rows extend.
        constants.push_back({matrix, i | 1u << 16});
    }
    // Appends the bytecode after its version token, size / 4 - 1 tokens.
    tokens.resize(tokens.size() + size / 4 - 1);
    memcpy(tokens.data() + tokens.size() - (size / 4 - 1), static_cast<const uint8_t*>(bytecode) + 4, size - 4);
    uint32_t n = uint32_t(tokens.size()), m = uint32_t(constants.size());
    // The blob holds a 28-byte header, the n tokens, m register words, m name offsets, and then
    // the zero-terminated names padded to four bytes. Each header offset is relative to its own
    // field: the field at 12 stores 16 because the tokens begin at byte 28.
    uint32_t tokensAt = 28, registersAt = tokensAt + 4 * n, offsetsAt = registersAt + 4 * m;
    std::vector<uint8_t> blob(offsetsAt + 4 * m);
    Put(&blob, 0, 0);
    Put(&blob, 8, n);
    Put(&blob, 12, tokensAt - 12);
    Put(&blob, 16, m);
    Put(&blob, 20, registersAt - 20);
    Put(&blob, 24, offsetsAt - 24);
    memcpy(blob.data() + tokensAt, tokens.data(), 4 * n);
    for (uint32_t i = 0; i < m; ++i) {
        Put(&blob, registersAt + 4 * i, constants[i].registerWord);
        uint32_t at = uint32_t(blob.size());
        // Each name offset is relative to its own slot and points at the current end of the blob,
        // where the name is appended next.
        Put(&blob, offsetsAt + 4 * i, at - (offsetsAt + 4 * i));
        blob.insert(blob.end(), constants[i].name.begin(), constants[i].name.end());
        blob.push_back(0);
    }
    while (blob.size() % 4)
        blob.push_back(0);
    // Filled last, once padding has fixed the size: the blob's length minus its first eight bytes.
    Put(&blob, 4, uint32_t(blob.size() - 8));
    return blob;
}

bool Dx9PassHasPrograms(const GrMatStageRecord* records, uint32_t count) {
    // Only the last record, the pass end, is checked; a count of zero means no programs.
    return count && records[count - 1].vertexProgram != -1;
}

bool Dx9ShaderHasPrograms(Dx9Device* device, uint32_t shaderId) {
    const GrDdiCallbacks* cb = device->callbacks;
    if (!cb || !cb->shaderGetPass || !cb->vertexProgramGetInfo || !cb->pixelProgramGetInfo)
        return false;
    GrMatStageRecord records[8];
    // Room for eight records; a failed call or a pass reported larger than that counts as having
    // no programs.
    uint32_t counts[1] = {8}, shaderFlags = 0, last = 0;
    return cb->shaderGetPass(shaderId, 0, counts, records, &shaderFlags, &last) && counts[0] <= 8 &&
           Dx9PassHasPrograms(records, counts[0]);
}

namespace {

constexpr uint32_t kMaxPasses = 8;
// Records asked of the material per pass. BuildPass's array holds one more, so that a lone pass
// end can be moved up behind an inserted empty stage.
constexpr uint32_t kMaxRecords = 7;

class CDx9ShaderPrograms final : public CDx9ShaderObject {
public:
    CDx9ShaderPrograms(Dx9Device* device, uint32_t shaderId) : CDx9ShaderObject(device, shaderId) {}
    // Releases the references of every pass BuildPass finished (m_built). That can exceed
    // m_passCount when Create gives up after some passes were built. Without the device's shader
    // state there is no cache to release into.
    ~CDx9ShaderPrograms() override {
        Dx9ShaderCache* cache = m_device->shader ? m_device->shader->cache : nullptr;
        for (uint32_t p = 0; p < m_built; ++p) {
            if (!cache)
                break;
            Dx9ShaderCacheReleaseProgram(cache, m_vertex[p]);
            if (m_pixel[p] != kDx9NoProgram)
                Dx9ShaderCacheReleaseProgram(cache, m_pixel[p]);
        }
        m_words.Free();
    }
    bool BeginPass(uint32_t pass, Dx9PassInfo* info) override;
    uint32_t PassCount() override { return m_passCount; }
    void VertexInputs(uint32_t pass, Dx9VertexInputs* inputs) override {
        ASSERT(pass < m_passCount);
        const uint32_t* words = m_words.data + m_offsets[pass];
        inputs->programIndex = m_vertex[pass];
        // Word 2 of a pass is the vertex-flag slot that Dx9ShaderStageTranslate patches; the
        // sources begin at word 3.
        inputs->shaderFlags = words[2];
        inputs->sourceCount = m_stageCounts[pass];
        inputs->sources = words + 3;
    }
    bool Ready() override { return m_passCount != 0; }
    bool BuildPass(uint32_t p, bool* last);
    void Finish(uint32_t passes) {
        m_passCount = passes;
        // Trims the word array to what the passes use; no pass is added after this.
        m_words.SetCapacity(m_words.count);
    }

private:
    uint32_t m_passCount = 0;
    uint32_t m_built = 0;  // passes holding cache references
    uint32_t m_stageCounts[kMaxPasses] = {};
    uint32_t m_offsets[kMaxPasses] = {};
    uint32_t m_counts[kMaxPasses] = {};
    uint32_t m_vertex[kMaxPasses] = {};
    uint32_t m_pixel[kMaxPasses] = {};
    Array<uint32_t> m_words{64};
};

uint32_t AddProgram(Dx9Device* device, bool pixel, uint32_t id) {
    const GrDdiCallbacks* cb = device->callbacks;
    uint32_t size = 0, count = 0;
    const void* bytecode = nullptr;
    const char* const* names = nullptr;
    (pixel ? cb->pixelProgramGetInfo : cb->vertexProgramGetInfo)(id, &size, &bytecode, &count, &names);
    // The bytecode must hold the version token and at least one more, in whole tokens.
    if (!bytecode || size < 8 || size % 4)
        return kDx9NoProgram;
    uint32_t version;
    memcpy(&version, bytecode, 4);
    // Direct3D 9 pixel shader version tokens begin with 0xFFFF and vertex shader ones lie below
    // that, so a program of the wrong kind for its slot is refused.
    if ((version >= 0xFFFF0000u) != pixel)
        return kDx9NoProgram;
    std::vector<uint8_t> blob = Dx9ProgramBlob(bytecode, size, count, names);
    return Dx9ShaderCacheAddProgram(Dx9ShaderCacheOf(device),
                                    reinterpret_cast<const Dx9ShaderProgram*>(blob.data()));
}

bool CDx9ShaderPrograms::BuildPass(uint32_t p, bool* last) {
    ASSERT(p < kMaxPasses);
    const GrDdiCallbacks* cb = m_device->callbacks;
    GrMatStageRecord records[kMaxRecords + 1];
    uint32_t shaderFlags = 0, lastPass = 0;
    // m_counts[p] offers seven records and is read back as the number written.
    m_counts[p] = kMaxRecords;
    if (!cb->shaderGetPass(m_shaderId, p, m_counts, records, &shaderFlags, &lastPass))
        return false;
    uint32_t count = m_counts[p];
    // A pass with no records, too many, or an end that names no vertex program cannot be drawn by
    // this object.
    if (!count || count > kMaxRecords || !Dx9PassHasPrograms(records, count))
        return false;
    *last = lastPass != 0;
    // The programs are kept in this copy, because the end's program fields are cleared next: the
    // stage translation refuses ends that name programs.
    GrMatStageRecord end = records[count - 1];
    // The stages give the samplers, the pass end the blend; the programs
    // do the rest. A pass without textures keeps one empty stage.
    records[count - 1].vertexProgram = records[count - 1].pixelProgram = -1;
    // A pass of only the end record gets a fixed empty stage in front, so the translation sees at
    // least one stage.
    if (count == 1) {
        records[1] = records[0];
        records[0] = {0x10, 0, 16, 0, -1, kGrMatNoSet, -1, -1, -1};
        count = 2;
    }
    // Each record before the end needs a texture stage on the adapter.
    if (count - 1 > m_device->adapter.textureStages)
        return false;
    Dx9StageDevice device = {m_device->adapter.compatFlags, m_device->adapter.capsFlags,
                             Dx9GetSettingOr(m_device, 12, 0) == 1 ? 1u : 0u};
    // This pass's words start at the current end of m_words; the translation truncates back to
    // here if it fails.
    m_offsets[p] = m_words.count;
    if (!Dx9ShaderStageTranslate(&m_words, records, count, p, shaderFlags, device))
        return false;
    m_stageCounts[p] = count - 1;
    m_vertex[p] = AddProgram(m_device, false, uint32_t(end.vertexProgram));
    m_pixel[p] = end.pixelProgram == -1 ? kDx9NoProgram : AddProgram(m_device, true, uint32_t(end.pixelProgram));
    bool ok = m_vertex[p] != kDx9NoProgram && (end.pixelProgram == -1 || m_pixel[p] != kDx9NoProgram);
    // Any reference already taken is released here, because m_built does not yet cover pass p and
    // the destructor would miss it.
    if (!ok) {
        Dx9ShaderCache* cache = Dx9ShaderCacheOf(m_device);
        if (m_vertex[p] != kDx9NoProgram)
            Dx9ShaderCacheReleaseProgram(cache, m_vertex[p]);
        if (m_pixel[p] != kDx9NoProgram)
            Dx9ShaderCacheReleaseProgram(cache, m_pixel[p]);
        LogPrintfA(2, "Dx9ShaderProgramsCreate(): shader %u pass %u has a program that is no shader", m_shaderId, p);
        return false;
    }
    m_built = p + 1;
    return true;
}

bool CDx9ShaderPrograms::BeginPass(uint32_t pass, Dx9PassInfo* info) {
    if (pass >= m_passCount)
        return false;
    // The stage words are applied first. Dx9ShaderStageBeginPass clears info's pixel constants and
    // may unbind the pixel shader, so the program's shader and constant map must be set after it.
    Dx9ShaderStageBeginPass(m_device, m_words.data + m_offsets[pass], m_stageCounts[pass], info);
    if (m_pixel[pass] == kDx9NoProgram)
        return true;
    const uint32_t* map = nullptr;
    uint32_t pairs = 0;
    IDirect3DPixelShader9* shader = Dx9ShaderCacheGetPixelShader(Dx9ShaderCacheOf(m_device), m_pixel[pass], &map, &pairs);
    if (!shader)
        return false;  // refused by the device: logged by the cache
    Dx9ShaderState* s = Dx9ShaderStateOf(m_device);
    // SetPixelShader is called only when the device's shadow shows no shader in use or a different
    // one.
    if (!s->pixelShaderInUse || s->pixelShader != shader) {
        m_device->d3dDevice->SetPixelShader(shader);
        s->pixelShader = shader;
        s->pixelShaderInUse = 1;
    }
    info->pixelConstants = map;
    info->pixelConstantCount = pairs;
    return true;
}

}  // namespace

CDx9ShaderObject* Dx9ShaderProgramsCreate(Dx9Device* device, uint32_t shaderId) {
    auto* object = new CDx9ShaderPrograms(device, shaderId);
    bool last = false;
    uint32_t built = 0;
    // Passes are built in order until one reports itself last, up to eight.
    while (!last && built < kMaxPasses) {
        if (!object->BuildPass(built, &last)) {
            built = 0;  // a pass missing: the material cannot be drawn as made
            break;
        }
        ++built;
    }
    // With zero passes the object is still returned, but Ready is false.
    object->Finish(built);
    // Only a material that got passes is marked resident.
    if (built && device->callbacks->markResident)
        device->callbacks->markResident(device->deviceIndex, 7, shaderId);
    return object;
}
