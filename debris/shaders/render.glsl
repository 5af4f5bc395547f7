#version 410 core
// The frame's last pass when debris is on: the effect picture with the 96
// debris pieces drawn over and behind it, straight into the host's output.
//
// Every output pixel walks all pieces in index order. A piece is projected
// with a camera DCAM frame heights in front of the performer (viewPiece in
// piece_view.glsl, which goes ahead of this text), shaped by the
// material's shape in its own rotated, tilted frame, lit like an object in
// the room (key light, light bounced from the effect around the pixel and
// from the floor), faded by age and depth, and composed over the pieces
// before it, in front of the picture when it flies at the camera
// (z < -0.05), else behind it, where it shows only through the picture's
// transparent parts. Pieces near the floor darken it with a contact shadow.
//
// Most pieces are nowhere near a given pixel. The bins pass has listed, for
// each tile of about 16 x 16 output pixels, the pieces that can touch it
// (bins.glsl); the walk visits those alone, in index order, and drops them
// as early as the result allows, each drop skipping only work whose
// contribution is exactly nothing:
//  - a dead piece (life <= 0) draws nothing and casts no shadow (the shadow
//    needs life >= 0.001): one fetch and out (the bins leave such pieces
//    out; the test stays so that the walk does not depend on it);
//  - a "Digital" square that has blinked out is the same for every pixel;
//    outside the floor band it is dropped before any geometry, in the band
//    once its shadow is taken;
//  - the shadow itself is only worked out in the bottom 8 % of the output;
//  - the reach test drops a piece that cannot reach the pixel before any of
//    its shaping; its inputs are fetched and projected only for pieces that
//    live;
//  - a pixel outside a piece's shape, while the piece has no end-of-life
//    blur, keeps coverage 0 through every later step, so it is dropped
//    before its colour and lighting; shapes 4 and 5 have no hard edge and
//    always go on.
// The surrounding light (four taps of the picture) and the floor's light do
// not depend on the piece: they are read once per pixel, when the first
// piece that is lit needs them.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;     // the effect picture, premultiplied
uniform sampler2D atlasTex;  // the pieces' tiles, 12 x 8 of 32 x 32 texels
uniform sampler2D s0Tex;     // position xy, velocity xy
uniform sampler2D s1Tex;     // life (1 at birth, 0 dead), gravity, angle, spin
uniform sampler2D s2Tex;     // size, phase seed, spawned, life scale
uniform sampler2D s3Tex;     // depth z (negative towards the viewer), depth velocity, tilt, tilt speed
uniform sampler2D binTex;    // per output tile, the pieces that can touch it: 24 bits per channel
uniform float aspect;        // width / height of the effect picture
uniform float ptime;         // the debris clock, seconds
uniform float lastDt;        // this frame's time step, seconds
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;
uniform int mShape;  // 0 fragment, 1 polygon, 2 leaf, 3 drop, 4 gas, 5 light, 6 spark, 7 grain, else square

const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);     // key light direction
const vec2 ctr = vec2(0.5);                        // a tile's centre

// The simulation's hash.
float h21(float a, float b)
{
    vec2 p = fract(vec2(a, b) * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

// Straight colour of a premultiplied one; dflt where it has no alpha.
vec3 unpm(vec4 c, vec3 dflt)
{
    return c.a > 0.001 ? c.rgb / c.a : dflt;
}

// atan that is 0 at the origin, the same on every platform.
float satan(float y, float x)
{
    return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x);
}

// Piece i's tile at the tile-local point t in [0, 1]^2. Read at level 0: the
// atlas has no mipmaps, and the lookup sits in non-uniform control flow,
// where implicit derivatives are undefined.
vec4 atlas(int i, vec2 t)
{
    vec2 tile = vec2(float(i % 12), float(i / 12));
    return textureLod(atlasTex, (tile + t) / vec2(12.0, 8.0), 0.0);
}

// The effect picture at p, at level 0 (it has no mipmaps either).
vec4 picture(vec2 p)
{
    return textureLod(fxTex, p, 0.0);
}

// The light bounced from the effect around the pixel (four taps of the
// picture, 0.05 frame heights away) and, a quarter of it, from the floor
// under the pixel. The same for every piece.
void readLight(out vec3 env, out vec3 floorLight)
{
    vec4 envS = picture(uv + vec2(0.05 / aspect, 0.0)) + picture(uv - vec2(0.05 / aspect, 0.0))
              + picture(uv + vec2(0.0, 0.05)) + picture(uv - vec2(0.0, 0.05));
    env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
    floorLight = unpm(picture(vec2(uv.x, 0.04)), env) * 0.25;
}

void main()
{
    vec4 f = texture(fxTex, uv);
    vec2 P = vec2(uv.x * aspect, uv.y);  // aspect-true: x in frame heights

    vec4 front = vec4(0.0);
    vec4 back = vec4(0.0);
    float floorShadow = 0.0;
    vec3 glowF = vec3(0.0);
    vec3 glowB = vec3(0.0);
    bool shiny = mShape == 1 || mShape == 3 || mShape == 8;
    bool square = mShape < 0 || mShape > 7;
    bool inFloorBand = uv.y < 0.08;
    float blinkSlot = floor(ptime * 15.0);  // a fifteenth of a second

    // Light around the pixel and from the floor under it, read on first need.
    bool lightRead = false;
    vec3 env = vec3(0.0);
    vec3 floorLight = vec3(0.0);

    // This pixel's tile and the pieces listed for it.
    ivec2 tiles = textureSize(binTex, 0);
    ivec2 tile = clamp(ivec2(uv * vec2(tiles)), ivec2(0), tiles - 1);
    vec4 binWords = texelFetch(binTex, tile, 0);

    int word = 0;
    uint listed = uint(binWords.x);
    for (;;) {
        // The next listed piece: the lowest set bit, so in index order.
        while (listed == 0u && word < 3) {
            ++word;
            listed = uint(binWords[word]);
        }
        if (listed == 0u) break;
        int i = word * 24 + findLSB(listed);
        listed &= listed - 1u;
        ivec2 texel = ivec2(i, 0);
        vec4 S1 = texelFetch(s1Tex, texel, 0);
        float life = S1.r;
        if (life <= 0.0) continue;
        // About 18 % of the squares are gone for this fifteenth of a second.
        bool blinkedOut = square && h21(float(i), blinkSlot) < 0.18;
        if (blinkedOut && !inFloorBand) continue;

        vec4 S0 = texelFetch(s0Tex, texel, 0);
        vec4 S2 = texelFetch(s2Tex, texel, 0);
        vec4 S3 = texelFetch(s3Tex, texel, 0);

        PieceView view = viewPiece(S0, S2, S3, aspect, lastDt, mStretch, mExpand, mFlutA);
        float persp = view.persp;
        vec2 cp = view.centre;
        vec2 vP = view.velocity;
        float spd = view.speed;
        float sz0 = view.size;
        float ext = view.reach;
        vec2 dp0 = P - cp;

        // Contact shadow of a living piece close to the floor.
        float hgt = S0.g - 0.03;
        if (inFloorBand && hgt < 0.2 && life >= 0.001) {
            vec2 sp = vec2(P.x - cp.x, (P.y - 0.03) * 5.0);
            floorShadow = max(floorShadow, exp(-dot(sp, sp) / max(sz0 * sz0 * 2.0, 0.000001))
                                               * exp(-max(hgt, 0.0) * 12.0) * 0.5);
        }
        if (blinkedOut || dot(dp0, dp0) > ext * ext) continue;

        float age = (1.0 - life) * mLife;
        float ph = S2.g;
        // The last part of the life, in which the piece melts into a blur.
        float endB = 1.0 - smoothstep(0.0, 0.5, life);
        float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);

        vec2 dp = dp0 - vec2(mFlutA / max(mFlutW, 0.001) * sin(mFlutW * age + ph), 0.0) * persp;
        // One frame of shutter: the component along the motion shrinks by
        // 1 + blurLen, stretching the piece along its travel.
        float blurLen = spd * lastDt * 0.5 / max(sz, 0.0001);
        if (spd > 0.0001 && mShape != 3 && mShape != 6) {
            vec2 e = vP / spd;
            dp = dp - e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
        }
        // Pixel snap: the piece jumps on a grid of its own size.
        if (mQuant > 0.5) {
            float grid = max(sz, 0.004);
            dp = P - (floor(cp / grid) + 0.5) * grid;
        }

        // The piece flips in 3D and is foreshortened seen edge-on.
        float ang = S1.b + (mFlutW > 0.0 ? 0.7 * sin(mFlutW * age + ph * 1.3) : 0.0);
        float tilt = S3.b + (mFlutW > 0.0 ? 0.9 * sin(mFlutW * 0.7 * age + ph) : 0.0);
        float ct = cos(tilt);
        float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
        float ca = cos(ang);
        float sa = sin(ang);
        vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;  // dp in the piece's frame
        vec2 lf = vec2(l.x / fore, l.y);
        vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);

        // Coverage first: m, and how much of the side face shows.
        float m = 0.0;
        float thick = 0.0;
        vec2 q = vec2(0.0);    // drop and spark: along and across the motion
        vec2 lq = vec2(0.0);   // square: dp in sizes, not turned
        if (mShape == 0) {  // irregular fragment
            float th = satan(lf.y, lf.x);
            float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
            float r = length(lf);
            m = 1.0 - smoothstep(rr - 0.06, rr, r);
            thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, r) * 0.35;
        } else if (mShape == 1) {  // faceted polygon of 3, 4 or 5 sides
            float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);
            float th = satan(lf.y, lf.x) + ph;
            float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
            float r = length(lf);
            m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
            thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, r);
        } else if (mShape == 2) {  // leaf
            float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
            m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
            thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
        } else if (mShape == 3) {  // drop
            vec2 e = spd > 0.0001 ? vP / spd : vec2(0.0, -1.0);
            q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            q.x = q.x / (1.0 + mStretch * spd * 8.0 + blurLen);
            m = 1.0 - smoothstep(0.85, 1.0, length(q));
        } else if (mShape == 4) {  // gas: three soft lobes rolling around each other
            float rot = age * (0.6 + 0.4 * fract(ph));
            vec2 o1 = 0.45 * vec2(cos(ph + rot), sin(ph + rot));
            vec2 o2 = 0.4 * vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot));
            float r = length(l);
            m = (exp(-2.2 * r * r) + 0.7 * exp(-3.0 * dot(l - o1, l - o1))
                 + 0.6 * exp(-3.5 * dot(l - o2, l - o2))) * 0.32;
        } else if (mShape == 5) {  // point of light: soft core, four-pointed cross
            float r = length(l);
            float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph);
            m = (exp(-14.0 * r * r)
                 + (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) + exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x))
                       * 0.5)
              * mix(1.0, tw, mTwinkle);
        } else if (mShape == 6) {  // spark: a bright head with a tail behind it
            vec2 e = spd > 0.0001 ? vP / spd : vec2(0.0, 1.0);
            q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            float len = 1.0 + mStretch * spd * 14.0 + blurLen;
            float along = clamp(q.x / len, -1.0, 0.3);
            m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
            m = m * mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + ph * 7.0), mTwinkle);
        } else if (mShape == 7) {  // grain
            m = 1.0 - smoothstep(0.7, 1.0, length(l));
        } else {  // pixel square (its blink is handled above)
            lq = dp / sz;
            float d = max(abs(lq.x), abs(lq.y));
            m = d <= 0.7 ? 1.0 : 0.0;
            thick = d >= 0.55 ? 0.4 : 0.0;
        }
        if (m <= 0.0 && endB <= 0.0 && mShape != 4 && mShape != 5) continue;

        // Colour: c premultiplied, emissive the glowing share.
        vec4 c;
        float emissive = 0.0;
        if (mShape == 0 || mShape == 1 || mShape == 2) {
            c = atlas(i, tuv);
            if (mShape == 1) {
                c.rgb = c.rgb + 0.3 * thick * c.a;  // the cut edge catches the light
            } else if (mShape == 2) {
                c.rgb = c.rgb * (0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x));
                c.rgb = c.rgb + vec3(0.12, 0.14, 0.05) * exp(-lf.x * lf.x * 90.0) * c.a;  // midrib
            }
        } else if (mShape == 3) {
            // A clear little sphere with a bright rim where it reflects the
            // room, and a highlight; not lit again below.
            if (!lightRead) {
                readLight(env, floorLight);
                lightRead = true;
            }
            vec3 body = unpm(atlas(i, ctr), vec3(0.6));
            vec3 nd = vec3(0.9 * q.x, 0.9 * q.y, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
            float rim = 1.0 - nd.z;
            float fr = rim * rim * rim;
            vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
            col = col + vec3(1.0) * 1.6 * pow(max(dot(reflect(-Lk, nd), vec3(0.0, 0.0, 1.0)), 0.0), 50.0);
            c = vec4(col, 0.85 + 0.15 * fr);
        } else if (mShape == 4) {
            c = vec4(unpm(atlas(i, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
            emissive = mAdditive;
        } else if (mShape == 5) {
            c = vec4(mix(unpm(atlas(i, ctr), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
            emissive = 1.0;
        } else if (mShape == 6) {
            // Sparks cool from white through orange to red.
            float cool = smoothstep(0.0, 1.0, age / max(mLife, 0.001));
            c = vec4(mix(mix(unpm(atlas(i, ctr), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8,
                         vec3(1.0, 0.35, 0.08), cool * 0.6),
                     1.0);
            emissive = 1.0;
        } else if (mShape == 7) {
            c = vec4(unpm(atlas(i, ctr), vec3(0.7)) * (0.8 + 0.4 * h21(float(i), 3.0)), 1.0);
        } else {
            c = atlas(i, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
        }

        // Lighting of the solid shapes: key light on the flat piece (its
        // back darker), the effect's light around it, light bounced up from
        // the floor, the side face in shade, and a glint on shiny ones.
        if (emissive < 0.5 && mShape != 3) {
            if (!lightRead) {
                readLight(env, floorLight);
                lightRead = true;
            }
            float st = sin(tilt);
            vec3 n = normalize(vec3(ca * st, sa * st, ct));
            float dif = abs(dot(n, Lk));
            float backside = ct < 0.0 ? 0.62 : 1.0;
            vec3 alb = unpm(c, vec3(0.5));
            float nearFloor = exp(-max(S0.g - 0.03, 0.0) * 10.0);
            vec3 floorBounce = floorLight * nearFloor;
            vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
            col = mix(col, col * 0.55, thick);
            if (shiny) col = col + vec3(1.0) * 0.8 * pow(max(dot(reflect(-Lk, n), vec3(0.0, 0.0, 1.0)), 0.0), 40.0);
            c = vec4(min(col, 1.0) * c.a, c.a);
        }

        c.rgb = c.rgb * (0.72 + 0.56 * fract(ph * 3.17));  // natural variety

        if (mShape == 4) {
            float grow = 1.0 + mExpand * (1.0 - life);
            m = m / (grow * grow);  // the cloud keeps its mass over its growing area
        } else if (mShape == 5) {
            float rl = length(l);
            m = m + 0.18 / (1.0 + 10.0 * rl * rl);  // inverse-square halo
        }

        // End of life: the piece melts into a soft blob and goes.
        float rb = length(lf);
        float blob = exp(-1.6 * rb * rb) * 0.85;
        m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);

        // Near and far pieces are a touch out of focus; far ones dimmer.
        float dz = S3.r;
        float dof = clamp(abs(dz) * 0.35, 0.0, 0.6);
        m = m * (1.0 - dof * 0.35);
        if (dz > 0.0) c.rgb = c.rgb * (1.0 - clamp(dz * 0.18, 0.0, 0.45));

        m = m * smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);
        if (m <= 0.001) continue;

        // A piece flying at the camera passes in front of the body; a piece
        // of higher index lies over the pieces before it.
        bool isFront = dz < -0.05;
        if (emissive > 0.0) {
            if (isFront)
                glowF += c.rgb * m * emissive;
            else
                glowB += c.rgb * m * emissive;
            c = c * (1.0 - emissive);
        }
        c = c * m;
        if (isFront)
            front = c + front * (1.0 - c.a);
        else
            back = c + back * (1.0 - c.a);
    }

    // Glows add light, with the brightest channel as their cover. Behind
    // pieces, their glow and the black floor shadow show only where the
    // picture lets them through; the front pieces lie over everything.
    vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
    vec4 behind = back + gB * (1.0 - back.a);
    behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
