#pragma once
/// A plain OBJ writer for dumps: `Write(path)` names the file, `Put(mesh)` writes it.
///
/// The text: "g default", one "v x y z" line per vertex in ascending id (numbers in the classic
/// locale, shortest form that reads back exactly), then one "f a b c" line per triangle in
/// ascending id, with 1-based vertex numbers in the file's order. A vertex whose position cannot
/// be read is left out, and so is every triangle on it. The file is replaced.
/// Results: S_OK; E_FAIL when no path was given or the file cannot be written.
#include <string>

#include "mesh/VELIPolySurface.h"
#include "system/VELUnicodeString.h"

class VELPolyFileOBJ {
public:
  /// Keeps the path; nothing is written yet. S_OK.
  HRESULT Write(const VELUnicodeString& iPath);
  HRESULT Put(const VELIPolySurface& iMesh) const;
  const VELUnicodeString& GetPath() const { return m_Path; }

private:
  VELUnicodeString m_Path;
};
