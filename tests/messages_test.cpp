#include "imagelib/messages.h"
#include "imagelib/imagelib.h"
#include "imagelib/program_info.h"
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

// The two ways a program may have its messages go out: each one written
// when issued, or gathered (as tuplegen asks).
enum class Way { LineByLine, Gathered };
constexpr Way WAYS[] = {Way::LineByLine, Way::Gathered};

const char* wayName(Way way) {
    return way == Way::Gathered ? "gathered" : "line by line";
}

void startMessages(const char* name, bool quiet, Way way) {
    pm_startmessages(name, quiet);
    if (way == Way::Gathered)
        pm_gathermessages();
}

// What standard error shows of the messages that `report` issues.
template <typename Report>
std::string captured(Way way, bool quiet, Report report) {
    CapturedFd errors(STDERR_FILENO);
    startMessages("prog", quiet, way);
    report();
    pm_flushmessages();
    std::string shown = errors.finish();
    pm_startmessages("prog", false);
    return shown;
}

// The line of a message whose text is `text`, stated plainly: the name, a
// colon and a space (nothing for an empty name), the text with its line
// breaks shown as \n and \r, a line feed.
std::string lineOf(const std::string& name, const std::string& text) {
    std::string line = name.empty() ? "" : name + ": ";
    for (const char c : text)
        line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    return line + "\n";
}

// The text of a format with one %u, for the value.
std::string valueText(const std::string& format, unsigned value) {
    std::string text = format;
    return text.replace(text.find("%u"), 2, std::to_string(value));
}

TEST(Messages, FormatsEachMessageAsOneLine) {
    for (const Way way : WAYS) {
        const std::string out = captured(way, false, [] {
            pm_message("plain");
            pm_message("%u and %d and %d", 4294967295U, INT_MIN, 0);
            pm_message("'%s' %% %s", "text", "");
            // Conversions beyond the simple ones.
            pm_message("[%5d] [%-3s] [%.*s] [%zu] [%x]", 42, "a", 2, "abcdef", static_cast<std::size_t>(7), 255U);
            // A line break in the text would split the message.
            pm_message("quoted '%s'", "two\nlines\r");
            pm_message("two\nlines %u", 3U);
            pm_message("two\nlines %u", 3U);
            pm_message("%u\r", 4U);
            pm_message("%u", 5U);
        });
        EXPECT_EQ(out,
                  "prog: plain\n"
                  "prog: 4294967295 and -2147483648 and 0\n"
                  "prog: 'text' % \n"
                  "prog: [   42] [a  ] [ab] [7] [ff]\n"
                  "prog: quoted 'two\\nlines\\r'\n"
                  "prog: two\\nlines 3\nprog: two\\nlines 3\nprog: 4\\r\nprog: 5\n")
            << wayName(way);
    }
}

TEST(Messages, KeepsOrderAndWholenessAcrossManyAndLongMessages) {
    const std::string longText(200000, 'x');
    std::string expected;
    for (unsigned i = 0; i < 5000; ++i)
        expected += "prog: message " + std::to_string(i) + "\n";
    expected += "prog: " + longText + "\nprog: after\n";
    for (const Way way : WAYS) {
        const std::string out = captured(way, false, [&] {
            for (unsigned i = 0; i < 5000; ++i)
                pm_message("message %u", i);
            pm_message("%s", longText.c_str());
            pm_message("after");
        });
        EXPECT_TRUE(out == expected) << wayName(way);
    }
}

TEST(Messages, LinesAtTheEdgesOfTheGatheredBufferAreWhole) {
    // A first line fills the gathered buffer so that a given number of
    // bytes is left free: around the next line's length, and around the
    // length of the name's prefix alone. The next line, made by formatting
    // or kept ready (a format with one %u), and one after it come out
    // whole. The names are short and long.
    for (const std::string& name : {std::string("prog"), std::string(200, 'n')}) {
        const std::size_t prefix = name.size() + 2;
        struct Next {
            std::string format;  // with one %u, or plain
            std::string text;    // the line's text
        };
        const Next nexts[] = {{"n=%u", "n=5"}, {"%s", std::string(100, 't')}, {"%s", ""}};
        for (const Next& next : nexts) {
            const std::size_t line = prefix + next.text.size() + 1;
            for (const std::size_t around : {line, prefix}) {
                for (const std::size_t room : {around - 1, around, around + 1}) {
                    const std::string filler(MESSAGE_BUFFER_SIZE - room - prefix - 1, 'f');
                    CapturedFd errors(STDERR_FILENO);
                    startMessages(name.c_str(), false, Way::Gathered);
                    pm_message("%s", filler.c_str());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                    if (next.format == "%s")
                        pm_message("%s", next.text.c_str());
                    else
                        pm_message(next.format.c_str(), 5U);
#pragma GCC diagnostic pop
                    pm_message("after");
                    pm_flushmessages();
                    EXPECT_TRUE(errors.finish() ==
                                lineOf(name, filler) + lineOf(name, next.text) + lineOf(name, "after"))
                        << name.size() << "-byte name, " << room << " bytes free before \"" << next.text << "\"";
                }
            }
        }
    }
    pm_startmessages("prog", false);
}

TEST(Messages, LinesOfEveryLengthAroundAKiBAreWhole) {
    // Lines of 1,000 to 1,050 bytes, made with names that leave the text
    // no room, one byte, or plenty, under names up to 1,030 bytes: each
    // line whole, its last byte included.
    for (const Way way : WAYS) {
        for (const std::size_t nameLength : {0U, 5U, 1019U, 1020U, 1021U, 1022U, 1023U, 1030U}) {
            const std::string name(nameLength, 'n');
            const std::size_t prefix = nameLength == 0 ? 0 : nameLength + 2;
            CapturedFd errors(STDERR_FILENO);
            startMessages(name.c_str(), false, way);
            std::string expected;
            for (std::size_t line = 1000; line <= 1050; ++line) {
                if (line < prefix + 1)
                    continue;
                std::string text(line - prefix - 1, 't');
                if (!text.empty())
                    text.back() = 'z';
                pm_message("%s", text.c_str());
                expected += lineOf(name, text);
            }
            pm_message("%s", "");
            expected += lineOf(name, "");
            pm_flushmessages();
            EXPECT_TRUE(errors.finish() == expected) << nameLength << "-byte name, " << wayName(way);
        }
    }
    pm_startmessages("prog", false);
}

TEST(Messages, ReadyLinesFollowTheirFormatValueAndName) {
    const std::string longName(300, 'n');
    std::string expected;
    for (const char* value : {"0", "1", "0", "9", "10", "63", "64", "65", "1000", "4294967295", "1"})
        expected += std::string("prog: called for nextplane=") + value + "\n";
    expected += "prog: 3 planes\nprog: 3 planes\nprog: called for nextplane=2\n";
    expected += "prog: [  7]\nprog: 1 of 2\nprog: 50%\n";
    for (const Way way : WAYS) {
        const std::string out = captured(way, false, [&] {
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
        EXPECT_EQ(out, expected) << wayName(way);

        // A new name takes the place of the old in lines already made, and
        // a name too long for a line kept ready is used whole.
        for (const std::string& name : {std::string("other"), longName}) {
            CapturedFd errors(STDERR_FILENO);
            startMessages(name.c_str(), false, way);
            pm_message("called for nextplane=%u", 1U);
            pm_message("called for nextplane=%u", 70U);
            pm_flushmessages();
            EXPECT_EQ(errors.finish(), name + ": called for nextplane=1\n" + name + ": called for nextplane=70\n")
                << wayName(way);
        }
    }
    pm_startmessages("prog", false);
}

TEST(Messages, NamesTheLibraryKeepsBeginEveryProgressLine) {
    // pnm_init keeps names of up to 255 bytes, and shows each control
    // character of the name (bytes 0 to 31 and 127) as '?', so that a line
    // stays one line whatever the program was called by; other bytes, UTF-8
    // included, are kept. Each value's line is made, then reported again
    // from what was made; the values run past those whose lines are kept.
    // An 81-byte name makes 129-byte lines.
    struct Name {
        std::string given;  // the last part of argv[0]
        std::string shown;  // what begins each line
    };
    std::vector<Name> names;
    for (const std::size_t length : {1U, 80U, 81U, 200U, 255U}) {
        std::string name(length, 'n');
        name.back() = 'z';
        names.push_back({name, name});
    }
    names.push_back({"two\nlines", "two?lines"});
    names.push_back({"\ncr\rtab\tesc\x1b[31mdel\x7f\x01", "?cr?tab?esc?[31mdel??"});
    names.push_back({"caf\xc3\xa9~", "caf\xc3\xa9~"});
    for (const Way way : WAYS) {
        for (const Name& name : names) {
            std::string path = "/some/where/" + name.given;
            char* argv[] = {path.data(), nullptr};
            int argc = 1;
            CapturedFd errors(STDERR_FILENO);
            pnm_init(&argc, argv);
            if (way == Way::Gathered)
                pm_gathermessages();
            std::string expected;
            for (int pass = 0; pass < 2; ++pass) {
                for (unsigned value = 0; value < 70; ++value) {
                    pm_message("permuteHigherPlanes() called for nextplane=%u", value);
                    expected +=
                        lineOf(name.shown, "permuteHigherPlanes() called for nextplane=" + std::to_string(value));
                }
            }
            pm_message("%s", "made each time");
            expected += lineOf(name.shown, "made each time");
            pm_flushmessages();
            const std::string out = errors.finish();
            EXPECT_TRUE(out == expected) << "a name of " << name.given.size() << " bytes, " << wayName(way)
                                         << "; the first line: " << out.substr(0, out.find('\n'));
        }
    }
    pm_startmessages("prog", false);
}

TEST(Messages, TheNameIsTheOneStartedWhateverTheCallerDoesWithItsCopy) {
    // A caller that reuses its name buffer: lines issued before the channel
    // is started with the buffer's new text keep the name it was started
    // with, those after take the new one. A null name is the program
    // record's; without a record, "program".
    static const ProgramInfo record = {"rec", "1.0", ""};
    for (const Way way : WAYS) {
        char name[300] = "first";
        CapturedFd errors(STDERR_FILENO);
        startMessages(name, false, way);
        pm_message("value %u", 1U);
        pm_message("text %s", "a");
        std::strcpy(name, "second");
        pm_message("value %u", 2U);
        pm_message("text %s", "b");
        startMessages(name, false, way);
        pm_message("value %u", 1U);
        std::memset(name, 'l', 299);  // longer than any name kept in place
        startMessages(name, false, way);
        pm_message("value %u", 3U);
        std::strcpy(name, "short");
        pm_message("value %u", 4U);
        pm_setprograminfo(&record);
        startMessages(nullptr, false, way);
        pm_message("value %u", 5U);
        pm_message("text %s", "c");
        pm_setprograminfo(nullptr);
        startMessages(nullptr, false, way);
        pm_message("value %u", 6U);
        try {
            pm_error("failed %u", 7U);
        } catch (const ProgramExit&) {
        }
        const std::string longName(299, 'l');
        EXPECT_EQ(errors.finish(), "first: value 1\nfirst: text a\nfirst: value 2\nfirst: text b\nsecond: value 1\n" +
                                       longName + ": value 3\n" + longName +
                                       ": value 4\nrec: value 5\nrec: text c\nprogram: value 6\nprogram: failed 7\n")
            << wayName(way);
    }
    pm_startmessages("prog", false);
}

TEST(Messages, AFormatIsKnownByItsTextWhereverItLies) {
    // Formats built at run time in one buffer, and so one after another at
    // one address (as a plug-in's literal may lie where another's lay):
    // each message follows the text the format holds when it is reported.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    for (const Way way : WAYS) {
        char format[64];
        const unsigned list[] = {1, 70};
        const std::string out = captured(way, false, [&] {
            for (const char* plane : {"red", "green", "blue", "red"}) {
                std::snprintf(format, sizeof format, "%s plane %%u", plane);
                pm_message(format, 1U);
                pm_message(format, 70U);
                pm_messagevalues(format, list, 2);
            }
            std::strcpy(format, "file %s");
            pm_message(format, "x.pam");
            std::strcpy(format, "%u files");
            pm_message(format, 2U);
            // The same text as a literal, then in the buffer again.
            pm_message("%u files", 3U);
            pm_message(format, 4U);
        });
        std::string expected;
        for (const char* plane : {"red", "green", "blue", "red"})
            for (int twice = 0; twice < 2; ++twice)
                expected += "prog: " + std::string(plane) + " plane 1\nprog: " + plane + " plane 70\n";
        expected += "prog: file x.pam\nprog: 2 files\nprog: 3 files\nprog: 4 files\n";
        EXPECT_EQ(out, expected) << wayName(way);
    }
#pragma GCC diagnostic pop
}

// Values whose lines, "prog: called for nextplane=V\n" (28 bytes and the
// digits), take exactly `bytes` bytes in all, `count` of them.
std::vector<unsigned> listOfLineBytes(std::size_t count, std::size_t bytes) {
    const std::size_t digits = bytes - count * 28;
    std::vector<unsigned> values;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = digits / count + (i < digits % count ? 1 : 0);
        unsigned value = 1;
        for (std::size_t d = 1; d < length; ++d)
            value *= 10;
        values.push_back(value + static_cast<unsigned>(i % 7));
    }
    return values;
}

TEST(Messages, AListOfValuesGivesALineAValueWhateverCameBefore) {
    // pm_messagevalues is pm_message once a value: the same list again, the
    // list changed in place, shortened, its last value changed, another
    // format or name between, lists at the most lines and bytes that a run
    // holds, one past each, and far past.
    const char* const planes = "called for nextplane=%u";
    const char* const files = "%u files";
    std::vector<unsigned> list = {3, 4, 5, 5, 4, 70, 0, 4294967295U};
    std::vector<unsigned> lines1024(READY_RUN_LINES, 7);
    std::vector<unsigned> lines1025(READY_RUN_LINES + 1, 7);
    lines1025.back() = 65;
    const std::vector<unsigned> manyLines(1500, 7);
    // 1000 lines of 38 bytes: more bytes than a run holds, in fewer lines.
    const std::vector<unsigned> manyBytes(1000, 4294967295U);
    const std::vector<unsigned> bytesBelow = listOfLineBytes(1000, READY_RUN_BYTES - 1);
    const std::vector<unsigned> bytesAtLimit = listOfLineBytes(1000, READY_RUN_BYTES);
    const std::vector<unsigned> bytesPast = listOfLineBytes(1000, READY_RUN_BYTES + 1);
    const std::vector<unsigned> one23 = {1, 2, 3};
    const std::vector<unsigned> one2 = {1, 2};
    const std::vector<unsigned> one24 = {1, 2, 4};
    struct Step {
        const char* name;  // the channel started anew with it, or the same
        const char* format;
        const std::vector<unsigned>* values;
        unsigned changed;  // list[1] before the step; 0 for as it was
    };
    const Step steps[] = {
        {nullptr, planes, &list, 0},         {nullptr, planes, &list, 0},         {nullptr, planes, &list, 9},
        {nullptr, files, &list, 0},          {nullptr, planes, &list, 0},         {"other", planes, &list, 0},
        {nullptr, planes, &list, 63},        {nullptr, planes, &manyLines, 0},    {nullptr, planes, &list, 0},
        {"prog", planes, &manyBytes, 0},     {nullptr, planes, &manyBytes, 0},    {nullptr, files, &list, 0},
        {nullptr, planes, &lines1024, 0},    {nullptr, planes, &lines1024, 0},    {nullptr, planes, &lines1025, 0},
        {nullptr, planes, &lines1025, 0},    {nullptr, planes, &bytesBelow, 0},   {nullptr, planes, &bytesBelow, 0},
        {nullptr, planes, &bytesAtLimit, 0}, {nullptr, planes, &bytesAtLimit, 0}, {nullptr, planes, &bytesPast, 0},
        {nullptr, planes, &bytesPast, 0},    {nullptr, planes, &one23, 0},        {nullptr, planes, &one2, 0},
        {nullptr, planes, &one23, 0},        {nullptr, planes, &one24, 0},        {nullptr, planes, &one23, 0},
    };
    // The lists meant to pass a run's limits do.
    const auto bytesOf = [](const std::vector<unsigned>& values) {
        std::size_t bytes = 0;
        for (const unsigned value : values)
            bytes += lineOf("prog", valueText("called for nextplane=%u", value)).size();
        return bytes;
    };
    ASSERT_GT(bytesOf(manyBytes), READY_RUN_BYTES);
    ASSERT_LE(manyBytes.size(), READY_RUN_LINES);
    ASSERT_EQ(bytesOf(bytesBelow), READY_RUN_BYTES - 1);
    ASSERT_EQ(bytesOf(bytesAtLimit), READY_RUN_BYTES);
    ASSERT_EQ(bytesOf(bytesPast), READY_RUN_BYTES + 1);
    for (const Way way : WAYS) {
        list[1] = 4;
        std::string expected;
        CapturedFd errors(STDERR_FILENO);
        startMessages("prog", false, way);
        pm_messagevalues(planes, list.data(), 0);
        pm_messagevalues(planes, nullptr, 0);
        std::string name = "prog";
        for (const Step& step : steps) {
            if (step.name != nullptr) {
                startMessages(step.name, false, way);
                name = step.name;
            }
            if (step.changed != 0)
                list[1] = step.changed;
            pm_messagevalues(step.format, step.values->data(), step.values->size());
            // One message between lists, of a value the list does not hold.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            pm_message(step.format, 12U);
#pragma GCC diagnostic pop
            for (const unsigned value : *step.values)
                expected += lineOf(name, valueText(step.format, value));
            expected += lineOf(name, valueText(step.format, 12));
        }
        startMessages("prog", true, way);
        pm_messagevalues(planes, list.data(), list.size());
        pm_flushmessages();
        const std::string out = errors.finish();
        EXPECT_TRUE(out == expected) << wayName(way) << ": " << out.size() << " bytes, not " << expected.size();
    }
    pm_startmessages("prog", false);
}

TEST(Messages, LongestFormatsAndNamesKeepTheirLines) {
    // A 255-byte name with formats whose longest line (ten digits) comes
    // to the room a ready line has, or just past it: every line whole and
    // right.
    const std::string name(255, 'n');
    for (const Way way : WAYS) {
        for (const std::size_t text : {200U, 220U, 243U, 244U, 245U, 300U, 1000U}) {
            const std::string format = std::string(text, 't') + "%u";
            CapturedFd errors(STDERR_FILENO);
            startMessages(name.c_str(), false, way);
            std::string expected;
            for (const unsigned value : {0U, 5U, 5U, 4294967295U, 0U, 63U, 64U, 4294967295U, 0U}) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                pm_message(format.c_str(), value);
#pragma GCC diagnostic pop
                expected += name + ": " + std::string(text, 't') + std::to_string(value) + "\n";
            }
            pm_flushmessages();
            EXPECT_TRUE(errors.finish() == expected) << text << " bytes of text, " << wayName(way);
        }
    }
    pm_startmessages("prog", false);
}

TEST(Messages, AnEmptyNameGivesTheTextAlone) {
    for (const Way way : WAYS) {
        CapturedFd errors(STDERR_FILENO);
        startMessages("", false, way);
        pm_message("plain");
        pm_message("n=%u", 1U);
        pm_message("n=%u", 1U);
        const unsigned list[] = {2, 3};
        pm_messagevalues("n=%u", list, 2);
        pm_message("quoted '%s'", "a\nb");
        try {
            pm_error("failed");
        } catch (const ProgramExit&) {
        }
        EXPECT_EQ(errors.finish(), "plain\nn=1\nn=1\nn=2\nn=3\nquoted 'a\\nb'\nfailed\n") << wayName(way);
    }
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
        startMessages("first", false, Way::Gathered);
        pm_message("before the start");
        startMessages("second", false, Way::Gathered);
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
    for (const Way way : WAYS) {
        int status = -1;
        const std::string out = captured(way, true, [&] {
            pm_message("dropped");
            pm_message("dropped %u", 1U);
            const unsigned list[] = {1, 2};
            pm_messagevalues("dropped %u", list, 2);
            try {
                pm_error("failed: %s", "reason");
            } catch (const ProgramExit& exit) {
                status = exit.status;
            }
        });
        EXPECT_EQ(out, "prog: failed: reason\n") << wayName(way);
        EXPECT_EQ(status, 1) << wayName(way);
    }
}

}  // namespace
