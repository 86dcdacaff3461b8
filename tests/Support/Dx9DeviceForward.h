/*
 * Wraps an IDirect3DDevice9 so a test can build a device that behaves like the inner one except in
 * the calls it overrides. Each method hands its arguments unchanged to the same method of m_inner
 * and returns its result unchanged; nothing is recorded, copied or checked on the way. The only
 * state is the inner pointer, on which the class never takes or drops a reference, so the inner
 * device must outlive the wrapper. Because all device state lives in the inner device, an override
 * that does not forward a Set call leaves the matching Get call reporting the inner device's
 * value.
 */
#pragma once
// Written by MakeDx9DeviceForward.py from the cross compiler's d3d9.h.
#include <windows.h>
#include <d3d9.h>

// Forwards every call to the inner device. Tests derive from it and
// answer some calls themselves; the derived class owns the reference
// counting (QueryInterface, AddRef and Release stay to it).
class Dx9DeviceForward : public IDirect3DDevice9 {
public:
    // Takes no reference on inner and does not check it: with a null inner the first forwarded
    // call dereferences null. explicit keeps a bare device pointer from converting to a wrapper.
    explicit Dx9DeviceForward(IDirect3DDevice9* inner) : m_inner(inner) {}

    // Reports the inner device's state; an override of Reset changes this result only if it
    // forwards.
    STDMETHOD(TestCooperativeLevel)() override {
        return m_inner->TestCooperativeLevel();
    }
    STDMETHOD_(UINT, GetAvailableTextureMem)() override {
        return m_inner->GetAvailableTextureMem();
    }
    STDMETHOD(EvictManagedResources)() override {
        return m_inner->EvictManagedResources();
    }
    // The IDirect3D9 handed back is the inner device's own; calls made on it do not pass through
    // this wrapper.
    STDMETHOD(GetDirect3D)(IDirect3D9** ppD3D9) override {
        return m_inner->GetDirect3D(ppD3D9);
    }
    // The inner device fills pCaps, so an override can forward first and then change fields of the
    // result.
    STDMETHOD(GetDeviceCaps)(D3DCAPS9* pCaps) override {
        return m_inner->GetDeviceCaps(pCaps);
    }
    STDMETHOD(GetDisplayMode)(UINT iSwapChain, D3DDISPLAYMODE* pMode) override {
        return m_inner->GetDisplayMode(iSwapChain, pMode);
    }
    STDMETHOD(GetCreationParameters)(D3DDEVICE_CREATION_PARAMETERS *pParameters) override {
        return m_inner->GetCreationParameters(pParameters);
    }
    STDMETHOD(SetCursorProperties)(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override {
        return m_inner->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap);
    }
    // Returning a void call is legal C++, which lets void methods keep the same one-line body as
    // the rest.
    STDMETHOD_(void, SetCursorPosition)(int X, int Y, DWORD Flags) override {
        return m_inner->SetCursorPosition(X, Y, Flags);
    }
    STDMETHOD_(WINBOOL, ShowCursor)(WINBOOL bShow) override {
        return m_inner->ShowCursor(bShow);
    }
    // Swap chains made or fetched here belong to the inner device, so a Present made on one of
    // them never reaches this wrapper's Present.
    STDMETHOD(CreateAdditionalSwapChain)(D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain9** pSwapChain) override {
        return m_inner->CreateAdditionalSwapChain(pPresentationParameters, pSwapChain);
    }
    STDMETHOD(GetSwapChain)(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override {
        return m_inner->GetSwapChain(iSwapChain, pSwapChain);
    }
    STDMETHOD_(UINT, GetNumberOfSwapChains)() override {
        return m_inner->GetNumberOfSwapChains();
    }
    // The parameters go through by pointer, so whatever the inner device writes back into them
    // reaches the caller.
    STDMETHOD(Reset)(D3DPRESENT_PARAMETERS* pPresentationParameters) override {
        return m_inner->Reset(pPresentationParameters);
    }
    STDMETHOD(Present)(const RECT *src_rect, const RECT *dst_rect, HWND dst_window_override, const RGNDATA *dirty_region) override {
        return m_inner->Present(src_rect, dst_rect, dst_window_override, dirty_region);
    }
    // The surface returned is the inner device's back buffer, not a wrapped one.
    STDMETHOD(GetBackBuffer)(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) override {
        return m_inner->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
    }
    STDMETHOD(GetRasterStatus)(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override {
        return m_inner->GetRasterStatus(iSwapChain, pRasterStatus);
    }
    STDMETHOD(SetDialogBoxMode)(WINBOOL bEnableDialogs) override {
        return m_inner->SetDialogBoxMode(bEnableDialogs);
    }
    STDMETHOD_(void, SetGammaRamp)(UINT swapchain_idx, DWORD flags, const D3DGAMMARAMP *ramp) override {
        return m_inner->SetGammaRamp(swapchain_idx, flags, ramp);
    }
    STDMETHOD_(void, GetGammaRamp)(UINT iSwapChain, D3DGAMMARAMP* pRamp) override {
        return m_inner->GetGammaRamp(iSwapChain, pRamp);
    }
    // Resources come from the inner device; they can be handed back to this wrapper's Set calls
    // because those forward to the same device.
    STDMETHOD(CreateTexture)(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override {
        return m_inner->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture, pSharedHandle);
    }
    STDMETHOD(CreateVolumeTexture)(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE* pSharedHandle) override {
        return m_inner->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool, ppVolumeTexture, pSharedHandle);
    }
    STDMETHOD(CreateCubeTexture)(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override {
        return m_inner->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture, pSharedHandle);
    }
    STDMETHOD(CreateVertexBuffer)(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool, IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override {
        return m_inner->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
    }
    STDMETHOD(CreateIndexBuffer)(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override {
        return m_inner->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle);
    }
    STDMETHOD(CreateRenderTarget)(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Lockable, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        return m_inner->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality, Lockable, ppSurface, pSharedHandle);
    }
    STDMETHOD(CreateDepthStencilSurface)(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Discard, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        return m_inner->CreateDepthStencilSurface(Width, Height, Format, MultiSample, MultisampleQuality, Discard, ppSurface, pSharedHandle);
    }
    // Both surfaces and the rectangle pass through as given; a null rectangle is the inner
    // device's to interpret.
    STDMETHOD(UpdateSurface)(IDirect3DSurface9 *src_surface, const RECT *src_rect, IDirect3DSurface9 *dst_surface, const POINT *dst_point) override {
        return m_inner->UpdateSurface(src_surface, src_rect, dst_surface, dst_point);
    }
    STDMETHOD(UpdateTexture)(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) override {
        return m_inner->UpdateTexture(pSourceTexture, pDestinationTexture);
    }
    STDMETHOD(GetRenderTargetData)(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override {
        return m_inner->GetRenderTargetData(pRenderTarget, pDestSurface);
    }
    STDMETHOD(GetFrontBufferData)(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override {
        return m_inner->GetFrontBufferData(iSwapChain, pDestSurface);
    }
    STDMETHOD(StretchRect)(IDirect3DSurface9 *src_surface, const RECT *src_rect, IDirect3DSurface9 *dst_surface, const RECT *dst_rect, D3DTEXTUREFILTERTYPE filter) override {
        return m_inner->StretchRect(src_surface, src_rect, dst_surface, dst_rect, filter);
    }
    STDMETHOD(ColorFill)(IDirect3DSurface9 *surface, const RECT *rect, D3DCOLOR color) override {
        return m_inner->ColorFill(surface, rect, color);
    }
    STDMETHOD(CreateOffscreenPlainSurface)(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        return m_inner->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle);
    }
    // The inner device holds the target, so GetRenderTarget below reports it unless an override
    // intervenes.
    STDMETHOD(SetRenderTarget)(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override {
        return m_inner->SetRenderTarget(RenderTargetIndex, pRenderTarget);
    }
    STDMETHOD(GetRenderTarget)(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override {
        return m_inner->GetRenderTarget(RenderTargetIndex, ppRenderTarget);
    }
    STDMETHOD(SetDepthStencilSurface)(IDirect3DSurface9* pNewZStencil) override {
        return m_inner->SetDepthStencilSurface(pNewZStencil);
    }
    STDMETHOD(GetDepthStencilSurface)(IDirect3DSurface9** ppZStencilSurface) override {
        return m_inner->GetDepthStencilSurface(ppZStencilSurface);
    }
    // Overriding only one of BeginScene and EndScene leaves the inner device with a scene that is
    // never opened or never closed.
    STDMETHOD(BeginScene)() override {
        return m_inner->BeginScene();
    }
    STDMETHOD(EndScene)() override {
        return m_inner->EndScene();
    }
    // rects is read by the inner device for rect_count entries; nothing here looks at it.
    STDMETHOD(Clear)(DWORD rect_count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
        return m_inner->Clear(rect_count, rects, flags, color, z, stencil);
    }
    // Transforms are kept only in the inner device; GetTransform and MultiplyTransform work on
    // what it holds.
    STDMETHOD(SetTransform)(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override {
        return m_inner->SetTransform(state, matrix);
    }
    STDMETHOD(GetTransform)(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override {
        return m_inner->GetTransform(State, pMatrix);
    }
    STDMETHOD(MultiplyTransform)(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override {
        return m_inner->MultiplyTransform(state, matrix);
    }
    STDMETHOD(SetViewport)(const D3DVIEWPORT9 *viewport) override {
        return m_inner->SetViewport(viewport);
    }
    STDMETHOD(GetViewport)(D3DVIEWPORT9* pViewport) override {
        return m_inner->GetViewport(pViewport);
    }
    STDMETHOD(SetMaterial)(const D3DMATERIAL9 *material) override {
        return m_inner->SetMaterial(material);
    }
    STDMETHOD(GetMaterial)(D3DMATERIAL9* pMaterial) override {
        return m_inner->GetMaterial(pMaterial);
    }
    STDMETHOD(SetLight)(DWORD index, const D3DLIGHT9 *light) override {
        return m_inner->SetLight(index, light);
    }
    STDMETHOD(GetLight)(DWORD Index, D3DLIGHT9* arg1) override {
        return m_inner->GetLight(Index, arg1);
    }
    STDMETHOD(LightEnable)(DWORD Index, WINBOOL Enable) override {
        return m_inner->LightEnable(Index, Enable);
    }
    STDMETHOD(GetLightEnable)(DWORD Index, WINBOOL* pEnable) override {
        return m_inner->GetLightEnable(Index, pEnable);
    }
    STDMETHOD(SetClipPlane)(DWORD index, const float *plane) override {
        return m_inner->SetClipPlane(index, plane);
    }
    STDMETHOD(GetClipPlane)(DWORD Index, float* pPlane) override {
        return m_inner->GetClipPlane(Index, pPlane);
    }
    // An override that swallows a state keeps it from the inner device, and GetRenderState below
    // still returns the inner device's value.
    STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE State, DWORD Value) override {
        return m_inner->SetRenderState(State, Value);
    }
    STDMETHOD(GetRenderState)(D3DRENDERSTATETYPE State, DWORD* pValue) override {
        return m_inner->GetRenderState(State, pValue);
    }
    STDMETHOD(CreateStateBlock)(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override {
        return m_inner->CreateStateBlock(Type, ppSB);
    }
    // Recording happens in the inner device, so any Set call an override does not forward is
    // missing from the block EndStateBlock returns.
    STDMETHOD(BeginStateBlock)() override {
        return m_inner->BeginStateBlock();
    }
    STDMETHOD(EndStateBlock)(IDirect3DStateBlock9** ppSB) override {
        return m_inner->EndStateBlock(ppSB);
    }
    STDMETHOD(SetClipStatus)(const D3DCLIPSTATUS9 *clip_status) override {
        return m_inner->SetClipStatus(clip_status);
    }
    STDMETHOD(GetClipStatus)(D3DCLIPSTATUS9* pClipStatus) override {
        return m_inner->GetClipStatus(pClipStatus);
    }
    STDMETHOD(GetTexture)(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override {
        return m_inner->GetTexture(Stage, ppTexture);
    }
    // The texture pointer goes through as is; GetTexture answers from the inner device's binding.
    STDMETHOD(SetTexture)(DWORD Stage, IDirect3DBaseTexture9* pTexture) override {
        return m_inner->SetTexture(Stage, pTexture);
    }
    STDMETHOD(GetTextureStageState)(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override {
        return m_inner->GetTextureStageState(Stage, Type, pValue);
    }
    STDMETHOD(SetTextureStageState)(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override {
        return m_inner->SetTextureStageState(Stage, Type, Value);
    }
    STDMETHOD(GetSamplerState)(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override {
        return m_inner->GetSamplerState(Sampler, Type, pValue);
    }
    // Like render states, sampler states set only in an override are invisible to GetSamplerState.
    STDMETHOD(SetSamplerState)(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override {
        return m_inner->SetSamplerState(Sampler, Type, Value);
    }
    // Judges the state the inner device holds, not anything an override kept to itself.
    STDMETHOD(ValidateDevice)(DWORD* pNumPasses) override {
        return m_inner->ValidateDevice(pNumPasses);
    }
    STDMETHOD(SetPaletteEntries)(UINT palette_idx, const PALETTEENTRY *entries) override {
        return m_inner->SetPaletteEntries(palette_idx, entries);
    }
    STDMETHOD(GetPaletteEntries)(UINT PaletteNumber, PALETTEENTRY* pEntries) override {
        return m_inner->GetPaletteEntries(PaletteNumber, pEntries);
    }
    STDMETHOD(SetCurrentTexturePalette)(UINT PaletteNumber) override {
        return m_inner->SetCurrentTexturePalette(PaletteNumber);
    }
    STDMETHOD(GetCurrentTexturePalette)(UINT *PaletteNumber) override {
        return m_inner->GetCurrentTexturePalette(PaletteNumber);
    }
    STDMETHOD(SetScissorRect)(const RECT *rect) override {
        return m_inner->SetScissorRect(rect);
    }
    STDMETHOD(GetScissorRect)(RECT* pRect) override {
        return m_inner->GetScissorRect(pRect);
    }
    STDMETHOD(SetSoftwareVertexProcessing)(WINBOOL bSoftware) override {
        return m_inner->SetSoftwareVertexProcessing(bSoftware);
    }
    STDMETHOD_(WINBOOL, GetSoftwareVertexProcessing)() override {
        return m_inner->GetSoftwareVertexProcessing();
    }
    STDMETHOD(SetNPatchMode)(float nSegments) override {
        return m_inner->SetNPatchMode(nSegments);
    }
    STDMETHOD_(float, GetNPatchMode)() override {
        return m_inner->GetNPatchMode();
    }
    // Draws use whatever streams, indices, shaders and states the inner device holds at the time
    // of the call.
    STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override {
        return m_inner->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount);
    }
    STDMETHOD(DrawIndexedPrimitive)(D3DPRIMITIVETYPE arg0, INT BaseVertexIndex, UINT MinVertexIndex, UINT NumVertices, UINT startIndex, UINT primCount) override {
        return m_inner->DrawIndexedPrimitive(arg0, BaseVertexIndex, MinVertexIndex, NumVertices, startIndex, primCount);
    }
    // The vertex data stays the caller's; only the pointer goes through.
    STDMETHOD(DrawPrimitiveUP)(D3DPRIMITIVETYPE primitive_type, UINT primitive_count, const void *data, UINT stride) override {
        return m_inner->DrawPrimitiveUP(primitive_type, primitive_count, data, stride);
    }
    STDMETHOD(DrawIndexedPrimitiveUP)(D3DPRIMITIVETYPE primitive_type, UINT min_vertex_idx, UINT vertex_count, UINT primitive_count, const void *index_data, D3DFORMAT index_format, const void *data, UINT stride) override {
        return m_inner->DrawIndexedPrimitiveUP(primitive_type, min_vertex_idx, vertex_count, primitive_count, index_data, index_format, data, stride);
    }
    // Source streams and pVertexDecl are those the inner device holds or was given.
    STDMETHOD(ProcessVertices)(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount, IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9* pVertexDecl, DWORD Flags) override {
        return m_inner->ProcessVertices(SrcStartIndex, DestIndex, VertexCount, pDestBuffer, pVertexDecl, Flags);
    }
    // The element array is read by the inner device, not copied here.
    STDMETHOD(CreateVertexDeclaration)(const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **declaration) override {
        return m_inner->CreateVertexDeclaration(elements, declaration);
    }
    STDMETHOD(SetVertexDeclaration)(IDirect3DVertexDeclaration9* pDecl) override {
        return m_inner->SetVertexDeclaration(pDecl);
    }
    STDMETHOD(GetVertexDeclaration)(IDirect3DVertexDeclaration9** ppDecl) override {
        return m_inner->GetVertexDeclaration(ppDecl);
    }
    STDMETHOD(SetFVF)(DWORD FVF) override {
        return m_inner->SetFVF(FVF);
    }
    STDMETHOD(GetFVF)(DWORD* pFVF) override {
        return m_inner->GetFVF(pFVF);
    }
    // byte_code is handed over untouched; the shader created belongs to the inner device.
    STDMETHOD(CreateVertexShader)(const DWORD *byte_code, IDirect3DVertexShader9 **shader) override {
        return m_inner->CreateVertexShader(byte_code, shader);
    }
    STDMETHOD(SetVertexShader)(IDirect3DVertexShader9* pShader) override {
        return m_inner->SetVertexShader(pShader);
    }
    STDMETHOD(GetVertexShader)(IDirect3DVertexShader9** ppShader) override {
        return m_inner->GetVertexShader(ppShader);
    }
    // count is in four-float registers, as the Get variant's name says, so data holds 4 * count
    // floats.
    STDMETHOD(SetVertexShaderConstantF)(UINT reg_idx, const float *data, UINT count) override {
        return m_inner->SetVertexShaderConstantF(reg_idx, data, count);
    }
    STDMETHOD(GetVertexShaderConstantF)(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override {
        return m_inner->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    // Integer constants likewise come four ints per register.
    STDMETHOD(SetVertexShaderConstantI)(UINT reg_idx, const int *data, UINT count) override {
        return m_inner->SetVertexShaderConstantI(reg_idx, data, count);
    }
    STDMETHOD(GetVertexShaderConstantI)(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override {
        return m_inner->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    // Bool constants take one WINBOOL per count.
    STDMETHOD(SetVertexShaderConstantB)(UINT reg_idx, const WINBOOL *data, UINT count) override {
        return m_inner->SetVertexShaderConstantB(reg_idx, data, count);
    }
    STDMETHOD(GetVertexShaderConstantB)(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) override {
        return m_inner->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    // The buffer, offset and stride reach the inner device unchanged; GetStreamSource reports them
    // from there.
    STDMETHOD(SetStreamSource)(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes, UINT Stride) override {
        return m_inner->SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride);
    }
    STDMETHOD(GetStreamSource)(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* OffsetInBytes, UINT* pStride) override {
        return m_inner->GetStreamSource(StreamNumber, ppStreamData, OffsetInBytes, pStride);
    }
    STDMETHOD(SetStreamSourceFreq)(UINT StreamNumber, UINT Divider) override {
        return m_inner->SetStreamSourceFreq(StreamNumber, Divider);
    }
    STDMETHOD(GetStreamSourceFreq)(UINT StreamNumber, UINT* Divider) override {
        return m_inner->GetStreamSourceFreq(StreamNumber, Divider);
    }
    // The index buffer is bound in the inner device only.
    STDMETHOD(SetIndices)(IDirect3DIndexBuffer9* pIndexData) override {
        return m_inner->SetIndices(pIndexData);
    }
    STDMETHOD(GetIndices)(IDirect3DIndexBuffer9** ppIndexData) override {
        return m_inner->GetIndices(ppIndexData);
    }
    // The pixel shader belongs to the inner device, as vertex shaders do.
    STDMETHOD(CreatePixelShader)(const DWORD *byte_code, IDirect3DPixelShader9 **shader) override {
        return m_inner->CreatePixelShader(byte_code, shader);
    }
    STDMETHOD(SetPixelShader)(IDirect3DPixelShader9* pShader) override {
        return m_inner->SetPixelShader(pShader);
    }
    STDMETHOD(GetPixelShader)(IDirect3DPixelShader9** ppShader) override {
        return m_inner->GetPixelShader(ppShader);
    }
    // Four floats per register, as for vertex shader constants.
    STDMETHOD(SetPixelShaderConstantF)(UINT reg_idx, const float *data, UINT count) override {
        return m_inner->SetPixelShaderConstantF(reg_idx, data, count);
    }
    STDMETHOD(GetPixelShaderConstantF)(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override {
        return m_inner->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    STDMETHOD(SetPixelShaderConstantI)(UINT reg_idx, const int *data, UINT count) override {
        return m_inner->SetPixelShaderConstantI(reg_idx, data, count);
    }
    STDMETHOD(GetPixelShaderConstantI)(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override {
        return m_inner->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    STDMETHOD(SetPixelShaderConstantB)(UINT reg_idx, const WINBOOL *data, UINT count) override {
        return m_inner->SetPixelShaderConstantB(reg_idx, data, count);
    }
    STDMETHOD(GetPixelShaderConstantB)(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) override {
        return m_inner->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    // The patch handle names a patch cached in the inner device; DeletePatch releases it there.
    STDMETHOD(DrawRectPatch)(UINT handle, const float *segment_count, const D3DRECTPATCH_INFO *patch_info) override {
        return m_inner->DrawRectPatch(handle, segment_count, patch_info);
    }
    STDMETHOD(DrawTriPatch)(UINT handle, const float *segment_count, const D3DTRIPATCH_INFO *patch_info) override {
        return m_inner->DrawTriPatch(handle, segment_count, patch_info);
    }
    STDMETHOD(DeletePatch)(UINT Handle) override {
        return m_inner->DeletePatch(Handle);
    }
    // Queries come from the inner device, so their results describe its work only.
    STDMETHOD(CreateQuery)(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override {
        return m_inner->CreateQuery(Type, ppQuery);
    }

protected:
    // Protected so overrides can call the inner device themselves, to forward after looking at a
    // call or to reach it around this class's forwards. Not owned.
    IDirect3DDevice9* m_inner;
};
