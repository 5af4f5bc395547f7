// How one debris piece shows on the output. The bins pass and the render
// pass both start from it, so the bins list exactly the pieces the render
// pass can reach; it goes into both texts right after their "#version" line.
//
// The camera is DCAM frame heights in front of the performer: nearer pieces
// (negative z) are bigger. Positions are aspect-true (x in frame heights).

const float DCAM = 2.0;  // camera distance, frame heights

struct PieceView {
    float persp;    // perspective scale
    vec2 centre;    // projected centre
    vec2 velocity;  // projected velocity, frame heights per second
    float speed;    // length of velocity
    float size;     // projected size
    float reach;    // how far from the centre the piece can touch a pixel,
                    // with stretch, growth, flutter and one frame of blur
};

PieceView viewPiece(vec4 S0, vec4 S2, vec4 S3, float aspect, float lastDt,
                    float mStretch, float mExpand, float mFlutA) {
    vec2 C = vec2(aspect * 0.5, 0.5);  // the frame's centre
    PieceView v;
    v.persp = DCAM / max(DCAM + S3.r, 0.35);
    v.centre = C + (vec2(S0.r * aspect, S0.g) - C) * v.persp;
    v.velocity = vec2(S0.b * aspect, S0.a) * v.persp;
    v.speed = length(v.velocity);
    v.size = S2.r * v.persp;
    v.reach = v.size * (1.0 + mStretch * v.speed * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2
            + v.speed * lastDt * 1.5;
    return v;
}
