// Guards against NaN and infinities, shared by every program the frame
// compiles: the field and debris passes get it after their version line, the
// effect's main program ahead of its safe-math block.
//
// A float is NaN or infinite when its exponent bits are all set. The test
// reads the bits because a compiler that assumes finite maths may fold
// isnan() and isinf() to false. The bad value takes part in no arithmetic:
// the bvec mix is a select.
//
// With linear filtering one bad texel under the filter footprint makes the
// whole sample bad, so a sample next to a bad texel reads as 0 as well.

bvec4 fxNonFinite(vec4 v) { return equal(floatBitsToUint(v) & 0x7f800000u, uvec4(0x7f800000u)); }

// v with each NaN or infinite component read as 0.
vec4 fxFinite(vec4 v) { return mix(v, vec4(0.0), fxNonFinite(v)); }

// fxFinite for a value stored into an RGBA16F target, also held within the
// largest half float: the store turns anything beyond 65504 into an infinity.
vec4 fxFiniteHalf(vec4 v) { return clamp(fxFinite(v), -65504.0, 65504.0); }
