// The floor of tuplegen's design: a program that holds the whole row in
// memory as 4-byte samples, as tuplegen does, and does nothing else, each
// step done by the fastest loop that the architecture's baseline
// instruction set allows (SSE2 on x86-64; elsewhere a plain loop that the
// compiler vectorises as it can). It gets the row's block through the same
// platform call as tuplegen (2 MiB-aligned and advised into huge pages),
// stores every sample once with aligned 16-byte vector stores, four a step
// (the values need not be tuples: a constant is stored), then encodes the
// samples 16 a step, with two saturating packs (32 to 16 bits, 16 to 8), or
// for 16-bit samples with one pack and a byte swap in each lane, into a
// 1 MiB buffer, and writes it out. Whatever a program of the design does,
// it must at least get that block, store those samples, read them back and
// write their bytes: no program of the design can be faster. Its loops are
// its own rather than the library's, so that an encoder made slower in
// tuplegen shows against it instead of moving the floor with it.
//
// With --plain the loops are the plain ones (the sample's index stored,
// each sample encoded by itself, as the compiler vectorises it), for
// comparison.
//
// With --messages it first writes to standard error the very bytes of
// tuplegen's progress messages, each plane's line made once and copied out
// in the order of the enumeration's calls (depth first), one fixed-size
// copy a line, gathered as tuplegen gathers them (writes of at most 64 KiB,
// or of 4 KiB on a terminal).
//
//   design_floor [--plain] [--messages] DEPTH MAXVAL   writes as many bytes
//                                       as tuplegen DEPTH MAXVAL, and its messages
#include "imagelib/image_records.h"
#include "imagelib/messages.h"
#include "imagelib/platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t BUFFER = 1 << 20;
alignas(64) unsigned char buffer[BUFFER];

void put(int fd, const void* data, std::size_t size) {
    if (const int error = platformWriteFully(fd, data, size)) {
        std::fprintf(stderr, "design_floor: %s\n", std::strerror(error));
        std::exit(1);
    }
}

// Each plane's line sits in a slot of its own, so that every line is copied
// with the same fixed-size copy and the fill advanced by its length.
constexpr std::size_t SLOT = 64;
constexpr std::uint32_t PLANES = 32;

struct Messages {
    int fd = -1;
    std::size_t flushsize = MESSAGE_BUFFER_SIZE;
    std::uint32_t depth = 0;
    std::uint32_t maxval = 0;
    std::size_t fill = 0;
    std::size_t length[PLANES] = {};
    alignas(16) char lines[PLANES][SLOT] = {};
    // Room for a whole slot past the last line that fits.
    alignas(16) char buffer[MESSAGE_BUFFER_SIZE + SLOT];

    void add(std::uint32_t plane) {
        std::memcpy(buffer + fill, lines[plane], SLOT);
        fill += length[plane];
        if (fill > flushsize - SLOT) {
            put(fd, buffer, fill);
            fill = 0;
        }
    }

    // One call for the plane and each combination of the planes below it.
    void call(std::uint32_t plane) {
        add(plane);
        if (plane + 1 == depth)
            return;
        if (plane + 2 == depth) {
            for (std::uint32_t value = 0; value <= maxval; ++value)
                add(plane + 1);
            return;
        }
        for (std::uint32_t value = 0; value <= maxval; ++value)
            call(plane + 1);
    }
};

void writeMessages(std::uint32_t depth, std::uint32_t maxval) {
    static Messages messages;
    messages.fd = platformStandardError();
    messages.depth = depth;
    messages.maxval = maxval;
    messages.flushsize = platformIsTerminal(messages.fd) ? MESSAGE_TERMINAL_FLUSH_SIZE : MESSAGE_BUFFER_SIZE;
    for (std::uint32_t plane = 0; plane < depth && plane < PLANES; ++plane) {
        const std::string line = "tuplegen: permuteHigherPlanes() called for nextplane=" + std::to_string(plane) + "\n";
        std::memcpy(messages.lines[plane], line.data(), line.size());
        messages.length[plane] = line.size();
    }
    messages.call(0);
    if (messages.fill > 0)
        put(messages.fd, messages.buffer, messages.fill);
}

constexpr Sample STORED = 1;  // what every sample holds

// Stores every sample once.
[[gnu::noinline]] void store(Sample* row, std::size_t samples) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // The block is 16-byte aligned (2 MiB-aligned when large); a small
    // one from malloc may start off a vector's boundary.
    for (; i < samples && reinterpret_cast<std::uintptr_t>(row + i) % 16 != 0; ++i)
        row[i] = STORED;
    const __m128i value = _mm_set1_epi32(static_cast<int>(STORED));
    for (; i + 16 <= samples; i += 16) {
        auto* out = reinterpret_cast<__m128i*>(row + i);
        _mm_store_si128(out, value);
        _mm_store_si128(out + 1, value);
        _mm_store_si128(out + 2, value);
        _mm_store_si128(out + 3, value);
    }
#endif
    for (; i < samples; ++i)
        row[i] = STORED;
}

// Encodes count samples into out, one byte each.
[[gnu::noinline]] void encode8(const Sample* in, unsigned char* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Samples are at most 255, so the signed pack to 16 bits and the
    // unsigned one to 8 keep every value.
    for (; i + 16 <= count; i += 16) {
        const auto* from = reinterpret_cast<const __m128i*>(in + i);
        const __m128i low = _mm_packs_epi32(_mm_loadu_si128(from), _mm_loadu_si128(from + 1));
        const __m128i high = _mm_packs_epi32(_mm_loadu_si128(from + 2), _mm_loadu_si128(from + 3));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i)
        out[i] = static_cast<unsigned char>(in[i]);
}

// Encodes count samples into out, two bytes each, most significant first.
[[gnu::noinline]] void encode16(const Sample* in, unsigned char* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Samples are at most 65535: less 32768 they fit the signed pack to 16
    // bits; the bytes of each lane are swapped and the 32768 put back.
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i back = _mm_set1_epi16(0x80);
    for (; i + 8 <= count; i += 8) {
        const auto* from = reinterpret_cast<const __m128i*>(in + i);
        const __m128i packed =
            _mm_packs_epi32(_mm_sub_epi32(_mm_loadu_si128(from), bias), _mm_sub_epi32(_mm_loadu_si128(from + 1), bias));
        const __m128i swapped = _mm_or_si128(_mm_slli_epi16(packed, 8), _mm_srli_epi16(packed, 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_xor_si128(swapped, back));
    }
#endif
    for (; i < count; ++i) {
        out[2 * i] = static_cast<unsigned char>(in[i] >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(in[i]);
    }
}

// The plain loops: every sample's index stored, each sample encoded by
// itself.
[[gnu::noinline]] void storePlainly(Sample* row, std::size_t samples) {
    for (std::size_t i = 0; i < samples; ++i)
        row[i] = static_cast<Sample>(i);
}

[[gnu::noinline]] void encodePlainly(const Sample* in, unsigned char* out, std::size_t count, std::size_t samplebytes) {
    if (samplebytes == 1) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<unsigned char>(in[i]);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = static_cast<unsigned char>(in[i] >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(in[i]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool plain = false;
    bool withMessages = false;
    for (; argc > 3 && argv[1][0] == '-'; --argc, ++argv) {
        if (std::strcmp(argv[1], "--plain") == 0)
            plain = true;
        else if (std::strcmp(argv[1], "--messages") == 0)
            withMessages = true;
        else
            break;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: design_floor [--plain] [--messages] DEPTH MAXVAL\n");
        return 2;
    }
    const auto depth = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto maxval = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    std::uint64_t width = 1;
    for (std::uint32_t plane = 0; plane < depth; ++plane)
        width *= maxval + 1;
    const std::size_t samples = static_cast<std::size_t>(width) * depth;

    int error = 0;
    auto* row = static_cast<Sample*>(platformObtainBlock(samples * sizeof(Sample), &error));
    if (row == nullptr) {
        std::fprintf(stderr, "design_floor: %s\n", std::strerror(error));
        return 1;
    }
    if (withMessages)
        writeMessages(depth, maxval);
    if (plain)
        storePlainly(row, samples);
    else
        store(row, samples);

    const int out = platformDescriptor(stdout);
    platformAdviseLargeWrites(out, BUFFER);
    char header[128];
    const int length = std::snprintf(header, sizeof header, "P7\nWIDTH %llu\nHEIGHT 1\nDEPTH %u\nMAXVAL %u\nENDHDR\n",
                                     static_cast<unsigned long long>(width), depth, maxval);
    put(out, header, static_cast<std::size_t>(length));

    const std::size_t samplebytes = maxval > 255 ? 2 : 1;
    const std::size_t step = BUFFER / samplebytes;
    for (std::size_t start = 0; start < samples; start += step) {
        const std::size_t count = samples - start < step ? samples - start : step;
        if (plain)
            encodePlainly(row + start, buffer, count, samplebytes);
        else if (samplebytes == 1)
            encode8(row + start, buffer, count);
        else
            encode16(row + start, buffer, count);
        put(out, buffer, count * samplebytes);
    }
    platformReleaseBlock(row);
    return 0;
}
