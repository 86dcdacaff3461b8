#include "TryCharacterArt.h"
#include "AvSound.h"
#include "AvUtil.h"
#include "CpsData.h"
#include "CpsDataWriter.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "MdlDecompBloat.h"
#include "MdlRiffWriter.h"
#include "TryOutfit.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Model space: the feet at the origin, z growing downwards, the body
// facing +y. A bone turns about its joint (its pivot, in model space) and
// carries its children with it; vertices lie in model space too. Below,
// each joint is given from its parent's and each box from its bone's
// joint, in the units of the figure as drawn: kTryBodyScale takes them
// to the model's.
enum : uint32_t { kHips, kLeftLeg, kRightLeg, kLeftArm, kRightArm, kHead, kBones };

struct Bone {
    float joint[3];   // from the parent's joint (the hips' from the feet)
    uint32_t unwind;  // entries of the chain above the bone before it that this one leaves
};
// Legs, arms and head all hang from the hips.
constexpr Bone kSkeleton[kBones] = {
    {{0, 0, -40}, 0}, {{-6, 0, 0}, 0}, {{6, 0, 0}, 1}, {{-15, 0, -27}, 1}, {{15, 0, -27}, 1}, {{0, 0, -33}, 1},
};

// A joint in model space.
void Joint(uint32_t bone, float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = kTryBodyScale * (kSkeleton[kHips].joint[i] + (bone != kHips ? kSkeleton[bone].joint[i] : 0));
}

// The animations, each a loop on the model's one timeline (units of 10
// microseconds), by the codes the character views look them up by: the
// idle of an unarmed character (which the select screen's figures and the
// portraits play), its walk and its run.
struct Motion {
    uint32_t key;  // the animation kind's key; the code adds the unarmed suffix
    uint32_t start, end;
    float legs, arms, head, bob, spread;  // swing amplitudes (radians) and the hips' rise (units as drawn)
};
constexpr float kDegree = 3.14159265f / 180;
const Motion kMotions[] = {
    {0x33E46F23, 0, 240000, 0, 4 * kDegree, 4 * kDegree, 0.8f, 6 * kDegree},          // idle
    {0x365BE353, 300000, 420000, 28 * kDegree, 24 * kDegree, 2 * kDegree, 1.2f, 0},   // walk
    {0x365BEA51, 500000, 570000, 50 * kDegree, 45 * kDegree, 3 * kDegree, 2.5f, 0},   // run
};
constexpr uint32_t kKeysPerLoop = 8;

// A rotation about the side (x) axis, or the forward (y) axis.
void AxisQuat(uint32_t axis, float angle, float out[4]) {
    out[0] = out[1] = out[2] = 0;
    out[axis] = std::sin(angle / 2);
    out[3] = std::cos(angle / 2);
}

void PutFloats(std::vector<uint8_t>* bytes, const float* f, uint32_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(f);
    bytes->insert(bytes->end(), p, p + 4 * n);
}

std::string Bytes(const MdlBytes& b) { return std::string(b.bytes.begin(), b.bytes.end()); }

std::wstring NameOf(uint32_t fileId) {
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    return name;
}

// The feet's events in the walk and the run: the left foot down a quarter
// into the stride, the right one three quarters in.
constexpr uint8_t kLeftFootEvent = 2, kRightFootEvent = 6;

// The footstep sound's records: one per profession and foot on the plain
// ground (surface group 1), each naming the footstep file (the data's first name),
// in ascending order of key as the lookup bisects them.
std::vector<uint8_t> FootstepRecords() {
    std::vector<uint32_t> keys;
    for (uint32_t profession : kTryCharacterProfessions)
        for (uint32_t foot = 0; foot < 2; ++foot)
            keys.push_back(AvSoundSelectedKey(foot, profession, 1));
    std::sort(keys.begin(), keys.end());
    std::vector<uint8_t> bytes;
    for (uint32_t key : keys) {
        const uint32_t record[3] = {0, 0, key};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(record);
        bytes.insert(bytes.end(), p, p + sizeof(record));
    }
    return bytes;
}

// The skeleton file: a placeholder triangle (the composite replaces the
// geometry with its parts), the bones with their keys, the sequences with
// their footstep events and the footstep sound.
std::string SkeletonFile(uint32_t texture) {
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataEvents | kMdlDataSounds | 0x1;  // 0x1: a skeleton that parts are combined on
    d.soundExtra = FootstepRecords();
    for (uint32_t b = 0; b < kBones; ++b) {
        MdlBoneTrack t;
        Joint(b, t.pivot);
        t.flags = kSkeleton[b].unwind;
        for (const Motion& m : kMotions)
            for (uint32_t k = 0; k <= kKeysPerLoop; ++k) {
                const uint32_t time = m.start + (m.end - m.start) * k / kKeysPerLoop;
                const float phase = 2 * 3.14159265f * float(k) / kKeysPerLoop;
                const float swing = std::sin(phase);
                float q[4];
                switch (b) {
                case kLeftLeg:
                case kRightLeg:
                    AxisQuat(0, (b == kLeftLeg ? 1 : -1) * m.legs * swing, q);
                    break;
                case kLeftArm:
                case kRightArm:
                    // Arms swing against the legs; standing, they sway a
                    // little out and back.
                    if (m.spread != 0)
                        AxisQuat(1, (b == kLeftArm ? 1 : -1) * m.spread * (1 - std::cos(phase)) / 2, q);
                    else
                        AxisQuat(0, (b == kLeftArm ? -1 : 1) * m.arms * swing, q);
                    break;
                case kHead:
                    AxisQuat(0, m.head * swing, q);
                    break;
                default:
                    AxisQuat(0, 0, q);
                    break;
                }
                t.rotationTimes.push_back(time);
                t.rotations.insert(t.rotations.end(), q, q + 4);
                if (b == kHips) {
                    // Twice a stride the hips rise; standing, they breathe.
                    const float lift = m.bob * std::fabs(m.legs != 0 ? swing : std::sin(phase / 2));
                    const float rise[3] = {0, 0, -kTryBodyScale * lift};
                    t.positions.times.push_back(time);
                    PutFloats(&t.positions.values, rise, 3);
                }
            }
        d.tracks.push_back(t);
    }
    // Event times count from the sequence's start.
    for (const Motion& m : kMotions) {
        MdlSequenceRecord seq{0, AvSeqSuffixCode(m.key, 'u'), m.start, m.end};
        seq.firstEvent = uint8_t(d.events.size());
        if (m.legs != 0) {
            d.events.push_back({(m.end - m.start) / 4, kLeftFootEvent});
            d.events.push_back({(m.end - m.start) * 3 / 4, kRightFootEvent});
        }
        seq.endEvent = uint8_t(d.events.size());
        d.sequences.push_back(seq);
    }
    // Looked up by bisection: in ascending order of code.
    std::sort(d.sequences.begin(), d.sequences.end(),
              [](const MdlSequenceRecord& a, const MdlSequenceRecord& b) { return a.id < b.id; });
    // Radius, then the top and bottom heights.
    d.bounds = {{0, kTryBodyBoundsRadius, kTryBodyBoundsTop, 0.0f}};
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(MdlTriangleGeoset()));
    w.geosetCount = 1;
    return Bytes(MdlRiffContainer(
        {{4000, MdlWorkingGeometryBytes(w)}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({NameOf(texture)})},
         {4006, MdlRiffNames({NameOf(kTryFootstepFileId)})}}));
}

// Each profession's texture is a palette of 4 x 4 cells of flat colour; a
// box takes the middle of one cell, so that filtering never reaches the
// next.
enum : uint32_t { kSkin, kHair, kTorso, kTrim, kLegs, kBoots, kEyes, kSleeves, kAccent, kCells };
constexpr uint32_t kTextureSize = 64, kCellSize = 16;

// By the order of kTryCharacterProfessions.
struct Look {
    bool robed;  // a robe and a tall hat, else a tabard and pauldrons
    uint32_t colours[kCells];
};
const Look kLooks[std::size(kTryCharacterProfessions)] = {
    // Knight: red tabard with gold trim over steel, steel pauldrons, dark hair.
    {false, {0xD8A07A, 0x4A2E1A, 0xB02020, 0xD8B040, 0x5A5A62, 0x3A2616, 0x101010, 0x8A8A94, 0xC8C8D0}},
    // Mystic: blue robe with silver trim, a tall blue hat with a gold band.
    {true, {0xE8C0A0, 0x2A2A8A, 0x3040C0, 0xE0E0F0, 0x202060, 0x302018, 0x101010, 0x3848C8, 0xE0C040}},
    // Warden: green tabard over leather.
    {false, {0xC89070, 0x6A4A2A, 0x3A8A3A, 0xC8B070, 0x5A4A30, 0x302010, 0x101010, 0x6A5A3A, 0x8A9A5A}},
    // Smith: ochre tabard, iron pauldrons.
    {false, {0xB07850, 0x202020, 0xC0A030, 0x6A4020, 0x4A4A4A, 0x2A1A10, 0x101010, 0x707070, 0x9A9AA0}},
    // Seer: purple robe, a purple hat with a silver band.
    {true, {0xE8C8A8, 0x5A2A5A, 0x8A3A8A, 0xD0D0D0, 0x3A1A3A, 0x2A1A2A, 0x101010, 0x9A4A9A, 0xD0D0E0}},
    // Tinker: teal tabard, brass pauldrons.
    {false, {0xD0A888, 0x8A5A2A, 0x3A8A8A, 0xD0A040, 0x3A4A4A, 0x3A2A1A, 0x101010, 0x4A7A7A, 0xC09040}},
    // Rover: rust tabard over leather.
    {false, {0xA07050, 0x3A2A1A, 0xA0602C, 0x5A3A1A, 0x5A4A3A, 0x2A1A0A, 0x101010, 0x7A5A3A, 0x6A6A50}},
    // Scribe: grey robe, a grey hat with a red band.
    {true, {0xE0C0A0, 0x404040, 0x606060, 0xE0E0E0, 0x303030, 0x202020, 0x101010, 0x707070, 0xB03030}},
    // Bard: rose robe, a rose hat with a gold band.
    {true, {0xE8C0A0, 0x8A3A5A, 0xC06090, 0xF0E0A0, 0x602040, 0x301820, 0x101010, 0xD070A0, 0xE0C040}},
    // Falconer: sky-blue tabard, leather pauldrons.
    {false, {0xC8A080, 0x5A3A1A, 0x40A0C0, 0xE0E0E0, 0x3A5A6A, 0x2A1A10, 0x101010, 0x5AB0D0, 0x7A5A3A}},
};

std::string PaletteTexture(const Look& look) {
    return DdsSolidBlocksDxt1(kTextureSize, kTextureSize, [&look](uint32_t column, uint32_t row) -> uint32_t {
        const uint32_t blocks = kCellSize / 4;
        const uint32_t cell = row / blocks * (kTextureSize / kCellSize) + column / blocks;
        return cell < kCells ? look.colours[cell] : 0x808080;
    });
}

MdlBox Box(uint32_t bone, uint32_t cell, std::initializer_list<float> lo, std::initializer_list<float> hi) {
    MdlBox b;
    std::copy(lo.begin(), lo.end(), b.lo);
    std::copy(hi.begin(), hi.end(), b.hi);
    b.bone = bone;
    float joint[3];
    Joint(bone, joint);
    for (int i = 0; i < 3; ++i) {
        b.lo[i] = kTryBodyScale * b.lo[i] + joint[i];
        b.hi[i] = kTryBodyScale * b.hi[i] + joint[i];
    }
    const uint32_t across = kTextureSize / kCellSize;
    const float u = float(cell % across * kCellSize), v = float(cell / across * kCellSize);
    const float size = float(kTextureSize), inset = float(kCellSize) / 4;
    b.uv[0] = (u + inset) / size;
    b.uv[1] = (v + inset) / size;
    b.uv[2] = (u + kCellSize - inset) / size;
    b.uv[3] = (v + kCellSize - inset) / size;
    return b;
}

// A box on the left and its mirror image on the right (given from the left
// bone's joint; the right joint mirrors it).
void Pair(std::vector<MdlBox>* boxes, uint32_t left, uint32_t right, uint32_t cell, std::initializer_list<float> lo,
          std::initializer_list<float> hi) {
    boxes->push_back(Box(left, cell, lo, hi));
    MdlBox mirrored = boxes->back();
    mirrored.bone = right;
    mirrored.lo[0] = -boxes->back().hi[0];
    mirrored.hi[0] = -boxes->back().lo[0];
    boxes->push_back(mirrored);
}

// The parts of a body in the order of the composite's list kinds.
enum : uint32_t { kPartFace, kPartHair, kPartTorso, kPartArms, kPartLegs, kPartBoots, kParts };
constexpr uint32_t kPartKinds[kParts] = {kCpsKindFace0, kCpsKindHair0, kCpsKindBody3,
                                         kCpsKindBody5, kCpsKindBody4, kCpsKindBody6};
constexpr uint32_t kPartKindsSex1[kParts] = {kCpsKindFace1, kCpsKindHair1, kCpsKindBody3,
                                             kCpsKindBody5, kCpsKindBody4, kCpsKindBody6};

// A look wears a tabard and pauldrons, or a robe and a hat.
std::vector<MdlBox> PartBoxes(uint32_t look, uint32_t part) {
    const bool robed = kLooks[look].robed;
    std::vector<MdlBox> b;
    switch (part) {
    case kPartFace:
        b.push_back(Box(kHead, kSkin, {-6, -6, -15}, {6, 6, 0}));
        b.push_back(Box(kHead, kSkin, {-1, 6, -9}, {1, 8, -6}));  // nose
        Pair(&b, kHead, kHead, kEyes, {-4, 5.5f, -11}, {-1.5f, 6.5f, -9});
        break;
    case kPartHair:
        if (robed) {
            // A tall pointed hat: brim, band and a crown narrowing upwards.
            b.push_back(Box(kHead, kHair, {-11, -11, -16}, {11, 11, -14}));
            b.push_back(Box(kHead, kAccent, {-7, -7, -19}, {7, 7, -16}));
            b.push_back(Box(kHead, kHair, {-6, -6, -25}, {6, 6, -19}));
            b.push_back(Box(kHead, kHair, {-4, -4, -31}, {4, 4, -25}));
            b.push_back(Box(kHead, kHair, {-2, -2, -37}, {2, 2, -31}));
        } else {
            b.push_back(Box(kHead, kHair, {-6.5f, -6.5f, -17}, {6.5f, 6.5f, -12}));
            b.push_back(Box(kHead, kHair, {-6.5f, -7, -12}, {6.5f, -5, -3}));  // the back of the head
        }
        break;
    case kPartTorso:
        b.push_back(Box(kHips, kTorso, {-11, -6, -34}, {11, 6, 0}));
        b.push_back(Box(kHips, kTrim, {-11.5f, -6.5f, -3}, {11.5f, 6.5f, 1}));  // belt
        if (robed) {
            b.push_back(Box(kHips, kTorso, {-13, -8, 0}, {13, 8, 30}));   // the robe's skirt
            b.push_back(Box(kHips, kTrim, {-13.5f, -8.5f, 28}, {13.5f, 8.5f, 31}));
            b.push_back(Box(kHips, kTrim, {-2, 6, -34}, {2, 6.5f, 28}));  // the robe's seam
        } else {
            b.push_back(Box(kHips, kTrim, {-2, 6, -32}, {2, 6.5f, -4}));  // the tabard's stripe
            Pair(&b, kHips, kHips, kAccent, {-20, -7, -37}, {-9, 7, -29});       // pauldrons
        }
        b.push_back(Box(kHips, kSkin, {-3, -3, -37}, {3, 3, -33}));  // neck
        break;
    case kPartArms:
        Pair(&b, kLeftArm, kRightArm, kSleeves, {-3.5f, -3.5f, 0}, {3.5f, 3.5f, 22});
        Pair(&b, kLeftArm, kRightArm, kSkin, {-3, -3, 22}, {3, 3, 28});  // hands
        break;
    case kPartLegs:
        Pair(&b, kLeftLeg, kRightLeg, kLegs, {-4.5f, -4.5f, 0}, {4.5f, 4.5f, 34});
        break;
    case kPartBoots:
        Pair(&b, kLeftLeg, kRightLeg, kBoots, {-5, -5, 34}, {5, 8, 40});
        break;
    default:
        break;
    }
    return b;
}

// A piece of the outfit covers its body part with a margin of cloth.
std::vector<MdlBox> OutfitBoxes(uint32_t look, uint32_t piece) {
    const bool robed = kLooks[look].robed;
    std::vector<MdlBox> b;
    switch (piece) {
    case 0:  // a cap with a peak at the front
        b.push_back(Box(kHead, 0, {-7, -7, -18}, {7, 7, -12}));
        b.push_back(Box(kHead, 0, {-6, 7, -13.5f}, {6, 11, -12}));
        break;
    case 1:
        b.push_back(Box(kHips, 0, {-12, -7, -35}, {12, 7, 2}));
        if (robed)
            b.push_back(Box(kHips, 0, {-14, -9, 2}, {14, 9, 26}));
        break;
    case 2:
        Pair(&b, kLeftLeg, kRightLeg, 0, {-5, -5, 0}, {5, 5, 34});
        break;
    case 3:
        Pair(&b, kLeftArm, kRightArm, 0, {-4, -4, 0}, {4, 4, 28.5f});
        break;
    case 4:
        Pair(&b, kLeftLeg, kRightLeg, 0, {-5.5f, -5.5f, 33}, {5.5f, 8.5f, 40});
        break;
    default:
        break;
    }
    return b;
}

// A part file: its boxes, the one bone its data needs and its texture.
std::string PartFile(const std::vector<MdlBox>& boxes, uint32_t texture) {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100000}};
    d.bounds = {{0, kTryBodyBoundsRadius, kTryBodyBoundsTop, 0.0f}};
    return Bytes(MdlRiffContainer(
        {{4000, MdlBoxesGeometry(boxes)}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({NameOf(texture)})}}));
}

// The textures' ids stop short of the parts', and the parts' of the outfit's.
constexpr uint32_t TextureId(uint32_t look) { return 0x00E80310 + look; }
constexpr uint32_t PartId(uint32_t look, uint32_t part) { return 0x00E80320 + look * 0x10 + part; }
static_assert(TextureId(std::size(kLooks)) <= PartId(0, 0));
static_assert(PartId(std::size(kLooks), 0) <= TryOutfitModelId(0, 0));

// The footprints' atlas, 128 by 64: four cells of 32 by 32 along a row,
// toe at the cell's top and heel at its bottom (the ground stretches a cell
// to twice its width). The two right cells are the try characters' boot
// soles, the two left ones a narrower shoe; the upper row is pressed
// deeper (sand and the like), the lower one lighter. The feet mirror a
// cell for the other side.
// How deep the point of the cell (x, y) lies in its print, 0 outside, up
// to 1 in the middle of the sole and the heel.
float PrintDepth(uint32_t cell, float x, float y) {
    const bool boot = cell >= 2;
    const float half = boot ? 10.5f : 8.5f;
    auto ellipse = [](float x, float y, float cx, float cy, float rx, float ry) {
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return std::max(0.0f, 1 - (dx * dx + dy * dy));
    };
    const float sole = ellipse(x, y, 16.5f, 10.5f, half, 9.0f);
    const float heel = ellipse(x, y, 16.5f, 24.5f, half * 0.75f, 6.0f);
    return std::min(1.0f, 2.5f * std::max(sole, heel));
}

std::string FootprintAtlas(bool relief) {
    std::vector<uint32_t> pixels(128 * 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 128; ++x) {
            const uint32_t cell = x / 32, row = y / 32;
            const float cx = float(x % 32), cy = float(y % 32);
            const float deep = row == 0 ? 1.0f : 0.6f;
            if (!relief) {
                // Mid-grey leaves the ground as it is (the picture is
                // scaled by twice its colour); the print darkens it.
                const uint32_t grey = uint32_t(128 - 56 * deep * PrintDepth(cell, cx, cy));
                pixels[y * 128 + x] = 0xFF000000u | grey << 16 | grey << 8 | grey;
                continue;
            }
            // A normal map: the slope of the print's hollow, flat (straight
            // up) outside it.
            const float dx = (PrintDepth(cell, cx + 1, cy) - PrintDepth(cell, cx - 1, cy)) * deep;
            const float dy = (PrintDepth(cell, cx, cy + 1) - PrintDepth(cell, cx, cy - 1)) * deep;
            const float length = std::sqrt(dx * dx + dy * dy + 1);
            auto byte = [](float v) { return uint32_t(std::lround(127.5f + 127.5f * v)); };
            pixels[y * 128 + x] =
                0xFF000000u | byte(dx / length) << 16 | byte(dy / length) << 8 | byte(1 / length);
        }
    return DdsArgb8888(128, 64, pixels.data());
}

}  // namespace

bool TryCharacterRobed(uint32_t look) {
    return look < std::size(kLooks) && kLooks[look].robed;
}

std::vector<MdlBox> TryOutfitBoxes(uint32_t look, uint32_t piece, const float uv[4]) {
    std::vector<MdlBox> boxes = OutfitBoxes(look, piece);
    for (MdlBox& box : boxes)
        std::copy(uv, uv + 4, box.uv);
    return boxes;
}

std::string TryCompositeData() {
    CpsDataFile f;
    for (uint32_t look = 0; look < std::size(kLooks); ++look) {
        const uint32_t p = kTryCharacterProfessions[look];
        // Both sexes wear the same: the characters of the try are of one.
        const uint16_t skeleton = uint16_t(
            f.Add(CpsTestHeader(kCpsKindSkeleton, p), {{0, kTrySkeletonFileId}, {5, kTrySkeletonFileId}}));
        // Every chapter's appearance set (0 to 2) has the same parts, so
        // that a character made in any chapter has a body to wear.
        for (uint32_t set = 0; set < 3; ++set) {
            f.List(set, p, kCpsKindSkeleton, {skeleton});
            f.List(set, p, kCpsKindSkeleton2, {skeleton});
        }
        for (uint32_t part = 0; part < kParts; ++part) {
            const uint32_t geometry = PartId(look, part);
            const uint16_t id = uint16_t(f.Add(CpsTestHeader(kPartKinds[part], p), {{0, geometry}, {5, geometry}}));
            for (uint32_t set = 0; set < 3; ++set) {
                f.List(set, p, kPartKinds[part], {id});
                f.List(set, p, kPartKindsSex1[part], {id});
            }
        }
    }
    // The outfit's records follow at ids of their own, past every body's
    // skeleton and parts.
    static_assert(std::size(kLooks) * (1 + kParts) <= kTryOutfitFirstComposite);
    TryAddOutfitComposites(&f);
    return f.Bytes();
}

void TryAddCharacterArt(std::vector<TryContentFile>* files) {
    files->push_back({kTrySkeletonFileId, SkeletonFile(TextureId(0)), true, kMdlStreamBloatedModel});
    for (uint32_t look = 0; look < std::size(kLooks); ++look) {
        files->push_back({TextureId(look), PaletteTexture(kLooks[look]), true});
        for (uint32_t part = 0; part < kParts; ++part)
            files->push_back(
                {PartId(look, part), PartFile(PartBoxes(look, part), TextureId(look)), true, kMdlStreamBloatedModel});
    }
    files->push_back({kCpsDataFileId, TryCompositeData(), true});
    files->push_back({kTryFootprintFileId, FootprintAtlas(false), false});
    files->push_back({kTryFootprintReliefFileId, FootprintAtlas(true), false});
}
