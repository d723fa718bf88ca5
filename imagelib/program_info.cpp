#include "imagelib/program_info.h"

namespace {

constexpr ProgramInfo UNNAMED_PROGRAM = {"program", "", ""};

// A copy of the record handed over, with the unnamed program's text in
// place of each it left null, so that every reader may take every field.
ProgramInfo given = UNNAMED_PROGRAM;

}  // namespace

void pm_setprograminfo(const ProgramInfo* info) {
    given = info != nullptr ? *info : UNNAMED_PROGRAM;
    if (given.name == nullptr)
        given.name = UNNAMED_PROGRAM.name;
    if (given.version == nullptr)
        given.version = UNNAMED_PROGRAM.version;
    if (given.usage == nullptr)
        given.usage = UNNAMED_PROGRAM.usage;
}

const ProgramInfo& pm_programinfo() {
    return given;
}
