// Runs the .cube reader on arbitrary text, in process, as tuplefold reads a
// .cube: the first bytes taken already to tell the input from an image, the
// keywords, the data lines a block at a time and
// what follows them. Error exits are observed rather than taken. Besides
// crashes and sanitizer reports, it checks that a refusal gave exactly one
// message, that a well-formed file is taken, and that an accepted file's size and every one of its numbers are
// what the format's statement reads in the same text, each number as the C
// library's correctly rounded parser reads it (tests/fuzz/format_model.h).
#include "fold/program_info.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "imagelib/program_info.h"
#include "lut/cube_reader.h"
#include "tests/fuzz/format_model.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Entries read a call, as tuplefold reads a block.
constexpr std::size_t BLOCK_ENTRIES = 4096;

const MemoryFile input = openMemoryFile("input");
const MemoryFile messages = openMemoryFile("messages");

void readCube(const std::string& bytes) {
    const CubeModel model = readCubeModel(bytes);
    // As tuplefold tells an image from a .cube: an image is the image
    // reader's fuzzer's to try.
    ImageDescription image{};
    unsigned char first[2] = {};
    std::size_t count = 0;
    if (pnm_readimageinit(input.stream, &image, first, &count))
        return;
    CubeReader reader;
    startCubeReader(&reader, first, count);
    if (reader.size != model.size)
        brokenProperty(
            "read LUT_3D_SIZE " + std::to_string(reader.size) + " where the text gives " + std::to_string(model.size),
            "startCubeReader");
    const std::uint64_t entries = static_cast<std::uint64_t>(reader.size) * reader.size * reader.size;
    std::vector<double> values(3 * BLOCK_ENTRIES);
    for (std::uint64_t done = 0; done < entries;) {
        const std::size_t part =
            entries - done < BLOCK_ENTRIES ? static_cast<std::size_t>(entries - done) : BLOCK_ENTRIES;
        readCubeEntries(&reader, values.data(), part);
        if (model.values.size() < 3 * (done + part))
            brokenProperty("read " + std::to_string(done + part) + " entries from a text of " +
                               std::to_string(model.values.size() / 3) + " data lines",
                           "readCubeEntries");
        for (std::size_t i = 0; i < 3 * part; ++i) {
            const double expected = model.values[static_cast<std::size_t>(3 * done + i)];
            if (values[i] != expected || std::signbit(values[i]) != std::signbit(expected))
                brokenProperty("number " + std::to_string(3 * done + i) + " read as " + std::to_string(values[i]) +
                                   " where its text is " + std::to_string(expected),
                               "readCubeEntries");
        }
        done += part;
    }
    finishCubeReader(&reader);
    if (!model.whole || model.values.size() != 3 * entries)
        brokenProperty("accepted " + std::to_string(entries) + " entries from a text of " +
                           std::to_string(model.values.size() / 3) + " data lines",
                       "finishCubeReader");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pm_setprograminfo(&tuplefoldProgramInfo);
    pm_setmessagedescriptor(messages.fd);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fillMemoryFile(input, data, size);
    char name[] = "tuplefold";
    char* argv[] = {name, nullptr};
    int argc = 1;
    const int status = observedStatus([&] {
        pnm_init(&argc, argv);
        readCube(bytes);
    });
    pm_flushmessages();
    const std::string reported = takeContents(messages);
    checkRefusal(status, reported, "the .cube reader");
    if (status != -1 && wellFormedCube(bytes))
        brokenProperty("refused a well-formed .cube: " + reported, "the .cube reader");
    return 0;
}
