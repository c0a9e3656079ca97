#pragma once
/// The host's raw collections: contiguous lists kept as std::vector. `VELListVal<T>` holds values,
/// `VELListPtr<T>` holds pointers it does not own (the objects belong to whoever made them, for
/// example the vertices of a 2D polygon). The named aliases are the instances the host's
/// interfaces pass; the lists of points are named beside the points (math/VELMathPoint.h), since
/// the system layer sits below the math layer.
#include <vector>

#include "system/VELUnicodeString.h"

template <class T>
using VELListVal = std::vector<T>;

template <class T>
using VELListPtr = std::vector<T*>;

using VELListValVELUnicodeString = VELListVal<VELUnicodeString>;
using VELListValInt = VELListVal<int>;
using VELListValDouble = VELListVal<double>;
