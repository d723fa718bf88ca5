#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "imagelib/platform.h"
#include "imagelib/program_exit.h"
#include "imagelib/program_info.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

// The common option that the text names, with one or two dashes, whole or
// shortened to a prefix that only it has; or nullptr. A lone dash and a
// negative number name none.
const char* commonOption(const char* text) {
    static const char* const names[] = {"quiet", "help", "version"};
    if (text[0] != '-')
        return nullptr;
    const char* name = text + (text[1] == '-' ? 2 : 1);
    const std::size_t length = std::strlen(name);
    if (length == 0)
        return nullptr;
    const char* found = nullptr;
    for (const char* candidate : names) {
        if (std::strncmp(name, candidate, length) != 0)
            continue;
        if (found != nullptr)
            return nullptr;  // shared by two: left for the option parser to report
        found = candidate;
    }
    return found;
}

// -help and -version answer on standard output, checked like the image.
[[noreturn]] void printAndExit(std::initializer_list<const char*> texts) {
    imageOutputStart(stdout);
    for (const char* text : texts)
        imageOutputAppend(text, std::strlen(text));
    imageOutputFlush();
    pm_exit(0);
}

// Messages gathered for a redirected standard error go out at a normal end.
void flushMessagesAtExit() {
    pm_flushmessages();
}

}  // namespace

void pnm_init(int* argcP, char** argv) {
    const char* name = pm_programinfo.name;
    if (*argcP > 0 && argv[0] != nullptr) {
        // Kept whole for messages to the end of the run.
        static char given[256];
        std::string_view base = platformProgramName(argv[0]);
        if (base.empty())
            base = argv[0];
        if (!base.empty()) {
            const std::size_t length = std::min(base.size(), sizeof given - 1);
            std::memcpy(given, base.data(), length);
            given[length] = '\0';
            name = given;
        }
    }
    pm_startmessages(name, false);
    imageOutputReset();

    static bool exitHandlerSet = false;
    if (!exitHandlerSet) {
        std::atexit(flushMessagesAtExit);
        exitHandlerSet = true;
    }

    bool quiet = false;
    int kept = 1;
    int argc = *argcP;
    int i = 1;
    for (; i < argc; ++i) {
        const char* option = commonOption(argv[i]);
        if (std::strcmp(argv[i], "--") == 0)
            break;  // everything from here on is the program's
        if (option == nullptr)
            argv[kept++] = argv[i];
        else if (std::strcmp(option, "quiet") == 0)
            quiet = true;
        else if (std::strcmp(option, "help") == 0)
            printAndExit({pm_programinfo.usage});
        else
            printAndExit({name, " ", pm_programinfo.version, "\n"});
    }
    for (; i < argc; ++i)
        argv[kept++] = argv[i];
    if (argc > 0) {
        argv[kept] = nullptr;
        *argcP = kept;
    }
    pm_startmessages(name, quiet);
}
