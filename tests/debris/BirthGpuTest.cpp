// Dead pieces through one frame of the simulation program: whether they are
// born, where, and with which state. All 96 pieces start dead and each is
// compared with the birth search computed on the CPU with the same hash;
// pieces whose outcome sits on a threshold that GPU rounding could tip are
// left out (a few per frame, see SimulationReference.h).
//
// The four stages write the four quarters of a piece's state in separate
// draws. Where the body's velocity varies across the frame, every quarter
// of a newborn depends on which candidate point won the search, so the
// comparison of all sixteen channels also shows that the four draws chose
// the same point.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SimulationHarness.h"

namespace orin::debristest {
namespace {

using Paint = Field::Paint;
using Rgba = std::array<double, 4>;

Field paint(const Paint& f) { return Field::painted(kFieldWidth, kFieldHeight, f); }

// A performer sweeping across the frame: opaque picture, motion history
// everywhere, the body faster to the right (0.14 to 1.56 frame heights per
// second: gentle on the left, violent on the right, with a strip along the
// left edge too slow to shed), and the blurred silhouette edge everywhere,
// its outward normal pointing left and a little down (never down enough
// for a drip).
Rgba sweepingBody(double u, double v) { return {0.05 + 0.5 * u, 0.1 * v, 0, 0}; }
Rgba sweepingMask(double u, double v) { return {1.0, 0.8, 0.25 + 0.3 * u + 0.1 * v, 0.5}; }
Rgba fullMotion(double, double) { return {1, 0, 0.5, 1}; }
Rgba opaque(double, double) { return {0.8, 0.6, 0.4, 1.0}; }

Scene sweepingPerformer() {
    Scene scene;
    scene.picture = Field::painted(kFieldWidth, kFieldHeight, opaque, true);
    scene.phys = paint(sweepingBody);
    scene.mask = paint(sweepingMask);
    scene.motion = paint(fullMotion);
    return scene;
}

class BirthTest : public SimulationTest {
protected:
    // One frame from an all-dead state; every piece that is not fragile
    // must match its prediction.
    std::vector<Piece> stepDead(const Settings& settings, std::vector<Prediction>& predictions) {
        const std::vector<Piece> dead(kPieces);
        predictions = predictAll(dead, settings, scene());
        const std::vector<Piece> got = step(dead, settings);
        EXPECT_EQ(mismatches(got, predictions), std::vector<std::string>{});
        return got;
    }
};

int count(const std::vector<Prediction>& predictions, const std::function<bool(const Prediction&)>& what) {
    int n = 0;
    for (const Prediction& p : predictions)
        if (!p.fragile && what(p)) ++n;
    return n;
}

bool born(const Prediction& p) { return p.birthCandidate >= 0; }

// The newborn's state from the formulas, row by row: gravity drawn per
// piece for floating rows (Fragment 0.03, Light 0) and around mG for the
// others (Gas Fire's is negative); sizes pulled towards mSizeMax (Solid,
// Gas Fire) or mSizeMin (Water, Viscous) by violent moves and clamped to
// [0.4 mSizeMin, 2 mSizeMax]; "Inertia" scaling the inherited and kicked
// velocities.
TEST_F(BirthTest, ANewbornTakesItsStateFromTheBirthPointAndItsHashes) {
    setScene(sweepingPerformer());
    struct Case {
        Material row;
        float inertia;
        int frame;
    };
    const Case cases[] = {{solid(), 1.f, 1},    {solid(), 0.4f, 500},  {water(), 1.f, 1},   {water(), 1.f, 9000},
                          {fragment(), 1.f, 2}, {gasFire(), 1.5f, 77}, {light(), 1.f, 300}, {viscous(), 1.f, 12}};
    int clampedLarge = 0, clampedSmall = 0;
    for (const Case& c : cases) {
        Settings settings;
        settings.row = c.row;
        settings.inertia = c.inertia;
        settings.amount = 10;
        settings.seed = robustSeed(c.frame);
        SCOPED_TRACE(std::string(c.row.name) + ", seed " + std::to_string(settings.seed));
        std::vector<Prediction> predictions;
        const std::vector<Piece> got = stepDead(settings, predictions);

        EXPECT_GE(count(predictions, born), 50) << "newborns compared";
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (predictions[i].fragile || !born(predictions[i])) continue;
            EXPECT_EQ(got[i].spawned, 1.0);
            EXPECT_EQ(got[i].life, 1.0);
            const double hx = hash(float(i), settings.seed + 7.f);
            EXPECT_NEAR(got[i].phase, hx * 97, 1e-4) << "piece " << i;
            const bool floating = c.row.mG >= 0 && c.row.mG < 0.5f;
            EXPECT_NEAR(got[i].grav, floating ? 0.02 + 0.12 * hx : c.row.mG * (0.8 + 0.4 * hx), 1e-5) << "piece " << i;
            if (std::abs(got[i].size - c.row.mSizeMax * 2.0) < 1e-7) ++clampedLarge;
            if (std::abs(got[i].size - c.row.mSizeMin * 0.4) < 1e-7) ++clampedSmall;
        }
    }
    EXPECT_GT(clampedLarge, 0) << "no newborn reached the upper size clamp";
    EXPECT_GT(clampedSmall, 0) << "no newborn reached the lower size clamp";
}

// Every test of the search fails on the left half of the frame in turn,
// by a little: the pieces are born on the right half only, many after
// rejected candidates. Without the motion field its test is off, and the
// mask field bound in its place must not count as motion.
struct RejectionCase {
    const char* name;
    std::function<void(Scene&)> spoilLeftHalf;
    float useMotion;
    bool bornOnTheLeft;
};

Field leftAndRight(const Rgba& left, const Paint& right) {
    return paint([=](double u, double v) { return u < 0.5 ? left : right(u, v); });
}

const RejectionCase kRejectionCases[] = {
    {"PictureNotQuiteOpaqueEnough",  // alpha 148 / 255 = 0.58
     [](Scene& s) {
         s.picture = Field::painted(
             kFieldWidth, kFieldHeight,
             [](double u, double) {
                 return Rgba{0.4, 0.3, 0.2, u < 0.5 ? 0.58 : 1.0};
             },
             true);
     },
     1.f, false},
    {"MotionHistoryJustTooLow",
     [](Scene& s) {
         s.motion = leftAndRight({0.29, 0, 0.5, 1}, fullMotion);
     },
     1.f, false},
    {"MotionFieldOff",
     [](Scene& s) {
         s.motion = leftAndRight({0.0, 0, 0.5, 1}, fullMotion);
         s.mask = paint([](double u, double v) {
             Rgba mask = sweepingMask(u, v);
             if (u < 0.5) mask[0] = 0.0;
             return mask;
         });
     },
     0.f, true},
    {"BodyJustTooSlow",  // 1.6 * 0.051 * 16/9 = 0.145 frame heights per second
     [](Scene& s) {
         s.phys = leftAndRight({0.051, 0, 0, 0}, sweepingBody);
     },
     1.f, false},
    {"JustTooFarInsideTheBody",  // large blur 0.83: edge 0.34
     [](Scene& s) {
         s.mask = leftAndRight({1.0, 0.8, 0.83, 0.5}, sweepingMask);
     },
     1.f, false},
    {"JustTooFarOutsideTheBody",  // large blur 0.17: edge 0.34
     [](Scene& s) {
         s.mask = leftAndRight({0.0, 0.0, 0.17, 0.5}, sweepingMask);
     },
     1.f, false},
};

TEST_F(BirthTest, PiecesAreBornOnlyWhereEveryTestPasses) {
    for (const RejectionCase& c : kRejectionCases) {
        SCOPED_TRACE(c.name);
        Scene scene = sweepingPerformer();
        c.spoilLeftHalf(scene);
        setScene(scene);
        Settings settings;
        settings.amount = 10;
        settings.useMotion = c.useMotion;
        settings.seed = robustSeed(21);
        std::vector<Prediction> predictions;
        const std::vector<Piece> got = stepDead(settings, predictions);

        int left = 0, laterCandidate = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i].spawned == 0.0) continue;
            // The spoilt half reaches a texel past 0.5 through filtering.
            if (got[i].x < 0.49) ++left;
            if (!predictions[i].fragile && predictions[i].birthCandidate > 0) ++laterCandidate;
        }
        EXPECT_GE(count(predictions, born), 50) << "newborns compared";
        if (c.bornOnTheLeft) {
            EXPECT_GT(left, 10);
        } else {
            EXPECT_EQ(left, 0);
            EXPECT_GT(laterCandidate, 10) << "newborns whose first candidate points failed";
        }
    }
}

// Before the search, a dead piece tries only when h(i, seed) is below
// "amount" * 0.6 * mSpawn, at most 0.95.
TEST_F(BirthTest, TheBirthGateFollowsAmountUpToNinetyFivePercent) {
    setScene(sweepingPerformer());
    struct Case {
        const char* name;
        Material row;
        float amount;
        double gate;
    };
    const Case cases[] = {
        {"SolidHalfAmount", solid(), 0.5f, 0.3},
        {"WaterSpawnsMore", water(), 0.5f, 0.66},  // mSpawn 2.2
        {"NeverAbove95Percent", solid(), 10.f, 0.95},
        {"AmountZero", solid(), 0.f, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.row = c.row;
        settings.amount = c.amount;
        // A frame in which some piece's gate hash lies above 0.95.
        settings.seed = robustSeed(60);
        std::vector<Prediction> predictions;
        const std::vector<Piece> got = stepDead(settings, predictions);
        int tried = 0, gatedOut = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const double h = hash(float(i), settings.seed);
            if (predictions[i].fragile || std::abs(h - c.gate) < 1e-4) continue;
            // Every candidate point passes but for a sliver along the left
            // edge, so each piece that tries is born.
            EXPECT_EQ(got[i].spawned, h < c.gate ? 1.0 : 0.0) << "piece " << i << " gate hash " << h;
            (h < c.gate ? tried : gatedOut) += 1;
        }
        if (c.gate > 0) {
            EXPECT_GT(tried, 10);
        }
        EXPECT_GT(gatedOut, 0);
    }
}

// A still performer: no body speed anywhere, the large blur rising upwards
// (the body above, outward normal straight down: an underside) or to the
// right (outward normal to the left: a side). Only rows with mDrip shed,
// and only drips from undersides, for pieces whose drip hash
// h(i + 3, seed * 2.3) is at most 0.25.
struct StillCase {
    const char* name;
    Material row;
    bool underside;
    bool drips;
};

const StillCase kStillCases[] = {
    {"SolidShedsNothing", solid(), true, false},
    {"WaterDripsFromAnUnderside", water(), true, true},
    {"ViscousDripsFromAnUnderside", viscous(), true, true},
    {"WaterDoesNotDripFromASide", water(), false, false},
};

TEST_F(BirthTest, AStillPerformerShedsOnlyDripsFromUndersides) {
    for (const StillCase& c : kStillCases) {
        SCOPED_TRACE(c.name);
        Scene scene = sweepingPerformer();
        scene.phys = uniformField(0, 0, 0, 0);
        const bool underside = c.underside;
        scene.mask = paint([=](double u, double v) { return Rgba{1.0, 0.8, 0.2 + 0.6 * (underside ? v : u), 0.5}; });
        setScene(scene);
        Settings settings;
        settings.row = c.row;
        settings.amount = 10;
        settings.seed = robustSeed(5);
        std::vector<Prediction> predictions;
        const std::vector<Piece> got = stepDead(settings, predictions);

        int drops = 0, heldBack = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (predictions[i].fragile) continue;
            const bool tries = hash(float(i), settings.seed) < 0.95f;
            const bool mayDrip = hash(float(i) + 3.f, settings.seed * 2.3f) <= 0.25f;
            if (!c.drips || !tries || !mayDrip) {
                EXPECT_EQ(got[i].spawned, 0.0) << "piece " << i;
                if (c.drips && tries) ++heldBack;
                continue;
            }
            ++drops;
            EXPECT_EQ(got[i].spawned, 1.0) << "piece " << i;
            // A drop starts slowly straight down without depth motion; the
            // mass rule leaves its velocity alone.
            EXPECT_EQ(got[i].vx, 0.0);
            EXPECT_FLOAT_EQ(float(got[i].vy), -0.05f);
            EXPECT_EQ(got[i].z, 0.0);
            EXPECT_EQ(got[i].vz, 0.0);
        }
        if (c.drips) {
            EXPECT_GT(drops, 5);
            EXPECT_GT(heldBack, 20) << "pieces whose drip hash held them back";
        }
    }
}

// A dead piece that is not born keeps what it holds; it writes life 0,
// spawned 0, and its life scale as read: the stored value above 0.1, else 1.
struct KeptCase {
    const char* name;
    double life, storedScale, writtenScale;
};

const KeptCase kKeptCases[] = {
    {"FreshZeroScaleReadsAsOne", 0.0, 0.0, 1.0},
    {"NegativeLifeAndTinyScale", -0.013, 0.05, 1.0},
    {"ScaleOfExactlyATenthReadsAsOne", 0.0, 0.1, 1.0},
    {"OwnScaleKept", 0.0, 1.37, 1.37},
};

TEST_F(BirthTest, ADeadPieceThatIsNotBornKeepsItsState) {
    struct Situation {
        const char* name;
        Scene scene;
        float amount;
    };
    const Situation situations[] = {{"gate closed", sweepingPerformer(), 0.f},
                                    {"nowhere to be born", emptyScene(), 10.f}};
    for (const Situation& s : situations) {
        setScene(s.scene);
        for (const KeptCase& c : kKeptCases) {
            SCOPED_TRACE(std::string(s.name) + ", " + c.name);
            std::vector<Piece> state(kPieces);
            for (int i = 0; i < kPieces; ++i) {
                Piece& p = state[std::size_t(i)];
                p.x = 0.01 * i, p.y = 1.1 - 0.01 * i, p.vx = -0.3, p.vy = 0.7;
                p.life = c.life, p.grav = 4.1, p.angle = 2.5, p.spin = -1.5;
                p.size = 0.017, p.phase = 0.5 * i, p.spawned = 1, p.scale = c.storedScale;
                p.z = -0.4, p.vz = 0.9, p.tilt = 3.3, p.tiltSpeed = -0.6;
            }
            Settings settings;
            settings.amount = s.amount;
            const std::vector<Piece> got = step(state, settings);
            for (int i = 0; i < kPieces; ++i) {
                Piece want = state[std::size_t(i)].stored();
                want.life = 0;
                want.spawned = 0;
                want.scale = c.writtenScale;
                ASSERT_EQ(differences(got[std::size_t(i)], want), "") << "piece " << i;
            }
        }
    }
}

}  // namespace
}  // namespace orin::debristest
