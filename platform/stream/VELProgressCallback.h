#pragma once
/// The host's progress callback: a reference-counted object that a long operation tells how far
/// it has got, and that can ask it to stop.
///
/// A callback covers the range [low, high] of percentages given at construction (0 to 100 by
/// default). `SetProgress(fraction, scale)` reports that the fraction `fraction` of `scale`
/// percent of the work is done: the position low + (high - low) * clamp(fraction * scale / 100,
/// 0, 1) is handed to the progress call `OnProgress`. A fraction above 1 (more tasks finished
/// than planned) reports the end of the range; a fraction that is not a number reports nothing
/// and returns E_INVALIDARG. `OnProgress` returns true to go on, false to ask the operation to
/// stop; `SetProgress` turns that into S_OK or S_FALSE. The default `OnProgress` forwards the
/// position, as a fraction of this range, to the parent callback when there is one, and
/// otherwise returns true.
///
/// Ownership: a new callback has one reference, owned by its creator. The parent pointer is not
/// owned and must outlive the callback. Thread-safety: the callback is called on whatever thread
/// the operation reports from; derived classes guard their own state when the operation reports
/// from several threads (the library's own callers report under a lock of theirs).
#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

class VELProgressCallback : public VELPolyRefCounted {
public:
  explicit VELProgressCallback(VELProgressCallback* iParent = nullptr, double iLow = 0.0, double iHigh = 100.0)
      : m_Parent(iParent), m_Low(iLow), m_High(iHigh) {}

  /// The progress call: iPercentage is a position within [GetLow(), GetHigh()].
  virtual bool OnProgress(double iPercentage);

  /// Reports progress; see the class comment.
  virtual HRESULT SetProgress(double iFraction, double iScale);

  double GetLow() const { return m_Low; }
  double GetHigh() const { return m_High; }
  VELProgressCallback* GetParent() const { return m_Parent; }

protected:
  ~VELProgressCallback() override = default;

private:
  VELProgressCallback* m_Parent;
  double m_Low;
  double m_High;
};
