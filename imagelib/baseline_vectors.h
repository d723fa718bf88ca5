// Whether the compiler's baseline instructions for the target hold vectors
// of four 32-bit samples: SSE2 (every x86-64, and x86 built for it), NEON
// (64-bit ARM), AltiVec (POWER), or WebAssembly's SIMD. Loops of one
// sample a step are vectorised there by the compiler; elsewhere (32-bit x86
// as Debian builds it, 32-bit ARM, IBM Z, RISC-V) they stay scalar, and
// the hot loops take forms that do fewer scalar steps.
#pragma once

#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__) || defined(__wasm_simd128__)
#define BASELINE_VECTORS 1
#else
#define BASELINE_VECTORS 0
#endif
