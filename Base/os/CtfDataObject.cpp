/*
 * CtfDataObjectCreate copies the text, with a terminator, into movable global memory and wraps it
 * in a reference-counted IDataObject that owns that block. GetData hands each caller a fresh copy
 * in the one supported format; the other methods report that they are unsupported, and the last
 * Release frees the block.
 */
#include "CtfLocal.h"
#include "EdError.h"
#include "Mem.h"
#include <cstring>
#include <new>

// The text of a range as the service asks for it formatted: one format,
// Unicode text in global memory.

namespace {

// Accepts content-aspect CF_UNICODETEXT whenever HGLOBAL is among the requested storage kinds;
// TYMED_HGLOBAL | TYMED_ISTREAM, for example, passes.
bool Wanted(const FORMATETC* format) {
    return format && format->cfFormat == CF_UNICODETEXT && (format->tymed & TYMED_HGLOBAL) &&
           format->dwAspect == DVASPECT_CONTENT;
}

class CtfDataOjb final : public CtfUnknown<CtfDataOjb, IDataObject, IID_IDataObject> {
public:
    CtfDataOjb(HGLOBAL text) : m_text(text) {}
    // The receiver owns and frees the copy it gets.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!medium)
            return E_INVALIDARG;
        if (!Wanted(format))
            return DV_E_FORMATETC;
        // The copy takes the whole block as GlobalSize reports it, terminator included.
        SIZE_T bytes = GlobalSize(m_text);
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (!copy)
            return E_OUTOFMEMORY;
        void* to = GlobalLock(copy);
        const void* from = GlobalLock(m_text);
        memcpy(to, from, bytes);
        GlobalUnlock(m_text);
        GlobalUnlock(copy);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        // With no release object, ReleaseStgMedium frees the copy with GlobalFree.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return Wanted(format) ? S_OK : DV_E_FORMATETC;
    }
    // ptd is cleared even though the call is refused.
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, WINBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    friend CtfUnknown;
    // Private, and reached only through CtfUnknown's last Release, which frees the text block
    // here.
    ~CtfDataOjb() { GlobalFree(m_text); }
    HGLOBAL m_text;
};

}  // namespace

// length counts wchar_t, and one more is allocated for the terminator, so a length of 3 takes 8
// bytes. Empty text yields a block holding only the terminator. Null is returned when global
// memory runs out.
IDataObject* CtfDataObjectCreate(const wchar_t* text, uint32_t length) {
    ASSERT(text || !length);
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T(length) + 1) * sizeof(wchar_t));
    if (!global)
        return nullptr;
    auto* to = static_cast<wchar_t*>(GlobalLock(global));
    if (length)
        memcpy(to, text, length * sizeof(wchar_t));
    to[length] = 0;
    GlobalUnlock(global);
    // The object owns global from here on.
    return new (MemAlloc(sizeof(CtfDataOjb), 0, "Ctf", __LINE__)) CtfDataOjb(global);
}
