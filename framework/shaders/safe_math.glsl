// Guarded numeric built-ins. The assembly rewrites call sites of smoothstep,
// normalize, sqrt, pow, atan, log2 and log to these; the bodies below call the
// real built-ins, so this block itself is never rewritten.
// Each guard keeps the argument inside the built-in's defined domain, so an
// effect never produces NaN from a zero, negative or degenerate input.

float fxPow(float x, float y) { return pow(max(x, 1e-30), y); }
vec2 fxPow(vec2 x, vec2 y) { return pow(max(x, vec2(1e-30)), y); }
vec3 fxPow(vec3 x, vec3 y) { return pow(max(x, vec3(1e-30)), y); }
vec4 fxPow(vec4 x, vec4 y) { return pow(max(x, vec4(1e-30)), y); }

float fxSqrt(float x) { return sqrt(max(x, 0.0)); }
vec2 fxSqrt(vec2 x) { return sqrt(max(x, vec2(0.0))); }
vec3 fxSqrt(vec3 x) { return sqrt(max(x, vec3(0.0))); }
vec4 fxSqrt(vec4 x) { return sqrt(max(x, vec4(0.0))); }

float fxLog(float x) { return log(max(x, 1e-30)); }
vec3 fxLog(vec3 x) { return log(max(x, vec3(1e-30))); }

float fxLog2(float x) { return log2(max(x, 1e-30)); }
vec3 fxLog2(vec3 x) { return log2(max(x, vec3(1e-30))); }

// atan(y, x) is undefined at the origin; the guard answers 0 there.
float fxAtan(float y, float x) {
    if (abs(x) < 1e-20 && abs(y) < 1e-20) return 0.0;
    return atan(y, x);
}
float fxAtan(float yx) { return atan(yx); }

// A zero-length vector has no direction: vec2 and vec4 give zero, vec3 gives
// the facing normal (0, 0, 1) because vec3 results are mostly surface normals.
vec2 fxNormalize(vec2 v) {
    float len = length(v);
    return len > 1e-20 ? v / len : vec2(0.0);
}
vec3 fxNormalize(vec3 v) {
    float len = length(v);
    return len > 1e-20 ? v / len : vec3(0.0, 0.0, 1.0);
}
vec4 fxNormalize(vec4 v) {
    float len = length(v);
    return len > 1e-20 ? v / len : vec4(0.0);
}

// smoothstep with equal edges is undefined; the guard turns it into a step at
// the edge (0 below, 1 from the edge on).
float fxSmoothstep(float a, float b, float x) {
    float d = b - a;
    float t = abs(d) < 1e-20 ? step(a, x) : clamp((x - a) / d, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
vec2 fxSmoothstep(float a, float b, vec2 x) {
    float d = b - a;
    vec2 t = abs(d) < 1e-20 ? step(a, x) : clamp((x - a) / d, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
vec3 fxSmoothstep(float a, float b, vec3 x) {
    float d = b - a;
    vec3 t = abs(d) < 1e-20 ? step(a, x) : clamp((x - a) / d, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
vec4 fxSmoothstep(float a, float b, vec4 x) {
    float d = b - a;
    vec4 t = abs(d) < 1e-20 ? step(a, x) : clamp((x - a) / d, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
// Vector edges: each component decides on its own edge width. Degenerate
// components divide by 1 instead of 0 and then take the step result.
vec2 fxSmoothstep(vec2 a, vec2 b, vec2 x) {
    vec2 d = b - a;
    bvec2 degenerate = lessThan(abs(d), vec2(1e-20));
    vec2 ramp = clamp((x - a) / mix(d, vec2(1.0), degenerate), 0.0, 1.0);
    vec2 t = mix(ramp, step(a, x), degenerate);
    return t * t * (3.0 - 2.0 * t);
}
vec3 fxSmoothstep(vec3 a, vec3 b, vec3 x) {
    vec3 d = b - a;
    bvec3 degenerate = lessThan(abs(d), vec3(1e-20));
    vec3 ramp = clamp((x - a) / mix(d, vec3(1.0), degenerate), 0.0, 1.0);
    vec3 t = mix(ramp, step(a, x), degenerate);
    return t * t * (3.0 - 2.0 * t);
}
vec4 fxSmoothstep(vec4 a, vec4 b, vec4 x) {
    vec4 d = b - a;
    bvec4 degenerate = lessThan(abs(d), vec4(1e-20));
    vec4 ramp = clamp((x - a) / mix(d, vec4(1.0), degenerate), 0.0, 1.0);
    vec4 t = mix(ramp, step(a, x), degenerate);
    return t * t * (3.0 - 2.0 * t);
}
