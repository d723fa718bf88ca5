#include "tests/support/expected_image.h"
#include "tests/support/expected_messages.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string noSpace = "tuplegen: Error writing to standard output: No space left on device\n";
const std::string badDescriptor = "tuplegen: Error writing to standard output: Bad file descriptor\n";

TEST(Faults, AFullDeviceOrClosedOutputEndsWithAllMessagesThenTheError) {
    struct Case {
        std::vector<std::string> arguments;
        OutputTarget target;
        std::string progress;
        std::string error;
    };
    const Case cases[] = {
        // 44 bytes in all: the only write is the final flush.
        {{"2", "1"}, OutputTarget::DevFull, expectedProgress(2, 1), noSpace},
        // Many blocks of raster, many blocks of messages.
        {{"3", "63"}, OutputTarget::DevFull, expectedProgress(3, 63), noSpace},
        {{"2", "1"}, OutputTarget::Closed, expectedProgress(2, 1), badDescriptor},
        {{"3", "63"}, OutputTarget::Closed, expectedProgress(3, 63), badDescriptor},
    };
    for (const Case& c : cases) {
        const ProgramResult result = runTuplegen(c.arguments, {.target = c.target});
        EXPECT_EQ(result.status, 1) << c.arguments[1];
        EXPECT_TRUE(result.err == c.progress + c.error) << result.err.substr(0, 200);
    }
}

#if TUPLEGEN_CAN_PRELOAD
TEST(Faults, AFailedCloseOfStandardOutputIsNeverReportedAsSuccess) {
    // The image, and -version's answer, are whole when the close fails.
    const std::string failedClose = "tuplegen: Error writing to standard output: Input/output error\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {{"-quiet", "2", "1"}, expectedHeader(2, 1) + expectedRaster(2, 1)},
        {{"-quiet", "-tupletype", "RGB", "3", "63"}, expectedHeader(3, 63, "RGB") + expectedRaster(3, 63)},
        {{"-version"}, "tuplegen " TUPLEGEN_VERSION "\n"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.preload = failingCloseLibrary();
        const ProgramResult result = runTuplegen(c.arguments, options);
        EXPECT_EQ(result.status, 1) << c.arguments[0];
        EXPECT_EQ(result.err, failedClose);
        EXPECT_TRUE(result.out == c.out) << result.out.size() << " bytes";
    }
}

TEST(Faults, ACloseInterruptedAfterClosingIsASuccess) {
    // EINTR from close: the descriptor is released and nothing was lost, so
    // the run ends as if the close had returned 0.
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"-quiet", "2", "1"}, expectedHeader(2, 1) + expectedRaster(2, 1), ""},
        {{"3", "2"}, expectedHeader(3, 2) + expectedRaster(3, 2), expectedProgress(3, 2)},
        {{"-version"}, "tuplegen " TUPLEGEN_VERSION "\n", ""},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.preload = interruptedCloseLibrary();
        const ProgramResult result = runTuplegen(c.arguments, options);
        EXPECT_EQ(result.status, 0) << c.arguments[0];
        EXPECT_EQ(result.err, c.err) << c.arguments[0];
        EXPECT_TRUE(result.out == c.out) << result.out.size() << " bytes";
    }
}
#endif

TEST(Faults, LostMessagesEndWithAFailureStatusAndTheImageWhole) {
    // Standard error on a full device: nothing can report the loss, so the
    // status does; -quiet writes no message and loses none.
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"2", "1"}, 1},
        {{"3", "63"}, 1},
        {{"-quiet", "3", "63"}, 0},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.errorsLost = true;
        const ProgramResult result = runTuplegen(c.arguments, options);
        const auto depth = static_cast<unsigned>(std::stoul(c.arguments[c.arguments.size() - 2]));
        const auto maxval = static_cast<unsigned>(std::stoul(c.arguments.back()));
        EXPECT_EQ(result.status, c.status) << c.arguments[0];
        EXPECT_TRUE(result.out == expectedHeader(depth, maxval) + expectedRaster(depth, maxval)) << c.arguments[0];
    }
}

// A scratch folder and the contents of its files.
struct Scratch {
    std::string path;
    Scratch() {
        char name[] = "/tmp/tuplegen-faults-XXXXXX";
        path = mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string read(const std::string& file) const {
        std::ifstream in(path + "/" + file, std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }
};

TEST(Faults, AReaderThatLeavesEarlyEndsTheRunBySigpipeWithMessagesWhole) {
    const Scratch scratch;
    const ProgramResult shell = runShell("(\"$TUPLEGEN\" 3 255 2>'" + scratch.path + "/err'; echo $? > '" +
                                         scratch.path + "/status') | head -c 10 > '" + scratch.path + "/out'");
    ASSERT_EQ(shell.status, 0) << shell.err;
    EXPECT_EQ(scratch.read("status"), "141\n");  // 128 + SIGPIPE
    EXPECT_EQ(scratch.read("out"), "P7\nWIDTH 1");
    EXPECT_TRUE(scratch.read("err") == expectedProgress(3, 255));
}

TEST(Faults, WithBrokenPipesIgnoredTheWriteErrorIsReported) {
    const Scratch scratch;
    const ProgramResult shell = runShell("(trap '' PIPE; \"$TUPLEGEN\" 3 255 2>'" + scratch.path +
                                         "/err'; echo $? > '" + scratch.path + "/status') | head -c 10 > /dev/null");
    ASSERT_EQ(shell.status, 0) << shell.err;
    EXPECT_EQ(scratch.read("status"), "1\n");
    EXPECT_TRUE(scratch.read("err") ==
                expectedProgress(3, 255) + "tuplegen: Error writing to standard output: Broken pipe\n");
}

TEST(Faults, ASlowReaderOfANonBlockingPipeGetsEveryByteRight) {
    // A non-blocking pipe makes the writer meet short writes and "try again"
    // while the reader takes small bites with pauses; the image is several
    // times larger than the pipe can hold.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        execl(tuplegenBinary(), tuplegenBinary(), "-quiet", "-tupletype", "RGB", "3", "127",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    std::string received;
    char bite[3001];
    ssize_t got = 0;
    while ((got = read(ends[0], bite, sizeof bite)) > 0) {
        received.append(bite, static_cast<std::size_t>(got));
        usleep(100);
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(received == expectedHeader(3, 127, "RGB") + expectedRaster(3, 127));
}

TEST(Faults, AnAddressSpaceTooSmallForTheRowGivesTheMemoryMessage) {
    // A bound of 64 MiB where one can be set, on a row of 1.5 GiB: under
    // qemu-user a binary linked at a fixed address counts the bound from its
    // end, and the space below it (256 MiB for ppc64el) is free as well. On
    // a 32-bit machine the address space itself, which holds no 3.5 GB
    // block beside the program.
    struct Case {
        std::vector<std::string> arguments;
        unsigned long long limit;
        std::string message;
    };
    const std::string largeRow =
        "tuplegen: Unable to get 1610612736 bytes of memory for a row of 134217728 tuples of 3 samples each: "
        "Cannot allocate memory\n";
    std::vector<Case> cases;
    if (addressSpaceCanBeBounded()) {
        cases.push_back({{"-quiet", "3", "511"}, 64ULL << 20, largeRow});
        cases.push_back({{"3", "511"}, 64ULL << 20, largeRow});
    }
    if (sizeof(void*) == 4)
        cases.push_back({{"-quiet", "2", "21000"},
                         0,
                         "tuplegen: Unable to get 3528336008 bytes of memory for a row of 441042001 tuples of 2 "
                         "samples each: Cannot allocate memory\n"});
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        RunOptions options;
        options.addressSpaceLimit = c.limit;
        const ProgramResult result = runTuplegen(c.arguments, options);
        EXPECT_EQ(result.status, 1) << c.arguments[1];
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out.size(), 0U);
    }
}

}  // namespace
