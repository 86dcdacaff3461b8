#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "RtlMath.h"

// A layout tree arranges a frame's children: groups stack their members as
// a column or a row, frame nodes place one child (by child id) and space
// nodes leave a gap. Each placement docks into what is left of the rect and,
// for a node that takes space, cuts the used strip off (FrDock), so that the
// next member starts where the last one ended. The tree is built once, in
// order, as a flat array: a group node, its members, then an end marker.
// Frame coordinates grow upward. Misuse is an assertion under "CtlLayout".
namespace Ui {

class CLayout {
public:
    // The dock flags of a node: 0x4 left, 0x8 right, 0x2 centred, 0x20 full
    // width; 0x1 bottom, 0x10 top, 0x40 full height; 0x80 takes width, 0x100
    // takes height.
    enum : uint32_t {
        kBottom = 0x1,
        kCentre = 0x2,
        kLeft = 0x4,
        kRight = 0x8,
        kTop = 0x10,
        kFullWidth = 0x20,
        kFullHeight = 0x40,
        kTakeWidth = 0x80,
        kTakeHeight = 0x100,
    };
    // Size modes of SizeNode::SetSize.
    enum : uint32_t { kSizeMax = 0, kSizeMin = 1, kSizeFixed = 2 };
    // Size bits.
    enum : uint8_t { kBitMax = 0x1, kBitMin = 0x2, kBitFixed = 0x4, kBitKeepHidden = 0x8 };
    enum : uint32_t { kKindColumn = 0, kKindFrame = 1, kKindSpace = 2, kKindRow = 3 };

    class SizeNode {
    public:
        // Mode kSizeMax reads a component 0 as no limit (100000).
        virtual void SetSize(Vec2 size, uint32_t mode);
        // In rectangle order.
        virtual void SetMargins(float left, float bottom, float right, float top);
        // A hidden child keeps its space.
        virtual void SetKeepHidden(int keep);

        union {
            int32_t childId;  // a frame node's
            float amount;     // a space node's
        };
        float width;   // +infinity until SetSize
        float height;
        uint8_t sizeBits;
        float margins[4];  // left, bottom, right, top
        uint32_t dockFlags;
        uint32_t kind;
    };

    CLayout();
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;
    virtual ~CLayout();
    // Space nodes ask this which of their flags count: without 0x80 no
    // horizontal one, without 0x100 no vertical one.
    virtual uint32_t AdjustSpaceFlags(uint32_t flags);

    // edge 0 left, 1 centred, 2 right, 3 full width; fill 0 top, 1 centred,
    // 2 bottom, 3 full height; option: the node takes the space it uses
    // (not along a centred axis).
    static uint32_t DockFlags(uint32_t edge, uint32_t fill, uint32_t option);

    // The frame whose children the tree places.
    void Bind(HFrame frame);
    HFrame Frame() const { return m_frame; }
    // Deletes every node; the tree starts anew.
    void Clear();
    SizeNode* BeginGroup(uint32_t edge, uint32_t fill, uint32_t option);
    SizeNode* BeginGroupKind3(uint32_t edge, uint32_t fill, uint32_t option);
    SizeNode* AddGroupFrame(int32_t childId, uint32_t edge, uint32_t fill, uint32_t option);
    void AddSpace(float amount, uint32_t edge, uint32_t fill);
    void EndGroup();

    // Nothing without nodes.
    void Arrange(const FrRect& rect);
    // {0, 0} without nodes; an available component 0 means no limit.
    Vec2 Measure(Vec2 available);

private:
    SizeNode* Append(uint32_t kind, uint32_t flags);
    bool Counts(const SizeNode* node) const;
    void ArrangeNode(uint32_t* index, FrRect* remaining, uint32_t mode);
    Vec2 MeasureNode(uint32_t* index, Vec2 available, uint32_t mode, bool underFixed);
    void CheckConsumed(uint32_t last) const;

    HFrame m_frame = 0;
    Array<SizeNode*> m_nodes{64};
};

}  // namespace Ui
