#include "imagelib/program_info.h"

namespace {

constexpr ProgramInfo UNNAMED_PROGRAM = {"program", "", ""};

const ProgramInfo* given = &UNNAMED_PROGRAM;

}  // namespace

void pm_setprograminfo(const ProgramInfo* info) {
    given = info != nullptr ? info : &UNNAMED_PROGRAM;
}

const ProgramInfo& pm_programinfo() {
    return *given;
}
