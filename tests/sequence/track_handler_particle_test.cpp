// The particle-track handler on a packed game's sequence, its track
// evaluated at chosen heads under transforms built here: the keyframe under
// the head runs one particle system of its asset, made when the keyframe
// becomes active and destroyed when the head leaves it, stepped once per
// evaluation by the sequence alone; when the head wraps, the burst emitters
// fire again where the track stands.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "physics/particles/ParticleSystem.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "runner/LifeGame.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"

namespace {

// Emitter "pop" bursts 3 still particles at (10, 0) at once; "drip" bursts
// only after 5 frames. System 0 has "pop", system 1 "pop" and "drip", both
// in global space. Sequence "sparks" (looping): track "fx" runs system 0
// over 0..10, system 1 over 10..15 and none (-1) over 15..20; track
// "broken" names a system that does not exist.
const char* const kParticleGame = R"(header { version 17; room_order 0 }
particle_emitters {
  emitter "pop" { enabled on; mode burst; number 3; delay 0 0 frames; region 10 0 0 0; life 100 100; speed 0 0 0 0 }
  emitter "drip" { enabled on; mode burst; number 2; delay 5 5 frames; region 0 0 0 0; life 100 100; speed 0 0 0 0 }
}
particle_systems {
  system "ps_pop" { global_space on; emitters 0 }
  system "ps_pair" { global_space on; emitters 0 1 }
}
sequences {
  sequence "sparks" { loop 1; length 20
    track particle "fx" { key 0 10 { channel 0 0 }; key 10 5 { channel 0 1 }; key 15 5 { channel 0 -1 } }
    track particle "broken" { key 0 20 { channel 0 7 } }
  }
}
rooms { room "rm" { size 64 64 } }
)";

// A point p taken by the transform of scale 1, `angle` degrees
// (anticlockwise on screen, y down) and the move (x, y).
qxMatrix Pose(float angle, float x, float y)
{
    const double a = double(angle) * M_PI / 180.0;
    qxMatrix m;
    qxMatrix::Identity(&m);
    m.m[0] = float(std::cos(a));
    m.m[1] = float(-std::sin(a));
    m.m[4] = float(std::sin(a));
    m.m[5] = float(std::cos(a));
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

int32_t LiveSystems()
{
    int32_t n = 0;
    for (int32_t i = 0; i < ParticleSystem_Number(); ++i) n += ParticleSystem_AtPosition(i) ? 1 : 0;
    return n;
}

// The handler run as the track walk runs it.
class ParticleRig {
public:
    ParticleRig()
    {
        sequence = g_SequenceManager.GetSequenceFromID(0);
        instance = g_SequenceManager.GetNewInstance();
        instance->m_sequence = 0;
    }
    ~ParticleRig() { g_SequenceManager.FreeInstance(instance); }
    CSequenceParticleTrack* Track(const std::string& name)
    {
        for (CSequenceBaseTrack* t = sequence->m_firstTrack; t; t = t->m_next)
            if (t->m_name == name) return static_cast<CSequenceParticleTrack*>(t);
        return nullptr;
    }
    int32_t Step(CSequenceParticleTrack* track, float head, const qxMatrix& M, bool wrapped = false)
    {
        SeqStackEntry root(sequence), trackEntry(track);
        TrackEval eval;
        track->EvaluateTrack(head, sequence->m_length, eval, ~0u);
        instance->m_wrappedThisStep = wrapped;
        g_SequenceManager.HandleParticleTrackUpdate(sequence, instance, &eval, M, track, head);
        return eval.results[0];
    }

    CSequence* sequence;
    CSequenceInstance* instance;
};

int32_t ParticleCount(int32_t system)
{
    const RParticleSystem* s = ParticleSystem_Get(system);
    int32_t n = 0;
    for (int32_t i = 0; s && i < s->emitterCount; ++i) n += s->emitters[i]->count;
    return n;
}

TEST(TrackHandlerParticle, TheKeyframeUnderTheHeadRunsItsOwnSystem)
{
    struct Row {
        const char* track;
        float head;
        const char* want;  // the system: "new N" (of asset N), "same", "none"
    };
    const std::vector<Row> rows = {
        {"fx", 5, "new 0"},   {"fx", 6, "same"},     {"fx", 12, "new 1"}, {"fx", 14, "same"},
        {"fx", 17, "none"},   {"fx", 3, "new 0"},    {"broken", 3, "none"}, {"broken", 4, "none"},
    };
    std::vector<std::string> seen;
    int32_t systemsAfterFree = -1, systemsBefore = -1;
    const auto run = lifetest::Run(kParticleGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        qxMatrix M;
        qxMatrix::Identity(&M);
        systemsBefore = LiveSystems();
        {
            ParticleRig rig;
            // The last system of each track, by id and by the serial that
            // tells a system from a later one under the same id.
            std::map<std::string, std::pair<int32_t, uint32_t>> last;
            for (const Row& row : rows) {
                const int32_t id = rig.Step(rig.Track(row.track), row.head, M);
                const RParticleSystem* s = ParticleSystem_Get(id);
                const std::pair<int32_t, uint32_t> now{id, s ? s->serial : 0};
                const auto before = last.count(row.track) ? last[row.track] : std::pair<int32_t, uint32_t>{-1, 0};
                std::string what = "none";
                if (s && now == before) {
                    what = "same";
                } else if (s) {
                    int32_t asset = -1;
                    ParticleSystem_AssetOf(id, &asset);
                    what = "new " + std::to_string(asset);
                }
                if (s) {
                    // Made for the sequence alone, on a layer at depth 0.
                    const CLayer* layer = CLayerManager::GetLayerFromID(g_RunningRoom, ParticleSystem_GetLayer(id));
                    what += std::string(s->automaticDraw || s->automaticUpdate ? " automatic" : "") +
                            (layer && layer->m_depth == 0 ? "" : " off depth 0");
                }
                // The one the head left is gone.
                const RParticleSystem* old = ParticleSystem_Get(before.first);
                if (before.first != -1 && now != before && old && old->serial == before.second) what += " (old kept)";
                seen.push_back(what);
                last[row.track] = now;
            }
            EXPECT_EQ(LiveSystems(), systemsBefore + 1);
        }
        systemsAfterFree = LiveSystems();
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), rows.size()) << run.log;
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(seen[i], rows[i].want) << rows[i].track << " at " << rows[i].head;
    EXPECT_EQ(systemsAfterFree, systemsBefore) << "freeing the instance destroys its system";
}

TEST(TrackHandlerParticle, EachEvaluationStepsTheSystemAndAWrapFiresTheBurstsAgain)
{
    struct Particle {
        std::string emitter;
        float x, y;
        int32_t age;
    };
    std::vector<Particle> particles;
    std::vector<int32_t> counts;
    const auto run = lifetest::Run(kParticleGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        ParticleRig rig;
        CSequenceParticleTrack* fx = rig.Track("fx");
        qxMatrix identity;
        qxMatrix::Identity(&identity);
        const int32_t id = rig.Step(fx, 11, identity);
        counts.push_back(ParticleCount(id));
        rig.Step(fx, 12, identity);
        counts.push_back(ParticleCount(id));
        rig.Step(fx, 11, Pose(90, 100, 50), true);
        counts.push_back(ParticleCount(id));
        const RParticleSystem* s = ParticleSystem_Get(id);
        for (int32_t e = 0; s && e < s->emitterCount; ++e)
            for (int32_t p = 0; p < s->emitters[e]->count; ++p) {
                const RParticle& r = s->emitters[e]->particles[p];
                particles.push_back({s->emitters[e]->name ? s->emitters[e]->name : "", r.x, r.y, r.age});
            }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // "pop" bursts 3 when made; "drip" waits out its delay; the wrap fires
    // "pop" again only.
    EXPECT_EQ(counts, (std::vector<int32_t>{3, 3, 6})) << run.log;
    ASSERT_EQ(particles.size(), 6u);
    // Made under the identity at (10, 0) and stepped three times; fired on
    // the wrap under a quarter turn and a move to (100, 50), where (10, 0)
    // lands at (100, 40), and stepped once.
    int32_t early = 0, late = 0;
    for (const Particle& p : particles) {
        SCOPED_TRACE(p.age);
        EXPECT_EQ(p.emitter, "pop");
        if (p.age == 3) {
            ++early;
            EXPECT_NEAR(p.x, 10.0f, 1e-4);
            EXPECT_NEAR(p.y, 0.0f, 1e-4);
        } else {
            ++late;
            EXPECT_EQ(p.age, 1);
            EXPECT_NEAR(p.x, 100.0f, 1e-4);
            EXPECT_NEAR(p.y, 40.0f, 1e-4);
        }
    }
    EXPECT_EQ(early, 3);
    EXPECT_EQ(late, 3);
}

} // namespace
