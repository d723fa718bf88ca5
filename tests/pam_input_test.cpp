// The PAM reader in-process, on a pipe that the test fills: what a program
// on the library may ask of the raster, and what is left in the stream for
// whoever reads it next.
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "tests/support/captured_fd.h"
#include "tests/support/observed_exit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

TEST(PamInput, AReadPastTheRastersEndIsRefusedAndTakesNothing) {
    // 2 x 1 tuples of depth 3 and maxval 3, then the start of another
    // image. A program that asks for more of the raster than is left is at
    // fault, and is told so before anything is read: the rest of the
    // raster can still be read, and the next image is still there.
    const std::string raster("\x00\x01\x02\x03\x02\x01", 6);
    const std::string image = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 3\nENDHDR\n" + raster;
    const std::string next = "P7\nWIDTH 1\n";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string both = image + next;
    ASSERT_EQ(write(ends[1], both.data(), both.size()), static_cast<ssize_t>(both.size()));
    close(ends[1]);
    std::FILE* stream = fdopen(ends[0], "rb");
    ASSERT_NE(stream, nullptr);

    pm_startmessages("prog", false);
    ImageDescription description{};
    pnm_readpaminit(stream, &description);
    ASSERT_EQ(pnm_rasterbytes(&description), 6U);
    char got[8] = {};
    pnm_readpamraster(&description, got, 2);
    int status = -1;
    CapturedFd errors(STDERR_FILENO);
    try {
        pnm_readpamraster(&description, got + 2, 5);
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors.finish(), "prog: INTERNAL ERROR: a read of 5 bytes of the raster, which has 4 left\n");
    pnm_readpamraster(&description, got + 2, 4);
    EXPECT_EQ(std::string(got, 6), raster);

    char rest[64] = {};
    std::string left;
    ssize_t count = 0;
    while ((count = read(ends[0], rest, sizeof rest)) > 0)
        left.append(rest, static_cast<std::size_t>(count));
    EXPECT_EQ(left, next);
    std::fclose(stream);
}

}  // namespace
