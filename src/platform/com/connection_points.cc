/*
 * Serves COM connection points: clients find a point by interface ID, then register and remove
 * sinks on it by cookie. ConnectionPoints holds one ConnectionPoint per outgoing interface, and
 * each point keeps its own sink list. A point's AddRef and Release go to the owning object, so the
 * pointers handed out keep that object alive.
 */
#include "platform/com/connection_points.h"

namespace kolvat {

ConnectionPoint::~ConnectionPoint() = default;

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(riid == IidOf<IUnknown>()) && !(riid == IidOf<IConnectionPoint>())) return E_NOINTERFACE;
  *ppv = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = sinkIid;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = nullptr;
  return owner->QueryInterface(IidOf<IConnectionPointContainer>(), reinterpret_cast<void**>(container));
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  ComPtr<IUnknown> held;
  // Stores the pointer the sink returns for the outgoing interface, not the one passed in; success
  // with a null pointer counts as refusal.
  if (FAILED(sink->QueryInterface(sinkIid, held.PutVoid())) || !held) return CONNECT_E_CANNOTCONNECT;
  // The first free slot is reused: with cookies 1 and 2 out, Unadvise(1) makes the next Advise
  // return 1 again.
  std::size_t slot = 0;
  while (slot < sinks.size() && sinks[slot]) ++slot;
  if (slot >= 0xFFFFFFFEu) return CONNECT_E_ADVISELIMIT;
  if (slot == sinks.size()) sinks.emplace_back();
  sinks[slot] = std::move(held);
  *cookie = static_cast<DWORD>(slot + 1);
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  if (cookie == 0 || cookie > sinks.size() || !sinks[cookie - 1]) return CONNECT_E_NOCONNECTION;
  // Released after the slot is cleared, so a sink that calls back finds it gone.
  ComPtr<IUnknown> sink = std::move(sinks[cookie - 1]);
  sinks[cookie - 1].Reset();
  return S_OK;
}

ConnectionPoints::ConnectionPoints(IUnknown* owner, std::initializer_list<IID> iids) {
  // Each point has its own allocation, so its address holds while the vector grows.
  for (const IID& iid : iids) points.push_back(std::make_unique<ConnectionPoint>(owner, iid));
}

ConnectionPoint* ConnectionPoints::Find(REFIID riid) {
  for (auto& p : points) {
    IID iid;
    p->GetConnectionInterface(&iid);
    // Borrowed pointer: no reference is added here, unlike in FindConnectionPoint.
    if (iid == riid) return p.get();
  }
  return nullptr;
}

HRESULT ConnectionPoints::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  ConnectionPoint* p = Find(riid);
  if (!p) return CONNECT_E_NOCONNECTION;
  p->AddRef();
  *point = p;
  return S_OK;
}

}  // namespace kolvat
