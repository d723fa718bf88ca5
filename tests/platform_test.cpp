#include "imagelib/platform.h"
#include "tests/support/refused_malloc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include "imagelib/platform_windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

TEST(Platform, TheProgramNameIsThePathsLastPartWithoutTheExecutableSuffix) {
    struct Case {
        std::string_view path;
        std::string_view name;
    };
#if defined(_WIN32)
    // Either separator and a drive letter; ".exe" in any case goes, and the
    // name keeps the case it was typed in.
    const Case cases[] = {
        {"tuplegen.exe", "tuplegen"},
        {"TUPLEGEN.EXE", "TUPLEGEN"},
        {"TupleGen.Exe", "TupleGen"},
        {"C:\\tools\\tuplegen.exe", "tuplegen"},
        {"C:tuplegen.exe", "tuplegen"},
        {"C:/tools/bin/tg.EXE", "tg"},
        {"tools\\tuplegen", "tuplegen"},
        {"tools\\", ""},
        {"tuplegen.exe.txt", "tuplegen.exe.txt"},
        {".exe", ".exe"},
    };
#else
    // Only '/' separates; a backslash, a colon and ".exe" are part of a name.
    const Case cases[] = {
        {"tuplegen", "tuplegen"},
        {"/usr/bin/tuplegen", "tuplegen"},
        {"./build/release/TUPLEGEN", "TUPLEGEN"},
        {"bin/tuplegen.exe", "tuplegen.exe"},
        {"C:\\tools\\tuplegen", "C:\\tools\\tuplegen"},
        {"tools/", ""},
    };
#endif
    for (const Case& c : cases)
        EXPECT_EQ(platformProgramName(c.path), c.name) << c.path;
}

TEST(Platform, ABlockThatCantBeHadGivesNoBlockAndTheSystemsReason) {
#if defined(TUPLEGEN_REFUSED_MALLOC)
    // Rows of every size below 2 MiB, where a block comes from malloc, the
    // smallest included; a block of the same size is had once memory is.
    for (const std::size_t bytes : {std::size_t{4}, std::size_t{4096}, std::size_t{2 * 1024 * 1024 - 4}}) {
        int error = 0;
        refuseNextMalloc(bytes);
        EXPECT_EQ(platformObtainBlock(bytes, &error), nullptr) << bytes;
        EXPECT_EQ(error, ENOMEM) << bytes;
        void* block = platformObtainBlock(bytes, &error);
        EXPECT_NE(block, nullptr) << bytes;
        EXPECT_EQ(error, 0) << bytes;
        platformReleaseBlock(block);
    }
#else
    GTEST_SKIP() << "this linker can't wrap malloc";
#endif
}

#if defined(_WIN32)
TEST(Platform, AFailedWriteGivesTheReasonThatItsSystemCodeStandsFor) {
    struct Case {
        unsigned long code;
        int error;
    };
    const Case cases[] = {
        {ERROR_NO_DATA, EPIPE},             // the reader has gone, as Windows says it
        {ERROR_PIPE_NOT_CONNECTED, EPIPE},  // the same, as Wine says it
        {ERROR_BROKEN_PIPE, EPIPE},
        {ERROR_DISK_FULL, ENOSPC},
        {ERROR_HANDLE_DISK_FULL, ENOSPC},
        {ERROR_INVALID_HANDLE, EBADF},
        {ERROR_ACCESS_DENIED, EBADF},
        {ERROR_NOT_ENOUGH_MEMORY, EIO},  // any other code
    };
    for (const Case& c : cases)
        EXPECT_EQ(platformErrnoOfWriteFailure(c.code), c.error) << c.code;
}

TEST(Platform, TheNulDeviceIsNoTerminal) {
    // The runtime's _isatty holds for every character device; messages to
    // NUL are gathered like those to a file.
    const int nul = _open("NUL", _O_WRONLY);
    ASSERT_GE(nul, 0);
    EXPECT_FALSE(platformIsTerminal(nul));
    _close(nul);
}
#endif

#if defined(F_GETPIPE_SZ) && !defined(TUPLEGEN_PLAIN_POSIX)
TEST(Platform, APipeIsWidenedForLargeWritesButNeverNarrowed) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_LT(fcntl(ends[1], F_GETPIPE_SZ), 1 << 20);
    platformAdviseLargeWrites(ends[1], 1 << 20);
    EXPECT_EQ(fcntl(ends[1], F_GETPIPE_SZ), 1 << 20);
    // A parent's wider pipe stays as it is for smaller writes.
    platformAdviseLargeWrites(ends[1], 64 << 10);
    EXPECT_EQ(fcntl(ends[1], F_GETPIPE_SZ), 1 << 20);
    close(ends[0]);
    close(ends[1]);
}
#endif

}  // namespace
