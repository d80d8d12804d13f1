// The lane kernels eight lanes wide, compiled for AVX2 and FMA (see
// src/physics/CMakeLists.txt); called only where the processor has both.
#if !defined(__AVX2__) || !defined(__FMA__)
#error "this file is compiled with -mavx2 -mfma"
#endif
#define PARTICLE_LANES_STEP ParticleLanes_Step8
#include "physics/particles/ParticleStepLanes.inc"
