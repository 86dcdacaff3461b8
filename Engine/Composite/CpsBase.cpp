/*
 * Keeps one record per equipment slot, puts costume models in place of the slots a costume covers,
 * and turns the records into item models linked to the body at four link positions. SetSlotItem is
 * the entry point. ComputeOverride picks the model a slot shows. ApplySlot, RedyeSlot and
 * RemoveSlot only mark link positions dirty and queue the composite, and Refresh later rebuilds
 * every dirty position in one pass. linkSlot maps each position to the slot it shows, and
 * dirtyLinks holds one bit per position from the marking calls until Refresh.
 */
#include "CpsLocal.h"
#include "ConstCostume.h"
#include "ConstItem.h"
#include "EdError.h"
#include "File.h"
#include "GrTex2d.h"
#include "ItCli.h"
#include "Log.h"
#include "MdlFrame.h"
#include "MsCli.h"
#include <cmath>
#include <cstring>

// The plain composite: equipment slots, costume overrides and the item
// models that hang at the body's link positions.

const uint32_t kCpsLinkKeys[kCpsLinkPositions] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};

namespace {

// Slots whose models a body costume (slot 7) replaces, with the costume's
// piece for each, in the order they are put again.
const struct {
    // slot is the equipment slot the costume covers, and piece is the ConstCostumeCell column read
    // for it. Each slot appears once, so at most one row matches in ComputeOverride.
    uint32_t slot, piece;
} kBodyPieces[] = {{5, 0}, {3, 1}, {6, 2}, {2, 3}};

// Slots 7 and 8 hold the body and head costumes; slot 4 is the slot the head costume covers.
enum : uint32_t { kCostumeBody = 7, kCostumeHead = 8, kHeadSlot = 4 };

// Copies the item client's model record byte for byte; the static_assert stops the build if the
// two sizes ever differ.
CompositeSlotRecord ItemRecord(uint32_t item) {
    ItemClient::CItemModel m = ItCliGetItemModel(item);
    CompositeSlotRecord r;
    static_assert(sizeof r == sizeof m);
    memcpy(&r, &m, sizeof r);
    return r;
}

// The profession's column of the costume tables, or none.
bool Column(uint32_t profession, uint32_t* column) {
    // Professions 1 to 10 give columns 0 to 9, and 0 or anything above 10 gives none. The base
    // GetProfession value 11 therefore never yields a costume override.
    if (profession == 0 || profession > 10)
        return false;
    *column = profession - 1;
    return true;
}

}  // namespace

// Maps an item type code to the link position that carries it. 0 to 3 is a single position, -1
// means both positions 0 and 1, and -2 means no linked model.
int32_t CpsLinkPositionOf(uint32_t typeCode) {
    switch (typeCode) {
    case 5: case 12: case 15: case 35:
        return 0;
    case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return -1;  // held in both hands
    default:
        return -2;
    }
}

// A declared scale other than 1 wins outright. Otherwise the clamp only applies outside 48..96,
// where height/72 already lies past a bound, so the result is always 0.8, 1.0 or 1.2. Height 40
// gives 0.56, raised to 0.8; height 100 gives 1.39, lowered to 1.2.
float CpsLinkScale(float declared, float height) {
    if (declared != 1.0f)
        return declared;
    // Bodies far from the usual height carry their items scaled with them,
    // within limits that keep a sword a sword.
    if (height >= 48.0f && height <= 96.0f)
        return 1.0f;
    return std::fmin(1.2f, std::fmax(0.8f, height / 72.0f));
}

// A composite item contributes the files CpsAppendCompositeFiles lists for it instead of its own
// id.
void CIComposite::AppendModelFiles(Array<uint32_t>* files) {
    for (const CompositeSlotRecord& r : records) {
        if (!r.model)
            continue;
        if (r.flags & kCpsItemComposite)
            CpsAppendCompositeFiles(r.model, files);
        else
            files->Add(r.model);
    }
}

CIComposite::CIComposite() {
    // This is a byte fill that starts every position empty.
    memset(linkSlot, kCpsNoSlot, sizeof linkSlot);
    all.owner = refresh.owner = this;
    ListLinkConstruct(&all.link, 0);
    ListLinkConstruct(&refresh.link, 0);
    CpsListAdd(this);
}

CIComposite::~CIComposite() {
    for (HModel& m : linked)
        HandleCloseIfSet(m);
    HandleCloseIfSet(model);
    CpsListRemove(this);
}

void CIComposite::Queue() { CpsQueue(this); }

// These forward to the Base methods. AcceptLinkedModel accepts every model, and profession 11 has
// no costume column.
uint32_t CIComposite::GetSlotClassFlags(uint32_t slot) { return BaseClassFlags(slot); }
void CIComposite::ApplySlot(uint32_t slot) { BaseApply(slot); }
void CIComposite::RedyeSlot(uint32_t slot) { BaseRedye(slot); }
void CIComposite::RemoveSlot(uint32_t slot) { BaseRemove(slot); }
uint32_t CIComposite::Refresh() { return BaseRefresh(); }
uint32_t CIComposite::AcceptLinkedModel(HModel) { return 1; }
uint32_t CIComposite::GetProfession() { return 11; }

uint32_t CIComposite::BaseClassFlags(uint32_t slot) {
    ASSERT(slot < kCpsSlotCount);
    if (!items[slot])
        return 0;
    int32_t p = CpsLinkPositionOf(records[slot].typeCode);
    if (p == -2)
        return 0;
    HModel m = linked[p == -1 ? 0 : p];
    return m ? ModelGetDataFlags(m) : 0;
}

// Only records which slot each position shows and marks the position dirty; model work waits for
// Refresh. Type 32 gives p = -1, so positions 0 and 1 both take the slot and dirtyLinks gains
// 0b11. Type 16 sets only position 2 and bit 0b100.
void CIComposite::BaseApply(uint32_t slot) {
    int32_t p = CpsLinkPositionOf(records[slot].typeCode);
    if (p == -2)
        return;
    for (int32_t q : {0, 1}) {
        if (p != -1 && q == 1)
            break;
        uint32_t at = p == -1 ? uint32_t(q) : uint32_t(p);
        linkSlot[at] = uint8_t(slot);
        dirtyLinks |= 1u << at;
    }
    Queue();
}

void CIComposite::BaseRedye(uint32_t slot) {
    for (uint32_t p = 0; p < kCpsLinkPositions; ++p)
        if (linkSlot[p] == slot)
            dirtyLinks |= 1u << p;
    Queue();
}

// Frees every position showing the slot, both of them for a two-handed item, so that Refresh
// unlinks the old models.
void CIComposite::BaseRemove(uint32_t slot) {
    for (uint32_t p = 0; p < kCpsLinkPositions; ++p) {
        if (linkSlot[p] == slot) {
            linkSlot[p] = kCpsNoSlot;
            dirtyLinks |= 1u << p;
        }
    }
    Queue();
}

// Walks the dirty bits from position 0 upward and stops once none is left. Each dirty position
// loses its old model, then gets a fresh one built from its slot's record, scaled to the body,
// linked at the position's key and dyed. A position with no slot, a bad file id, a missing file or
// a refused model stays empty.
uint32_t CIComposite::BaseRefresh() {
    uint32_t dirty = dirtyLinks;
    for (uint32_t p = 0; dirty && p < kCpsLinkPositions; ++p, dirty >>= 1) {
        if (!(dirty & 1))
            continue;
        if (linked[p]) {
            ModelUnlinkModel(model, kCpsLinkKeys[p], linked[p]);
            HandleClose(linked[p]);
            linked[p] = nullptr;
        }
        if (linkSlot[p] == kCpsNoSlot)
            continue;
        const CompositeSlotRecord& r = records[linkSlot[p]];
        // A missing file leaves the position empty until the slot changes.
        wchar_t name[4];
        if (!r.model || r.model > kFileIdMax)
            continue;
        FileIdToName(r.model, name);
        if (!FileExistsName(nullptr, name))
            continue;
        HModel item = ModelCreate(name, {0, 0, 0}, kModelNoImpostor, nullptr);
        ASSERT(item);
        if (!AcceptLinkedModel(item)) {
            HandleClose(item);
            continue;
        }
        float a = 0, b = 0, c = 0;
        ModelGetBoundsInfo(model, 0, &a, &b, &c);
        ModelSetScale(item, CpsLinkScale(ModelGetLinkScale(model), ModelGetScale(model) * (b - c)));
        ModelLinkModel(model, kCpsLinkKeys[p], item, 0);
        linked[p] = item;
        // Only a non-default colour needs texture 1 of the item model; an item without it is
        // logged and shown undyed.
        if (!ConstItemColorIsDefault(r.dyeWord, r.flags)) {
            HGrTexture armour = nullptr;
            ModelGetTexture(item, 1, &armour, nullptr);
            if (!armour) {
                LogPrintfA(2,
                           "Linked item specifies a custom color but uses a model file %xthat does not define an "
                           "armor texture.",
                           r.model);
            } else {
                float dye[5];
                ConstItemColorGetDye(r.dyeWord, r.flags, r.dyeByte, dye);
                GrTextureAdjustColor(armour, dye[0], dye[1], dye[2], dye[3], dye[4]);
                HandleClose(armour);
            }
        }
    }
    ASSERT(!dirty);
    dirtyLinks = 0;
    return 1;
}

// Sets overrides[slot] and returns nonzero when the override changed or is set. Costume slots use
// their own item's model, slot 4 uses the head costume's cell for the profession column, and each
// body piece uses its piece of the body costume; other slots get 0. A change from 0 to 0 returns
// false, but X to X returns true.
uint32_t CIComposite::ComputeOverride(uint32_t slot, uint32_t item) {
    uint32_t column = 0;
    if (!Column(GetProfession(), &column))
        return 0;
    uint32_t o = 0;
    if (slot == kCostumeBody || slot == kCostumeHead) {
        o = item ? ItemRecord(item).model : 0;
    } else if (slot == kHeadSlot) {
        if (items[kCostumeHead]) {
            uint32_t row = ConstCostumeItemFind(records[kCostumeHead].model, 0);
            o = row ? ConstCostumeItemCell(row, column) : 0;
        }
    } else {
        for (const auto& k : kBodyPieces) {
            if (k.slot != slot || !items[kCostumeBody])
                continue;
            uint32_t row = ConstCostumeFind(records[kCostumeBody].model, 0);
            o = row ? ConstCostumeCell(row, k.piece, column) : 0;
        }
    }
    bool changed = overrides[slot] != o;
    overrides[slot] = o;
    return changed || o;
}

// Re-sets each covered slot with its current item and no dye, so that its override is recomputed.
// Those slots are not costume slots, so the recursion stops there.
void CIComposite::ReapplyDependents(uint32_t slot) {
    if (slot == kCostumeHead) {
        SetSlotItem(kHeadSlot, items[kHeadSlot], 0);
    } else if (slot == kCostumeBody) {
        for (const auto& k : kBodyPieces)
            SetSlotItem(k.slot, items[k.slot], 0);
        // The head slot follows the body costume too unless the server
        // turned that off.
        if (MsCliGetNamedValue(L"CostumeRefreshFix", 1))
            SetSlotItem(kHeadSlot, items[kHeadSlot], 0);
    }
}

// With neither item nor override, the slot is emptied. Otherwise the record takes the override
// model and the covering costume's dye, or the given dye marked kCpsItemAltDye. The same item with
// no override change is only redyed, and only when the dye differs. Because c is true whenever an
// override is set, overridden slots always go through the remove and apply path.
void CIComposite::SetSlotItem(uint32_t s, uint32_t item, uint32_t dye) {
    ASSERT(s < kCpsSlotCount);
    bool c = ComputeOverride(s, item);
    if (!item && !overrides[s]) {
        if (!items[s] && !c)
            return;
        RemoveSlot(s);
        records[s] = {};
        items[s] = 0;
        if (c)
            ReapplyDependents(s);
        return;
    }
    CompositeSlotRecord r = item ? ItemRecord(item) : CompositeSlotRecord{};
    if (overrides[s]) {
        r.model = overrides[s];
        r.flags |= kCpsItemOverride;
        // A costume keeps its item's dye unless a nonzero dye is given. The covered slots copy the
        // dye of the costume over them.
        if ((s == kCostumeBody || s == kCostumeHead) && dye) {
            r.dyeWord = uint16_t(dye);
        } else if (s == kHeadSlot) {
            r.dyeByte = records[kCostumeHead].dyeByte;
            r.dyeWord = records[kCostumeHead].dyeWord;
        } else if (s != kCostumeBody && s != kCostumeHead) {
            r.dyeByte = records[kCostumeBody].dyeByte;
            r.dyeWord = records[kCostumeBody].dyeWord;
        }
    } else if (dye) {
        r.dyeWord = uint16_t(dye);
        r.flags |= kCpsItemAltDye;
    }
    const CompositeSlotRecord& old = records[s];
    bool dyeChanged = ((r.flags ^ old.flags) & kCpsItemAltDye) || r.dyeWord != old.dyeWord;
    if (items[s] == item && !c) {
        if (!dyeChanged)
            return;
        records[s] = r;
        RedyeSlot(s);
        return;
    }
    if (items[s] || records[s].model)
        RemoveSlot(s);
    items[s] = item;
    // The record is stored before ApplySlot, which reads its type code to choose the link
    // positions.
    records[s] = r;
    ApplySlot(s);
    if (c)
        ReapplyDependents(s);
}

// Rebuilds the record of each slot holding the item, keeping its override model and covering dye.
// When the slot is an overriding costume, its dye is first copied into the covered slots, which
// are redyed, and then the slot itself is redyed.
void CIComposite::RefreshItem(uint32_t item) {
    for (uint32_t s = 0; s < kCpsSlotCount; ++s) {
        if (items[s] != item)
            continue;
        CompositeSlotRecord r = ItemRecord(item);
        if (overrides[s]) {
            r.model = overrides[s];
            r.flags |= kCpsItemOverride;
            if (s == kHeadSlot) {
                r.dyeByte = records[kCostumeHead].dyeByte;
                r.dyeWord = records[kCostumeHead].dyeWord;
            } else if (s != kCostumeBody && s != kCostumeHead) {
                r.dyeByte = records[kCostumeBody].dyeByte;
                r.dyeWord = records[kCostumeBody].dyeWord;
            }
        }
        records[s] = r;
        if (overrides[s] && s == kCostumeHead) {
            records[kHeadSlot].dyeByte = r.dyeByte;
            records[kHeadSlot].dyeWord = r.dyeWord;
            RedyeSlot(kHeadSlot);
        } else if (overrides[s] && s == kCostumeBody) {
            for (const auto& k : kBodyPieces) {
                records[k.slot].dyeByte = r.dyeByte;
                records[k.slot].dyeWord = r.dyeWord;
                RedyeSlot(k.slot);
            }
        }
        RedyeSlot(s);
    }
}
