// What the library tells users about the program it serves. Each program
// defines the one record below; the library reads it for -help, -version and
// as the name to use when the argument vector gives none.
#pragma once

struct ProgramInfo {
    const char* name;
    const char* version;
    const char* usage;  // the whole -help text, ending with a line feed
};

extern const ProgramInfo pm_programinfo;
