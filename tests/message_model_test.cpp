// The library's lines against a plain model of them: random calls, both
// ways a program may have its messages go out, into a pipe and on a
// terminal; and tuplegen's progress lines, in their order, at every depth
// up to 13.
#include "generator/driver.h"
#include "generator/permute_higher_planes.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "tests/support/descriptor_reader.h"
#include "tests/support/expected_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The model: a message's line is the name, ": " (neither for an empty
// name), the text with each line feed shown as \n and each carriage return
// as \r, and a line feed; a dropped message has none.
struct Model {
    std::string name;
    bool quiet = false;
    std::string lines;

    void add(const std::string& text) {
        if (quiet)
            return;
        if (!name.empty())
            lines.append(name).append(": ");
        for (const char c : text) {
            if (c == '\n' || c == '\r')
                lines.append(c == '\n' ? "\\n" : "\\r");
            else
                lines.push_back(c);
        }
        lines.push_back('\n');
    }
};

// Formats that take one unsigned value, as the model writes their text:
// the parts before and after the value.
struct ValueFormat {
    const char* format;
    const char* before;
    const char* after;
};
const ValueFormat VALUE_FORMATS[] = {
    {"permuteHigherPlanes() called for nextplane=%u", "permuteHigherPlanes() called for nextplane=", ""},
    {"%u", "", ""},
    {"%u files", "", " files"},
    {"row %u of the image", "row ", " of the image"},
    {"%u%% done", "", "% done"},
    {"two\nlines %u", "two\nlines ", ""},
    {"%u\r", "", "\r"},
    {"[%u]", "[", "]"},
    {"a long one: "
     "tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt"
     "tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt"
     "ttttttttttttttttttttttttttttttttttttttttt %u",
     "a long one: "
     "tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt"
     "tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt"
     "ttttttttttttttttttttttttttttttttttttttttt ",
     ""},
};

std::string valueText(const ValueFormat& format, unsigned value) {
    return format.before + std::to_string(value) + format.after;
}

// Random calls of every entry, checked byte for byte against the model.
class Calls {
public:
    Calls(unsigned seed, bool gathered) : random_(seed), gathered_(gathered) {}

    // Lists take each length from 0 to past the longest run, in a random
    // order, with other calls between; then whatever the model says.
    std::string run(const std::vector<std::size_t>& lengths) {
        start();
        for (const std::size_t length : lengths) {
            for (int others = pick(0, 3); others > 0; --others)
                other();
            list(length);
        }
        pm_flushmessages();
        return model_.lines;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Values below the lines kept ready and above, up to the largest.
    unsigned value() {
        const int kind = pick(0, 9);
        if (kind < 6)
            return static_cast<unsigned>(pick(0, READY_VALUES - 1));
        if (kind < 8)
            return static_cast<unsigned>(pick(READY_VALUES, 1000));
        return std::uniform_int_distribution<unsigned>(0, 4294967295U)(random_);
    }

    const ValueFormat& valueFormat() {
        // Most often tuplegen's own.
        const int kind = pick(0, 2 * static_cast<int>(std::size(VALUE_FORMATS)));
        return VALUE_FORMATS[kind < static_cast<int>(std::size(VALUE_FORMATS)) ? kind : 0];
    }

    // The channel started with a name of 0 to 300 bytes (more often a
    // short one), now and then dropping messages.
    void start() {
        std::string name(static_cast<std::size_t>(pick(0, pick(0, 1) == 0 ? 20 : 300)), ' ');
        for (char& c : name)
            c = "abcdefghijklmnopqrstuvwxyz0123456789-_. :/"[pick(0, 41)];
        model_.name = name;
        model_.quiet = pick(0, 15) == 0;
        pm_startmessages(name.c_str(), model_.quiet);
        if (gathered_)
            pm_gathermessages();
    }

    void other() {
        switch (pick(0, 9)) {
        case 0: start(); break;
        case 1:
        case 2: {
            std::string text(static_cast<std::size_t>(pick(0, 2000)), ' ');
            for (char& c : text)
                c = static_cast<char>(pick(0, 40) == 0 ? "\n\r"[pick(0, 1)] : pick(32, 126));
            pm_message("%s", text.c_str());
            model_.add(text);
            break;
        }
        case 3: {
            const unsigned first = value();
            const unsigned second = value();
            pm_message("%u of %u", first, second);
            model_.add(std::to_string(first) + " of " + std::to_string(second));
            break;
        }
        default: {
            // A format with one value, now and then from a buffer that
            // another format's text took before.
            const ValueFormat& format = valueFormat();
            const unsigned v = value();
            std::strcpy(buffer_, format.format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            pm_message(pick(0, 1) == 0 ? format.format : buffer_, v);
#pragma GCC diagnostic pop
            model_.add(valueText(format, v));
        }
        }
    }

    // A list of the length, then now and then the same list again, with
    // its last value or another changed, with one value fewer or one more.
    void list(std::size_t length) {
        std::vector<unsigned> values(length);
        for (unsigned& v : values)
            v = value();
        const ValueFormat& format = valueFormat();
        issue(format, values);
        const int change = pick(0, 12);
        if (change > 4)
            return;
        if (change == 1 && !values.empty())
            values.back() += 1;
        else if (change == 2 && !values.empty())
            values[static_cast<std::size_t>(pick(0, static_cast<int>(values.size()) - 1))] += 1;
        else if (change == 3 && !values.empty())
            values.pop_back();
        else if (change == 4)
            values.push_back(value());
        issue(format, values);
    }

    void issue(const ValueFormat& format, const std::vector<unsigned>& values) {
        pm_messagevalues(format.format, values.empty() ? nullptr : values.data(), values.size());
        for (const unsigned v : values)
            model_.add(valueText(format, v));
    }

    std::mt19937 random_;
    bool gathered_;
    Model model_;
    char buffer_[512] = {};
};

TEST(MessageModel, RandomCallsGiveTheModelsLinesIntoAPipeAndOnATerminal) {
    for (const bool terminal : {false, true}) {
        for (const bool gathered : {false, true}) {
            const unsigned seed = 20261219 + (terminal ? 2U : 0U) + (gathered ? 1U : 0U);
            const std::string what = std::string(terminal ? "a terminal" : "a pipe") + ", " +
                                     (gathered ? "gathered" : "line by line") + ", seed " + std::to_string(seed);
            // Gathered into a pipe, every length of list from none to past
            // the longest run; elsewhere every eighth and those around the
            // ends. In a random order.
            std::vector<std::size_t> lengths;
            for (std::size_t length = 0; length <= READY_RUN_LINES + 8; ++length)
                if ((gathered && !terminal) || length % 8 == 0 || length < 8 || length + 8 >= READY_RUN_LINES)
                    lengths.push_back(length);
            std::shuffle(lengths.begin(), lengths.end(), std::mt19937(seed));
            Pipe pipe;
            PseudoTerminal pty;
            ASSERT_TRUE(terminal ? pty.open() : pipe.open()) << what;
            DescriptorReader reader(terminal ? pty.reader : pipe.reader);
            pm_setmessagedescriptor(terminal ? pty.terminal : pipe.writer);
            Calls calls(seed, gathered);
            const std::string expected = calls.run(lengths);
            const std::string received = reader.waitFor(expected.size());
            pm_setmessagedescriptor(-1);
            ASSERT_GT(expected.size(), 1000000U) << what;
            const auto differ = std::mismatch(expected.begin(), expected.end(), received.begin(), received.end()).first;
            EXPECT_TRUE(received == expected) << what << ": " << received.size() << " bytes, not " << expected.size()
                                              << "; the first difference at " << differ - expected.begin();
        }
    }
    pm_startmessages("prog", false);
}

TEST(MessageModel, TuplegensProgressComesInTheOrderOfTheCallsAtEveryDepth) {
    // Every depth from 1 to 13, each with the maxvals that keep it small:
    // the lines, in the order of the recursion's calls, gathered as
    // tuplegen gathers them, into a pipe and on a terminal.
    struct Shape {
        std::uint32_t depth;
        std::uint32_t maxval;
    };
    std::vector<Shape> shapes;
    for (std::uint32_t depth = 1; depth <= 13; ++depth) {
        for (const std::uint32_t maxval : {1U, 2U, 3U, 7U, 15U, 255U}) {
            std::uint64_t width = 1;
            for (std::uint32_t plane = 0; plane < depth && width <= 65536; ++plane)
                width *= maxval + 1;
            if (width <= 65536)
                shapes.push_back({depth, maxval});
        }
    }
    for (const bool terminal : {false, true}) {
        for (const Shape shape : shapes) {
            const std::string what = std::string(terminal ? "a terminal" : "a pipe") + ", depth " +
                                     std::to_string(shape.depth) + " maxval " + std::to_string(shape.maxval);
            const ImageDescription description = describeImage(GeneratorArgs{shape.depth, shape.maxval, ""}, stdout);
            TupleRow row = pnm_allocpamrow(&description);
            std::vector<Sample> prefix(shape.depth);
            Pipe pipe;
            PseudoTerminal pty;
            ASSERT_TRUE(terminal ? pty.open() : pipe.open()) << what;
            DescriptorReader reader(terminal ? pty.reader : pipe.reader);
            pm_setmessagedescriptor(terminal ? pty.terminal : pipe.writer);
            pm_startmessages("tuplegen", false);
            pm_gathermessages();
            std::uint32_t column = 0;
            permuteHigherPlanes(&description, 0, row, &column, prefix.data());
            pm_flushmessages();
            const std::string expected = expectedProgress(shape.depth, shape.maxval);
            const std::string received = reader.waitFor(expected.size());
            pm_setmessagedescriptor(-1);
            pm_freerow(row);
            EXPECT_TRUE(received == expected) << what << ": " << received.size() << " bytes, not " << expected.size();
        }
    }
    pm_startmessages("prog", false);
}

}  // namespace
