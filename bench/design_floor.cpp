// The floor of tuplegen's design: a program that holds the whole row in
// memory as 4-byte samples, as tuplegen does, and does nothing else. It gets
// the row's block through the same platform call, stores every sample once
// with the cheapest loop there is (the values need not be tuples), then
// encodes the samples to 1 or 2 bytes each through a 1 MiB buffer and writes
// them, as tuplegen does. No program of this design can be faster.
//
// With --messages it first writes to standard error the very bytes of
// tuplegen's progress messages: each plane's line made once, copied out in
// the order of the enumeration's calls (depth first), gathered as tuplegen
// gathers them (64 KiB writes, or writes of 4 KiB on a terminal).
//
//   design_floor [--messages] DEPTH MAXVAL   writes as many bytes as tuplegen
//                                            DEPTH MAXVAL, and its messages
#include "imagelib/messages.h"
#include "imagelib/platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t BUFFER = 1 << 20;
alignas(64) unsigned char buffer[BUFFER];

void put(int fd, const void* data, std::size_t size) {
    if (const int error = platformWriteFully(fd, data, size)) {
        std::fprintf(stderr, "design_floor: %s\n", std::strerror(error));
        std::exit(1);
    }
}

struct Messages {
    int fd = -1;
    std::size_t flushsize = MESSAGE_BUFFER_SIZE;
    std::uint32_t depth = 0;
    std::uint32_t maxval = 0;
    std::size_t fill = 0;
    std::vector<std::string> lines;  // one a plane
    char buffer[MESSAGE_BUFFER_SIZE];

    void add(const std::string& line) {
        if (line.size() > MESSAGE_BUFFER_SIZE - fill) {
            put(fd, buffer, fill);
            fill = 0;
        }
        std::memcpy(buffer + fill, line.data(), line.size());
        fill += line.size();
        if (fill >= flushsize) {
            put(fd, buffer, fill);
            fill = 0;
        }
    }

    // One call for the plane and each combination of the planes below it.
    void call(std::uint32_t plane) {
        add(lines[plane]);
        if (plane + 1 == depth)
            return;
        if (plane + 2 == depth) {
            for (std::uint32_t value = 0; value <= maxval; ++value)
                add(lines[plane + 1]);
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
    for (std::uint32_t plane = 0; plane < depth; ++plane)
        messages.lines.push_back("tuplegen: permuteHigherPlanes() called for nextplane=" + std::to_string(plane) +
                                 "\n");
    messages.call(0);
    if (messages.fill > 0)
        put(messages.fd, messages.buffer, messages.fill);
}

}  // namespace

int main(int argc, char** argv) {
    const bool withMessages = argc == 4 && std::strcmp(argv[1], "--messages") == 0;
    if (withMessages) {
        --argc;
        ++argv;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: design_floor [--messages] DEPTH MAXVAL\n");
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
    if (withMessages)
        writeMessages(depth, maxval);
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
