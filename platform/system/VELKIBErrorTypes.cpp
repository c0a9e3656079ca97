/*
 * Checks at compile time that the HRESULT helpers classify codes by sign.
 */
#include "system/VELKIBErrorTypes.h"

static_assert(FAILED(E_FAIL) && FAILED(E_POINTER) && SUCCEEDED(S_FALSE), "HRESULT sign convention");
