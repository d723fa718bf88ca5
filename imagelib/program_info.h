// What the library tells users about the program it serves: its name, for
// -version and for messages when the argument vector names none, its version
// and its -help text. A program hands its record over before pnm_init.
#pragma once

struct ProgramInfo {
    const char* name;
    const char* version;
    const char* usage;  // the whole -help text, ending with a line feed
};

// Makes *info the program's record; its texts must outlive the run. A null
// record, or a null text in it, stands for the unnamed program's.
void pm_setprograminfo(const ProgramInfo* info);

// The program's record; until one is handed over, a record named "program"
// with no version and no help.
const ProgramInfo& pm_programinfo();
