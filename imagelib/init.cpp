#include "imagelib/harness.h"
#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "imagelib/option_match.h"
#include "imagelib/platform.h"
#include "imagelib/program_exit.h"
#include "imagelib/program_info.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>
#include <vector>

namespace {

// The options that every program of the library takes. None takes a value.
enum CommonOption : std::size_t { QUIET, HELP, VERSION, COMMON_OPTIONS };
constexpr OptionName COMMON_NAMES[COMMON_OPTIONS] = {{0, "quiet"}, {0, "help"}, {0, "version"}};

// The common option that the text selects, with one or two dashes, whole or
// shortened to a prefix that only it has; or COMMON_OPTIONS for any other
// text, which the program's own option parser then reads (and reports, if
// it is an option that neither knows). A common option given a value ends
// the program through pm_error.
std::size_t commonOption(const char* text) {
    TypedOption option{};
    if (!readTypedOption(text, &option))
        return COMMON_OPTIONS;
    std::vector<std::size_t> prefixed;
    const std::size_t found = matchOptionName(option.name, COMMON_NAMES, COMMON_OPTIONS, &prefixed);
    if (found == NO_OPTION)
        return COMMON_OPTIONS;
    if (option.value != nullptr)
        pm_error("option '%.*s' takes no value", static_cast<int>(option.typed.size()), option.typed.data());
    return found;
}

// -help and -version answer on standard output, checked like the image.
[[noreturn]] void printAndExit(std::initializer_list<const char*> texts) {
    imageOutputStart(pm_standardoutput());
    for (const char* text : texts)
        imageOutputAppend(text, std::strlen(text));
    pm_exit(pm_finish());
}

// A failed allocation anywhere, new's included, ends the program through
// pm_error with the library's out-of-memory message and status; a C++
// library built without exceptions (WebAssembly's) would otherwise give
// null from new. A reserve set aside at the start is given back first, so
// that the report has memory to be made with; should making it fail all the
// same, a line made ready beforehand goes straight to standard error.
constexpr std::size_t OUT_OF_MEMORY_RESERVE = 64 * 1024;
constexpr char OUT_OF_MEMORY[] = "Out of memory";
void* outOfMemoryReserve = nullptr;
char outOfMemoryLine[300];
std::size_t outOfMemoryLineLength = 0;

[[noreturn]] void reportOutOfMemory() {
    if (outOfMemoryReserve != nullptr) {
        std::free(outOfMemoryReserve);
        outOfMemoryReserve = nullptr;
        pm_error("%s", OUT_OF_MEMORY);
    }
    (void)platformWriteFully(platformStandardError(), outOfMemoryLine, outOfMemoryLineLength);
    pm_exit(1);
}

void prepareForOutOfMemory(const char* name) {
    if (name == nullptr)
        name = "";
    const std::size_t nameLength = std::min(std::strlen(name), sizeof outOfMemoryLine - sizeof OUT_OF_MEMORY - 3);
    std::memcpy(outOfMemoryLine, name, nameLength);
    std::memcpy(outOfMemoryLine + nameLength, ": ", 2);
    std::memcpy(outOfMemoryLine + nameLength + 2, OUT_OF_MEMORY, sizeof OUT_OF_MEMORY - 1);
    outOfMemoryLineLength = nameLength + 2 + sizeof OUT_OF_MEMORY - 1;
    outOfMemoryLine[outOfMemoryLineLength++] = '\n';
    if (outOfMemoryReserve == nullptr)
        outOfMemoryReserve = std::malloc(OUT_OF_MEMORY_RESERVE);
    std::set_new_handler(reportOutOfMemory);
}

}  // namespace

void pnm_init(int* argcP, char** argv) {
    const char* name = pm_programinfo().name;
    if (*argcP > 0 && argv[0] != nullptr) {
        // Kept whole for messages to the end of the run.
        static char given[256];
        std::string_view base = platformProgramName(argv[0]);
        if (base.empty())
            base = argv[0];
        if (!base.empty()) {
            // A control character (a line feed, an escape) would break a
            // message's one line or act on a terminal: each is shown as
            // '?'. Every other byte, UTF-8's included, is kept.
            const std::size_t length = std::min(base.size(), sizeof given - 1);
            std::transform(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(length), given, [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                return byte < 0x20 || byte == 0x7f ? '?' : c;
            });
            given[length] = '\0';
            name = given;
        }
    }
    // Started before the options are read, so that a wrong one is
    // reported under the name.
    pm_startmessages(name, false);
    prepareForOutOfMemory(name);
    imageOutputReset();

    bool quiet = false;
    int kept = 1;
    int argc = *argcP;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;  // everything from here on is the program's
        const std::size_t option = commonOption(argv[i]);
        if (option == QUIET)
            quiet = true;
        else if (option == HELP)
            printAndExit({pm_programinfo().usage});
        else if (option == VERSION)
            printAndExit({pm_programinfo().name, " ", pm_programinfo().version, "\n"});
        else
            argv[kept++] = argv[i];
    }
    for (; i < argc; ++i)
        argv[kept++] = argv[i];
    if (argc > 0) {
        argv[kept] = nullptr;
        *argcP = kept;
    }
    pm_startmessages(name, quiet);
}
