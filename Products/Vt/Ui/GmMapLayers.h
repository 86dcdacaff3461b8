#pragma once
#include "GmMapView.h"
#include "GmMapWindow.h"

// The layers of the map window, bottom first: the map's own image (local
// mode) or the world's tile view (world mode). Each draws through the
// window's camera in map-view units.

class CMapLayerImage : public CMapLayer {
public:
    explicit CMapLayerImage(CMapCamera* camera);
    ~CMapLayerImage() override;
    void Update(float dt) override;
    void Draw() override;
    HGrModel Model() const { return m_model; }
    HGrModel FrameModel() const { return m_frame; }

private:
    HGrModel m_model = nullptr;
    HGrModel m_frame = nullptr;
    float m_visible[4] = {};
};

class CMapLayerWorld : public CMapLayer {
public:
    explicit CMapLayerWorld(CMapCamera* camera);
    ~CMapLayerWorld() override { m_view.Destroy(); }
    void Update(float dt) override;
    uintptr_t UiEvent(uint32_t code, uintptr_t payload) override;
    void Draw() override { m_view.Draw(); }
    void DrawOverlay() override { m_view.DrawMarker(); }
    GmMapView& View() { return m_view; }

private:
    void PlaceQuest(uint32_t quest, const float position[2]);
    GmMapView m_view;
};

// Where icon slot s lies: sheet s / 16, cell ((s mod 4) · 32, ((s / 4) mod 4) · 32).
struct MapIconCell {
    uint32_t sheet;
    uint32_t x, y;
};
MapIconCell MapIconSlotCell(uint32_t slot);
// Whether the map-view point lies in an explored cell: everything is
// explored without a grid; a point outside it is not.
bool MapExploredAt(float x, float y);
// A map marker shows when it asks to always, in local mode, or where the
// player has explored.
bool MapMarkerVisible(const CMapCamera* camera, uint32_t flags, const float gamePosition[2]);

// The party's command flag and the first three heroes' flags.
class CMapLayerFlags : public CMapLayer {
public:
    static constexpr uint32_t kFlags = 4;
    explicit CMapLayerFlags(CMapCamera* camera);
    ~CMapLayerFlags() override;
    void Update(float dt) override;
    uintptr_t UiEvent(uint32_t code, uintptr_t payload) override;
    void ZoomChanged() override { Place(); }
    void Draw() override;
    // 0 hidden, 1 shown, 2 highlighted (a visible marker near it).
    uint32_t Look(uint32_t index) const { return m_look[index]; }
    const float* Position(uint32_t index) const { return m_positions[index]; }

private:
    void Place();
    HGrModel m_models[kFlags] = {};
    float m_positions[kFlags][2];
    uint32_t m_look[kFlags] = {};
};

// The map markers of party members and allies, their icons packed 16 to a
// 128 × 128 sheet.
class CMapLayerMarkers : public CMapLayer {
public:
    explicit CMapLayerMarkers(CMapCamera* camera);
    ~CMapLayerMarkers() override;
    void Update(float dt) override;
    uintptr_t UiEvent(uint32_t code, uintptr_t payload) override;
    void ZoomChanged() override { m_rebuild = true; }
    void Draw() override;
    struct Marker {
        uint32_t agent;
        uint32_t slot;
        bool shown;
    };
    const Marker* Find(uint32_t agent) const;
    uint32_t SheetCount() const { return m_sheets.Count(); }
    uint32_t SlotCount() const { return m_slots; }

private:
    void Read(uint32_t agent);
    void ReadAll();
    struct Sheet {
        HGrTexture texture;
        HGrMaterial material;
        HGrModel model;
    };
    Array<Marker> m_markers{8};
    Array<Sheet> m_sheets{2};
    uint32_t m_slots = 0;
    bool m_rebuild = true;
};
