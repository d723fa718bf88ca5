#include "imagelib/messages.h"
#include "imagelib/imagelib.h"
#include "tests/support/captured_fd.h"
#include "tests/support/observed_exit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

template <typename Report>
std::string captured(bool quiet, Report report) {
    pm_startmessages("prog", quiet);
    CapturedFd errors(STDERR_FILENO);
    report();
    pm_flushmessages();
    return errors.finish();
}

TEST(Messages, FormatsEachMessageAsOneLine) {
    const std::string out = captured(false, [] {
        pm_message("plain");
        pm_message("%u and %d and %d", 4294967295U, INT_MIN, 0);
        pm_message("'%s' %% %s", "text", "");
        // Conversions beyond the simple ones.
        pm_message("[%5d] [%-3s] [%.*s] [%zu] [%x]", 42, "a", 2, "abcdef", static_cast<std::size_t>(7), 255U);
        // A line break in the text would split the message.
        pm_message("quoted '%s'", "two\nlines\r");
    });
    EXPECT_EQ(out,
              "prog: plain\n"
              "prog: 4294967295 and -2147483648 and 0\n"
              "prog: 'text' % \n"
              "prog: [   42] [a  ] [ab] [7] [ff]\n"
              "prog: quoted 'two\\nlines\\r'\n");
}

TEST(Messages, KeepsOrderAndWholenessAcrossManyAndLongMessages) {
    const std::string longText(200000, 'x');
    std::string expected;
    const std::string out = captured(false, [&] {
        for (unsigned i = 0; i < 5000; ++i)
            pm_message("message %u", i);
        pm_message("%s", longText.c_str());
        pm_message("after");
    });
    for (unsigned i = 0; i < 5000; ++i)
        expected += "prog: message " + std::to_string(i) + "\n";
    expected += "prog: " + longText + "\nprog: after\n";
    EXPECT_TRUE(out == expected);
}

TEST(Messages, ALineThatEndsAtTheBuffersLastByteOrJustPastItIsWhole) {
    // The gathered buffer is filled so that the next line's text is the free
    // room exactly, one byte less or one byte more; it and a line after it
    // come out whole. Both ways of making a line: formatting it, and a line
    // kept ready for a format with one %u.
    struct Case {
        std::size_t lineLength;  // of the line after the filler, "prog: " to '\n'
        bool ready;
    };
    const Case cases[] = {{100 + 7, false}, {std::string("prog: n=5\n").size(), true}};
    for (const Case& c : cases) {
        for (const int delta : {-1, 0, 1}) {
            // Free room after the filler: the line, without its line feed,
            // plus delta.
            const std::size_t room = static_cast<std::size_t>(static_cast<long>(c.lineLength) - 1 + delta);
            const std::string filler(MESSAGE_BUFFER_SIZE - room - 7, 'f');
            const std::string text(c.lineLength - 7, 't');
            const std::string out = captured(false, [&] {
                pm_message("%s", filler.c_str());
                if (c.ready)
                    pm_message("n=%u", 5U);
                else
                    pm_message("%s", text.c_str());
                pm_message("after");
            });
            const std::string line = c.ready ? "prog: n=5\n" : "prog: " + text + "\n";
            EXPECT_TRUE(out == "prog: " + filler + "\n" + line + "prog: after\n")
                << (c.ready ? "ready" : "formatted") << " delta " << delta << ", " << out.size() << " bytes";
        }
    }
}

TEST(Messages, ReadyLinesFollowTheirFormatValueAndName) {
    const std::string longName(300, 'n');
    std::string expected;
    std::string out = captured(false, [&] {
        for (unsigned value : {0U, 1U, 0U, 9U, 10U, 63U, 64U, 65U, 1000U, 4294967295U, 1U})
            pm_message("called for nextplane=%u", value);
        // Another format, one with text after the value, then the first again.
        pm_message("%u planes", 3U);
        pm_message("%u planes", 3U);
        pm_message("called for nextplane=%u", 2U);
        // Not kept ready: a width, a second conversion, a percent sign.
        pm_message("[%3u]", 7U);
        pm_message("%u of %u", 1U, 2U);
        pm_message("%u%%", 50U);
    });
    for (const char* value : {"0", "1", "0", "9", "10", "63", "64", "65", "1000", "4294967295", "1"})
        expected += std::string("prog: called for nextplane=") + value + "\n";
    expected += "prog: 3 planes\nprog: 3 planes\nprog: called for nextplane=2\n";
    expected += "prog: [  7]\nprog: 1 of 2\nprog: 50%\n";
    EXPECT_EQ(out, expected);

    // A new name takes the place of the old in lines already made, and a
    // name too long to keep a line of ready is used whole.
    for (const std::string& name : {std::string("other"), longName}) {
        pm_startmessages(name.c_str(), false);
        CapturedFd errors(STDERR_FILENO);
        pm_message("called for nextplane=%u", 1U);
        pm_message("called for nextplane=%u", 70U);
        pm_flushmessages();
        EXPECT_EQ(errors.finish(), name + ": called for nextplane=1\n" + name + ": called for nextplane=70\n");
    }
}

// The progress line that a name and a value give, stated from the format.
std::string progressLine(const std::string& name, unsigned value) {
    return name + ": permuteHigherPlanes() called for nextplane=" + std::to_string(value) + "\n";
}

TEST(Messages, NamesOfEveryLengthTheLibraryKeepsBeginEveryProgressLine) {
    // pnm_init keeps names of up to 255 bytes. Each value's line is made,
    // then reported again from what was made; the values run past those
    // whose lines are kept. An 81-byte name makes 129-byte lines.
    for (const std::size_t length : {1U, 80U, 81U, 200U, 255U}) {
        std::string name(length, 'n');
        name.back() = 'z';
        std::string path = "/some/where/" + name;
        char* argv[] = {path.data(), nullptr};
        int argc = 1;
        CapturedFd errors(STDERR_FILENO);
        pnm_init(&argc, argv);
        std::string expected;
        for (int pass = 0; pass < 2; ++pass) {
            for (unsigned value = 0; value < 70; ++value) {
                pm_message("permuteHigherPlanes() called for nextplane=%u", value);
                expected += progressLine(name, value);
            }
        }
        pm_flushmessages();
        EXPECT_TRUE(errors.finish() == expected) << "a name of " << length << " bytes";
    }
    pm_startmessages("prog", false);
}

TEST(Messages, AFormatBuiltAgainInOneBufferGivesItsOwnLines) {
    // A program of its own may build its formats at run time in one buffer:
    // each message follows the text the format holds when it is reported.
    // (The formats are not literals, which is the point.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    char format[64];
    const std::string out = captured(false, [&] {
        for (const char* plane : {"red", "green", "blue", "red"}) {
            std::snprintf(format, sizeof format, "%s plane %%u", plane);
            pm_message(format, 1U);
            pm_message(format, 70U);
        }
        std::strcpy(format, "file %s");
        pm_message(format, "x.pam");
        std::strcpy(format, "%u files");
        pm_message(format, 2U);
        // The same text as a literal, then in the buffer again.
        pm_message("%u files", 3U);
        pm_message(format, 4U);
    });
#pragma GCC diagnostic pop
    EXPECT_EQ(out,
              "prog: red plane 1\nprog: red plane 70\nprog: green plane 1\nprog: green plane 70\n"
              "prog: blue plane 1\nprog: blue plane 70\nprog: red plane 1\nprog: red plane 70\n"
              "prog: file x.pam\nprog: 2 files\nprog: 3 files\nprog: 4 files\n");
    EXPECT_EQ(out.find('\0'), std::string::npos);
}

TEST(Messages, AListOfValuesGivesALineAValueWhateverCameBefore) {
    // pm_literalmessagevalues is pm_message once a value: the same list
    // again, the list changed in place, another format or name between, a
    // list too long to keep (more lines, or more bytes, than a run holds).
    const char* const planes = "called for nextplane=%u";
    const char* const files = "%u files";
    std::vector<unsigned> list = {3, 4, 5, 5, 4, 70, 0, 4294967295U};
    const std::vector<unsigned> manyLines(1500, 7);
    const std::vector<unsigned> manyBytes(800, 4294967295U);
    struct Step {
        const char* name;  // the channel started anew with it, or the same
        const char* format;
        const std::vector<unsigned>* values;
        unsigned changed;  // list[1] before the step; 0 for as it was
    };
    const Step steps[] = {
        {nullptr, planes, &list, 0},      {nullptr, planes, &list, 0},      {nullptr, planes, &list, 9},
        {nullptr, files, &list, 0},       {nullptr, planes, &list, 0},      {"other", planes, &list, 0},
        {nullptr, planes, &list, 63},     {nullptr, planes, &manyLines, 0}, {nullptr, planes, &list, 0},
        {nullptr, planes, &manyBytes, 0}, {nullptr, files, &list, 0},
    };
    std::string expected;
    pm_startmessages("prog", false);
    CapturedFd errors(STDERR_FILENO);
    pm_literalmessagevalues(planes, list.data(), 0);
    std::string name = "prog";
    for (const Step& step : steps) {
        if (step.name != nullptr) {
            pm_startmessages(step.name, false);
            name = step.name;
        }
        if (step.changed != 0)
            list[1] = step.changed;
        pm_literalmessagevalues(step.format, step.values->data(), step.values->size());
        // One message between lists, of a value the list does not hold.
        pm_literalmessagevalue(step.format, 12);
        const auto line = [&](unsigned value) {
            std::string text = step.format;
            return name + ": " + text.replace(text.find("%u"), 2, std::to_string(value)) + "\n";
        };
        for (const unsigned value : *step.values)
            expected += line(value);
        expected += line(12);
    }
    pm_startmessages("prog", true);
    pm_literalmessagevalues(planes, list.data(), list.size());
    pm_flushmessages();
    EXPECT_TRUE(errors.finish() == expected);
    pm_startmessages("prog", false);
}

TEST(Messages, AProgressFormatWithALineBreakStaysOneLine) {
    const std::string out = captured(false, [] {
        pm_message("two\nlines %u", 3U);
        pm_message("two\nlines %u", 3U);
        pm_message("%u\r", 4U);
        pm_message("%u", 5U);
    });
    EXPECT_EQ(out, "prog: two\\nlines 3\nprog: two\\nlines 3\nprog: 4\\r\nprog: 5\n");
}

TEST(Messages, LongestFormatsAndNamesKeepTheirLines) {
    // A 255-byte name with formats whose longest line (ten digits) comes
    // to the room a ready line has, or just past it: every line whole and
    // right.
    const std::string name(255, 'n');
    for (const std::size_t text : {200U, 220U, 243U, 244U, 245U, 300U}) {
        const std::string format = std::string(text, 't') + "%u";
        pm_startmessages(name.c_str(), false);
        CapturedFd errors(STDERR_FILENO);
        std::string expected;
        for (const unsigned value : {0U, 5U, 5U, 4294967295U, 0U, 63U, 64U, 4294967295U, 0U}) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            pm_message(format.c_str(), value);
#pragma GCC diagnostic pop
            expected += name + ": " + std::string(text, 't') + std::to_string(value) + "\n";
        }
        pm_flushmessages();
        EXPECT_TRUE(errors.finish() == expected) << text << " bytes of text";
    }
    pm_startmessages("prog", false);
}

TEST(Messages, AnEmptyNameGivesTheTextAlone) {
    pm_startmessages("", false);
    CapturedFd errors(STDERR_FILENO);
    pm_message("plain");
    pm_message("n=%u", 1U);
    pm_message("n=%u", 1U);
    pm_message("quoted '%s'", "a\nb");
    try {
        pm_error("failed");
    } catch (const ProgramExit&) {
    }
    EXPECT_EQ(errors.finish(), "plain\nn=1\nn=1\nquoted 'a\\nb'\nfailed\n");
    pm_startmessages("prog", false);
}

TEST(Messages, StartingTheChannelOrMovingItWritesOutWhatWasGathered) {
    // What was gathered goes where it was reported, under its own run's
    // name, before the channel changes.
    std::FILE* other = scratchFile();
    ASSERT_NE(other, nullptr);
    const int kept = dup(fileno(other));
    {
        CapturedFd errors(STDERR_FILENO);
        pm_startmessages("first", false);
        pm_message("before the start");
        pm_startmessages("second", false);
        EXPECT_EQ(errors.finish(), "first: before the start\n");
    }
    {
        CapturedFd errors(STDERR_FILENO);
        pm_message("before the move");
        pm_setmessagedescriptor(fileno(other));
        EXPECT_EQ(errors.finish(), "second: before the move\n");
    }
    pm_message("after the move");
    pm_setmessagedescriptor(-1);
    std::fclose(other);
    EXPECT_EQ(readWholeFile(kept), "second: after the move\n");
    pm_startmessages("prog", false);
}

TEST(Messages, QuietDropsMessagesButNotErrors) {
    int status = -1;
    const std::string out = captured(true, [&] {
        pm_message("dropped");
        try {
            pm_error("failed: %s", "reason");
        } catch (const ProgramExit& exit) {
            status = exit.status;
        }
    });
    EXPECT_EQ(out, "prog: failed: reason\n");
    EXPECT_EQ(status, 1);
}

}  // namespace
