#include "imagelib/sample_encoding.h"

#include "imagelib/baseline_vectors.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where the compiler targets SSE2 (every x86-64, and x86 built for it), 16
// samples a step go through saturating packs; elsewhere a loop of one
// sample a step, which each compiler with vectors vectorises for its own
// architecture. Without vectors, one-byte samples go four a step into one
// 4-byte store: a quarter of the stores, and a speed that does not hang on
// where the output buffer falls against the row, as the single-byte
// stores' did (by up to 1.8 times on 32-bit x86). For samples within the
// encoding every form gives the same bytes.

void encodeSamples8(const Sample* in, unsigned char* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // At most 255: the signed pack to 16 bits and the unsigned one to 8
    // keep every value.
    for (; i + 16 <= count; i += 16) {
        const auto* from = reinterpret_cast<const __m128i*>(in + i);
        const __m128i low = _mm_packs_epi32(_mm_loadu_si128(from), _mm_loadu_si128(from + 1));
        const __m128i high = _mm_packs_epi32(_mm_loadu_si128(from + 2), _mm_loadu_si128(from + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#elif !BASELINE_VECTORS
    for (; i + 4 <= count; i += 4) {
        const unsigned char bytes[4] = {static_cast<unsigned char>(in[i]), static_cast<unsigned char>(in[i + 1]),
                                        static_cast<unsigned char>(in[i + 2]), static_cast<unsigned char>(in[i + 3])};
        std::memcpy(out + i, bytes, sizeof bytes);
    }
#endif
    for (; i < count; ++i)
        out[i] = static_cast<unsigned char>(in[i]);
}

void encodeSamples16(const Sample* in, unsigned char* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // At most 65535: less 32768, each sample fits the signed pack to 16
    // bits; then the two bytes of each lane trade places, most significant
    // first, and the 32768 is put back (its bit now in the second byte).
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i back = _mm_set1_epi16(0x80);
    for (; i + 8 <= count; i += 8) {
        const auto* from = reinterpret_cast<const __m128i*>(in + i);
        const __m128i packed =
            _mm_packs_epi32(_mm_sub_epi32(_mm_loadu_si128(from), bias), _mm_sub_epi32(_mm_loadu_si128(from + 1), bias));
        const __m128i swapped = _mm_or_si128(_mm_slli_epi16(packed, 8), _mm_srli_epi16(packed, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_xor_si128(swapped, back));
    }
#endif
    for (; i < count; ++i) {
        out[2 * i] = static_cast<unsigned char>(in[i] >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(in[i]);
    }
}
