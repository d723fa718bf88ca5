#include "imagelib/harness.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "imagelib/program_info.h"
#include "tests/support/captured_fd.h"
#include "tests/support/observed_exit.h"
#include "tests/support/refused_malloc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const ProgramInfo RECORD = {"rec", "1.2", "Usage: rec [-quiet]\n"};

TEST(Init, HelpAndVersionAnswerOnTheStreamThatStandsForStandardOutput) {
    // A harness gives its own stream for standard output; the answer goes
    // there, whole, and nothing to the process's standard output. A record
    // left null, or one whose texts are null, stands for an unnamed program.
    static const ProgramInfo nulls = {nullptr, nullptr, nullptr};
    struct Case {
        const ProgramInfo* info;
        const char* option;
        std::string answer;
    };
    const Case cases[] = {
        {&RECORD, "-version", "rec 1.2\n"},
        {&RECORD, "--help", "Usage: rec [-quiet]\n"},
        {nullptr, "-version", "program \n"},
        {&nulls, "-version", "program \n"},
        {&nulls, "-help", ""},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.option) + (c.info == &RECORD ? "" : " without a record's texts");
        pm_setprograminfo(c.info);
        std::FILE* stream = scratchFile();
        ASSERT_NE(stream, nullptr);
        const int kept = dup(fileno(stream));  // pm_finish closes the stream
        pm_setstandardoutput(stream);
        std::fflush(stdout);
        CapturedFd out(STDOUT_FILENO);
        std::string name = "rec";
        std::string option = c.option;
        char* argv[] = {name.data(), option.data(), nullptr};
        int argc = 2;
        int status = -1;
        try {
            pnm_init(&argc, argv);
        } catch (const ProgramExit& exit) {
            status = exit.status;
        }
        pm_setstandardoutput(nullptr);
        EXPECT_EQ(status, 0) << what;
        EXPECT_EQ(out.finish(), "") << what;
        EXPECT_EQ(readWholeFile(kept), c.answer) << what;
    }
    pm_setprograminfo(nullptr);
    pm_startmessages("prog", false);
}

TEST(Init, AFailedAllocationEndsTheProgramWithTheOutOfMemoryMessage) {
    // new, failing, calls the handler that pnm_init sets: the library's
    // message and status, once from the memory set aside for the report,
    // and again when that has gone; and on WebAssembly, whose C++ library
    // has no exceptions and would give null, new itself refused. The line
    // is one line under a name with a line feed too, shown as '?'.
    struct Failure {
        const char* what;
        void (*fail)();
        bool setAsideAgain;  // pnm_init after it
    };
    std::vector<Failure> failures = {{"new's handler", [] { std::get_new_handler()(); }, false},
                                     {"new's handler with the reserve gone", [] { std::get_new_handler()(); }, true}};
#if defined(__wasi__) && defined(TUPLEGEN_REFUSED_MALLOC)
    failures.push_back({"new refused",
                        [] {
                            refuseNextMalloc(123457);
                            static void* volatile kept = ::operator new(123457);
                            ::operator delete(kept);
                        },
                        true});
#endif
    struct Name {
        std::string given;
        std::string shown;
    };
    for (const Name& name : {Name{"rec", "rec"}, Name{"two\nlines", "two?lines"}}) {
        std::string given = name.given;
        char* argv[] = {given.data(), nullptr};
        int argc = 1;
        pnm_init(&argc, argv);
        for (const Failure& failure : failures) {
            ASSERT_NE(std::get_new_handler(), nullptr);
            CapturedFd errors(STDERR_FILENO);
            int status = -1;
            try {
                failure.fail();
            } catch (const ProgramExit& exit) {
                status = exit.status;
            }
            EXPECT_EQ(status, 1) << failure.what;
            EXPECT_EQ(errors.finish(), name.shown + ": Out of memory\n") << failure.what;
            if (failure.setAsideAgain)
                pnm_init(&argc, argv);
        }
    }
    pm_startmessages("prog", false);
}

TEST(Init, AVectorThatNamesNoProgramLeavesTheRecordsName) {
    // No element 0, or an empty one: messages take the record's name.
    pm_setprograminfo(&RECORD);
    std::string empty;
    for (int argc : {0, 1}) {
        char* argv[] = {empty.data(), nullptr};
        if (argc == 0)
            argv[0] = nullptr;
        CapturedFd errors(STDERR_FILENO);
        pnm_init(&argc, argv);
        pm_message("named");
        pm_message("named %u", 1U);
        pm_flushmessages();
        EXPECT_EQ(errors.finish(), "rec: named\nrec: named 1\n") << argc << " elements";
    }
    pm_setprograminfo(nullptr);
    pm_startmessages("prog", false);
}

}  // namespace
