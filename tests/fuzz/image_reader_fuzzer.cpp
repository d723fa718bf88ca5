// Runs the readers of the images that tuplefold takes on arbitrary bytes, in
// process: the PAM reader that the folded picture reads with
// (pnm_readpaminit), and the reader of a LUT image, PAM, PGM or PPM, raw or
// plain (pnm_readimageinit), each through its header and the raster that the
// header promises. Error exits are observed rather than taken. Besides
// crashes and sanitizer reports, it checks that a refusal gave exactly one
// message, that a well-formed image is taken whole, and that what a reader accepted is what the formats' own
// statements read in the same bytes (tests/fuzz/format_model.h): the header's
// fields and tuple type, and the raster's samples.
#include "fold/program_info.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "imagelib/program_info.h"
#include "tests/fuzz/format_model.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Raster bytes read a call, as the LUT reader reads a block of pixels.
constexpr std::size_t RASTER_CHUNK = 1 << 16;

const MemoryFile input = openMemoryFile("input");
const MemoryFile messages = openMemoryFile("messages");

// The header's fields against the model's reading of the same bytes.
void checkHeader(const ImageModel& model, const ImageDescription& read, const char* reader) {
    if (!model.found)
        brokenProperty("accepted a header that the formats' statements don't read", reader);
    const char format = static_cast<char>(read.formatcode & 0xff);
    if ((read.formatcode >> 8) != 'P' || format != model.magic)
        brokenProperty("format code " + std::to_string(read.formatcode) + " for P" + model.magic, reader);
    if (read.width != model.width || static_cast<std::uint64_t>(read.height) != model.height ||
        read.depth != model.depth || read.maxval != model.maxval)
        brokenProperty("read " + std::to_string(read.width) + " x " + std::to_string(read.height) + " depth " +
                           std::to_string(read.depth) + " maxval " + std::to_string(read.maxval) +
                           " where the header says " + std::to_string(model.width) + " x " +
                           std::to_string(model.height) + " depth " + std::to_string(model.depth) + " maxval " +
                           std::to_string(model.maxval),
                       reader);
    if ((read.plain != 0) != model.plain)
        brokenProperty("plain " + std::to_string(read.plain) + " for P" + model.magic, reader);
    if (read.samplebits != (read.maxval > 255 ? 16 : 8))
        brokenProperty("sample bits " + std::to_string(read.samplebits), reader);
    if (model.magic == '7' && std::string(read.tupletype, tupletypeLength(read.tupletype)) != model.tupletype)
        brokenProperty(
            "tuple type '" + std::string(read.tupletype) + "' where the header says '" + model.tupletype + "'", reader);
}

// Reads the raster that the header promises, a chunk at a time, each
// against the model's samples; the reader ends the run where the bytes end.
void checkRaster(const ImageModel& model, const ImageDescription& read, const std::string& bytes, const char* reader) {
    const std::uint64_t total = pnm_rasterbytes(&read);
    const std::size_t samplebytes = read.maxval > 255 ? 2 : 1;
    // The input holds at most one sample a byte.
    const std::vector<std::uint32_t> expected = imageModelSamples(model, bytes, bytes.size());
    std::vector<unsigned char> chunk(RASTER_CHUNK);
    for (std::uint64_t done = 0; done < total;) {
        const std::size_t size = total - done < RASTER_CHUNK ? static_cast<std::size_t>(total - done) : RASTER_CHUNK;
        pnm_readpamraster(&read, chunk.data(), size);
        const std::uint64_t first = done / samplebytes;
        if (expected.size() < first + size / samplebytes)
            brokenProperty("a raster of " + std::to_string(expected.size()) + " samples gave " +
                               std::to_string(first + size / samplebytes),
                           reader);
        for (std::size_t i = 0; i < size / samplebytes; ++i) {
            const std::uint32_t sample =
                samplebytes == 2 ? static_cast<std::uint32_t>(chunk[2 * i]) << 8 | chunk[2 * i + 1] : chunk[i];
            if (sample != expected[static_cast<std::size_t>(first + i)])
                brokenProperty("sample " + std::to_string(first + i) + " is " + std::to_string(sample) + ", not " +
                                   std::to_string(expected[static_cast<std::size_t>(first + i)]),
                               reader);
            if (model.plain && sample > read.maxval)
                brokenProperty("a plain sample above the maxval came through", reader);
        }
        done += size;
    }
}

void readWith(bool lutReader, const std::string& bytes) {
    const char* reader = lutReader ? "pnm_readimageinit" : "pnm_readpaminit";
    fillMemoryFile(input, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    char name[] = "tuplefold";
    char* argv[] = {name, nullptr};
    int argc = 1;
    const int status = observedStatus([&] {
        pnm_init(&argc, argv);
        ImageDescription read{};
        if (lutReader) {
            unsigned char first[2] = {};
            std::size_t count = 3;
            if (!pnm_readimageinit(input.stream, &read, first, &count)) {
                // Not an image: the bytes it took are the input's first, and
                // none of them began one.
                if (count < 1 || count > 2 || bytes.compare(0, count, reinterpret_cast<char*>(first), count) != 0)
                    brokenProperty("gave back " + std::to_string(count) + " bytes that are not the input's first",
                                   reader);
                if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7')
                    brokenProperty("took a magic number P" + std::string(1, bytes[1]) + " for no image", reader);
                return;
            }
        } else {
            pnm_readpaminit(input.stream, &read);
        }
        const ImageModel model = readImageModel(bytes);
        checkHeader(model, read, reader);
        checkRaster(model, read, bytes, reader);
    });
    pm_flushmessages();
    const std::string reported = takeContents(messages);
    checkRefusal(status, reported, reader);
    if (status != -1 && (lutReader || bytes.compare(0, 2, "P7") == 0) && wellFormedImage(bytes))
        brokenProperty("refused a well-formed image: " + reported, reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pm_setprograminfo(&tuplefoldProgramInfo);
    pm_setmessagedescriptor(messages.fd);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readWith(false, bytes);
    readWith(true, bytes);
    return 0;
}
