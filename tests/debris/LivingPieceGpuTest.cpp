// A living piece through one frame of the simulation program: drag and
// gravity solved exactly over the step, the floor, the side walls, the body
// and the ways a piece dies. Each case puts one piece into an otherwise dead
// set with no births ("amount" 0), reads all four quarters of its new state
// back and compares them with the update computed on the CPU; on top of
// that, each case checks the behaviour it is about against a value worked
// out on its own (the free flight the piece would have had, the analytic
// surface normal), so that the CPU update cannot share a mistake with the
// shader unnoticed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "SimulationHarness.h"

namespace orin::debristest {
namespace {

constexpr int kIndex = 37;  // the piece under test; any index works
constexpr double kSolidMidSize = 0.021;

// A piece in mid-life, tumbling a little, at the body's depth.
Piece living(double x, double y, double vx, double vy) {
    Piece p;
    p.x = x, p.y = y, p.vx = vx, p.vy = vy;
    p.life = 0.5, p.grav = 4.9, p.angle = 0.3, p.spin = 2.0;
    p.size = kSolidMidSize, p.phase = 12.5, p.spawned = 0, p.scale = 1.2;
    p.z = 0.1, p.vz = 0.2, p.tilt = 0.4, p.tiltSpeed = 1.5;
    return p;
}

class LivingPieceTest : public SimulationTest {
protected:
    // One frame with `piece` at kIndex; checks the whole new state against
    // the CPU update and returns it.
    Piece stepOne(const Piece& piece, const Settings& settings) {
        std::vector<Piece> state(kPieces);
        state[kIndex] = piece;
        const Prediction expected = predict(piece, kIndex, settings, scene());
        EXPECT_FALSE(expected.fragile) << "the case sits on a threshold: " << piece.text();
        const Piece got = step(state, settings)[kIndex];
        EXPECT_EQ(differences(got, expected.piece), "");
        return got;
    }
};

void expectNear(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, 2e-5 + 2e-5 * std::abs(want)) << what;
}

void expectFreeFlight(const Piece& got, const Piece& free) { EXPECT_EQ(differences(got, free), "") << "free flight"; }

// Drag and gravity: with k = exp(-dt / tau) and terminal velocity
// g = (0, -grav tau), v = g + (v0 - g) k and x = x0 + g dt + (v0 - g) tau (1 - k).
// tau is the row's mTau scaled by the size over the middle size, clamped to
// [0.35, 2.8].
// Depth velocity relaxes with the same k and the depth stays in [-1.1, 3].
struct DragCase {
    const char* name;
    Material row;
    float dt;
    double size, grav, vx, vy, z, vz;
};

const DragCase kDragCases[] = {
    {"SolidMiddleSizeFromRest", solid(), 1.f / 60.f, kSolidMidSize, 4.9, 0.0, 0.0, 0.1, 0.2},
    {"SolidTinyPieceThrownUp", solid(), 1.f / 15.f, 0.004, 5.5, 0.3, 2.0, -0.5, 1.0},  // tau clamped at 0.35 mTau
    {"SolidBigChunkSideways", solid(), 1.f / 30.f, 0.07, 4.2, -0.8, -0.5, 0.0, 0.0},   // tau clamped at 2.8 mTau
    {"WaterDropFast", water(), 1.f / 240.f, 0.009, 5.0, 1.5, -3.0, 0.2, -0.4},
    {"FragmentFloating", fragment(), 1.f / 60.f, 0.02, 0.08, 0.2, 0.1, 0.0, 0.3},
    {"FlyingAwayStopsAtDepthThree", solid(), 1.f / 60.f, kSolidMidSize, 4.9, 0.1, 0.1, 2.99, 2.0},
    {"FlyingTowardsTheViewerStopsAtMinus1_1", fragment(), 1.f / 30.f, 0.02, 0.1, 0.1, 0.1, -1.09, -3.0},
};

TEST_F(LivingPieceTest, DragAndGravityFollowTheExactSolutionOverTheStep) {
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.row = c.row;
        settings.dt = c.dt;
        Piece piece = living(0.4, 0.7, c.vx, c.vy);
        piece.size = c.size;
        piece.grav = c.grav;
        piece.z = c.z;
        piece.vz = c.vz;
        const Piece got = stepOne(piece, settings);

        const double mid = 0.5 * (double(c.row.mSizeMin) + c.row.mSizeMax);
        const double tau = c.row.mTau * std::min(std::max(c.size / mid, 0.35), 2.8);
        const double k = std::exp(-double(c.dt) / tau), g = -c.grav * tau;
        expectNear(got.vx, c.vx * k, "vx");
        expectNear(got.vy, g + (c.vy - g) * k, "vy");
        expectNear(got.x, 0.4 + c.vx * tau * (1 - k), "x");
        expectNear(got.y, 0.7 + g * c.dt + (c.vy - g) * tau * (1 - k), "y");
        expectNear(got.life, 0.5 - c.dt / (c.row.mLife * 1.2), "life");
        expectNear(got.vz, c.vz * k, "vz");
        expectNear(got.z, std::min(std::max(c.z + c.vz * k * c.dt, -1.1), 3.0), "z");

        // Exact over the step: two half steps land where one full step does.
        Settings half = settings;
        half.dt = c.dt / 2;
        std::vector<Piece> state(kPieces);
        state[kIndex] = piece;
        const Piece twice = step(step(state, half), half)[kIndex];
        const std::pair<double Piece::*, const char*> compared[] = {
            {&Piece::x, "x"}, {&Piece::y, "y"}, {&Piece::vx, "vx"}, {&Piece::vy, "vy"}, {&Piece::life, "life"}};
        for (const auto& [value, name] : compared) expectNear(twice.*value, got.*value, name);
    }
}

TEST_F(LivingPieceTest, TurbulenceKicksTheVelocityAndMovesThePieceOnlyFromTheNextFrame) {
    Settings settings;
    settings.row = gasFire();  // rising, mTurb 0.25
    settings.seed = robustSeed(40);
    Piece piece = living(0.5, 0.5, 0.1, 0.3);
    piece.grav = -0.9;
    piece.size = 0.03;
    const Piece got = stepOne(piece, settings);

    Settings calm = settings;
    calm.row.mTurb = 0;
    const Piece still = freeFlight(piece, kIndex, calm);
    const double scale = 0.25 * std::sqrt(double(settings.dt)) * 4.0;
    expectNear(got.vx - still.vx, (hash(float(kIndex), settings.seed) - 0.5) * scale / settings.aspect, "vx kick");
    expectNear(got.vy - still.vy, (hash(settings.seed, float(kIndex) + 5.f) - 0.5) * scale, "vy kick");
    expectNear(got.x, still.x, "x");
    expectNear(got.y, still.y, "y");
}

// The floor at y = 0.03 + size / 2, for pieces with grav above 0.05 while
// "Ground" is above 0.5 and collisions are on. The Solid row: mRest 0.45,
// mFric 0.3; a middle-sized piece's floor line is at 0.0405.
enum class OnTheFloor { Settles, Bounces, Slides, PassesThrough };

struct FloorCase {
    const char* name;
    Material row;
    float ground;
    float collide;
    double y, vx, vy, grav;
    OnTheFloor outcome;
};

const FloorCase kFloorCases[] = {
    // Lands at 0.083 / s: the bounce of 0.037 / s is below 0.06 / s.
    {"SlowLandingSettles", solid(), 1.f, 1.f, 0.041, 0.4, 0.0, 4.9, OnTheFloor::Settles},
    {"FastLandingBounces", solid(), 1.f, 1.f, 0.05, 0.4, -1.0, 4.9, OnTheFloor::Bounces},
    // The floor's bounce is the row's mRest whatever "Collide" says.
    {"HalfCollideBouncesAsHigh", solid(), 1.f, 0.5f, 0.05, 0.4, -1.0, 4.9, OnTheFloor::Bounces},
    {"NoRestitutionSettlesAtOnce", viscous(), 1.f, 1.f, 0.04, 0.4, -2.0, 4.9, OnTheFloor::Settles},
    // Below the line but moving up: held on the line, friction only.
    {"RisingBelowTheLineSlides", solid(), 1.f, 1.f, 0.03, 0.6, 0.5, 4.9, OnTheFloor::Slides},
    {"GroundHalfHasNoFloor", solid(), 0.5f, 1.f, 0.05, 0.4, -1.0, 4.9, OnTheFloor::PassesThrough},
    {"CollideOffHasNoFloor", solid(), 1.f, 0.f, 0.05, 0.4, -1.0, 4.9, OnTheFloor::PassesThrough},
    {"LightPieceHasNoFloor", solid(), 1.f, 1.f, 0.05, 0.4, -1.0, 0.05, OnTheFloor::PassesThrough},
};

TEST_F(LivingPieceTest, TheFloorStopsBouncesAndSlowsHeavyPieces) {
    for (const FloorCase& c : kFloorCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.row = c.row;
        settings.floor = c.ground;
        settings.collide = c.collide;
        Piece piece = living(0.5, c.y, c.vx, c.vy);
        piece.grav = c.grav;
        piece.tilt = 2.0;  // lies down towards pi
        const Piece got = stepOne(piece, settings);
        const Piece free = freeFlight(piece, kIndex, settings);
        const double line = 0.03 + piece.size / 2, rest = c.row.mRest, fric = c.row.mFric;
        const double slide = std::exp(-double(settings.dt) * 6 * fric);

        if (c.outcome == OnTheFloor::PassesThrough) {
            EXPECT_LT(got.y, line);
            expectFreeFlight(got, free);
            continue;
        }
        ASSERT_LT(free.y, line) << "the case must reach the floor";
        expectNear(got.y, line, "y on the floor line");
        switch (c.outcome) {
            case OnTheFloor::Settles:
                EXPECT_LT(-free.vy * rest, 0.06);
                EXPECT_EQ(got.vy, 0.0);
                expectNear(got.vx, free.vx * (1 - fric * 0.7) * slide, "vx");
                break;
            case OnTheFloor::Bounces:
                EXPECT_GT(-free.vy * rest, 0.06);
                expectNear(got.vy, -free.vy * rest, "vy");
                expectNear(got.vx, free.vx * (1 - fric * 0.7) * slide, "vx");
                break;
            default:
                expectNear(got.vy, free.vy, "vy");
                expectNear(got.vx, free.vx * slide, "vx");
                break;
        }
        // Flattening towards pi, a quarter of the way, before the tilt speed moves it.
        const double tiltSpeed = c.outcome == OnTheFloor::Slides ? piece.tiltSpeed : piece.tiltSpeed * 0.3;
        expectNear(got.tilt, 2.0 + 0.25 * (3.14159 - 2.0) + tiltSpeed * settings.dt, "tilt");
    }
}

// The side edges reflect an outgoing piece with mRest; the top is open.
enum class AtTheEdge { LeftWall, RightWall, Open };

struct WallCase {
    const char* name;
    Material row;
    float collide;
    double x, y, vx, vy;
    AtTheEdge outcome;
};

const WallCase kWallCases[] = {
    {"LeftWallReflects", solid(), 1.f, 0.002, 0.5, -0.5, 0.0, AtTheEdge::LeftWall},
    {"RightWallReflects", solid(), 1.f, 0.998, 0.5, 0.5, 0.0, AtTheEdge::RightWall},
    {"HalfCollideReflectsWithTheRowsRestitution", water(), 0.5f, 0.998, 0.5, 2.0, 0.0, AtTheEdge::RightWall},
    {"NoWallAtTheTop", solid(), 1.f, 0.5, 0.995, 0.0, 2.0, AtTheEdge::Open},
    {"ComingBackInIsLeftAlone", solid(), 1.f, -0.05, 0.5, 0.3, 0.0, AtTheEdge::Open},
    {"CollideOffHasNoWalls", solid(), 0.f, 0.002, 0.5, -0.5, 0.0, AtTheEdge::Open},
    {"LightRowHasNoWalls", light(), 1.f, 0.998, 0.5, 0.5, 0.0, AtTheEdge::Open},
};

TEST_F(LivingPieceTest, SideWallsReflectAndTheTopIsOpen) {
    for (const WallCase& c : kWallCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.row = c.row;
        settings.collide = c.collide;
        settings.seed = robustSeed(7);
        Piece piece = living(c.x, c.y, c.vx, c.vy);
        piece.grav = 0.5;
        const Piece got = stepOne(piece, settings);
        const Piece free = freeFlight(piece, kIndex, settings);
        switch (c.outcome) {
            case AtTheEdge::LeftWall:
            case AtTheEdge::RightWall: {
                const bool left = c.outcome == AtTheEdge::LeftWall;
                ASSERT_TRUE(left ? free.x < 0 : free.x > 1) << "the case must cross the edge";
                EXPECT_EQ(got.x, left ? 0.0 : 1.0);
                expectNear(got.vx, -free.vx * c.row.mRest, "vx");
                expectNear(got.y, free.y, "y");
                break;
            }
            case AtTheEdge::Open:
                EXPECT_TRUE(free.x < 0 || free.x > 1 || free.y > 1) << "the case must cross an edge";
                expectFreeFlight(got, free);
                break;
        }
    }
}

// The body: the mask is inside (r = 1) on the left half of the frame,
// the large blur rises towards the upper right, so the outward normal,
// aspect-true, is -(0.3 / aspect, 0.3) normalised; the small blur 0.8
// pushes out by (0.8 - 0.5) * 0.03 + 0.004 = 0.013; the body moves at
// (0.2, -0.1) uv per second, 1.6 times that at its surface.
Scene bodyScene() {
    Scene scene = emptyScene();
    scene.mask = Field::painted(kFieldWidth, kFieldHeight, [](double u, double v) {
        return std::array<double, 4>{u < 0.5 ? 1.0 : 0.0, 0.8, 0.2 + 0.3 * u + 0.3 * v, 0.5};
    });
    scene.phys = uniformField(0.2, -0.1, 0, 0);
    return scene;
}

enum class Contact { Bounces, PushedOut, None };

struct BodyCase {
    const char* name;
    float collide;
    double x, vx, vy, life, z;
    Contact outcome;
};

constexpr double kYoung = 1.0 - 0.05 / 2.2;  // 0.05 s old in the Solid row

const BodyCase kBodyCases[] = {
    {"MovingIntoTheSurfaceBounces", 1.f, 0.3, 0.8, 0.9, 0.5, 0.1, Contact::Bounces},
    {"HalfCollideHalvesRestitutionFrictionAndPush", 0.5f, 0.3, 0.8, 0.9, 0.5, -0.2, Contact::Bounces},
    {"MovingOutIsOnlyPushedOut", 1.f, 0.3, -0.8, -0.9, 0.5, 0.1, Contact::PushedOut},
    {"YoungPiecePassesThrough", 1.f, 0.3, 0.8, 0.9, kYoung, 0.1, Contact::None},
    {"PieceInFrontPassesThrough", 1.f, 0.3, 0.8, 0.9, 0.5, -0.3, Contact::None},
    {"PieceBehindPassesThrough", 1.f, 0.3, 0.8, 0.9, 0.5, 0.3, Contact::None},
    {"OutsideTheBodyNothingHappens", 1.f, 0.7, 0.8, 0.9, 0.5, 0.1, Contact::None},
    {"CollideOffPassesThrough", 0.f, 0.3, 0.8, 0.9, 0.5, 0.1, Contact::None},
};

TEST_F(LivingPieceTest, ThePieceBouncesOffTheMovingBodyAndIsPushedOut) {
    setScene(bodyScene());
    for (const BodyCase& c : kBodyCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.collide = c.collide;
        Piece piece = living(c.x, 0.5, c.vx, c.vy);
        piece.life = c.life;
        piece.z = c.z;
        const Piece got = stepOne(piece, settings);
        const Piece free = freeFlight(piece, kIndex, settings);
        if (c.outcome == Contact::None) {
            expectFreeFlight(got, free);
            continue;
        }

        const double a = settings.aspect, mCollide = settings.mCollide();
        const double nx = -0.3 / a / std::hypot(0.3 / a, 0.3), ny = -0.3 / std::hypot(0.3 / a, 0.3);
        const double pen = 0.3 * 0.03 + 0.004;
        expectNear(got.x, free.x + nx / a * pen * mCollide, "x pushed out");
        expectNear(got.y, free.y + ny * pen * mCollide, "y pushed out");

        // Relative to the body surface, aspect-true.
        const double bx = 1.6 * 0.2 * a, by = 1.6 * -0.1;
        const double rx = free.vx * a - bx, ry = free.vy - by;
        const double vn = rx * nx + ry * ny;
        const double tx = rx - vn * nx, ty = ry - vn * ny;
        if (c.outcome == Contact::PushedOut) {
            EXPECT_GT(vn, 0.0);
            expectNear(got.vx, free.vx, "vx");
            expectNear(got.vy, free.vy, "vy");
            continue;
        }
        ASSERT_LT(vn, 0.0);
        const double restitution = solid().mRest * mCollide, friction = solid().mFric * mCollide;
        const double ox = got.vx * a - bx, oy = got.vy - by;
        const double outN = ox * nx + oy * ny;
        expectNear(outN, -restitution * vn, "normal velocity reflected");
        expectNear(ox - outN * nx, tx * (1 - friction), "tangential velocity x");
        expectNear(oy - outN * ny, ty * (1 - friction), "tangential velocity y");
        const double spin = (piece.spin + (tx * ny - ty * nx) * 40 * friction);
        expectNear(got.angle, piece.angle + spin * settings.dt, "angle turned by the grazing hit");
        expectNear(got.tiltSpeed, (piece.tiltSpeed + std::abs(vn) * 6 * friction) * std::exp(-settings.dt / 2.0),
                   "tilt speed");
    }
}

// Death: life runs out at dt / (mLife * life scale) a frame, and a piece
// leaves the frame 0.2 beyond the sides and the bottom and 0.35 above the
// top. The Light row has no walls, and a still, weightless piece stays put.
struct DeathCase {
    const char* name;
    double x, y, life, scale;
    bool survives;
};

const DeathCase kDeathCases[] = {
    {"InsideTheLeftMargin", -0.199, 0.5, 0.5, 1.0, true},
    {"BeyondTheLeftMargin", -0.201, 0.5, 0.5, 1.0, false},
    {"InsideTheRightMargin", 1.199, 0.5, 0.5, 1.0, true},
    {"BeyondTheRightMargin", 1.201, 0.5, 0.5, 1.0, false},
    {"InsideTheBottomMargin", 0.5, -0.199, 0.5, 1.0, true},
    {"BeyondTheBottomMargin", 0.5, -0.201, 0.5, 1.0, false},
    {"InsideTheTopMargin", 0.5, 1.349, 0.5, 1.0, true},
    {"BeyondTheTopMargin", 0.5, 1.351, 0.5, 1.0, false},
    {"LastFrameOfLife", 0.5, 0.5, 0.02, 1.0, true},  // 1/60 of the 1 s life left after this frame
    {"LifeRunsOut", 0.5, 0.5, 0.01, 1.0, false},
    {"ShortLifeScaleRunsOutSooner", 0.5, 0.5, 0.02, 0.6, false},
    {"TinyStoredLifeScaleCountsAsOne", 0.5, 0.5, 0.02, 0.05, true},
};

TEST_F(LivingPieceTest, APieceDiesWhenItsLifeRunsOutOrItLeavesTheFrame) {
    for (const DeathCase& c : kDeathCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.row = light();
        settings.seed = robustSeed(3);
        Piece piece = living(c.x, c.y, 0.0, 0.0);
        piece.grav = 0.0;
        piece.life = c.life;
        piece.scale = c.scale;
        const Piece got = stepOne(piece, settings);
        const double scale = c.scale > 0.1 ? c.scale : 1.0;
        if (c.survives)
            expectNear(got.life, c.life - settings.dt / (light().mLife * scale), "life");
        else
            EXPECT_EQ(got.life, 0.0);
        EXPECT_EQ(got.spawned, 0.0);
        EXPECT_EQ(got.scale, float(scale));
        expectNear(got.x, c.x, "x");
        expectNear(got.y, c.y, "y");
    }
}

}  // namespace
}  // namespace orin::debristest
