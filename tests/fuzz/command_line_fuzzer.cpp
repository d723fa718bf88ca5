// Runs the program's own path on arbitrary command lines, in process: the
// input is the argument vector, its texts separated by zero bytes. Error
// exits are observed rather than taken, so one process tries millions of
// command lines. Besides crashes and sanitizer reports, it checks that a
// rejected command line gave exactly one message, that an accepted one
// describes (maxval+1)^depth tuples within 32 bits, and, for small requests,
// that the image encoded into memory is the counting of every tuple.
#include "generator/driver.h"
#include "generator/permute_higher_planes.h"
#include "generator/program_info.h"
#include "generator/read_arguments.h"
#include "imagelib/harness.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/expected_image.h"
#include "tests/support/observed_exit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MAX_TEXTS = 12;
// Rows up to this many samples are enumerated and encoded.
constexpr std::uint64_t MAX_SAMPLES = 1 << 16;

[[noreturn]] void fail(const std::string& what, const std::vector<std::string>& texts) {
    std::string line = "command line:";
    for (const std::string& text : texts)
        line += " [" + text + "]";
    brokenProperty(what, line);
}

// Whether the command line asks for -quiet: before any "--", one or two
// dashes and a name that "quiet" begins with, with no value.
bool quietGiven(const std::vector<std::string>& texts) {
    for (std::size_t i = 1; i < texts.size() && texts[i] != "--"; ++i) {
        const std::string& text = texts[i];
        const std::size_t dashes = text.rfind("--", 0) == 0 ? 2 : text.rfind('-', 0) == 0 ? 1 : 0;
        const std::string name = text.substr(dashes);
        if (dashes > 0 && !name.empty() && name.find('=') == std::string::npos &&
            std::string("quiet").rfind(name, 0) == 0)
            return true;
    }
    return false;
}

const MemoryFile messages = openMemoryFile("messages");
const MemoryFile image = openMemoryFile("image");

// -help and -version answer on standard output, which pm_finish closes; each
// such answer goes to a stream of its own on /dev/null, out of the log.
std::FILE* answers = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> texts{"tuplegen"};
    std::string current;
    for (std::size_t i = 0; i < size && texts.size() < MAX_TEXTS; ++i) {
        if (data[i] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty() && texts.size() < MAX_TEXTS)
        texts.push_back(current);
    std::vector<std::string> storage = texts;  // the vector may be reordered
    std::vector<char*> argv;
    for (std::string& text : storage)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());

    pm_setprograminfo(&tuplegenProgramInfo);
    if (answers == nullptr) {
        answers = std::fopen("/dev/null", "w");
        pm_setstandardoutput(answers);
    }
    pm_setmessagedescriptor(messages.fd);
    GeneratorArgs args{};
    bool accepted = false;
    std::uint64_t expectedMessages = 0;
    int status = -1;
    try {
        pnm_init(&argc, argv.data());
        pm_gathermessages();
        readArguments(argc, argv.data(), &args);
        accepted = true;

        std::uint64_t width = 1;
        for (std::uint32_t plane = 0; plane < args.depth && width <= 4294967295U; ++plane)
            width *= args.maxval + 1ULL;
        if (args.depth < 1 || args.maxval < 1 || args.maxval > 65535 || width > 4294967295U)
            fail("accepted depth " + std::to_string(args.depth) + " maxval " + std::to_string(args.maxval), texts);
        if (std::strlen(args.tupletype) > 255 || std::strchr(args.tupletype, '\n') != nullptr)
            fail("accepted tuple type", texts);
        const ImageDescription description = describeImage(args, image.stream);
        if (description.width != width)
            fail("width " + std::to_string(description.width) + " for " + std::to_string(width) + " tuples", texts);

        if (width * args.depth <= MAX_SAMPLES) {
            pnm_writepaminit(&description);
            TupleRow row = pnm_allocpamrow(&description);
            std::vector<Sample> prefix(args.depth);
            std::uint32_t column = 0;
            permuteHigherPlanes(&description, 0, row, &column, prefix.data());
            pnm_writepamrow(&description, row);
            pm_freerow(row);
            if (column != width)
                fail("counted " + std::to_string(column) + " columns", texts);
            expectedMessages = (width - 1) / args.maxval;
            const std::string written = takeContents(image);
            if (written !=
                expectedHeader(args.depth, args.maxval, args.tupletype) + expectedRaster(args.depth, args.maxval))
                fail("image bytes", texts);
        }
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    if (!accepted && status == 0)
        answers = nullptr;  // closed by pm_finish
    pm_flushmessages();
    const std::string reported = takeContents(messages);
    takeContents(image);

    const std::size_t lines = lineCount(reported);
    if (!accepted && status == 1 && lines != 1)
        fail("a rejection gave " + std::to_string(lines) + " messages: " + reported, texts);
    if (!accepted && status == 0 && lines != 0)
        fail("-help or -version gave messages: " + reported, texts);
    if (!accepted && status != 0 && status != 1)
        fail("exit status " + std::to_string(status), texts);
    if (accepted && status != -1)
        fail("an accepted command line ended with status " + std::to_string(status) + ": " + reported, texts);
    if (accepted && lines != (quietGiven(texts) ? 0 : expectedMessages))
        fail(std::to_string(lines) + " progress messages", texts);
    if (!reported.empty() && reported.back() != '\n')
        fail("a message without its line feed", texts);
    return 0;
}
