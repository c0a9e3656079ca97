/*
 * Converts progress between nested ranges: SetProgress turns a share into a position, and
 * OnProgress turns that position back into a share for the parent's SetProgress, and so on up the
 * chain.
 */
#include "stream/VELProgressCallback.h"

#include <algorithm>
#include <cmath>

bool VELProgressCallback::OnProgress(double iPercentage) {
  if (!m_Parent) return true;
  const double span = m_High - m_Low;
  // A range of zero width counts as finished; otherwise position 30 in a range of 20 to 60 gives
  // 0.25.
  const double fraction = span != 0.0 ? (iPercentage - m_Low) / span : 1.0;
  return m_Parent->SetProgress(fraction, 100.0) == S_OK;
}

HRESULT VELProgressCallback::SetProgress(double iFraction, double iScale) {
  const double share = iFraction * iScale / 100.0;
  // Tested before the clamp, which would let a NaN through.
  if (std::isnan(share)) return E_INVALIDARG;
  const double position = m_Low + (m_High - m_Low) * std::clamp(share, 0.0, 1.0);
  return OnProgress(position) ? S_OK : S_FALSE;
}
