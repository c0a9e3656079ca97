#pragma once
// Helpers of the dump tests: a scratch folder, environment changes undone at the end of a test,
// and file reading.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace dumptest {

// A fresh empty folder under the system's temporary directory, removed with its content.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltor-dumps-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_Path = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_Path, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return m_Path; }
  // The folder as text ending in "/".
  std::string Text() const { return m_Path.string() + "/"; }

private:
  std::filesystem::path m_Path;
};

// Sets or clears variables for the rest of a test and restores them afterwards.
class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_Saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  void Set(const std::string& iName, const std::optional<std::string>& iValue) {
    if (!m_Saved.count(iName)) {
      const char* old = std::getenv(iName.c_str());
      m_Saved[iName] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (iValue) setenv(iName.c_str(), iValue->c_str(), 1);
    else unsetenv(iName.c_str());
  }

private:
  std::map<std::string, std::optional<std::string>> m_Saved;
};

// Changes the current directory for the rest of a test.
class ScopedCurrentDirectory {
public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& iPath) : m_Saved(std::filesystem::current_path()) {
    std::filesystem::current_path(iPath);
  }
  ~ScopedCurrentDirectory() {
    std::error_code error;
    std::filesystem::current_path(m_Saved, error);
  }

private:
  std::filesystem::path m_Saved;
};

inline std::string ReadFile(const std::filesystem::path& iPath) {
  std::ifstream file(iPath, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace dumptest
