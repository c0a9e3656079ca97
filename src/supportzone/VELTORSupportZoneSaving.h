#pragma once
/// Saving of support-zone inputs and results: the small JSON text writer of the inputs file and
/// the mesh file writer.
///
/// Numbers are written in the classic locale whatever the process locale, so the text stays
/// valid JSON under a comma-decimal locale.
#include <string>

#include "mesh/VELIPolyMesh.h"

namespace VELTORComputeSupportZoneImplQINTool {

/// Builds a JSON text line by line with tab indentation: no blank after a colon, no escaping of
/// texts (callers pass file names and keys without quotes or backslashes), the comma after an
/// array element on its own line below the element's closing brace.
class SupportZoneJSONTextWriter {
public:
  /// indentation "{\n", then one tab more.
  void BeginObject();
  /// indentation "\"name\":\n" (nothing for an empty name), then BeginObject.
  void BeginNamedObject(const std::string& iName);
  /// One tab less, indentation "}\n", then, with iComma, indentation ",\n".
  void EndObject(bool iComma);
  /// indentation "\"name\":[\n".
  void BeginArray(const std::string& iName);
  /// indentation "]" then ",\n" or "\n".
  void EndArray(bool iComma);
  /// indentation "\"key\":" value, then ",\n" or "\n"; numbers with six decimals ("%f").
  void AddNumber(const std::string& iKey, double iValue, bool iComma);
  void AddInteger(const std::string& iKey, int iValue, bool iComma);
  void AddBoolean(const std::string& iKey, bool iValue, bool iComma);
  /// indentation "\"key\":\"text\"", then ",\n" or "\n".
  void AddString(const std::string& iKey, const std::string& iText, bool iComma);

  const std::string& GetText() const { return m_Text; }

private:
  void AddValue(const std::string& iKey, const std::string& iValueText, bool iComma);

  std::string m_Text;
  std::string m_Indentation;
};

/// `printf("%f")` of the value in the classic locale: six decimals, "-" for negative values,
/// "nan" / "inf" for the non-finite ones.
std::string FormatFixedSixDecimals(double iValue);

/// Writes the mesh by the path's ending (case-sensitive): ".obj" as OBJ text, ".poly" as a
/// one-face body in the polyhedral stream format; any other ending, a null mesh or a failed
/// write gives one error line. Callers go on after a failure.
void WriteMeshToFile(const VELIPolyMesh* iMesh, const std::string& iPath);

}  // namespace VELTORComputeSupportZoneImplQINTool
