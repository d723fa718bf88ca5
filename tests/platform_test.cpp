#include "imagelib/platform.h"
#include "tests/support/counted_writes.h"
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
#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#if !defined(__wasi__)
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/time.h>
#endif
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
#if defined(__wasi__)
        // WebAssembly grows the memory for a block that malloc refuses.
        void* grown = platformObtainBlock(bytes, &error);
        EXPECT_NE(grown, nullptr) << bytes;
        EXPECT_EQ(error, 0) << bytes;
        platformReleaseBlock(grown);
#else
        EXPECT_EQ(platformObtainBlock(bytes, &error), nullptr) << bytes;
        EXPECT_EQ(error, ENOMEM) << bytes;
#endif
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

#if !defined(_WIN32) && !defined(__wasi__)
// What the signal handler below drains from the pipe, and where from.
// (WASI has no signals, timers or pipes.)
constexpr std::size_t DRAINED_SIZE = 512 * 1024;
unsigned char drained[DRAINED_SIZE];
std::size_t drainedCount = 0;
int drainedEnd = -1;

void drainThePipe(int) {
    const int saved = errno;
    ssize_t got = 0;
    while (drainedCount < DRAINED_SIZE &&
           (got = read(drainedEnd, drained + drainedCount, DRAINED_SIZE - drainedCount)) > 0)
        drainedCount += static_cast<std::size_t>(got);
    errno = saved;
}

TEST(Platform, AWaitOnANonBlockingPipeThatASignalInterruptsCarriesOn) {
    // A parent may leave standard output non-blocking; the write then waits
    // in poll for room, and a signal ends that wait with EINTR whether or not
    // its handler asked for restarts. Here only the handler of a repeating
    // timer empties the pipe, so every wait for room ends that way.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    drainedEnd = ends[0];
    drainedCount = 0;
    std::string data(DRAINED_SIZE, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);

    struct sigaction action {};
    action.sa_handler = drainThePipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    const itimerval every5ms{{0, 5000}, {0, 5000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every5ms, nullptr), 0);
    const int result = platformWriteFully(ends[1], data.data(), data.size());
    const itimerval stopped{};
    setitimer(ITIMER_REAL, &stopped, nullptr);
    sigaction(SIGALRM, &previous, nullptr);

    EXPECT_EQ(result, 0) << std::strerror(result);
    drainThePipe(0);  // what is left in the pipe
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(drainedCount, data.size());
    EXPECT_TRUE(std::memcmp(drained, data.data(), drainedCount) == 0);
}
#endif

#if !defined(_WIN32) && !defined(__wasi__)
TEST(Platform, AWriteToAFullNonBlockingPipeWaitsForRoomInsteadOfTryingAgain) {
    // A pipe left non-blocking and full: its reader takes nothing for a
    // while, then empties it, again and again. Each time the write finds it
    // full it must wait until there is room, so no two writes in a row find
    // it full; a loop that tried again at once would find it full
    // thousands of times in each pause.
#if defined(TUPLEGEN_COUNTED_WRITES)
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    const std::string filler(4096, 'f');
    while (write(ends[1], filler.data(), filler.size()) > 0) {
    }
    const std::size_t held = [&] {
        std::size_t bytes = 0;
        char part[4096];
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        for (ssize_t got; (got = read(ends[0], part, sizeof part)) > 0;)
            bytes += static_cast<std::size_t>(got);
        fcntl(ends[0], F_SETFL, 0);
        return bytes;
    }();
    while (write(ends[1], filler.data(), filler.size()) > 0) {
    }
    const std::string data(4 * held, 'd');
    std::size_t taken = 0;
    std::thread reader([&] {
        char part[65536];
        while (taken < held + data.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const ssize_t got = read(ends[0], part, sizeof part);
            if (got <= 0)
                return;
            taken += static_cast<std::size_t>(got);
        }
    });
    countWritesTo(ends[1]);
    const int result = platformWriteFully(ends[1], data.data(), data.size());
    const CountedWrites counts = countedWrites();
    countWritesTo(-1);
    reader.join();
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(result, 0) << std::strerror(result);
    EXPECT_EQ(taken, held + data.size());
    EXPECT_GE(counts.calls, 2U);
    EXPECT_LE(counts.mostFullInARow, 1U) << counts.calls << " writes";
#else
    GTEST_SKIP() << "this linker can't wrap write";
#endif
}
#endif

#if defined(__wasi__)
TEST(Platform, ABlockPastMallocsReachIsGrownAndOnePastTheMemorysIsRefused) {
    // The C library's malloc gives nothing of 2 GiB or more; a 32-bit
    // memory holds up to 4 GiB. The block's first and last bytes are
    // touched, no more, so the host commits a few pages of it.
    const std::size_t large = (std::size_t{1} << 31) + 4096;
    int error = 0;
    auto* block = static_cast<unsigned char*>(platformObtainBlock(large, &error));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(error, 0);
    block[0] = 1;
    block[large - 1] = 2;
    EXPECT_EQ(block[0] + block[large - 1], 3);
    // What is left of 4 GiB is less than 2 GiB now.
    EXPECT_EQ(platformObtainBlock(large, &error), nullptr);
    EXPECT_EQ(error, ENOMEM);
    platformReleaseBlock(block);
    // A small block still comes from malloc, apart from the grown one.
    void* small = platformObtainBlock(64, &error);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(static_cast<unsigned char*>(small) + 64 <= block ||
                static_cast<unsigned char*>(small) >= block + large);
    platformReleaseBlock(small);
}
#endif

#if defined(__wasi__) && defined(TUPLEGEN_REFUSED_MALLOC)
TEST(Platform, EveryGrownBlockIsRememberedAndAReleasedOneIsReused) {
    // A row of 2.25 GiB is grown; then one of what the memory has left,
    // which malloc refuses; the first released, a second row of 2.25 GiB
    // gets its pages (no memory is left to grow by), and so on. Only the
    // blocks' ends are touched.
    constexpr std::size_t PAGE = 64 * 1024;
    const std::size_t large = (std::size_t{9} << 28);
    int error = 0;
    auto* first = static_cast<unsigned char*>(platformObtainBlock(large, &error));
    ASSERT_NE(first, nullptr);
    const std::size_t left = (65536 - __builtin_wasm_memory_size(0)) * PAGE;
    ASSERT_GT(left, PAGE);
    refuseNextMalloc(left);
    auto* second = static_cast<unsigned char*>(platformObtainBlock(left, &error));
    ASSERT_NE(second, nullptr) << std::strerror(error);
    EXPECT_TRUE(second >= first + large || second + left <= first);
    first[0] = 1;
    second[left - 1] = 2;

    platformReleaseBlock(first);
    auto* again = static_cast<unsigned char*>(platformObtainBlock(large, &error));
    ASSERT_NE(again, nullptr) << "a released grown block isn't reused: " << std::strerror(error);
    EXPECT_EQ(again, first);
    again[large - 1] = 3;

    platformReleaseBlock(second);
    refuseNextMalloc(left);
    auto* secondAgain = static_cast<unsigned char*>(platformObtainBlock(left, &error));
    EXPECT_EQ(secondAgain, second);
    EXPECT_EQ(second[left - 1], 2);
    EXPECT_EQ(again[large - 1], 3);
    platformReleaseBlock(again);
    platformReleaseBlock(secondAgain);
    // Neither went to free(), which would have taken its pages for its own
    // heap: a small block still comes from apart from both.
    auto* small = static_cast<unsigned char*>(platformObtainBlock(64, &error));
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(small + 64 <= first || small >= first + large);
    EXPECT_TRUE(small + 64 <= second || small >= second + left);
    platformReleaseBlock(small);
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
