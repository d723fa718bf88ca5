// What tuplefold tells users about itself: its name, version and -help text.
#pragma once

#include "imagelib/program_info.h"

extern const ProgramInfo tuplefoldProgramInfo;
