#include "imagelib/harness.h"
#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "tests/support/captured_fd.h"
#include "tests/support/observed_exit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(Finish, SuccessIsReportedOnlyOnceTheOutputHasLeftAndNoMessageWasLost) {
    // What a successful run ends with, in-process: standard output written
    // out and closed, then the messages' fate. A failure of the output ends
    // the program with its reason; a lost message gives status 1 alone.
    // The close itself fails when the descriptor beneath the stream was
    // closed behind its back once the bytes were out: only fclose can fail.
    // Messages go out line by line, or gathered as tuplegen has them, so
    // that the last may still be held when the program finishes.
    enum class Output { File, FullDevice, FailingClose };
    struct Case {
        const char* what;
        Output output;
        bool errorsLost;     // standard error on a full device
        bool reportMessage;  // a progress message before the end
        bool messageLast;    // reported once the output's bytes have gone out
        bool gathered;       // messages gathered rather than written as issued
        int status;          // pm_finish's result, or the error exit's
        std::string errors;  // what standard error shows
    };
    const Case cases[] = {
        {"all well", Output::File, false, true, false, false, 0, "prog: working\n"},
        {"output on a full device", Output::FullDevice, false, true, false, false, 1,
         "prog: working\nprog: Error writing to standard output: No space left on device\n"},
        {"close fails", Output::FailingClose, false, false, false, false, 1,
         "prog: Error writing to standard output: Bad file descriptor\n"},
        {"a message lost", Output::File, true, true, false, false, 1, ""},
        {"a message lost after the output went", Output::File, true, true, true, false, 1, ""},
        {"all well, the message last", Output::File, false, true, true, false, 0, "prog: working\n"},
        {"standard error full, nothing to lose", Output::File, true, false, false, false, 0, ""},
        {"a gathered message lost after the output went", Output::File, true, true, true, true, 1, ""},
        {"all well, a gathered message last", Output::File, false, true, true, true, 0, "prog: working\n"},
    };
    for (const Case& c : cases) {
        std::FILE* file = scratchFile();
        ASSERT_NE(file, nullptr);
        const int kept = dup(fileno(file));  // to read the file back once closed
        std::FILE* stream = file;
        if (c.output == Output::FullDevice) {
            std::fclose(file);
            stream = std::fopen("/dev/full", "w");
        }
        ASSERT_NE(stream, nullptr) << c.what;
        const int fullDevice = open("/dev/full", O_WRONLY);
        ASSERT_GE(fullDevice, 0);

        CapturedFd errors(STDERR_FILENO);
        if (c.errorsLost)
            pm_setmessagedescriptor(fullDevice);
        pm_startmessages("prog", false);
        if (c.gathered)
            pm_gathermessages();
        imageOutputReset();
        pm_setstandardoutput(stream);
        imageOutputStart(stream);
        imageOutputAppend("P7\n", 3);
        if (c.messageLast)
            imageOutputFlush();
        if (c.reportMessage)
            pm_message("working");
        if (c.output == Output::FailingClose) {
            imageOutputFlush();
            close(fileno(stream));
        }
        int status = -1;
        try {
            status = pm_finish();
        } catch (const ProgramExit& exit) {
            status = 10 + exit.status;  // an error exit, not a result
        }
        pm_setstandardoutput(nullptr);
        pm_setmessagedescriptor(-1);
        pm_startmessages("prog", false);
        close(fullDevice);

        const bool errorExit = c.output != Output::File;
        EXPECT_EQ(status, errorExit ? 10 + c.status : c.status) << c.what;
        EXPECT_EQ(errors.finish(), c.errors) << c.what;
        const std::string written = readWholeFile(kept);
        if (c.output == Output::File) {
            EXPECT_EQ(written, "P7\n") << c.what;
        }
    }
}

}  // namespace
