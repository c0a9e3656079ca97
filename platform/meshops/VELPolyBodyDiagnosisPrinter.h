#pragma once
/// Writes what is known about a body, for a user looking at a failed check.
///
/// `Print(body, stream)`: one summary line, "[BodyDiagnosis] faces=F triangles=T vertices=V
/// edges=E volumes=W type=solid|skin box=(x y z)-(x y z)" (vertices counted once per position,
/// as the checker sees them; "box=empty" for an empty body).
/// `PrintAllErrors(body, stream)`: runs VELPolyBodyGeoChecker::FullCheck with its defaults and
/// writes one line per defect in the checker's order, "[BodyDefect] " code name, " face=" the
/// face index, " points=" the points as (x y z) separated by blanks; then "[BodyDefect] none"
/// when there is none, or "[BodyDefect] check failed" when the check itself failed. Returns the
/// check's result.
/// Numbers in the classic locale, 17 significant digits (positions can be read back exactly).
/// Thread-safety: reads the body only; each line is written whole. Cost: that of FullCheck.
#include "body/VELPolyBody.h"
#include "stream/VELRPLOutput.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyBodyDiagnosisPrinter {
public:
  static void Print(const VELPolyBody& iBody, VELRPLOutput& oStream);
  static HRESULT PrintAllErrors(const VELPolyBody& iBody, VELRPLOutput& oStream);
};
