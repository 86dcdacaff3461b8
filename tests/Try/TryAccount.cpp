#include "TryCharacterArt.h"
#include "TryServersLocal.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

// The account file: the account's characters as the authentication server
// keeps them, so that what a player made and where each character was
// outlive the servers. Little-endian words throughout:
//   "VTACCT", u16 version 1, u32 characters made so far (for new ids),
//   u32 count, then each character: u32 name length, the name's UTF-16
//   units, its 16-byte id, u32 profession, u32 look, u32 summary size,
//   the summary, u32 pieces, each piece four u32 (equipment slot, item,
//   composite, colour).
// The file comes from disk: every count and size is checked against the
// bytes left and the limits the servers keep to before anything is taken.

namespace {

constexpr char kMagic[6] = {'V', 'T', 'A', 'C', 'C', 'T'};
constexpr uint16_t kVersion = 1;
// What the servers hold at most: two characters and eight slots more, a
// name of 19 characters, a summary the client sends of 64 bytes, the
// equipment's nine slots.
constexpr uint32_t kMaxCharacters = 10, kMaxName = 19, kMaxSummary = 64, kMaxPieces = 9;

void PutU32(std::string* out, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out->push_back(char(v >> (8 * k)));
}

// Reads forward over the file's bytes; a read past the end fails and
// leaves the reader failed.
struct Reader {
    const std::string& bytes;
    size_t at = 0;
    bool ok = true;
    bool Take(void* out, size_t n) {
        if (!ok || n > bytes.size() - at) {
            ok = false;
            return false;
        }
        memcpy(out, bytes.data() + at, n);
        at += n;
        return true;
    }
    uint32_t U32() {
        uint8_t b[4] = {};
        Take(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
};

bool Refuse(const std::wstring& path, const char* what) {
    fprintf(stderr, "TryAccountLoad(): %ls: %s; the account starts as new\n", path.c_str(), what);
    return false;
}

}  // namespace

std::string TryAccountBytes(const TryServers::State& state) {
    std::string out(kMagic, sizeof kMagic);
    out.push_back(char(kVersion & 0xFF));
    out.push_back(char(kVersion >> 8));
    PutU32(&out, state.created);
    PutU32(&out, uint32_t(state.characters.size()));
    for (const TryCharacterRecord& c : state.characters) {
        PutU32(&out, uint32_t(c.name.size()));
        for (wchar_t ch : c.name) {
            out.push_back(char(ch & 0xFF));
            out.push_back(char(ch >> 8 & 0xFF));
        }
        out.append(reinterpret_cast<const char*>(c.id), 16);
        PutU32(&out, c.profession);
        PutU32(&out, c.look);
        PutU32(&out, uint32_t(c.summary.size()));
        out.append(c.summary.begin(), c.summary.end());
        PutU32(&out, uint32_t(c.outfit.size()));
        for (const TryOutfitPiece& p : c.outfit) {
            PutU32(&out, p.equipSlot);
            PutU32(&out, p.item);
            PutU32(&out, p.model);
            PutU32(&out, p.colour);
        }
    }
    return out;
}

bool TryAccountParse(const std::string& bytes, const std::wstring& path, std::vector<TryCharacterRecord>* characters,
                     uint32_t* created) {
    Reader r{bytes};
    char magic[sizeof kMagic] = {};
    uint8_t version[2] = {};
    if (!r.Take(magic, sizeof magic) || memcmp(magic, kMagic, sizeof kMagic) != 0)
        return Refuse(path, "not an account file");
    if (!r.Take(version, 2) || (version[0] | version[1] << 8) != kVersion)
        return Refuse(path, "a version this build does not read");
    const uint32_t made = r.U32();
    const uint32_t count = r.U32();
    if (!r.ok)
        return Refuse(path, "cut short in its header");
    if (count > kMaxCharacters)
        return Refuse(path, "more characters than an account has slots");
    std::vector<TryCharacterRecord> out(count);
    for (TryCharacterRecord& c : out) {
        const uint32_t length = r.U32();
        if (r.ok && (length == 0 || length > kMaxName))
            return Refuse(path, "a character's name of no or too many characters");
        for (uint32_t k = 0; r.ok && k < length; ++k) {
            uint8_t unit[2] = {};
            r.Take(unit, 2);
            c.name.push_back(wchar_t(unit[0] | unit[1] << 8));
        }
        r.Take(c.id, 16);
        c.profession = r.U32();
        c.look = r.U32();
        const uint32_t size = r.U32();
        if (r.ok && size > kMaxSummary)
            return Refuse(path, "a summary larger than the client stores");
        c.summary.resize(r.ok ? size : 0);
        if (size && r.ok)
            r.Take(c.summary.data(), size);
        const uint32_t pieces = r.U32();
        if (r.ok && pieces > kMaxPieces)
            return Refuse(path, "more pieces than the equipment has slots");
        for (uint32_t k = 0; r.ok && k < pieces; ++k) {
            TryOutfitPiece p{};
            p.equipSlot = r.U32();
            p.item = r.U32();
            p.model = r.U32();
            p.colour = r.U32();
            if (r.ok && p.equipSlot >= kMaxPieces)
                return Refuse(path, "a piece in no equipment slot");
            c.outfit.push_back(p);
        }
        if (!r.ok)
            return Refuse(path, "cut short in a character");
        if (std::find(std::begin(kTryCharacterProfessions), std::end(kTryCharacterProfessions), c.profession) ==
            std::end(kTryCharacterProfessions))
            return Refuse(path, "a character of a profession with no body");
    }
    if (r.at != bytes.size())
        return Refuse(path, "bytes after the last character");
    characters->swap(out);
    *created = made;
    return true;
}

bool TryAccountLoad(TryServers::State* state, const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in)
        return false;  // none yet: the account as it starts
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<TryCharacterRecord> characters;
    uint32_t created = 0;
    if (!TryAccountParse(bytes, path, &characters, &created))
        return false;
    std::lock_guard<std::mutex> hold(state->lock);
    // The names the servers refuse for a new character: the account's and
    // the map's others', which do not change.
    for (const TryCharacterRecord& c : state->characters)
        state->takenNames.erase(std::remove(state->takenNames.begin(), state->takenNames.end(), c.name),
                                state->takenNames.end());
    for (const TryCharacterRecord& c : characters)
        state->takenNames.push_back(c.name);
    state->characters = std::move(characters);
    state->created = created;
    state->played = -1;
    return true;
}

void TryAccountSave(const TryServers::State& state) {
    if (state.accountFile.empty())
        return;
    // Written beside and then moved over the old file, so that a server
    // stopped half-way leaves the last whole account.
    const std::wstring fresh = state.accountFile + L".new";
    {
        std::ofstream out(fresh.c_str(), std::ios::binary | std::ios::trunc);
        const std::string bytes = TryAccountBytes(state);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            fprintf(stderr, "TryAccountSave(): cannot write %ls\n", fresh.c_str());
            return;
        }
    }
    if (!MoveFileExW(fresh.c_str(), state.accountFile.c_str(), MOVEFILE_REPLACE_EXISTING))
        fprintf(stderr, "TryAccountSave(): cannot replace %ls (%lu)\n", state.accountFile.c_str(), GetLastError());
}
