#include "imagelib/sample_encoding.h"

#include "imagelib/baseline_vectors.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// Where the compiler targets SSE2 (every x86-64, and x86 built for it), 16
// samples a step go through saturating packs, and on WebAssembly through
// its saturating narrows; elsewhere a loop of one sample a step, which each
// compiler with vectors vectorises for its own architecture. Without
// vectors, one-byte samples go four a step into one 4-byte store: a quarter
// of the stores, and a speed that does not hang on where the output buffer
// falls against the row, as the single-byte stores' did (by up to 1.8 times
// on 32-bit x86).
//
// Every form gives the same bytes for every sample, those past the
// encoding's top included: each sample is read as a signed 32-bit number,
// as the packs and narrows read it, and clamped to the encoding's range.

namespace {

// The sample clamped to 0 to top, read as a signed 32-bit number.
inline Sample saturated(Sample sample, Sample top) {
    const auto value = static_cast<std::int32_t>(sample);
    return value < 0 ? 0 : value > static_cast<std::int32_t>(top) ? top : sample;
}

}  // namespace

void encodeSamples8(const Sample* in, unsigned char* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // The signed pack to 16 bits and the unsigned one to 8 clamp each
    // sample to 0 to 255.
    for (; i + 16 <= count; i += 16) {
        const auto* from = reinterpret_cast<const __m128i*>(in + i);
        const __m128i low = _mm_packs_epi32(_mm_loadu_si128(from), _mm_loadu_si128(from + 1));
        const __m128i high = _mm_packs_epi32(_mm_loadu_si128(from + 2), _mm_loadu_si128(from + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#elif defined(__wasm_simd128__)
    // The same two narrows: signed to 16 bits, then unsigned to 8. (The
    // plain loop, which truncates, becomes seven shuffles a step.)
    for (; i + 16 <= count; i += 16) {
        const Sample* from = in + i;
        const v128_t low = wasm_i16x8_narrow_i32x4(wasm_v128_load(from), wasm_v128_load(from + 4));
        const v128_t high = wasm_i16x8_narrow_i32x4(wasm_v128_load(from + 8), wasm_v128_load(from + 12));
        wasm_v128_store(out + i, wasm_u8x16_narrow_i16x8(low, high));
    }
#elif !BASELINE_VECTORS
    for (; i + 4 <= count; i += 4) {
        const unsigned char bytes[4] = {static_cast<unsigned char>(saturated(in[i], 255)),
                                        static_cast<unsigned char>(saturated(in[i + 1], 255)),
                                        static_cast<unsigned char>(saturated(in[i + 2], 255)),
                                        static_cast<unsigned char>(saturated(in[i + 3], 255))};
        std::memcpy(out + i, bytes, sizeof bytes);
    }
#endif
    for (; i < count; ++i)
        out[i] = static_cast<unsigned char>(saturated(in[i], 255));
}

void encodeSamples16(const Sample* in, unsigned char* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Negative samples to 0 first; then, less 32768, each fits the signed
    // pack to 16 bits, which clamps the rest; then the two bytes of each
    // lane trade places, most significant first, and the 32768 is put back
    // (its bit now in the second byte).
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i back = _mm_set1_epi16(0x80);
    for (; i + 8 <= count; i += 8) {
        const auto* from = reinterpret_cast<const __m128i*>(in + i);
        const __m128i first = _mm_loadu_si128(from);
        const __m128i second = _mm_loadu_si128(from + 1);
        const __m128i packed =
            _mm_packs_epi32(_mm_sub_epi32(_mm_andnot_si128(_mm_srai_epi32(first, 31), first), bias),
                            _mm_sub_epi32(_mm_andnot_si128(_mm_srai_epi32(second, 31), second), bias));
        const __m128i swapped = _mm_or_si128(_mm_slli_epi16(packed, 8), _mm_srli_epi16(packed, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_xor_si128(swapped, back));
    }
#elif defined(__wasm_simd128__)
    // The unsigned narrow clamps to 0 to 65535; a shuffle puts each lane's
    // most significant byte first.
    for (; i + 8 <= count; i += 8) {
        const Sample* from = in + i;
        const v128_t packed = wasm_u16x8_narrow_i32x4(wasm_v128_load(from), wasm_v128_load(from + 4));
        wasm_v128_store(out + 2 * i,
                        wasm_i8x16_shuffle(packed, packed, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
    }
#endif
    for (; i < count; ++i) {
        const Sample sample = saturated(in[i], 65535);
        out[2 * i] = static_cast<unsigned char>(sample >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(sample);
    }
}
