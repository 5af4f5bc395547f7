#version 410 core
// Debris simulation: advances the 96 pieces by one frame. Piece i is texel
// (i, 0) of the four state textures, and this program is drawn four times a
// frame with the same inputs; each draw runs the same update and keeps one
// quarter of the new state, chosen by "stage":
//   0: position xy, velocity xy            (s0)
//   1: life, gravity, angle, spin          (s1)
//   2: size, phase, spawned, life scale    (s2)
//   3: depth z, depth velocity, tilt, tilt speed (s3)
//
// Positions are normalised frame coordinates with y up; sizes are
// half-extents in frame heights; velocities are frame units per second.
// "Aspect-true" vectors measure x in frame heights as well (x * aspect), so
// that normals and reflections are round on screen.
//
// Living pieces fall under drag and gravity, drift with turbulence, bounce
// off the body, the floor and the side edges, tumble and age. A dead piece
// may be born again on the moving edge of the silhouette, taking its first
// velocity from the body's motion; materials that drip also release slow
// drops from the underside of still body parts.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;      // the effect picture of this frame (premultiplied): pieces are cut where it is opaque
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;    // body physics: rg body-surface velocity, uv per second
uniform sampler2D fieldTex;   // mask field: r mask, g small blur, b large blur
uniform sampler2D motionTex;  // r motion history (the mask field again when the motion field is off)
uniform sampler2D s3Tex;

uniform float dt;         // this frame's step, seconds
uniform float amount;     // "Debris": how readily dead pieces are born
uniform float inertia;    // "Inertia": how much of the body's motion a new piece takes over
uniform float seed;       // different every frame
uniform float stage;      // which quarter of the state this draw writes
uniform float aspect;     // picture width / height
uniform float useMotion;  // 1 when motionTex holds the motion field

// The material row.
uniform float mG;        // gravity, frame heights / s^2; [0, 0.5) draws a small gravity per piece
uniform float mTau;      // drag time constant of a piece of the middle size
uniform float mInherit;  // share of the body's velocity a new piece takes over
uniform float mPop;      // outward and depth kick at birth
uniform float mSpin;     // spin and tumble at birth
uniform float mLife;     // lifetime, seconds, at life scale 1
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;    // birth probability factor
uniform float mDrip;     // > 0: drops fall from the underside of still body parts
uniform float mTurb;     // random-walk turbulence
uniform float mSizeBy;   // violent moves push the size towards mSizeMax (> 0) or mSizeMin (< 0)
uniform float mRest;     // restitution against body, floor and side walls
uniform float mFric;     // friction against body and floor
uniform float mCollide;  // collision strength; 0 turns every collision off
uniform float mFloor;    // "Ground": the floor exists above 0.5

float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float hash(float a, float b) { return h21(vec2(a, b)); }

float largeBlur(vec2 p) { return texture(fieldTex, p).b; }

// Central differences of the large blur, 0.004 either side on each axis, in
// frame coordinates. It grows into the body.
vec2 largeBlurGradient(vec2 p)
{
    const float e = 0.004;
    return vec2(largeBlur(p + vec2(e, 0.0)) - largeBlur(p - vec2(e, 0.0)),
                largeBlur(p + vec2(0.0, e)) - largeBlur(p - vec2(0.0, e)));
}

void main()
{
    int i = int(gl_FragCoord.x);
    float fi = float(i);
    ivec2 texel = ivec2(i, 0);
    vec4 S0 = texelFetch(s0Tex, texel, 0);
    vec4 S1 = texelFetch(s1Tex, texel, 0);
    vec4 S2 = texelFetch(s2Tex, texel, 0);
    vec4 S3 = texelFetch(s3Tex, texel, 0);

    vec2 pos = S0.xy;
    vec2 vel = S0.zw;
    float life = S1.x;
    float grav = S1.y;
    float angle = S1.z;
    float spin = S1.w;
    float size = S2.x;
    float phase = S2.y;
    float spawned = 0.0;
    // Freshly created state is all zero: read that as life scale 1.
    float lifeScale = S2.w > 0.1 ? S2.w : 1.0;
    float z = S3.x;
    float vz = S3.y;
    float tilt = S3.z;
    float tiltSpeed = S3.w;

    if (life > 0.0) {
        // Bigger pieces are heavier for their area and fall clearly faster.
        float sizeMid = 0.5 * (mSizeMin + mSizeMax);
        float tau = mTau * clamp(size / max(sizeMid, 0.0001), 0.35, 2.8);
        float k = exp(-dt / tau);

        // Linear drag towards the terminal velocity g, solved exactly over
        // dt: the motion does not depend on the frame rate.
        vec2 g = vec2(0.0, -grav * tau);
        vec2 vOld = vel;
        vel = g + (vOld - g) * k;
        // Random-walk turbulence, scaled by sqrt(dt) like a diffusion; it
        // moves the piece from the next frame on.
        vel += vec2(hash(fi, seed) - 0.5, hash(seed, fi + 5.0) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0)
             * sqrt(dt) * 4.0;
        pos += g * dt + (vOld - g) * tau * (1.0 - k);

        float age = (1.0 - life) * mLife;

        // The body, only for pieces at its depth and not in their first
        // 0.08 s (they are born on its edge).
        if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
            vec4 F = texture(fieldTex, pos);
            if (F.r > 0.5) {
                vec2 gn = largeBlurGradient(pos);
                vec2 gP = vec2(gn.x / aspect, gn.y);
                float L = length(gP);
                if (L > 0.000001) {
                    vec2 n = -gP / L;  // outward surface normal, aspect-true
                    vec2 vP = vec2(vel.x * aspect, vel.y);
                    vec2 bP = 1.6 * texture(physTex, pos).rg;
                    bP.x *= aspect;
                    // Collide in the frame of the moving limb, so the piece
                    // takes the momentum of the limb that hits it.
                    vec2 vr = vP - bP;
                    float vn = dot(vr, n);
                    if (vn < 0.0) {
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * (1.0 - fr);
                        // Grazing hits make the piece tumble.
                        spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
                        tiltSpeed += abs(vn) * 6.0 * fr;
                        vP = bP + vr;
                        vel = vec2(vP.x / aspect, vP.y);
                    }
                    // Out of the body, further the deeper inside.
                    float pen = max((F.g - 0.5) * 0.03, 0.0) + 0.004;
                    pos += vec2(n.x / aspect, n.y) * pen * mCollide;
                }
            }
        }

        // The floor, for pieces heavy enough to fall onto it. Its bounce and
        // friction are the material's own, not scaled by mCollide.
        if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
            float fy = 0.03 + size * 0.5;
            if (pos.y < fy) {
                pos.y = fy;
                if (vel.y < 0.0) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06) vel.y = 0.0;  // settled
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tiltSpeed *= 0.3;
                }
                vel.x *= exp(-dt * 6.0 * mFric);
                // It lies down flat, face up or face down.
                float lying = floor(tilt / 3.14159 + 0.5) * 3.14159;
                tilt += 0.25 * (lying - tilt);
            }
        }

        // The side edges of the frame; nothing at the top.
        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        // Depth follows the same drag; tumbling slows down by itself.
        vz *= k;
        z = clamp(z + vz * dt, -1.1, 3.0);
        angle += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tiltSpeed * dt;
        tiltSpeed *= exp(-dt / 2.0);

        life -= dt / (mLife * lifeScale);

        // Gone out of the frame: more room above than at the sides and below.
        if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) life = 0.0;
    } else if (hash(fi, seed) < min(amount * 0.6 * mSpawn, 0.95)) {
        // Birth: the first of up to 24 random points of the frame on the
        // moving edge of the silhouette, where the picture is opaque.
        for (int k = 0; k < 24; ++k) {
            float fk = float(k);
            vec2 c = vec2(hash(fi * 1.37 + fk, seed * 1.1), hash(fk * 2.11 + fi, seed * 1.7 + 3.0));
            vec2 bv = 1.6 * texture(physTex, c).rg;
            float spd = length(vec2(bv.x * aspect, bv.y));  // frame heights per second
            float edge = 1.0 - abs(largeBlur(c) - 0.5) * 2.0;
            float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
            if (edge < 0.35 || mot < 0.3 || texture(fxTex, c).a < 0.6) continue;

            vec2 gn = largeBlurGradient(c);
            float L = length(gn);
            vec2 nout = L > 0.00001 ? -gn / L : vec2(0.0);
            // Drops hang from the underside of body parts that hold still;
            // otherwise only moving body parts shed pieces.
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if (spd < 0.15 && !drip) continue;
            // Whether this piece may drip this frame does not depend on k.
            if (drip && hash(fi + 3.0, seed * 2.3) > 0.25) continue;

            float hx = hash(fi, seed + 7.0);
            float hy = hash(fi + 9.0, seed);
            float hz = hash(seed, fi * 3.0);
            float hw = hash(seed * 0.7, fi + 11.0);
            float strong = smoothstep(0.15, 1.2, spd);  // 0 for a gentle move, 1 for a violent one

            pos = c;
            // The body's velocity, a kick out of the surface and a random part.
            vec2 base = bv * mInherit * inertia;
            vel = drip ? vec2(0.0, -0.05)
                       : base + nout * (mPop * (0.6 + 0.8 * hz) * (0.5 + strong)) * vec2(1.0 / aspect, 1.0) * inertia
                             + vec2(hx - 0.5, hy - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
            // Some pieces fly towards the viewer, some away.
            z = 0.0;
            vz = drip ? 0.0 : (hw - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
            life = 1.0;
            // Floating materials draw a small gravity of their own per piece.
            grav = mG >= 0.0 && mG < 0.5 ? 0.02 + 0.12 * hx : mG * (0.8 + 0.4 * hx);
            angle = 0.0;
            spin = (hy - 0.5) * 2.0 * mSpin * (0.5 + strong);
            tilt = 0.0;
            tiltSpeed = (hz - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

            // Violent moves give bigger chunks or smaller drops, then a wide
            // log-normal spread: many tiny bits and a few big chunks.
            float sMid = 0.5 * (mSizeMin + mSizeMax);
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hz);
            size *= exp((hw - 0.5) * 1.9);
            size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);

            // Light pieces are flung harder, heavy ones lag behind the body.
            float massK = clamp(size / max(sMid, 0.0001), 0.4, 2.5);
            if (!drip) vel = (vel - base) / sqrt(massK) + base * (0.7 + 0.6 * fract(hy * 5.3));

            lifeScale = 0.6 + 0.8 * fract(hx * 7.31 + hw);
            phase = hx * 97.0;
            spawned = 1.0;
            break;
        }
    }

    vec4 state;
    if (stage < 0.5)
        state = vec4(pos, vel);
    else if (stage < 1.5)
        state = vec4(max(life, 0.0), grav, angle, spin);
    else if (stage < 2.5)
        state = vec4(size, phase, spawned, lifeScale);
    else
        state = vec4(z, vz, tilt, tiltSpeed);
    // The state is the pieces' history: nothing NaN or infinite is kept.
    fragColor = fxFinite(state);
}
