#include "TryOutfit.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "MdlRiffWriter.h"
#include "TryCharacterArt.h"
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// ---- The content ------------------------------------------------------------------

// Pieces' textures, one per profession: the box wears the cloth's colour.
constexpr uint32_t TextureId(uint32_t look) { return 0x00E80880 + look; }

// Icons are 64 by 64 in blocks of 4: the rim two blocks wide, the trim's
// band three rows under it, the cloth below, and on the cloth the piece's
// mark, a dark square two blocks wide at a place of its own.
bool Rim(uint32_t column, uint32_t row) { return column < 2 || row < 2 || column > 13 || row > 13; }
bool Trim(uint32_t row) { return row >= 2 && row < 5; }
bool Mark(uint32_t piece, uint32_t column, uint32_t row) {
    const uint32_t left = 3 + 2 * piece;
    return column >= left && column < left + 2 && row >= 9 && row < 11;
}
constexpr uint32_t kDark = 0x202020;

std::string Icon(uint32_t look, uint32_t piece) {
    return DdsSolidBlocksDxt1(64, 64, [look, piece](uint32_t column, uint32_t row) -> uint32_t {
        if (Rim(column, row) || Mark(piece, column, row))
            return kDark;
        return Trim(row) ? kTryOutfitTrim[look] : kTryOutfitCloth;
    });
}

// The part a dye colours: the cloth, opaque white; clear elsewhere.
std::string DyeMask(uint32_t piece) {
    return DdsArgbPicture(64, 64, [piece](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t column = x / 4, row = y / 4;
        const bool cloth = !Rim(column, row) && !Trim(row) && !Mark(piece, column, row);
        return cloth ? 0xFFFFFFFFu : 0u;
    });
}

// The model as the file server ships it: a small box standing on its foot
// (z grows downwards), its texture's name, its icon and the icon's mask.
std::string PieceModel(uint32_t look, uint32_t piece) {
    MdlBox box;
    const float lo[3] = {-8, -8, -12}, hi[3] = {8, 8, 0};
    memcpy(box.lo, lo, sizeof lo);
    memcpy(box.hi, hi, sizeof hi);
    wchar_t texture[4] = {};
    FileIdToName(TextureId(look), texture);
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100000}};
    d.bounds = {{0, 12, 12, 0}};
    const std::string icon = Icon(look, piece), mask = DyeMask(piece);
    MdlBytes picture, extra;
    picture.Raw(icon.data(), icon.size());
    extra.Raw(mask.data(), mask.size());
    const MdlBytes file = MdlRiffContainer({{3000, MdlShippedBoxesGeometry({box})},
                                            {3001, MdlShippedData(d)},
                                            {3003, MdlShippedNames({std::wstring(texture)})},
                                            {4003, picture},
                                            {4010, extra}});
    return std::string(file.bytes.begin(), file.bytes.end());
}

// The colour pickers' swatches, four cells of 32 by 32: a bronze frame, an
// empty cell, the frame lit, and the blank patch each swatch tints with its
// dye (in the cloth's colour, so that a swatch shows what its dye makes of
// the cloth).
constexpr uint32_t kSwatchFile = 175123;
std::string Swatches() {
    return DdsArgbPicture(128, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cell = x / 32, cx = x % 32;
        const bool ring = cx < 3 || y < 3 || cx > 28 || y > 28;
        const bool inside = cx >= 5 && y >= 5 && cx <= 26 && y <= 26;
        switch (cell) {
        case 0:
            return ring ? 0xFF8A6A3Au : 0u;
        case 2:
            return ring ? 0xFFF0D080u : 0u;
        case 3:
            return inside ? 0xFF000000u | kTryOutfitCloth : 0u;
        default:
            return 0u;
        }
    });
}

// ---- The game server's messages -----------------------------------------------------

uintptr_t Ptr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The creation agent's inventory and its equipment (nine slots).
constexpr uint32_t kInventory = 1, kEquipment = 20, kEquipmentSlots = 9;
// Item flag: the dye word holds dye colours (0 none) rather than a tint.
constexpr uint32_t kDyeColours = 0x20000000;
// Bit 31 of a model word: the client fetches the model file with the item.
constexpr uint32_t kFetchModel = 0x80000000;

// The pieces' names by profession, each the encoded literal the server
// sends (string 8, "%str1%", with the name as its text argument).
const wchar_t* const kNames[2][kTryOutfitPieces] = {
    {L"Knight's Helm", L"Knight's Tabard", L"Knight's Greaves", L"Knight's Gauntlets", L"Knight's Boots"},
    {L"Mystic's Hat", L"Mystic's Robe", L"Mystic's Leggings", L"Mystic's Gloves", L"Mystic's Shoes"},
};
const wchar_t* EncodedName(uint32_t look, uint32_t piece) {
    static const struct Encoded {
        std::wstring names[2][kTryOutfitPieces];
        Encoded() {
            for (uint32_t l = 0; l < 2; ++l)
                for (uint32_t p = 0; p < kTryOutfitPieces; ++p)
                    names[l][p] = std::wstring{wchar_t(0x0108), wchar_t(0x0107)} + kNames[l][p] + wchar_t(0x0001);
        }
    } encoded;
    return encoded.names[look][piece].c_str();
}

// The look (index of the professions with a body) of a profession, or -1.
int32_t LookOf(uint32_t profession) {
    for (uint32_t l = 0; l < std::size(kTryCharacterProfessions); ++l)
        if (kTryCharacterProfessions[l] == profession)
            return int32_t(l);
    return -1;
}

uint32_t LookOfModel(uint32_t model) { return (model - TryOutfitModelId(0, 0)) / 0x10; }
uint32_t PieceOfModel(uint32_t model) { return (model - TryOutfitModelId(0, 0)) % 0x10; }

// The piece whole (its general fields and its name together): new, or
// again in another colour. Its dye word names the colour, 0 undyed.
void SendPiece(GameServerDouble& game, const TryOutfitPiece& p) {
    const uint32_t look = LookOfModel(p.model), piece = PieceOfModel(p.model);
    game.Send({0x165, p.item, p.model | kFetchModel, kTryOutfitTypes[piece], 0, p.colour, 0, 0, kDyeColours, 0,
               p.item, 1, Ptr(EncodedName(look, piece)), 0});
}

}  // namespace

void TryAddOutfitArt(std::vector<TryContentFile>* files) {
    files->push_back({kSwatchFile, Swatches(), true});
    for (uint32_t look = 0; look < std::size(kTryCharacterProfessions); ++look) {
        files->push_back(
            {TextureId(look), DdsSolidBlocksDxt1(16, 16, [](uint32_t, uint32_t) { return kTryOutfitCloth; }), false,
             0, kTryNoMapFile});
        for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece)
            files->push_back({TryOutfitModelId(look, piece), PieceModel(look, piece), false, 0, kTryNoMapFile});
    }
}

void TryOutfitWorld::Begin(GameServerDouble& game) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_worn.clear();
    }
    game.Send({0x147, kInventory, 0});
    game.Send({0x142, kInventory, 2, 0, kEquipment, kEquipmentSlots, 0});
}

void TryOutfitWorld::Dress(GameServerDouble& game, uint32_t profession) {
    const int32_t look = LookOf(profession);
    std::vector<TryOutfitPiece> old, given;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        old.swap(m_worn);
        if (look >= 0)
            for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece)
                given.push_back({kTryOutfitEquipSlots[piece], m_nextItem++, TryOutfitModelId(uint32_t(look), piece), 0});
        m_worn = given;
    }
    // Each piece worn goes (out of its slot and away), then each new one
    // comes whole, into its slot, and is announced.
    for (const TryOutfitPiece& p : old)
        game.Send({0x161, 0, p.item});
    for (const TryOutfitPiece& p : given) {
        SendPiece(game, p);
        game.Send({0x141, kInventory, p.item, kEquipment, p.equipSlot});
        game.Send({0x161, p.item, 0});
    }
}

bool TryOutfitWorld::Dye(GameServerDouble& game, uint32_t equipSlot, uint32_t colour) {
    TryOutfitPiece dyed{};
    {
        std::lock_guard<std::mutex> hold(m_lock);
        TryOutfitPiece* worn = nullptr;
        for (TryOutfitPiece& p : m_worn)
            if (p.equipSlot == equipSlot)
                worn = &p;
        if (!worn)
            return false;
        worn->colour = colour;
        dyed = *worn;
        m_dyed.push_back({equipSlot, colour});
    }
    // The piece again in its new colour, in its place; then named twice,
    // so that who shows it takes it out and puts it back.
    SendPiece(game, dyed);
    game.Send({0x161, dyed.item, dyed.item});
    return true;
}

std::vector<TryOutfitPiece> TryOutfitWorld::Worn() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_worn;
}

std::vector<std::pair<uint32_t, uint32_t>> TryOutfitWorld::Dyed() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_dyed;
}
