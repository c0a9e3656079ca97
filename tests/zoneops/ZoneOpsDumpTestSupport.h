#pragma once
// Helpers of the dump tests of the zone operators: a dump folder whose name needs JSON escapes,
// set as WIX_PVN_OUT for the rest of a test, and the run numbers that start the dumped files.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "foundation/DumpTestSupport.h"

namespace zoneopstest {

namespace fs = std::filesystem;
using dumptest::ScopedEnvironment;
using dumptest::ScratchFolder;

// A dump folder whose name needs escaping in JSON, set as WIX_PVN_OUT before the first dump.
class AwkwardDumpFolder {
public:
  AwkwardDumpFolder() : m_Folder(m_Scratch.Path() / "dump \"quoted\" back\\slash") {
    fs::create_directories(m_Folder);
    m_Environment.Set("WIX_PVN_OUT", m_Folder.string());
    m_Environment.Set("PVN_LOG_NAME", std::nullopt);
  }
  const fs::path& Path() const { return m_Folder; }
  // The names of the files written there, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

private:
  ScratchFolder m_Scratch;
  fs::path m_Folder;
  ScopedEnvironment m_Environment;
};

/// The numbers that start the file names ending in iSuffix.
inline std::set<int> NumbersOf(const std::vector<std::string>& iFiles, const std::string& iSuffix) {
  std::set<int> numbers;
  const std::regex pattern("^([0-9]+)" + std::regex_replace(iSuffix, std::regex(R"([.\\^$|()\[\]{}*+?])"), R"(\$&)") + "$");
  for (const std::string& name : iFiles) {
    std::smatch match;
    if (std::regex_match(name, match, pattern)) numbers.insert(std::stoi(match[1]));
  }
  return numbers;
}

}  // namespace zoneopstest
