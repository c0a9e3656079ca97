#pragma once
/// Shared steps of the dump writers: reading the folder variables, creating a folder, writing a
/// text file, announcing a written file.
#include <optional>
#include <string>
#include <string_view>

#include "body/VELPolyBody.h"
#include "mesh/VELIPolyMesh.h"

namespace VELTORDumpOutput {

/// An owned copy of an environment variable's value, or nothing when it is not set.
std::optional<std::string> ReadVariable(const char* iName);

/// The fallback dump folder, ending with "/": "E:/tmp/" on Windows, the system's temporary
/// directory elsewhere ("/tmp/" when it cannot be read).
std::string DefaultDumpDirectory();

/// Creates the folder and its missing parents; returns true when it exists afterwards.
bool CreateFolder(const std::string& iFolder);

/// Writes iText to iPath unchanged (an existing file is replaced). On failure prints one error
/// line naming the path and returns false.
bool WriteTextFile(const std::string& iPath, std::string_view iText);

/// Writes iBody to iPath in the host's polyhedral stream format (flag 0, mask 0x2FFFFFFF, no
/// record). On failure prints one error line naming the path and returns false.
bool WriteBodyFile(const std::string& iPath, const VELPolyBody& iBody);

/// A new native body holding iMesh as its one face (the face takes its own reference on the mesh).
rpl::SharedPtr<VELPolyBody> BuildOneFaceBody(VELIPolyMesh& iMesh);

/// Prints the announcement line iTag + iPath + "\n" on the host's output stream, as one line,
/// without colour.
void Announce(std::string_view iTag, const std::string& iPath);

}  // namespace VELTORDumpOutput
