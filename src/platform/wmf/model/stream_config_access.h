#pragma once
// Direct access to the data behind our own stream and profile objects, so
// that copies between them need not go through the public interfaces.
#include "platform/wmf/model/profile_objects.h"

namespace kolvat::ffmpeg {

struct IStreamDataAccess : IUnknown {
  static constexpr IID iid = MakeGuid("6B1D7C52-3E0A-4F7B-9C51-2A8E0D4F6C11");
  virtual StreamData& Data() = 0;

 protected:
  ~IStreamDataAccess() = default;
};

struct IProfileDataAccess : IUnknown {
  static constexpr IID iid = MakeGuid("6B1D7C52-3E0A-4F7B-9C51-2A8E0D4F6C12");
  // A snapshot of the profile, its streams copied.
  virtual ProfileData Snapshot() = 0;

 protected:
  ~IProfileDataAccess() = default;
};

// Copies every property of a vault into a store.
[[nodiscard]] HRESULT ReadVault(IWMPropertyVault* vault, PropertyStore* out);

}  // namespace kolvat::ffmpeg
