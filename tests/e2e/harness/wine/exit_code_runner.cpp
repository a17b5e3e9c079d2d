// Runs the Windows program whose command line follows its own, with its own
// standard handles, and ends with that program's exit code: what Windows
// reports for it, and what a script on Windows sees.
//
// Wine's own exit status of the program's process is not that: once the
// last Windows thread of a process has ended, Wine's server gives the Unix
// process a second to be gone and then sends SIGKILL, and a GL program's
// Unix exit (the driver's threads joined, its libraries unloaded) can take
// longer than that on a loaded machine. This runner loads no GL and has
// little to undo when it ends.
//
// Its own failures: 2, given nothing to run; 3, the program could not be
// started; 4, its end or its exit code could not be learned.

#include <windows.h>

namespace {

// The command line after its first word, the runner's own name.
wchar_t *afterFirstWord(wchar_t *line)
{
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') {
            ++line;
        }
        if (*line == L'"') {
            ++line;
        }
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t') {
            ++line;
        }
    }
    while (*line == L' ' || *line == L'\t') {
        ++line;
    }
    return line;
}

} // namespace

int main()
{
    wchar_t *command = afterFirstWord(GetCommandLineW());
    if (*command == L'\0') {
        return 2;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &started) == 0) {
        return 3;
    }
    CloseHandle(started.hThread);
    DWORD code = 4;
    if (WaitForSingleObject(started.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        GetExitCodeProcess(started.hProcess, &code) == 0) {
        code = 4;
    }
    CloseHandle(started.hProcess);
    return static_cast<int>(code);
}
