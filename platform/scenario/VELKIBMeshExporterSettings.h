#pragma once
/// Settings of `VELBRENStock::ExportAsMesh`: the host mesh that receives a copy of the stock's
/// mesh. Borrowed, not owned; null means there is no export target.
class VELIPolyMesh;

class VELKIBMeshExporterSettings {
public:
  VELKIBMeshExporterSettings() = default;
  explicit VELKIBMeshExporterSettings(VELIPolyMesh* iTargetMesh) : m_TargetMesh(iTargetMesh) {}

  VELIPolyMesh* GetTargetMesh() const { return m_TargetMesh; }
  void SetTargetMesh(VELIPolyMesh* iTargetMesh) { m_TargetMesh = iTargetMesh; }

private:
  VELIPolyMesh* m_TargetMesh = nullptr;
};
