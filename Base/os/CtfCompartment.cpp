/*
 * Follows the service's open state and active keyboard profile. CtfCompartment keeps one entry per
 * global compartment, holding its reference and the cookie of the event sink it advised on it, and
 * passes each change's GUID to the owner's callback. Clear undoes Set. CtfProfileSink reacts to
 * active keyboard profiles: it updates the shared language and second flags, rebuilds the
 * compartment sinks and posts the status.
 */
#include "CtfLocal.h"
#include "EdError.h"
#include "Mem.h"

// The open state and the active profile of the text service, followed
// through the framework's sinks.

// A profile of this service leaves the second flag clear.
static const GUID kProfileWithoutSecond = {0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};
static const GUID kKeyboardTip = {0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};

CtfCompartment::CtfCompartment(void (*changed)(REFGUID compartment)) : m_changed(changed) {}

// Clear runs first, so every compartment still held is unadvised and released before the array's
// storage is freed.
CtfCompartment::~CtfCompartment() {
    Clear();
    m_entries.Free();
}

HRESULT CtfCompartment::OnChange(REFGUID compartment) {
    if (m_changed)
        m_changed(compartment);
    return S_OK;
}

void CtfCompartment::Set(ITfCompartmentMgr* manager, const GUID* const* compartments, uint32_t count) {
    ASSERT(manager && (compartments || !count));
    for (uint32_t i = 0; i < count; ++i) {
        // 0xFFFFFFFF marks an entry without a sink. The entry is kept even when advising fails, so
        // that Clear still releases its compartment.
        Entry entry = {*compartments[i], nullptr, 0xFFFFFFFF};
        if (FAILED(manager->GetCompartment(entry.id, &entry.compartment)) || !entry.compartment)
            continue;
        ITfSource* source = nullptr;
        if (SUCCEEDED(entry.compartment->QueryInterface(IID_ITfSource, reinterpret_cast<void**>(&source))) &&
            source) {
            if (FAILED(source->AdviseSink(IID_ITfCompartmentEventSink, static_cast<ITfCompartmentEventSink*>(this),
                                          &entry.cookie)))
                entry.cookie = 0xFFFFFFFF;
            source->Release();
        }
        m_entries.Add(entry);
    }
}

// Only entries with a real cookie are unadvised, but every compartment reference is released and
// the list is left empty.
void CtfCompartment::Clear() {
    for (Entry& entry : m_entries) {
        ITfSource* source = nullptr;
        if (entry.cookie != 0xFFFFFFFF &&
            SUCCEEDED(entry.compartment->QueryInterface(IID_ITfSource, reinterpret_cast<void**>(&source))) &&
            source) {
            source->UnadviseSink(entry.cookie);
            source->Release();
        }
        entry.compartment->Release();
    }
    m_entries.Clear();
}

// Ignores deactivations and anything outside the keyboard category. A non-input-processor profile,
// such as a plain layout, sets the language to 0, which gives language kind 0 and posts the status
// without rebuilding the compartments.
HRESULT CtfProfileSink::OnActivated(DWORD type, LANGID language, REFCLSID, REFGUID category, REFGUID profile, HKL,
                                    DWORD flags) {
    if (!(flags & TF_IPSINK_FLAG_ACTIVE) || !IsEqualGUID(category, kKeyboardTip))
        return S_OK;
    if (type != TF_PROFILETYPE_INPUTPROCESSOR) {
        g_ctfFlags.language = 0;
        CtfStatusChanged();
        return S_OK;
    }
    g_ctfFlags.language = language;
    // Only the profile named by kProfileWithoutSecond clears the flag; every other profile sets it
    // to 1.
    g_ctfFlags.second = IsEqualGUID(profile, kProfileWithoutSecond) ? 0 : 1;
    CtfCompartmentsReset();
    CtfStatusChanged();
    return S_OK;
}
