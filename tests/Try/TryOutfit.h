#pragma once
// The starting outfit of character creation: the content it is drawn from
// (per profession with a body, five pieces, each a composite item whose
// record names its geometry on the body's skeleton, its cloth and the
// cloth's dye mask, and whose geometry file carries the icon with a mask of
// the part a dye colours) and the game server's side of it (the creation
// agent's inventory, the outfit it is given with each profession, and the
// dyes the wizard asks for, checked and answered with the piece in its new
// colour).
#include "GameServerDouble.h"
#include "TryContent.h"
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

// The pieces in the wizard's order (head, torso, legs, hands, feet) and the
// equipment slot each is worn in.
constexpr uint32_t kTryOutfitPieces = 5;
constexpr uint32_t kTryOutfitEquipSlots[kTryOutfitPieces] = {4, 2, 3, 6, 5};
// The pieces' geometry files, one per profession with a body (its index
// in kTryCharacterProfessions), piece and sex.
constexpr uint32_t TryOutfitModelId(uint32_t look, uint32_t piece, uint32_t sex = 0) {
    return 0x00E80800 + look * 0x10 + sex * 8 + piece;
}
// The pieces' composite records and their classes, which choose the part of
// the body each takes the place of: the hair, the torso, the legs, the
// arms, the boots.
constexpr uint32_t kTryOutfitFirstComposite = 96;
constexpr uint32_t TryOutfitCompositeId(uint32_t look, uint32_t piece) {
    return kTryOutfitFirstComposite + look * kTryOutfitPieces + piece;
}
constexpr uint32_t kTryOutfitClasses[kTryOutfitPieces] = {17, 15, 14, 16, 18};
// The icons: a dark rim; a band in the profession's trim (the first's red,
// the second's magenta, a colour no body and no scene has; the others'
// each a colour of its own), which no dye touches; within it the piece's
// cloth in
// kTryOutfitCloth, where the dye goes (an undyed piece shows that colour),
// with the piece's mark in the rim's dark on it (for the head a cap's
// peak, for the torso a seam, ...).
constexpr uint32_t kTryOutfitTrim[10] = {0xD02020, 0xE020C0, 0x20A040, 0x806020, 0x6020A0,
                                         0x20A0A0, 0xA05020, 0x909090, 0xF080B0, 0x2080E0};
constexpr uint32_t kTryOutfitCloth = 0xE0A040;
// The item types of the pieces: armour that no hand holds.
constexpr uint32_t kTryOutfitTypes[kTryOutfitPieces] = {7, 4, 13, 8, 14};
// The dye colours an item can take: entries 0 to 13 of the colour table.
constexpr uint32_t kTryDyeColours = 14;

// Adds the pieces' geometry files and their cloth to the content set (the
// file server has them, but no map's file list names them: the client
// fetches them when the outfit is given; only the cloth's low-resolution
// files, which other players' bodies in a town read, come with every map),
// and the colour pickers' swatches.
void TryAddOutfitArt(std::vector<TryContentFile>* files);
// Adds the pieces' records to the composite data, at their ids (after the
// bodies' records).
struct CpsDataFile;
void TryAddOutfitComposites(CpsDataFile* data);

// A piece the creation agent wears.
struct TryOutfitPiece {
    uint32_t equipSlot;
    uint32_t item;    // its id
    uint32_t model;   // composite id
    uint32_t colour;  // dye colour, 0: undyed
};

// The creation agent's outfit as the game server keeps it. Any thread; the
// game server's script calls Begin, Dress and Dye on the creation's
// connection.
class TryOutfitWorld {
public:
    // Creation begins: the agent's inventory with its equipment, nothing
    // worn yet.
    void Begin(GameServerDouble& game);
    // The profession set on the agent: the pieces it wore go, and it is
    // given that profession's outfit, undyed (none for a profession
    // without a body).
    void Dress(GameServerDouble& game, uint32_t profession);
    // A dye asked for, its slot and colour already found in range: the
    // piece worn there comes back in that colour. False, and nothing
    // answered, when the agent wears nothing there (the wizard asks for
    // both hands' weapons too, which the outfit has none of).
    bool Dye(GameServerDouble& game, uint32_t equipSlot, uint32_t colour);

    std::vector<TryOutfitPiece> Worn();
    // The dyes answered {equipment slot, colour}, in order.
    std::vector<std::pair<uint32_t, uint32_t>> Dyed();

    // The map entry of a character made in creation, whose agent is given:
    // it wears the outfit it was made in (the pieces as creation left them,
    // each in its colour), given as the game server gives a character's
    // equipment: its inventory with the equipment, each piece whole and
    // into its slot, then what the agent wears, so that the map shows it.
    void Enter(GameServerDouble& game, uint32_t agent, const std::vector<TryOutfitPiece>& outfit);
    // The pieces the last such entry gave (none yet: empty).
    std::vector<TryOutfitPiece> Given();

private:
    std::mutex m_lock;
    std::vector<TryOutfitPiece> m_worn;
    std::vector<std::pair<uint32_t, uint32_t>> m_dyed;
    std::vector<TryOutfitPiece> m_given;
    uint32_t m_nextItem = kFirstItem;
    static constexpr uint32_t kFirstItem = 200;
};
