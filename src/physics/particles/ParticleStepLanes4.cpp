// The lane kernels four lanes wide, for any x86-64 processor.
#define PARTICLE_LANES_STEP ParticleLanes_Step4
#include "physics/particles/ParticleStepLanes.inc"
