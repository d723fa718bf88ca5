// What a person watching a terminal sees of the messages: each line within
// its time, and only whole lines once the writes have arrived.
#include "generator/driver.h"
#include "generator/permute_higher_planes.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "tests/support/descriptor_reader.h"
#include "tests/support/expected_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string lineOf(const std::string& name, const std::string& text) {
    return (name.empty() ? "" : name + ": ") + text + "\n";
}

TEST(TerminalMessages, EachLineShowsWithinItsTimeInWholeLines) {
    // Line by line, a line shows before the next is issued, whatever work
    // comes after it. Gathered, a line shows at the latest once 4 KiB of
    // lines have been issued after it. Short and long lines, lines kept
    // ready and lists, names of every kind.
    struct Case {
        bool gathered;
        std::string name;
    };
    const Case cases[] = {{false, "prog"}, {false, std::string(80, 'n')}, {false, ""},
                          {true, "prog"},  {true, std::string(80, 'n')},  {true, std::string(255, 'n')},
                          {true, ""}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.gathered ? "gathered" : "line by line") + ", a name of " +
                                 std::to_string(c.name.size()) + " bytes";
        PseudoTerminal terminal;
        ASSERT_TRUE(terminal.open());
        DescriptorReader screen(terminal.reader);
        pm_setmessagedescriptor(terminal.terminal);
        pm_startmessages(c.name.c_str(), false);
        if (c.gathered)
            pm_gathermessages();
        std::string sent;
        for (unsigned i = 0; i < 600; ++i) {
            if (i % 3 == 0) {
                pm_message("progress %u", 100000 + i);
                sent += lineOf(c.name, "progress " + std::to_string(100000 + i));
            } else if (i % 3 == 1) {
                pm_message("permuteHigherPlanes() called for nextplane=%u", i % 13);
                sent += lineOf(c.name, "permuteHigherPlanes() called for nextplane=" + std::to_string(i % 13));
            } else {
                const unsigned values[] = {i % 7, i % 70, i};
                pm_messagevalues("plane %u", values, 3);
                for (const unsigned value : values)
                    sent += lineOf(c.name, "plane " + std::to_string(value));
            }
            if (i % 100 == 99) {
                const std::string text(3000 + i, 't');
                pm_message("%s", text.c_str());
                sent += lineOf(c.name, text);
            }
            // What may still wait unseen: nothing, or less than the flush
            // size of lines.
            const std::size_t due = c.gathered && sent.size() >= MESSAGE_TERMINAL_FLUSH_SIZE
                                        ? sent.size() - MESSAGE_TERMINAL_FLUSH_SIZE + 1
                                    : c.gathered ? 0
                                                 : sent.size();
            const std::string shown = screen.waitFor(due, true);
            ASSERT_GE(shown.size(), due) << what << ", line " << i;
            ASSERT_TRUE(shown == sent.substr(0, shown.size())) << what << ", line " << i;
            ASSERT_TRUE(shown.empty() || shown.back() == '\n') << what << ", line " << i;
        }
        pm_flushmessages();
        const std::string shown = screen.waitFor(sent.size());
        pm_setmessagedescriptor(-1);
        EXPECT_TRUE(shown == sent) << what << ": " << shown.size() << " of " << sent.size() << " bytes";
    }
    pm_startmessages("prog", false);
}

TEST(TerminalMessages, TheGeneratorsLinesShowWholeUnderAnyName) {
    // tuplegen's progress on a terminal, gathered as tuplegen gathers it,
    // names up to the longest a file may have: 12 planes of two values
    // (lines of up to 128 bytes with an 80-byte name, whose lists' runs
    // meet the terminal's flush size at every offset), and shapes whose
    // lines are reported one by one.
    struct Shape {
        std::uint32_t depth;
        std::uint32_t maxval;
    };
    for (const std::size_t length : {8U, 80U, 81U, 255U}) {
        std::string name(length, 'n');
        name.back() = 'z';
        for (const Shape shape : {Shape{12, 1}, Shape{9, 2}, Shape{3, 15}, Shape{7, 2}, Shape{2, 300}}) {
            const std::string what = "a name of " + std::to_string(length) + " bytes, " + std::to_string(shape.depth) +
                                     " " + std::to_string(shape.maxval);
            // The lines of tuplegen's run, under the name.
            const std::string lines = expectedProgress(shape.depth, shape.maxval);
            std::string expected;
            const std::size_t named = std::string("tuplegen").size();
            for (std::size_t start = 0; start < lines.size();) {
                const std::size_t end = lines.find('\n', start) + 1;
                expected += name + lines.substr(start + named, end - start - named);
                start = end;
            }
            const ImageDescription description = describeImage(GeneratorArgs{shape.depth, shape.maxval, ""}, stdout);
            TupleRow row = pnm_allocpamrow(&description);
            std::vector<Sample> prefix(shape.depth);
            PseudoTerminal terminal;
            ASSERT_TRUE(terminal.open());
            DescriptorReader screen(terminal.reader);
            pm_setmessagedescriptor(terminal.terminal);
            pm_startmessages(name.c_str(), false);
            pm_gathermessages();
            std::uint32_t column = 0;
            permuteHigherPlanes(&description, 0, row, &column, prefix.data());
            // All but the last few KiB shows before the end of the run.
            const std::size_t due =
                expected.size() > MESSAGE_TERMINAL_FLUSH_SIZE ? expected.size() - MESSAGE_TERMINAL_FLUSH_SIZE + 1 : 0;
            const std::string before = screen.waitFor(due, true);
            EXPECT_GE(before.size(), due) << what;
            EXPECT_TRUE(before == expected.substr(0, before.size())) << what;
            pm_flushmessages();
            const std::string shown = screen.waitFor(expected.size());
            pm_setmessagedescriptor(-1);
            pm_freerow(row);
            EXPECT_EQ(column, description.width) << what;
            EXPECT_TRUE(shown == expected) << what << ": " << shown.size() << " of " << expected.size() << " bytes";
        }
    }
    pm_startmessages("prog", false);
}

}  // namespace
