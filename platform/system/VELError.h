#pragma once
/// The host's error block: host operators report an unrecoverable failure by throwing a
/// `VELError`; code that calls them wraps the calls in an error block and turns a caught error
/// into its own result code. The shape every caller uses:
///
///   try {
///     RPLTkCompatCtx context;            // the block's context lives for the block
///     ... calls that may throw VELError ...
///   } catch (VELError& error) {
///     VELXHContextCxx::CatchBlockProlog(nullptr, 0, &error);
///     Flush(&error);                     // the error is disposed of
///     return 1;                          // the caller's code for "host error"
///   }
///
/// An error raised while the caught one is disposed of is passed on with
/// `RPLTkCompatCtx::Rethrow(error)`, which throws it again to the caller.
///
/// Contexts nest per thread: `RPLTkCompatCtx::GetDepth()` is the number of blocks open on the
/// calling thread. A `VELError` is a std::exception, so a generic `catch (std::exception&)`
/// also catches it. Errors are values: copying one copies its code and message.
#include <exception>
#include <string>

#include "system/VELKIBErrorTypes.h"

class VELError : public std::exception {
public:
  /// iCode should be a failure (negative) HRESULT; a non-negative value is stored as E_FAIL.
  explicit VELError(HRESULT iCode = E_FAIL, std::string iMessage = std::string())
      : m_Code(FAILED(iCode) ? iCode : E_FAIL), m_Message(std::move(iMessage)) {}

  HRESULT GetCode() const noexcept { return m_Code; }
  const std::string& GetMessage() const noexcept { return m_Message; }
  const char* what() const noexcept override { return m_Message.c_str(); }

  /// True once a catch prologue has taken the error.
  bool IsCaught() const noexcept { return m_Caught; }
  /// True once the error has been disposed of with Flush.
  bool IsFlushed() const noexcept { return m_Flushed; }

private:
  friend struct VELXHContextCxx;
  friend void Flush(VELError* ioError) noexcept;
  HRESULT m_Code;
  std::string m_Message;
  bool m_Caught = false;
  bool m_Flushed = false;
};

/// Thrown by tolerance accessors and constructors given values outside their range.
class VELToleranceError : public VELError {
public:
  explicit VELToleranceError(std::string iMessage) : VELError(E_INVALIDARG, std::move(iMessage)) {}
};

/// The context of one error block; open for the object's lifetime. Not copyable.
class RPLTkCompatCtx {
public:
  RPLTkCompatCtx() noexcept;
  ~RPLTkCompatCtx();
  RPLTkCompatCtx(const RPLTkCompatCtx&) = delete;
  RPLTkCompatCtx& operator=(const RPLTkCompatCtx&) = delete;

  /// Number of error blocks open on the calling thread.
  static int GetDepth() noexcept;
  /// Passes iError on to the caller (throws a copy of it).
  [[noreturn]] static void Rethrow(const VELError& iError);
};

struct VELXHContextCxx {
  /// The catch prologue of an error block: marks iError as caught. iContext (may be null) and
  /// iFlags (0) are accepted as the host passes them and not otherwise used. A null iError is
  /// ignored.
  static void CatchBlockProlog(RPLTkCompatCtx* iContext, int iFlags, VELError* iError) noexcept;
};

/// Disposes of a caught error: it is marked flushed and its message is released. Null is ignored.
void Flush(VELError* ioError) noexcept;
