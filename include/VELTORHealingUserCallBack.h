#pragma once
/// A host object that the wire supports' cleaner calls on a thickened mesh when the collision
/// options ask for the user callback. Reference counted (VELPolyRefCounted): hold it through
/// rpl::SharedPtr<VELTORHealingUserCallBack>; create it on the heap (a new object holds one
/// reference for its creator).
#include <string>

#include "VELTORExport.h"
#include "mesh/VELIPolyMesh.h"
#include "system/VELPolyRefCounted.h"

class VELTORWireSupport;

class VELTOR_EXPORT VELTORHealingUserCallBack : public VELPolyRefCounted {
public:
  /// Heals iMesh (borrowed) for the wire support iSupport (borrowed, may be null); oMesh receives
  /// the healed mesh. True on success.
  virtual bool Run(VELIPolyMesh* iMesh, rpl::SharedPtr<VELIPolyMesh>& oMesh, VELTORWireSupport* iSupport) = 0;
  /// The callback's name, as the wire-support inputs file records it (empty by default).
  virtual std::string GetName() const { return {}; }

protected:
  ~VELTORHealingUserCallBack() override = default;
};
