#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The content set the try servers serve: every file the client reads on the
// way from its start to walking on a map, made here from the tests' writers
// of the game's formats (never taken from anywhere else). Files read before
// the map's manifest can ask the file server for them (the start, the login
// and select screens) are marked atStart; the servers put those into the
// archive beside the client and leave the rest to the file server.
struct TryContentFile {
    uint32_t id;  // archive file id
    std::string bytes;
    bool atStart;
    uint32_t stream = 0;  // archive stream (maps grown from the shipped form go to 1)
    // The map file whose file list names it, 0 for every map's (the game
    // view's art, the characters' footstep), kTryNoMapFile for none's (the
    // client fetches it when it needs it); files atStart have none.
    uint32_t mapFile = 0;
};
constexpr uint32_t kTryNoMapFile = 0xFFFFFFFF;

// The map the characters play on, its ground's two textures (meadow and
// sand) and its sky's.
constexpr uint32_t kTryMapFileId = 0x00E80001;
constexpr uint32_t kTryGroundTextureId = 0x00E80010, kTrySkyTextureId = 0x00E80011;
constexpr uint32_t kTrySandTextureId = 0x00E80012;
// The ground the maps span round the origin: x and y within these.
constexpr float kTryGroundHalfWidth = 3072, kTryGroundHalfHeight = 1536;
// The second map, a dry upland under the same sky: a ground of ochre dust
// with the sand in its hollows, no lake and no props.
constexpr uint32_t kTrySecondMapFileId = 0x00E80002;
constexpr uint32_t kTryDustTextureId = 0x00E80014;

// The sky of the servers' maps' loading art (RGB): one colour that no
// other picture of the set has, so that a test finds a map's picture by it.
constexpr uint32_t kTryMapArtSky = 0x6A2C8A;
// The art the client shows for a mission left to chance (map 0).
constexpr uint32_t kTryRandomMapArt = 164483;
// Its night sky (RGB), none of the maps' own.
constexpr uint32_t kTryRandomMapArtSky = 0x1C2448;

// The boulders on the lake's shore, the map's props: each its own model
// file, a box of stone standing on its foot (z grows downwards, the foot at
// z = 0) where the prop stands, with a wall of the ground's path map round
// its foot. Both files come with the map's.
struct TryProp {
    uint32_t model;  // archive file id
    float x, y;      // where it stands
    float lo[3], hi[3];
};
inline constexpr TryProp kTryProps[] = {
    {0x00E80030, 576, -576, {-60, -50, -90}, {60, 50, 0}},
    {0x00E80031, 576, 576, {-40, -40, -140}, {40, 40, 0}},
    {0x00E80032, 2112, -576, {-80, -70, -70}, {80, 70, 0}},
};
constexpr uint32_t kTryStoneTextureId = 0x00E80013;

// The model effect file the client loads at its start, and the effects it
// holds: the outline of an agent under the pointer or targeted (id 5) adds
// a light stage over each stage material, so the figure shows lit.
constexpr uint32_t kTryModelEffectsFileId = 206255;
constexpr uint32_t kTryOutlineEffect = 5;
constexpr uint32_t kTryOutlineLight = 0xFF505050;  // ARGB, added to the model's colour

// The music the login and select screens play (the file they ask for),
// and the characters' footstep on plain ground (named by the skeleton's
// sound records); both MP3, made when the tree is built.
constexpr uint32_t kTryMusicFileId = 96693, kTryFootstepFileId = 0x00E80400;
// The sound set-up the client reads at its start, before the sound device:
// the named categories and the reverb presets, both UTF-16 profiles.
constexpr uint32_t kTrySoundCategoryFileId = 175192, kTrySoundReverbFileId = 175191;

// The text ids that two parts of the set give different words, where one
// would overwrite the other's and a screen would show a word meant for
// another (none in a sound set).
std::vector<uint32_t> TryContentTextConflicts();

// Made once, on the first call (or taken from the file TryContentKeep named).
const std::vector<TryContentFile>& TryContentSet();

// Keeps the set in the file at path between runs of one build of the
// generator, so that a second start of the servers does not make it again:
// when the file was written for this stamp, the set is read from it; else it
// is made and written there (a half-written file never stands, as it is
// written beside and then renamed). The stamp names the generator's build
// (the executable's size and time): a file of another build, or one that
// does not read, is made anew. Call before the first TryContentSet; true
// when the set came from the file.
bool TryContentKeep(const std::wstring& path, uint64_t stamp);
// The kept set's file alone: written whole or not at all; read only when it
// was written for this stamp and holds what its lengths say, else false.
bool TryContentWrite(const std::wstring& path, uint64_t stamp, const std::vector<TryContentFile>& files);
bool TryContentRead(const std::wstring& path, uint64_t stamp, std::vector<TryContentFile>* files);
// The stamp of the running executable's build: its size and last write time
// folded together; 0 when it cannot be read.
uint64_t TryContentGeneratorStamp();

// A map of the set as the client converts it (its Bloated form): converted
// here with the set's other files in a scratch archive of this process,
// standing in for the client's (the props' models, whose outlines cut the
// path maps, are read from it), unless the process has a default archive
// already. Empty when the map does not convert.
std::string TryConvertedMap(const std::vector<TryContentFile>& files, uint32_t mapFile = kTryMapFileId);
