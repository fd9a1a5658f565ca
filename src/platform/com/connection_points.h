#pragma once
// Connection points for a class's outgoing interfaces. The object keeps a
// ConnectionPoints member and forwards IConnectionPointContainer to it:
//
//   class Foo : public ComImpl<IFoo, IConnectionPointContainer> {
//     ConnectionPoints points{static_cast<IFoo*>(this), {DIID__IFooEvents}};
//     HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
//       return points.FindConnectionPoint(riid, point);
//     }
//   };
//
// A connection point lives inside its
// object: its reference counting is the object's, so a client holding a point
// keeps the object alive. Sinks are kept until Unadvise or until the object
// goes; nothing here ever calls a sink.
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/com/dispatch.h"

namespace kolvat {

class ConnectionPoint final : public IConnectionPoint {
 public:
  // `owner` is the object's IUnknown; it also answers IConnectionPointContainer.
  ConnectionPoint(IUnknown* owner, const IID& iid) : owner(owner), sinkIid(iid) {}
  ~ConnectionPoint();
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  // IUnknown: the point's own interfaces, the object's reference count.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return owner->AddRef(); }
  ULONG Release() override { return owner->Release(); }

  // IConnectionPoint
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // The sink must answer the outgoing interface (else CONNECT_E_CANNOTCONNECT).
  // Cookies start at 1 and are never 0.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;  // CONNECT_E_NOCONNECTION for an unknown cookie

 private:
  IUnknown* owner;  // not counted: the owner contains us
  IID sinkIid;
  std::vector<ComPtr<IUnknown>> sinks;  // cookie - 1 indexes it; free slots are null
};

class ConnectionPoints {
 public:
  // `owner` is the object itself (any of its ComImpl interfaces): its
  // IUnknown methods reach the outer object when it is aggregated.
  ConnectionPoints(IUnknown* owner, std::initializer_list<IID> iids);
  // CONNECT_E_NOCONNECTION for an interface the object has no point for.
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point);
  ConnectionPoint* Find(REFIID riid);

 private:
  std::vector<std::unique_ptr<ConnectionPoint>> points;
};

}  // namespace kolvat
