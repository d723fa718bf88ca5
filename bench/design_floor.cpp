// The floor of tuplegen's design: a program that holds the whole row in
// memory as 4-byte samples, as tuplegen does, and does nothing else. It gets
// the row's block through the same platform call, stores every sample once
// with the cheapest loop there is (the values need not be tuples), then
// encodes the samples to 1 or 2 bytes each through a 1 MiB buffer and writes
// them, as tuplegen does. No program of this design can be faster.
//
//   design_floor DEPTH MAXVAL   writes as many bytes as tuplegen DEPTH MAXVAL
#include "imagelib/platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t BUFFER = 1 << 20;
alignas(64) unsigned char buffer[BUFFER];

void put(int fd, const void* data, std::size_t size) {
    if (const int error = platformWriteFully(fd, data, size)) {
        std::fprintf(stderr, "design_floor: %s\n", std::strerror(error));
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: design_floor DEPTH MAXVAL\n");
        return 2;
    }
    const auto depth = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto maxval = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    std::uint64_t width = 1;
    for (std::uint32_t plane = 0; plane < depth; ++plane)
        width *= maxval + 1;
    const std::size_t samples = static_cast<std::size_t>(width) * depth;

    int error = 0;
    auto* row = static_cast<std::uint32_t*>(platformObtainBlock(samples * 4, &error));
    if (row == nullptr) {
        std::fprintf(stderr, "design_floor: %s\n", std::strerror(error));
        return 1;
    }
    for (std::size_t i = 0; i < samples; ++i)
        row[i] = static_cast<std::uint32_t>(i);

    const int out = platformDescriptor(stdout);
    platformAdviseLargeWrites(out, BUFFER);
    char header[128];
    const int length = std::snprintf(header, sizeof header, "P7\nWIDTH %llu\nHEIGHT 1\nDEPTH %u\nMAXVAL %u\nENDHDR\n",
                                     static_cast<unsigned long long>(width), depth, maxval);
    put(out, header, static_cast<std::size_t>(length));

    const std::size_t samplebytes = maxval > 255 ? 2 : 1;
    for (std::size_t start = 0; start < samples; start += BUFFER / samplebytes) {
        const std::size_t count = samples - start < BUFFER / samplebytes ? samples - start : BUFFER / samplebytes;
        const std::uint32_t* in = row + start;
        if (samplebytes == 1) {
            for (std::size_t i = 0; i < count; ++i)
                buffer[i] = static_cast<unsigned char>(in[i]);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                buffer[2 * i] = static_cast<unsigned char>(in[i] >> 8);
                buffer[2 * i + 1] = static_cast<unsigned char>(in[i]);
            }
        }
        put(out, buffer, count * samplebytes);
    }
    platformReleaseBlock(row);
    return 0;
}
