#pragma once
/// The host's software configuration: an opaque, reference-counted settings object that
/// operators and option records carry along and hand to the host operators they call. It holds
/// no setting the library reads; its identity and its lifetime are what matter.
///
/// Ownership: `new VELSoftwareConfiguration()` starts with one reference, owned by its creator;
/// holders take their own with `AddRef` (or an `rpl::SharedPtr`) and give it back with
/// `Release`. Counting is thread-safe; the object is immutable.
#include "system/VELPolyRefCounted.h"

class VELSoftwareConfiguration : public VELPolyRefCounted {
public:
  VELSoftwareConfiguration() = default;

protected:
  ~VELSoftwareConfiguration() override = default;
};
