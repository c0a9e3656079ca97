// Fuzzes VELPolyFileOBJdouble::Read: the input is written to a file of the process's own, read
// in double and in single precision, and, when the read succeeds, turned into meshes by Get and
// FillMesh (with and without split) on every group. Any input must give S_OK or E_FAIL, never a
// crash, a hang or an out-of-range access; what was read must be finite.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "VELPolyFileOBJdouble.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELRPLOutput.h"

namespace {

std::string FuzzFilePath() {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder && *folder ? folder : "/tmp") + "/veltor-fuzz-obj-" + std::to_string(getpid()) + ".obj";
}

void CheckFinite(const std::vector<double>& iValues) {
  for (double value : iValues) {
    if (!std::isfinite(value)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader's error lines would flood the fuzzer's output.
  VELRPLOutput::GetOut().SetSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  static const std::string path = FuzzFilePath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(iData, 1, iSize, file) == iSize;
  if (std::fclose(file) != 0 || !written) return 0;
  for (Poly::Precision precision : {Poly::ePrecisionDouble, Poly::ePrecisionFloat}) {
    VELPolyFileOBJdouble reader;
    if (reader.Read(VELUnicodeString(path), precision) != S_OK) continue;
    CheckFinite(reader.GetVertices());
    CheckFinite(reader.GetNormals());
    CheckFinite(reader.GetTextureCoords());
    rpl::SharedPtr<VELPolyMeshImpl> whole = VELPolyMeshImpl::New();
    whole->AddVertexNormalLayer();
    reader.Get(whole.Get(), nullptr);
    for (int g = 0; g < reader.GetNbGroups(); ++g) {
      for (bool split : {false, true}) {
        rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
        reader.FillMesh(reader.GetGroup(g), *mesh, split);
      }
    }
  }
  return 0;
}
