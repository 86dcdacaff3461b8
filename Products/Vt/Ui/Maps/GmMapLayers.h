#pragma once
#include "GmMapView.h"
#include "GmMapWindow.h"
#include "AvAgent.h"
#include "GmView.h"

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
    // With the map entry flag a click on a marker asks to observe its agent.
    uint32_t MouseDown(const FrMouseMsg* mouse) override;
    // The nearest marker's name as the tooltip.
    void MouseMove(const FrMouseMsg* mouse) override;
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
    // The shown marker nearest to a map-view point within reach, 0 for none.
    uint32_t Nearest(const float at[2], float reach) const;
    uint32_t TipAgent() const { return m_tipAgent; }
    // The ring round the observed agent: null while nobody is observed.
    HGrModel ObservedRing() const { return m_observedShown ? m_observed : nullptr; }
    HGrTexture SheetTexture(uint32_t sheet) const { return m_sheets[sheet].texture; }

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
    HGrModel m_observed = nullptr;
    bool m_observedShown = false;
    uint32_t m_tipAgent = 0;
};

// What the agents and markers layers ask of the game: the agent views'
// lists and colours, positions (kMapNoPosition without a view), names and
// the observed agent. Tests put their own in.
struct MapAgentServices {
    void (*list)(uint32_t mask, Array<uint32_t>* out);
    void (*position)(uint32_t agent, float out[2]);  // game units
    uint32_t (*colour)(uint32_t agent);               // 0xAARRGGBB
    uint32_t (*player)();
    const wchar_t* (*name)(uint32_t agent);           // null for none
    uint32_t (*observed)();                           // 0 for none
};
MapAgentServices* MapAgentGetServices();
const MapAgentServices& MapAgentRealServices();

// Every agent as a coloured dot, in seven kinds by the views' filters, the
// player's own ringed: the observer's map.
class CMapLayerAgents : public CMapLayer {
public:
    static constexpr uint32_t kGroups = 7;
    explicit CMapLayerAgents(CMapCamera* camera);
    ~CMapLayerAgents() override;
    void Update(float dt) override;
    uint32_t MouseDown(const FrMouseMsg* mouse) override;
    void MouseMove(const FrMouseMsg* mouse) override;
    uintptr_t UiEvent(uint32_t code, uintptr_t payload) override;
    void Draw() override;
    struct Dot {
        uint32_t agent;
        float at[2];      // map-view units
        uint32_t colour;  // as drawn
        uint32_t style;   // 0x1 dimmed, 0x2 the second picture
    };
    const Array<Dot>& Dots() const { return m_dots; }
    uint32_t Nearest(const float at[2], float reach) const;
    uint32_t TipAgent() const { return m_tipAgent; }
    // Opaque yellow while the player's agent has a dot, else transparent.
    uint32_t RingColour() const { return m_ringColour; }

private:
    Array<Dot> m_dots{64};
    HGrMaterial m_material = nullptr;
    HGrModel m_model = nullptr;
    HGrModel m_ring = nullptr;
    uint32_t m_ringColour = 0;
    uint32_t m_tipAgent = 0;
    bool m_clicked = false;
};
