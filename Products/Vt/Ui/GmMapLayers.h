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
