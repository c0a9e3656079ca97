#pragma once
/// Result codes of the library's operations (0 is success) and the host's HRESULT convention
/// (negative is failure).
#include <cstdint>

enum VELKIBErrorTypes : int {
  eKIBNoError = 0,
  eKIBNullObject = 1,          ///< a required object is missing (null pointer, no scenario, ...)
  eKIBNotSupported = 2,        ///< operation not supported
  eKIBIndexOutOfRange = 4,     ///< index beyond range, triangulation failure, nothing to export
  eKIBEmptyBox = 5,            ///< the scenario's box is empty
  eKIBOffsetFailed = 6,        ///< an offset failed, or a trajectory type is not supported
  eKIBInconsistentInputs = 8,  ///< inconsistent inputs (pattern without margin, missing face)
  eKIBAnchorError = 11,        ///< anchors: wrong number of elements or nothing to unite
  eKIBInvalidInput = 15,       ///< invalid input (negative part id, triangle not addable)
  eKIBTooFewPoints = 21,       ///< too few trajectory points, invalid layer range, failed chain
  eKIBHostFailure = 37,        ///< a host operation returned a failure
  eKIBInvalidInputs = 47,      ///< invalid inputs (the number of problems is logged)
  eKIBNoZones = 48,            ///< no top or no bottom zones
  eKIBGeometryFailed = 49,     ///< a geometric operation failed, or an unexpected exception
  eKIBBottomAnchorInvalid = 52,
  eKIBTopAnchorInvalid = 53,
  eKIBVerticalMarginsTooBig = 54,
  eKIBHeightTooSmall = 55,
  eKIBSupportInvalid = 56,
  eKIBWireCountMismatch = 57,
  eKIBTwistedFace = 58,
};

/// Host result: negative is failure, 0 and positive values are success.
using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

constexpr bool SUCCEEDED(HRESULT iResult) { return iResult >= 0; }
constexpr bool FAILED(HRESULT iResult) { return iResult < 0; }
