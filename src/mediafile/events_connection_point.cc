/*
 * Keeps event sinks in a slot table where a sink's cookie is its index plus one. Advise fills a
 * slot, Unadvise empties it, and Disconnect drops the table and the container link.
 */
#include "mediafile/events_connection_point.h"

#include <algorithm>

#include "errors/class_ids.h"

namespace kolvat {

HRESULT EventsConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = DIID__IWMVFileEvents;
  return S_OK;
}

HRESULT EventsConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = container_;
  if (!container_) return E_UNEXPECTED;
  container_->AddRef();
  return S_OK;
}

HRESULT EventsConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  ComPtr<IUnknown> events;
  if (FAILED(sink->QueryInterface(DIID__IWMVFileEvents, events.PutVoid())) || !events)
    return CONNECT_E_CANNOTCONNECT;
  // The first vacated slot is reused, so cookies recur: with 1, 2 and 3 connected, Unadvise(2)
  // makes the next Advise return 2.
  auto slot = std::find(sinks_.begin(), sinks_.end(), ComPtr<IUnknown>());
  if (slot == sinks_.end()) slot = sinks_.insert(sinks_.end(), ComPtr<IUnknown>());
  *slot = std::move(events);
  *cookie = static_cast<DWORD>(slot - sinks_.begin()) + 1;
  return S_OK;
}

HRESULT EventsConnectionPoint::Unadvise(DWORD cookie) {
  if (cookie == 0 || cookie > sinks_.size() || !sinks_[cookie - 1]) return CONNECT_E_NOCONNECTION;
  // Emptied, not erased: erasing would shift later sinks and break their cookies.
  sinks_[cookie - 1].Reset();
  return S_OK;
}

void EventsConnectionPoint::Disconnect() {
  container_ = nullptr;
  sinks_.clear();
}

// Vacated slots stay in the table, so its size can exceed this count.
size_t EventsConnectionPoint::SinkCount() const {
  return static_cast<size_t>(std::count_if(sinks_.begin(), sinks_.end(), [](const auto& s) { return bool(s); }));
}

}  // namespace kolvat
