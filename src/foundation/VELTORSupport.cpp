/*
 * Defines the destructor out of line; SetSpy ignores its argument.
 */
#include "VELTORSupport.h"

VELTORSupport::~VELTORSupport() = default;

void VELTORSupport::SetSpy(VELKIBPerfo*) {}
