// A Windows parent that starts a program with no standard output handle at
// all, as a service or a GUI program may: the program's C runtime then has
// no descriptor for standard output. Standard input and error are this
// program's own; the exit status is the program's.
//
// Usage: without_standard_output PROGRAM [ARGUMENT...]
#include <string>

#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 125;
    std::string command;
    for (int i = 1; i < argc; ++i)
        command += std::string(i > 1 ? " " : "") + "\"" + argv[i] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nullptr;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started) == 0)
        return 126;
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return static_cast<int>(status);
}
