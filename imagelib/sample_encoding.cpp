#include "imagelib/sample_encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where the compiler targets SSE2 (every x86-64, and x86 built for it), 16
// samples a step go through explicit packs; elsewhere a loop of one sample
// a step, which each compiler vectorises for its own architecture. Both
// give the same bytes for every sample value: the packs saturate, so each
// sample is first cut to the bits that the encoding keeps.

void encodeSamples8(const Sample* in, unsigned char* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i low8 = _mm_set1_epi32(0xFF);
    for (; i + 16 <= count; i += 16) {
        const auto* from = reinterpret_cast<const __m128i*>(in + i);
        const __m128i a = _mm_and_si128(_mm_loadu_si128(from), low8);
        const __m128i b = _mm_and_si128(_mm_loadu_si128(from + 1), low8);
        const __m128i c = _mm_and_si128(_mm_loadu_si128(from + 2), low8);
        const __m128i d = _mm_and_si128(_mm_loadu_si128(from + 3), low8);
        // At most 255: the signed pack to 16 bits and the unsigned one to 8
        // keep every value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
#endif
    for (; i < count; ++i)
        out[i] = static_cast<unsigned char>(in[i]);
}

void encodeSamples16(const Sample* in, unsigned char* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const auto* from = reinterpret_cast<const __m128i*>(in + i);
        // The low 16 bits of each sample, sign-extended, survive the signed
        // pack to 16 bits unchanged; then the two bytes of each lane trade
        // places, most significant first.
        const __m128i a = _mm_srai_epi32(_mm_slli_epi32(_mm_loadu_si128(from), 16), 16);
        const __m128i b = _mm_srai_epi32(_mm_slli_epi32(_mm_loadu_si128(from + 1), 16), 16);
        const __m128i packed = _mm_packs_epi32(a, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_or_si128(_mm_slli_epi16(packed, 8), _mm_srli_epi16(packed, 8)));
    }
#endif
    for (; i < count; ++i) {
        out[2 * i] = static_cast<unsigned char>(in[i] >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(in[i]);
    }
}
