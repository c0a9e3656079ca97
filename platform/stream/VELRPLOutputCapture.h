#pragma once
/// Test helper: while alive, everything written to VELRPLOutput::GetOut() is collected here
/// instead of standard output (without colour escapes). One capture at a time per process.
#include <mutex>
#include <string>

#include "stream/VELRPLOutput.h"

class VELRPLOutputCapture {
public:
  VELRPLOutputCapture() {
    VELRPLOutput::GetOut().SetSink([this](std::string_view iText) {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Text.append(iText);
    });
  }
  ~VELRPLOutputCapture() { VELRPLOutput::GetOut().ResetSink(); }
  VELRPLOutputCapture(const VELRPLOutputCapture&) = delete;
  VELRPLOutputCapture& operator=(const VELRPLOutputCapture&) = delete;

  /// Everything captured so far (the calling thread's unfinished line is flushed first).
  std::string GetText() {
    VELRPLOutput::GetOut().Flush();
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Text;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Text.clear();
  }

private:
  std::mutex m_Mutex;
  std::string m_Text;
};
