/*
 * Gathers small helpers of the agent views around shared static state. A fixed table of sequence
 * fallbacks is hashed into open-addressed slots on the first lookup, and its weapon-held variant
 * codes are registered with the model code during static initialisation. The camera's eye and
 * directions are kept from the last AvCameraSet call and read back through pointers. Link point
 * queries share one scratch array that is empty between calls, so they must not nest;
 * AvUtilShutdown frees it. The rest are stateless: variant picking, sequence timing, a
 * ray-cylinder test, angle wrapping and logging through a wide buffer.
 */
#include "AvUtil.h"
#include "EdError.h"
#include "Hash.h"
#include "Log.h"
#include "MdlFrame.h"
#include "Random.h"
#include "TextApi.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <iterator>

// ---- Sequence fallbacks ---------------------------------------------------

namespace {

// A key, its first and second fallbacks (N for none), and the sequence class of its suffixed
// variants (N when it has none).
struct SeqRow {
    uint32_t key, first, second, suffixClass;
};

constexpr uint32_t N = kAvSeqNone;
constexpr uint32_t C = kAvSeqSuffixClass;

// When a model lacks the key's sequence, the first fallback stands in, and
// failing that the second.
constexpr SeqRow kSeqRows[] = {
    {0x337C96C1, 0x3712868A, N, C},          {0x34D2901F, 0x337C96C1, 0x3712868A, C},
    {0x30213BC4, 0x3001EFF5, N, C},          {0x3001DCFE, 0x337C96C1, 0x3712868A, C},
    {0x33E47BF0, N, N, N},                   {0x3001EFF5, 0x338019B5, N, C},
    {0x37128598, 0x3712868A, 0x33E46F23, N}, {0x33E46E31, 0x33E46F23, N, N},
    {0x370D234D, 0x33E48D3C, N, N},          {0x372F7BDC, 0x33E48DF5, N, N},
    {0x30022D0D, 0x3001CE8E, N, N},          {0x3001CE8E, 0x3001EFF5, N, C},
    {0x3011E7B1, 0x337C96C1, N, C},          {0x35B1C59C, 0x33E46F23, N, N},
    {0x365BD0E4, 0x365BEA51, 0x365BE353, C}, {0x37136D6F, 0x371386DC, 0x365BEA51, C},
    {0x372D0C35, 0x372D25A2, 0x365BEA51, C}, {0x35A3BF31, 0x365BE353, 0x365BEA51, C},
    {0x365BEA51, 0x37316AC3, 0x365BE353, C}, {0x371386DC, 0x365BEA51, 0x365BE353, C},
    {0x372D25A2, 0x365BEA51, 0x365BE353, C}, {0x304ED229, 0x365BEA51, 0x365BE353, C},
    {0x304FEF53, 0x365BEA51, 0x365BE353, C}, {0x37316AC3, 0x365BEA51, 0x365BE353, C},
    {0x300025FB, 0x33E46F23, N, N},          {0x33E48D3C, 0x33E46F23, N, N},
    {0x305EA15B, 0x30321B82, 0x3158BD67, C}, {0x34249693, 0x35731EB7, 0x305009BE, C},
    {0x30398267, 0x305009BE, 0x337C96C1, C}, {0x3160244C, 0x30398267, 0x305009BE, C},
    {0x305009BE, 0x3176ABA3, 0x337C96C1, C}, {0x3176ABA3, 0x305009BE, 0x337C96C1, C},
    {0x3869A0D8, 0x3712868A, N, N},          {0x37306E37, 0x305009BE, 0x337C96C1, C},
    {0x30500FF1, 0x37306E37, 0x337C96C1, C}, {0x35621277, 0x35731EB7, 0x305009BE, C},
    {0x30321B82, 0x3158BD67, 0x3712868A, C}, {0x3158BD67, 0x30321B82, 0x3712868A, C},
    {0x36557AF2, 0x30321B82, 0x3158BD67, C}, {0x3719E6E0, 0x30321B82, 0x33E46F23, C},
    {0x300F0B66, 0x3712868A, N, N},          {0x3712868A, 0x33E46F23, N, N},
    {0x33D7112B, 0x300F0B66, 0x3712868A, N}, {0x33E46F23, 0x3712868A, N, N},
    {0x370D243F, 0x33D7112B, N, N},          {0x372F7CCE, 0x370D243F, N, N},
    {0x338019B5, N, N, N},                   {0x36FF1A97, 0x304FEF10, 0x33E46F23, C},
    {0x304FEF10, 0x36FF1A97, 0x33E46F23, C}, {0x33E48DF5, 0x33E48D3C, 0x33E46F23, N},
    {0x36738A6D, 0x338019B5, N, N},          {0x31B7057B, 0x300025FB, 0x33E46F23, N},
    {0x33BBD495, 0x300F0B66, 0x305009BE, C}, {0x337428C9, 0x365BE353, N, C},
    {0x3712C1C2, 0x365BE353, N, C},          {0x372C6088, 0x365BE353, N, C},
    {0x365BE353, 0x365BEA51, 0x337428C9, C},
};
// Keeps the table and the header's row count in step.
static_assert(std::size(kSeqRows) == kAvSeqFallbackRows);

// Open addressing over 128 slots (rows + 1 rounded up to a power of two,
// doubled): at most half full, so a probe for a missing key ends soon.
constexpr uint32_t kSeqSlots = 128;

// Uses linear probing from each key's hash, and empty slots hold key N. Of two rows with the same
// key, the first inserted sits earlier on the probe path, so lookups find it.
struct SeqHash {
    SeqRow slots[kSeqSlots];
    SeqHash() {
        for (SeqRow& s : slots)
            s = {N, N, N, N};
        for (const SeqRow& row : kSeqRows) {
            uint32_t i = HashU32(row.key) & (kSeqSlots - 1);
            // The probe ends because the rows are fewer than the slots, so some slot always stays
            // empty.
            while (slots[i].key != N)
                i = (i + 1) & (kSeqSlots - 1);
            slots[i] = row;
        }
    }
};

// Built on first use, so that a static initialiser elsewhere may ask.
const SeqHash& Seq() {
    // A function-local static, built once on the first call.
    static const SeqHash hash;
    return hash;
}

const SeqRow* FindRow(uint32_t key) {
    const SeqHash& h = Seq();
    for (uint32_t i = HashU32(key) & (kSeqSlots - 1);; i = (i + 1) & (kSeqSlots - 1)) {
        // N never matches, so asking for N probes to an empty slot and returns null.
        if (h.slots[i].key == key && key != N)
            return &h.slots[i];
        if (h.slots[i].key == N)
            return nullptr;
    }
}

// The suffixes of the weapon-held variants, and the plain key.
constexpr char kSuffixes[] = {'b', 'h', 'w', 's', 'u', 't', 'p', 'd', 0};

// Runs during static initialisation through s_suffixesRegistered; the return value exists only to
// drive that.
bool AvSeqRegisterSuffixes() {
    Array<ModelSequenceCode> codes{64};
    AvSeqListSuffixCodes(&codes);
    ModelRegisterSequenceCodes(codes.Count(), codes.Data());
    return true;
}
const bool s_suffixesRegistered = AvSeqRegisterSuffixes();

}  // namespace

// which 0 gives the key itself, and 1 and 2 give its fallbacks. A key without a row, or a row
// without that fallback, gives N: row 0x33E47BF0 with which 1 gives N.
uint32_t AvSeqFallback(uint32_t key, uint32_t which) {
    ASSERT(which <= 2);
    if (which == 0)
        return key;
    const SeqRow* row = FindRow(key);
    if (!row)
        return N;
    return which == 1 ? row->first : row->second;
}

// Gives the alphabet position counting 'a' as 0, less one past 'j', one more past 'u' and one more
// past 'y', with extra steps off for 'z' and 'v'. The suffix letters map as 'b' 1, 'h' 7, 's' 17
// and 'w' 20; the terminating 0 gives -97.
int32_t AvSeqSuffixIndex(char letter) {
    const int32_t c = static_cast<unsigned char>(letter);
    int32_t index = c - 0x61;
    index -= (c > 'j') + (c > 'u') + (c > 'y');
    if (c == 'z')
        index -= 1;
    if (c == 'v')
        index -= 4;
    return index;
}

// Unsigned arithmetic wraps modulo 2^32, which is how the plain key's index of -97 is subtracted.
uint32_t AvSeqSuffixCode(uint32_t key, char letter) {
    return key * 23u + uint32_t(AvSeqSuffixIndex(letter)) - 0x20000000u;
}

// Adds nine codes for each row that has a suffix class, one per entry of kSuffixes, each carrying
// the row's class.
void AvSeqListSuffixCodes(Array<ModelSequenceCode>* out) {
    ASSERT(out);
    for (const SeqRow& row : kSeqRows) {
        if (row.suffixClass == N)
            continue;
        for (char letter : kSuffixes)
            out->Add({AvSeqSuffixCode(row.key, letter), row.suffixClass});
    }
}

// Returns -1 when the key has no sequence, and returns a single sequence as it is. Otherwise
// variant 0 picks at random and variant n takes (n - 1) mod count: with 3 sequences, variant 5
// gives first + 1.
int32_t AvSeqPickVariant(HModel model, uint32_t key, uint32_t variant) {
    uint32_t count = 0, first = 0;
    ModelGetSequence(model, key, &count, &first);
    if (!count)
        return -1;
    if (count == 1)
        return int32_t(first);
    const uint32_t pick = variant ? (variant - 1) % count : RandomU32() % count;
    return int32_t(first + pick);
}

// A missing sequence (-1) counts as one second. The duration is the second word of the sequence
// info, copied out as a float.
float AvSeqDuration(HModel model, int32_t sequence) {
    if (sequence < 0)
        return 1.0f;
    uint32_t info[3] = {};
    ModelGetSequenceInfo(model, uint32_t(sequence), info);
    float seconds;
    memcpy(&seconds, &info[1], 4);
    return seconds;
}

// The time of the first event with the key; INFINITY when the sequence is missing or lacks the
// key, so no finite time reaches it.
float AvSeqEventTime(HModel model, int32_t sequence, uint32_t eventKey) {
    if (sequence < 0)
        return INFINITY;
    uint32_t count = 0;
    const IMdl::CEvent* events = ModelGetSequenceEvents(model, uint32_t(sequence), &count);
    for (uint32_t i = 0; i < count; ++i)
        if (events[i].value == eventKey)
            return events[i].seconds;
    return INFINITY;
}

// ---- Camera ---------------------------------------------------------------

namespace {

// Set only by AvCameraSet; flat is the unit direction in the xy plane.
struct Camera {
    Vec3 eye{0, 0, 0};
    Vec3 target{0, 0, 0};
    Vec3 direction{0, 0, 0};
    Vec2 flat{0, 0};
} s_camera;

}  // namespace

// Exact square roots: the fade and label rules compare distances with
// fixed boundaries (1500, 4750, 5000 units), which a table estimate would
// move by tens of units.
void AvCameraSet(Vec3 eye, Vec3 target) {
    s_camera.eye = eye;
    s_camera.target = target;
    const Vec3 d = Vec3Sub(target, eye);
    const float length = std::sqrt(Vec3Dot(d, d));
    // A zero-length view, with the eye on the target, gives a zero direction instead of dividing
    // by zero.
    s_camera.direction = length > 0 ? Vec3Scale(d, 1.0f / length) : Vec3{0, 0, 0};
    const float flat = std::sqrt(d.x * d.x + d.y * d.y);
    // Looking straight up or down leaves no horizontal part, so flat is zero.
    s_camera.flat = flat > 0 ? Vec2{d.x / flat, d.y / flat} : Vec2{0, 0};
}

// Pointers into the static camera: they stay valid for the whole program and reflect every later
// AvCameraSet call.
const Vec3* AvCameraGetEye() { return &s_camera.eye; }
const Vec3* AvCameraGetDirection() { return &s_camera.direction; }
const Vec2* AvCameraGetFlatDirection() { return &s_camera.flat; }

float AvCameraDistance(Vec3 point) {
    const Vec3 d = Vec3Sub(point, s_camera.eye);
    return std::sqrt(Vec3Dot(d, d));
}

// ---- Geometry -------------------------------------------------------------

bool AvRayHitsCylinder(Vec2 centre, Vec3 origin, float radius, float z1, float z2, Vec3 direction, float* t) {
    // t is both input and output: the farthest distance accepted on entry, and the nearer crossing
    // on a hit. A ray from (-10, 0, 0) along (1, 0, 0) against radius 2 about (0, 0) gives roots 8
    // and 12, so *t becomes 8 when it was at least 8 and z lies within range.
    ASSERT(t);
    const float a = direction.x * direction.x + direction.y * direction.y;
    // A vertical ray has no xy motion, so it counts as a miss.
    if (a == 0)
        return false;
    const float ox = origin.x - centre.x;
    const float oy = origin.y - centre.y;
    const float b = 2 * (ox * direction.x + oy * direction.y);
    const float c = ox * ox + oy * oy - radius * radius;
    const float disc = b * b - 4 * a * c;
    // A negative discriminant means the ray's line passes beside the circle.
    if (disc < 0)
        return false;
    const float root = std::sqrt(disc);
    const float t0 = (-b - root) / (2 * a);
    const float t1 = (-b + root) / (2 * a);
    if (t0 > *t && t1 > *t)
        return false;
    const float za = origin.z + t0 * direction.z;
    const float zb = origin.z + t1 * direction.z;
    // Both crossings below z1, or both above z2, miss the cylinder's height; a crossing within the
    // height, or one on each side, hits.
    if ((za <= z1 && zb <= z1) || (za >= z2 && zb >= z2))
        return false;
    *t = t0;
    return true;
}

// Makes one adjustment only: 4 becomes about -2.283, but 10 becomes about 3.717 and stays above
// pi.
void AvWrapAngle(float* angle) {
    ASSERT(angle);
    constexpr float kPi = 3.14159265f;
    if (*angle > kPi)
        *angle -= 2 * kPi;
    else if (*angle < -kPi)
        *angle += 2 * kPi;
}

// ---- Logging --------------------------------------------------------------

namespace {

// vsnprintf truncates the text to 255 bytes. Each byte becomes the wide character of the same
// value, so the text is read as Latin-1, and out is cut at 255 characters plus the terminator.
void Widen(wchar_t (&out)[256], const char* format, va_list args) {
    char narrow[256];
    vsnprintf(narrow, sizeof narrow, format, args);
    size_t i = 0;
    for (; narrow[i] && i + 1 < std::size(out); ++i)
        out[i] = wchar_t(static_cast<unsigned char>(narrow[i]));
    out[i] = 0;
}

// The log level arrives through the user pointer.
void LogDecoded(void* user, const wchar_t* text) {
    LogPrintfW(int(reinterpret_cast<uintptr_t>(user)), L"%s", text);
}

}  // namespace

void AvLogPrintf(int level, const char* format, ...) {
    ASSERT(format);
    wchar_t text[256];
    va_list args;
    va_start(args, format);
    Widen(text, format, args);
    va_end(args);
    LogPrintfW(level, L"%s", text);
}

void AvLogText(int level, const uint16_t* name, const char* format, ...) {
    ASSERT(name && format);
    wchar_t text[256];
    va_list args;
    va_start(args, format);
    Widen(text, format, args);
    va_end(args);
    // The name and the widened text go through the text encoder and come back decoded to
    // LogDecoded, which logs them at level.
    const uint16_t* encoded = TextEncodeStringArgs(1864, 10, name, 8, text, 0);
    TextDecodeString(encoded, LogDecoded, reinterpret_cast<void*>(uintptr_t(level)));
}

// ---- Link points ----------------------------------------------------------

namespace {

// Empty between calls: a query that finds it in use is a re-entry.
Array<Vec3> s_linkScratch{21};

}  // namespace

// Takes the first location for the key; point becomes zero when the model has none.
bool AvUtilGetLinkPoint(HModel model, uint32_t key, Vec3* point) {
    ASSERT(point);
    // Nested link queries would share the scratch array; this assert catches them.
    ASSERT(s_linkScratch.Empty());
    ModelGetLinkLocations(model, key, &s_linkScratch, nullptr);
    const bool found = !s_linkScratch.Empty();
    *point = found ? s_linkScratch[0] : Vec3{0, 0, 0};
    // The array is cleared before returning so the next query finds it empty.
    s_linkScratch.Clear();
    return found;
}

// Returns true when the model has at least n locations, copying the first n. points is left
// untouched on failure, and n = 0 always succeeds.
bool AvUtilGetLinkPoints(HModel model, uint32_t key, uint32_t n, Vec3* points) {
    ASSERT(points || !n);
    ASSERT(s_linkScratch.Empty());
    ModelGetLinkLocations(model, key, &s_linkScratch, nullptr);
    const bool found = s_linkScratch.Count() >= n;
    for (uint32_t i = 0; found && i < n; ++i)
        points[i] = s_linkScratch[i];
    s_linkScratch.Clear();
    return found;
}

// Frees the scratch array's storage, which the queries' Clear calls keep between uses.
void AvUtilShutdown() { s_linkScratch.Free(); }
