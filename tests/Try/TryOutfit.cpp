#include "TryOutfit.h"
#include "ConstComposite.h"
#include "CpsData.h"
#include "CpsDataWriter.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "MdlRiffWriter.h"
#include "TryCharacterArt.h"
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// ---- The content ------------------------------------------------------------------

// The pieces' cloth and the mask of the part of it a dye colours (all of
// it), as large as the widest place a body part has on the composite's
// sheets, so that the cloth fills every place it is painted into.
constexpr uint32_t kClothFile = 0x00E808F0, kClothMaskFile = 0x00E808F4;
constexpr uint32_t kClothSide = 512;
// Bodies drawn at the composite's low quality (other players in a town)
// read the cloth and its mask from the files after them, at half the size;
// every map's file list names those, so that they are there before any
// character wears the outfit on a map.
constexpr uint32_t kLowResolution = 1;
// Past every profession's pieces.
static_assert(TryOutfitModelId(std::size(kTryCharacterProfessions), 0) <= kClothFile);
static_assert(std::size(kTryOutfitTrim) == std::size(kTryCharacterProfessions));

// Where a piece's texture coordinates point: a place that the client's
// region table gives its body part on one of the sheets the composite
// paints item cloth into (1 the armour's, 0 the skin's), one that no other
// piece of the outfit is painted over where the table has one, so that each
// piece shows its own dye.
struct Place {
    uint32_t sheet;
    ConstComposite::CRect rect;
};
bool Overlap(const ConstComposite::CRect& a, const ConstComposite::CRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
Place PlaceOf(uint32_t profession, uint32_t sex, uint32_t piece) {
    std::vector<Place> own;
    for (uint32_t sheet : {1u, 0u}) {
        uint32_t count = 0;
        const ConstComposite::CRect* rects =
            ConstCompositeRects(profession, sex, sheet, ConstCompositeValue(kTryOutfitClasses[piece]), &count);
        for (uint32_t k = 0; k < count; ++k) {
            bool alone = true;
            for (uint32_t other = 0; other < kTryOutfitPieces; ++other) {
                uint32_t n = 0;
                const ConstComposite::CRect* theirs =
                    ConstCompositeRects(profession, sex, sheet, ConstCompositeValue(kTryOutfitClasses[other]), &n);
                for (uint32_t j = 0; other != piece && j < n; ++j)
                    alone = alone && !Overlap(rects[k], theirs[j]);
            }
            if (alone)
                return {sheet, rects[k]};
            own.push_back({sheet, rects[k]});
        }
    }
    return own.empty() ? Place{1, {0, 0, kClothSide, kClothSide}} : own.front();
}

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

// A piece's geometry as the file server ships it, for one sex: its boxes on
// the bodies' skeleton drawn with the sheet of its place (the file names
// the cloth as its own texture too, which a model without the sheets
// shows), the one bone its data needs, its icon and the icon's mask.
std::string PieceModel(uint32_t look, uint32_t piece, uint32_t sex) {
    const Place place = PlaceOf(kTryCharacterProfessions[look], sex, piece);
    const uint32_t* sheet = ConstCompositePage(place.sheet);
    // The middle half of the place, clear of what filtering reaches.
    const ConstComposite::CRect& r = place.rect;
    const float width = float(r.right - r.left), height = float(r.bottom - r.top);
    const float uv[4] = {(float(r.left) + width / 4) / float(sheet[0]), (float(r.top) + height / 4) / float(sheet[1]),
                         (float(r.right) - width / 4) / float(sheet[0]),
                         (float(r.bottom) - height / 4) / float(sheet[1])};
    wchar_t texture[4] = {};
    FileIdToName(kClothFile, texture);
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100000}};
    d.bounds = {{0, kTryBodyBoundsRadius, kTryBodyBoundsTop, 0}};
    const std::string icon = Icon(look, piece), mask = DyeMask(piece);
    MdlBytes picture, extra;
    picture.Raw(icon.data(), icon.size());
    extra.Raw(mask.data(), mask.size());
    const MdlBytes file = MdlRiffContainer(
        {{3000, MdlShippedBoxesGeometry(TryOutfitBoxes(look, piece, uv), uint8_t(place.sheet + 1))},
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
// Item flag: the model word names a composite record.
constexpr uint32_t kCompositeItem = 0x4;
// What an agent wears is told in slots of an order of their own: the
// hands, the torso, the feet, the legs, the hands' gloves, the head, then
// the two costume slots. The agent's slot of each equipment slot.
constexpr uint32_t kWornSlot[kEquipmentSlots] = {0, 1, 2, 4, 6, 3, 5, 7, 8};

// The pieces' names by profession (in the order of
// kTryCharacterProfessions), each the encoded literal the server sends
// (string 8, "%str1%", with the name as its text argument).
const wchar_t* const kOwners[] = {L"Knight", L"Mystic", L"Warden", L"Smith",  L"Seer",
                                  L"Tinker", L"Rover",  L"Scribe", L"Bard",   L"Falconer"};
static_assert(std::size(kOwners) == std::size(kTryCharacterProfessions));
const wchar_t* const kPieceNames[2][kTryOutfitPieces] = {
    {L"Helm", L"Tabard", L"Greaves", L"Gauntlets", L"Boots"},
    {L"Hat", L"Robe", L"Leggings", L"Gloves", L"Shoes"},
};
const wchar_t* EncodedName(uint32_t look, uint32_t piece) {
    static const struct Encoded {
        std::wstring names[std::size(kOwners)][kTryOutfitPieces];
        Encoded() {
            for (uint32_t l = 0; l < std::size(kOwners); ++l)
                for (uint32_t p = 0; p < kTryOutfitPieces; ++p)
                    names[l][p] = std::wstring{wchar_t(0x0108), wchar_t(0x0107)} + kOwners[l] + L"'s " +
                                  kPieceNames[TryCharacterRobed(l) ? 1 : 0][p] + wchar_t(0x0001);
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

uint32_t LookOf(const TryOutfitPiece& p) { return (p.model - kTryOutfitFirstComposite) / kTryOutfitPieces; }
uint32_t PieceOf(const TryOutfitPiece& p) { return (p.model - kTryOutfitFirstComposite) % kTryOutfitPieces; }

// The piece whole (its general fields and its name together): new, or
// again in another colour. Its model word is its composite record, whose
// files the client asks for itself; its dye word names the colour, 0
// undyed.
void SendPiece(GameServerDouble& game, const TryOutfitPiece& p) {
    const uint32_t look = LookOf(p), piece = PieceOf(p);
    game.Send({0x165, p.item, p.model, kTryOutfitTypes[piece], 0, p.colour, 0, 0, kDyeColours | kCompositeItem, 0,
               p.item, 1, Ptr(EncodedName(look, piece)), 0});
}

}  // namespace

void TryAddOutfitArt(std::vector<TryContentFile>* files) {
    files->push_back({kSwatchFile, Swatches(), true});
    const auto cloth = [](uint32_t, uint32_t) { return kTryOutfitCloth; };
    const auto all = [](uint32_t, uint32_t) { return 0xFFFFFFu; };
    files->push_back({kClothFile, DdsSolidBlocksDxt1(kClothSide, kClothSide, cloth), false, 0, kTryNoMapFile});
    files->push_back({kClothMaskFile, DdsSolidBlocksDxt1(kClothSide, kClothSide, all), false, 0, kTryNoMapFile});
    files->push_back({kClothFile + kLowResolution, DdsSolidBlocksDxt1(kClothSide / 2, kClothSide / 2, cloth), false});
    files->push_back({kClothMaskFile + kLowResolution, DdsSolidBlocksDxt1(kClothSide / 2, kClothSide / 2, all), false});
    for (uint32_t look = 0; look < std::size(kTryCharacterProfessions); ++look)
        for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece)
            for (uint32_t sex = 0; sex < 2; ++sex)
                files->push_back(
                    {TryOutfitModelId(look, piece, sex), PieceModel(look, piece, sex), false, 0, kTryNoMapFile});
}

void TryAddOutfitComposites(CpsDataFile* data) {
    data->PadTo(kTryOutfitFirstComposite);
    for (uint32_t look = 0; look < std::size(kTryCharacterProfessions); ++look)
        for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece) {
            // Each sex's geometry, then the cloth (painted onto the armour's
            // sheet), its mask, and the cloth again for the skin's sheet,
            // coloured there without a mask.
            const uint32_t g0 = TryOutfitModelId(look, piece, 0), g1 = TryOutfitModelId(look, piece, 1);
            data->Add(CpsTestHeader(kTryOutfitClasses[piece], kTryCharacterProfessions[look], kCpsHeaderColorTexture2),
                      {{0, g0},
                       {1, kClothFile},
                       {2, kClothMaskFile},
                       {3, kClothFile},
                       {5, g1},
                       {6, kClothFile},
                       {7, kClothMaskFile},
                       {8, kClothFile}});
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
                given.push_back(
                    {kTryOutfitEquipSlots[piece], m_nextItem++, TryOutfitCompositeId(uint32_t(look), piece), 0});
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

void TryOutfitWorld::Enter(GameServerDouble& game, uint32_t agent, const std::vector<TryOutfitPiece>& outfit) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_given = outfit;
    }
    game.Send({0x147, kInventory, 0});
    game.Send({0x142, kInventory, 2, 0, kEquipment, kEquipmentSlots, 0});
    for (const TryOutfitPiece& p : outfit) {
        if (p.equipSlot >= kEquipmentSlots)
            continue;
        SendPiece(game, p);
        game.Send({0x141, kInventory, p.item, kEquipment, p.equipSlot});
    }
    // Then each piece on the agent, slot by slot.
    for (const TryOutfitPiece& p : outfit)
        if (p.equipSlot < kEquipmentSlots)
            game.Send({0x6F, agent, kWornSlot[p.equipSlot], p.item});
}

std::vector<TryOutfitPiece> TryOutfitWorld::Given() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_given;
}

std::vector<TryOutfitPiece> TryOutfitWorld::Worn() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_worn;
}

std::vector<std::pair<uint32_t, uint32_t>> TryOutfitWorld::Dyed() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_dyed;
}
