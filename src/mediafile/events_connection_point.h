#pragma once
// The one connection point of WMVFile, for _IWMVFileEvents. Sinks are kept in
// a growable list and released with the object; nothing is ever sent to them.
#include <vector>

#include "platform/com/dispatch.h"

namespace kolvat {

class EventsConnectionPoint final : public ComImpl<IConnectionPoint> {
 public:
  // The container is not referenced (it owns this point); it calls
  // Disconnect when it goes.
  explicit EventsConnectionPoint(IConnectionPointContainer* container) : container_(container) {}

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // The sink must answer _IWMVFileEvents; cookies count from 1.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;

  // Forgets the container and releases every sink.
  void Disconnect();
  size_t SinkCount() const;

 private:
  IConnectionPointContainer* container_;
  std::vector<ComPtr<IUnknown>> sinks_;  // slot k holds cookie k + 1; empty slots are reused
};

}  // namespace kolvat
