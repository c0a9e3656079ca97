#pragma once
/// A support zone: a triangle mesh of a part (a top zone, where supports touch the part, or a
/// bottom zone, on which they stand), its identity, the identity of the zone it was cut from,
/// and the 2D polygon it was generated from.
///
/// A value type: copied, moved and assigned freely. Every zone holds exactly one counted
/// reference on its mesh (when it has one); copies of zones sharing a mesh may be made and
/// destroyed on different threads (the count is atomic). One zone object is used by one thread
/// at a time.
///
/// Reference point: the constructor from a mesh, the copy constructor and `SetInputs` set the
/// reference point of the zone id to the centre of the box of the mesh held at that moment
/// ((0, 0, 0) without a mesh or for an empty mesh); every other operation copies reference
/// points as they are (so after `SetPolyMesh` the point still describes the previous mesh).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "VELTORExport.h"
#include "mesh/VELIPolyMesh.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyPolygon2D;

class VELTOR_EXPORT VELTORSupportZone {
public:
  /// The identity of a zone: a plain value. Each construction by one of the two constructors
  /// takes the next value of one process-wide atomic counter (the first zone id of the process
  /// gets 1); copies and assignments keep the unique id, so it names a zone across its copies.
  class VELTOR_EXPORT ZoneId {
  public:
    /// Top = 0, Bottom = 1; the value 2 (no name) marks a type that is not set.
    enum TopBottom : std::int32_t { Top = 0, Bottom = 1 };

    /// Type 2, part id -1, the next unique id, reference point (0, 0, 0).
    ZoneId();
    /// The given type and part id, the next unique id, reference point (0, 0, 0).
    ZoneId(TopBottom iType, int iPartId);
    ZoneId(const ZoneId&) = default;
    ZoneId(ZoneId&&) noexcept = default;
    ZoneId& operator=(const ZoneId&) = default;
    ZoneId& operator=(ZoneId&&) noexcept = default;

    const std::array<double, 3>& GetRefPt() const { return m_RefPt; }
    void SetRefPt(const std::array<double, 3>& iRefPt) { m_RefPt = iRefPt; }
    /// "Bottom" when the type is 1, "Top" for every other value (2 included).
    std::string GetTypeStr() const;

    TopBottom m_TopOrBottom;
    std::int32_t m_PartId;
    std::int32_t m_UniqueId;
    std::array<double, 3> m_RefPt;
  };

  /// No mesh; the zone id and then the parent id are default-constructed (two unique ids).
  VELTORSupportZone();
  /// Stores the mesh and takes a reference on it (when not null); both ids become copies of
  /// iZoneId, then the zone id's reference point is set from the mesh. The part id is not checked.
  VELTORSupportZone(VELIPolyMesh* iMesh, const ZoneId& iZoneId);
  /// Copies all fields (one more reference on the mesh, the polygon shared); then sets the zone
  /// id's reference point from the mesh.
  VELTORSupportZone(const VELTORSupportZone& iOther);
  /// Member-wise, through the members' own handles. A move takes over the source's mesh
  /// reference (the source is left without mesh), copies both ids and shares the polygon, which
  /// the source keeps. A copy assignment shares the source's mesh (one reference) and polygon and
  /// copies both ids as they are. Assigning a zone to itself changes nothing. The destructor
  /// releases the mesh reference, then drops the polygon.
  VELTORSupportZone(VELTORSupportZone&& ioOther) noexcept;
  virtual ~VELTORSupportZone();
  VELTORSupportZone& operator=(const VELTORSupportZone& iOther);
  VELTORSupportZone& operator=(VELTORSupportZone&& ioOther) noexcept;

  ZoneId GetZoneId() const { return m_ZoneId; }
  ZoneId GetParentZoneId() const { return m_ParentZoneId; }
  void SetParentZoneId(const ZoneId& iZoneId) { m_ParentZoneId = iZoneId; }
  /// The mesh; borrowed (no reference is taken for the caller).
  VELIPolyMesh* GetPolyMesh() const { return m_Mesh.Get(); }
  /// Replaces the mesh when it differs (releasing the old one, referencing the new one); ids and
  /// reference point are left as they are.
  void SetPolyMesh(VELIPolyMesh* iMesh);
  std::shared_ptr<VELPolyPolygon2D> GetPolygonGenerator() const { return m_PolygonGenerator.m_Polygon; }
  void SetPolygonGenerator(std::shared_ptr<VELPolyPolygon2D>& iPolygon) { m_PolygonGenerator.m_Polygon = iPolygon; }

  /// Returns 15 and writes an error line, changing nothing, when iZoneId's part id is negative.
  /// Otherwise replaces the mesh (as SetPolyMesh), copies iZoneId into the zone id and sets its
  /// reference point from the mesh now held, copies iZoneId (with its own reference point) into
  /// the parent id, and returns 0. The polygon is not touched.
  VELKIBErrorTypes SetInputs(VELIPolyMesh* iMesh, const ZoneId& iZoneId);

private:
  /// The polygon generator: copies and moves alike share it, so a moved-from zone keeps it.
  struct SharedPolygon {
    SharedPolygon() = default;
    SharedPolygon(const SharedPolygon&) = default;
    SharedPolygon(SharedPolygon&& ioOther) noexcept : m_Polygon(ioOther.m_Polygon) {}
    SharedPolygon& operator=(const SharedPolygon&) = default;
    SharedPolygon& operator=(SharedPolygon&& ioOther) noexcept {
      m_Polygon = ioOther.m_Polygon;
      return *this;
    }
    std::shared_ptr<VELPolyPolygon2D> m_Polygon;
  };

  void UpdateRefPt();

  rpl::SharedPtr<VELIPolyMesh> m_Mesh;  // one counted reference on the mesh, or null
  ZoneId m_ZoneId;
  ZoneId m_ParentZoneId;
  SharedPolygon m_PolygonGenerator;
};
