#pragma once
/// Exact signs of small determinants of doubles.

/// The exact sign (-1, 0 or +1) of the 2x2 determinant (c - a)(h - f) - (d - b)(g - e), that is
/// det[(c, d) - (a, b), (g, h) - (e, f)], computed without rounding (the differences and products
/// are exact). With (e, f) = (a, b) it is the orientation of the points (a, b), (c, d), (g, h):
/// +1 counter-clockwise, -1 clockwise, 0 collinear. Any finite doubles are accepted; a NaN or an
/// infinite argument gives 0. Thread-safe (no state).
int VELExpSignOfDeterminant(double a, double b, double c, double d, double e, double f, double g, double h);
