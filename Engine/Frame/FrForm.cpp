#include "FrForm.h"
#include "FrLocal.h"
#include "EdError.h"
#include "File.h"
#include "Log.h"
#include "Profile.h"
#include "Str.h"
#include <algorithm>

// The store of forms: filled at start-up, kept until the process ends, only
// ever grown. Names are kept as their hashes only.

namespace {

struct FrFormDef {
    uint32_t hash;
    uint16_t width;   // the design size ("DefSize")
    uint16_t height;
    uint16_t first;   // index of its first control record
    uint16_t count;
};

// x and y: the control's top-left corner in the design space, y downward
// from the top edge.
struct FrFormControl {
    uint32_t key;  // the hash of the child's name, or its child id (kFrFormChildId)
    uint32_t form;
    uint32_t anchors;
    int16_t x;
    int16_t y;
    uint16_t width;
    uint16_t height;
    uint16_t minWidth;
    uint16_t minHeight;
};

// Indices into the control table are 16-bit: a store past this many records
// would wrap them and bind frames to other forms' controls.
constexpr uint32_t kMaxControls = 0xffff;

Array<FrFormDef> s_forms{64};  // ascending by hash, unsigned
Array<FrFormControl> s_controls{256};

// The first position whose hash is not below hash.
uint32_t LowerBound(uint32_t hash) {
    uint32_t low = 0, high = s_forms.Count();
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        if (s_forms[mid].hash < hash)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

const FrFormDef* Find(uint32_t hash) {
    uint32_t at = LowerBound(hash);
    return at < s_forms.Count() && s_forms[at].hash == hash ? &s_forms[at] : nullptr;
}

FrFormDef* Insert(uint32_t hash, uint16_t width, uint16_t height) {
    uint32_t at = LowerBound(hash);
    s_forms.Insert(at, {hash, width, height, uint16_t(s_controls.Count()), 0});
    return &s_forms[at];
}

uint32_t ParseAnchors(const wchar_t* letters) {
    uint32_t anchors = 0;
    for (; *letters; ++letters) {
        wchar_t letter = *letters >= L'a' && *letters <= L'z' ? wchar_t(*letters - 0x20) : *letters;
        switch (letter) {
        case L'B': anchors |= kFrFormBottom; break;
        case L'L': anchors |= kFrFormLeft; break;
        case L'R': anchors |= kFrFormRight; break;
        case L'S': anchors |= kFrFormScreen; break;
        case L'T': anchors |= kFrFormTop; break;
        default: break;  // other characters mean nothing
        }
    }
    return anchors;
}

void LogFull(const wchar_t* function, const wchar_t* form) {
    LogPrintfW(2, L"%s: the form store holds %u control records, the most it can index; form '%s' keeps "
                  L"the controls it has and the rest are skipped",
               function, unsigned(kMaxControls), form);
}

// False once the control table is full: the caller stops reading.
bool AddSection(HProfile profile, const wchar_t* section) {
    uint32_t hash = StrHashNoCaseW(section);
    if (Find(hash)) {
        LogPrintfW(2, L"Frame: Form '%s' hashes to same value as an existing form.", section);
        return true;
    }
    uint16_t width = uint16_t(ProfileGetUint(profile, section, L"DefSize", 0, 0));
    uint16_t height = uint16_t(ProfileGetUint(profile, section, L"DefSize", 0, 1));
    uint32_t formIndex = uint32_t(Insert(hash, width, height) - s_forms.Data());
    uint32_t first = s_controls.Count();

    // The section's keys in the profile's order; a key whose hash an earlier
    // key of the section had is marked, found through a sort by (hash,
    // position) so that a large section costs no more than the sort.
    Array<const wchar_t*> names{64};
    HProfKeyEnum enumeration = ProfileKeyEnumOpen(profile, section);
    while (const wchar_t* key = ProfileKeyEnumNext(enumeration))
        if (StrCompareNoCaseW(key, L"DefSize"))
            names.Add(key);
    HandleClose(enumeration);
    struct Entry {
        uint32_t hash;
        uint32_t position;
    };
    Array<Entry> entries{64};
    for (uint32_t i = 0; i < names.Count(); ++i)
        entries.Add({StrHashNoCaseW(names[i]), i});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.position < b.position;
    });
    Array<uint8_t> repeated{64};
    repeated.Grow(names.Count());
    for (uint32_t i = 0; i < names.Count(); ++i)
        repeated[entries[i].position] = i > 0 && entries[i - 1].hash == entries[i].hash;

    bool room = true;
    for (uint32_t i = 0; i < names.Count(); ++i) {
        const wchar_t* key = names[i];
        if (repeated[i]) {
            LogPrintfW(2, L"Frame: Control key '%s' in form '%s' hashes to the same value as another key in "
                          L"the same section.",
                       key, section);
            continue;
        }
        if (s_controls.Count() >= kMaxControls) {
            LogFull(L"FrLoadFormFile()", section);
            room = false;
            break;
        }
        uint32_t keyHash = StrHashNoCaseW(key);
        FrFormControl control = {};
        control.key = keyHash;
        control.form = hash;
        control.anchors = ParseAnchors(ProfileGetString(profile, section, key, L"", 4));
        if (!(control.anchors & kFrFormScreen)) {
            if ((control.anchors & (kFrFormLeft | kFrFormRight)) != kFrFormLeft && !width)
                LogPrintfW(2, L"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key,
                           section);
            if ((control.anchors & (kFrFormTop | kFrFormBottom)) != kFrFormTop && !height)
                LogPrintfW(2, L"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key,
                           section);
        }
        control.x = int16_t(ProfileGetInt(profile, section, key, 0, 0));
        control.y = int16_t(ProfileGetInt(profile, section, key, 0, 1));
        control.width = uint16_t(ProfileGetUint(profile, section, key, 0, 2));
        control.height = uint16_t(ProfileGetUint(profile, section, key, 0, 3));
        control.minWidth = uint16_t(ProfileGetUint(profile, section, key, 0, 5));
        control.minHeight = uint16_t(ProfileGetUint(profile, section, key, 0, 6));
        s_controls.Add(control);
    }
    s_forms[formIndex].count = uint16_t(s_controls.Count() - first);
    return room;
}

uint32_t Apply(HFrame handle, uint32_t hash) {
    const FrFormDef* def = Find(hash);
    if (!def)
        return 0;
    FrGetRecordOrRoot(handle)->form.formHash = hash;
    uint32_t first = def->first, end = uint32_t(def->first) + def->count;
    for (uint32_t i = first; i < end; ++i) {
        const FrFormControl& control = s_controls[i];
        HFrame child = control.anchors & kFrFormChildId ? FrGetChild(handle, int32_t(control.key))
                                                         : FrFindChildByName(handle, control.key);
        if (!child)
            continue;
        FrFrame* record = FrGetRecord(child);
        record->form.control = int32_t(i);
        FrRectQueue(record, false);
    }
    return end;
}

const FrFormControl* ControlOf(const FrFrame* frame) {
    if (frame->form.control < 0)
        return nullptr;
    ASSERT(uint32_t(frame->form.control) < s_controls.Count());
    return &s_controls[uint32_t(frame->form.control)];
}

const FrFormDef* FormOf(const FrFormControl* control) {
    const FrFormDef* def = Find(control->form);
    ASSERT(def);
    return def;
}

// A window a pixel wide and thousands high shrinks into millions of layout
// units; the rounding takes at most 4,194,303.
float UnitsInRange(float v) { return v < 4194303.0f ? v : 4194303.0f; }

// The parent size a control measures against: the screen (the root frame's
// size in whole units) for kFrFormScreen.
void ReferenceSize(const FrFormControl* control, const int32_t parentSize[2], int32_t size[2]) {
    if (control->anchors & kFrFormScreen) {
        Vec2 screen = FrScreenSize();
        size[0] = int32_t(MathRoundU(UnitsInRange(screen.x)));
        size[1] = int32_t(MathRoundU(UnitsInRange(screen.y)));
    } else {
        size[0] = parentSize[0];
        size[1] = parentSize[1];
    }
}

// Halves truncated on their own, as unsigned values.
int32_t Half(int32_t value) { return int32_t(uint32_t(value) >> 1); }

int32_t Place(bool low, bool high, int32_t parent, int32_t design, int32_t offset, int32_t length, int32_t own) {
    if (low)
        return offset;
    if (high)
        return parent - design + offset + length - own;
    return offset + Half(parent) + Half(length) - Half(design) - Half(own);
}

}  // namespace

void FrFormOnFrameCreate(FrFrame* frame) {
    // A new frame never inherits a control from its parent's form.
    frame->form.control = -1;
    frame->form.formHash = kFrNoForm;
}

void FrFormResetForTest() {
    s_forms.Free();
    s_controls.Free();
}

void FrLoadFormFile(const wchar_t* path) {
    ASSERT(path);
    // Forms are known by a hash that folds case, so two headers that differ
    // only in case are two forms of one name: the profile keeps them apart
    // and the second meets the collision rule, as it would in a later file.
    HProfile profile = ProfileCreate(kProfileSectionsByCase);
    if (!ProfileLoadFile(profile, path)) {
        if (uint32_t id = FileNameToId(path))
            LogPrintfA(2, "Frame: Failed to load form file %#08x", id);
        else
            LogPrintfW(2, L"Frame: Failed to load form file %s", path);
        HandleClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections))
        if (!AddSection(profile, section))
            break;
    HandleClose(sections);
    HandleClose(profile);
}

uint32_t FrSetLayoutName(HFrame frame, const wchar_t* name) {
    FrGetRecordOrRoot(frame);
    ASSERT(name);
    return Apply(frame, StrHashNoCaseW(name));
}

uint32_t FrSetLayoutTable(HFrame frame, const wchar_t* name, const int32_t designSize[2], uint32_t count,
                          const FrFormTableRecord* records) {
    FrGetRecordOrRoot(frame);
    ASSERT(name && count && records && designSize);
    uint32_t hash = StrHashNoCaseW(name);
    if (!Find(hash)) {
        if (count > kMaxControls - s_controls.Count()) {
            LogFull(L"FrSetLayoutTable()", name);
            return 0;
        }
        FrFormDef* def = Insert(hash, uint16_t(designSize[0]), uint16_t(designSize[1]));
        def->count = uint16_t(count);
        for (uint32_t i = 0; i < count; ++i) {
            const FrFormTableRecord& r = records[i];
            s_controls.Add({r.childId, hash, r.anchors | kFrFormChildId, int16_t(r.x), int16_t(r.y),
                            uint16_t(r.width), uint16_t(r.height), uint16_t(r.minWidth), uint16_t(r.minHeight)});
        }
    }
    return Apply(frame, hash);
}

void FrFormGetDefSize(const FrFrame* frame, uint32_t* width, uint32_t* height) {
    *width = *height = 0;
    if (frame->form.formHash == kFrNoForm)
        return;
    const FrFormDef* def = Find(frame->form.formHash);
    ASSERT(def);
    *width = def->width;
    *height = def->height;
}

void FrFormGetMinSize(const FrFrame* frame, uint32_t* width, uint32_t* height) {
    *width = *height = 0;
    if (const FrFormControl* control = ControlOf(frame)) {
        *width = control->minWidth;
        *height = control->minHeight;
    }
}

void FrFormGetPosition(const FrFrame* frame, const int32_t parentOffset[2], const int32_t parentSize[2],
                       const int32_t ownSize[2], int32_t position[2]) {
    position[0] = position[1] = 0;
    const FrFormControl* control = ControlOf(frame);
    if (!control)
        return;
    const FrFormDef* def = FormOf(control);
    int32_t size[2];
    ReferenceSize(control, parentSize, size);
    uint32_t a = control->anchors;
    position[0] = Place(a & kFrFormLeft, a & kFrFormRight, size[0], def->width, control->x, control->width,
                        ownSize[0]);
    position[1] = Place(a & kFrFormTop, a & kFrFormBottom, size[1], def->height, control->y, control->height,
                        ownSize[1]);
    if (a & kFrFormScreen) {
        position[0] -= parentOffset[0];
        position[1] -= parentOffset[1];
    }
}

void FrFormGetSize(const FrFrame* frame, const int32_t parentSize[2], int32_t size[2]) {
    size[0] = size[1] = 0;
    const FrFormControl* control = ControlOf(frame);
    if (!control)
        return;
    const FrFormDef* def = FormOf(control);
    int32_t reference[2];
    ReferenceSize(control, parentSize, reference);
    uint32_t a = control->anchors;
    size[0] = control->width;
    if (control->width && (a & kFrFormLeft) && (a & kFrFormRight)) {
        int32_t stretched = reference[0] - def->width + control->width;
        size[0] = stretched > 1 ? stretched : 1;
    }
    size[1] = control->height;
    if (control->height && (a & kFrFormTop) && (a & kFrFormBottom)) {
        int32_t stretched = reference[1] - def->height + control->height;
        size[1] = stretched > 1 ? stretched : 1;
    }
}
