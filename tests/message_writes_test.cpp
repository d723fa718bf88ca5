// The writes that carry messages, seen from outside (each write recorded
// as the system call gets it) and held to the rule that messages.h states.
#include "generator/driver.h"
#include "generator/permute_higher_planes.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "tests/support/descriptor_reader.h"
#include "tests/support/expected_messages.h"
#include "tests/support/recorded_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Where the messages go: a pipe, or a terminal (a flush size of its own),
// with a reader at the other end taking everything that comes.
struct Sink {
    const char* what;
    bool terminal;
    Pipe pipe;
    PseudoTerminal pty;
    std::unique_ptr<DescriptorReader> reader;

    bool open() {
        if (terminal ? !pty.open() : !pipe.open())
            return false;
        reader = std::make_unique<DescriptorReader>(terminal ? pty.reader : pipe.reader);
        return true;
    }
    int fd() const { return terminal ? pty.terminal : pipe.writer; }
    std::size_t flushSize() const { return terminal ? MESSAGE_TERMINAL_FLUSH_SIZE : MESSAGE_BUFFER_SIZE; }
};

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n') + 1);
}

std::string lastLine(const std::string& text) {
    const std::size_t end = text.rfind('\n', text.size() - 2);
    return end == std::string::npos ? text : text.substr(end + 1);
}

// What in the writes breaks the gathering rule, from the messages first
// gathered to the flush that ends them, or nothing: every write whole
// lines; a write of several lines no larger than the buffer, and gone out
// as soon as the lines before its last reached the flush size; and no
// write before the last made while the lines held were below the flush
// size and the next line still fitted in the buffer.
std::string breachOfTheRule(const std::vector<std::string>& writes, std::size_t flushsize) {
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string& write = writes[i];
        const std::string where = "write " + std::to_string(i) + " of " + std::to_string(writes.size()) + ", " +
                                  std::to_string(write.size()) + " bytes: ";
        if (write.empty() || write.back() != '\n')
            return where + "not whole lines";
        const std::string last = lastLine(write);
        if (last.size() != write.size()) {
            if (write.size() > MESSAGE_BUFFER_SIZE)
                return where + "more than the buffer";
            if (write.size() - last.size() >= flushsize)
                return where + "held past the flush size";
        }
        if (i + 1 < writes.size() && write.size() < flushsize &&
            write.size() + firstLine(writes[i + 1]).size() <= MESSAGE_BUFFER_SIZE)
            return where + "gone out early";
    }
    return "";
}

std::string joined(const std::vector<std::string>& writes) {
    std::string all;
    for (const std::string& write : writes)
        all += write;
    return all;
}

std::string progressLine(unsigned value) {
    return "prog: permuteHigherPlanes() called for nextplane=" + std::to_string(value) + "\n";
}

TEST(MessageWrites, LineByLineEachMessageIsOneWriteOfItsLine) {
    if (!writesCanBeRecorded())
        GTEST_SKIP() << "the linker here can't wrap write";
    for (const bool terminal : {false, true}) {
        Sink sink{terminal ? "a terminal" : "a pipe", terminal, {}, {}, {}};
        ASSERT_TRUE(sink.open()) << sink.what;
        pm_setmessagedescriptor(sink.fd());
        pm_startmessages("prog", false);
        recordWrites(sink.fd());
        std::vector<std::string> lines;
        const std::string longText(200000, 'x');
        for (unsigned i = 0; i < 300; ++i) {
            pm_message("permuteHigherPlanes() called for nextplane=%u", i % 70);
            lines.push_back(progressLine(i % 70));
            if (i % 50 == 0) {
                pm_message("%s", longText.substr(0, i * 600).c_str());
                lines.push_back("prog: " + longText.substr(0, i * 600) + "\n");
                const unsigned values[] = {i, 3, 3};
                pm_messagevalues("permuteHigherPlanes() called for nextplane=%u", values, 3);
                for (const unsigned value : values)
                    lines.push_back(progressLine(value));
            }
        }
        const std::vector<std::string> writes = recordedWrites();
        pm_setmessagedescriptor(-1);
        EXPECT_TRUE(writes == lines) << sink.what << ": " << writes.size() << " writes for " << lines.size()
                                     << " lines";
        EXPECT_EQ(sink.reader->waitFor(joined(lines).size()).size(), joined(lines).size()) << sink.what;
    }
    pm_startmessages("prog", false);
}

TEST(MessageWrites, GatheredLinesGoOutInTheWritesThatTheRuleGives) {
    // A filler line first puts the lines after it at every offset against
    // the buffer's end and the flush size, over a span longer than any
    // line; then the same list of values again and again (its lines copied
    // as one run), single lines between, and lines longer than the buffer.
    if (!writesCanBeRecorded())
        GTEST_SKIP() << "the linker here can't wrap write";
    const std::vector<unsigned> list = {3, 4, 5, 5, 4, 70, 0, 4294967295U, 12, 12};
    for (const bool terminal : {false, true}) {
        Sink sink{terminal ? "a terminal" : "a pipe", terminal, {}, {}, {}};
        ASSERT_TRUE(sink.open()) << sink.what;
        pm_setmessagedescriptor(sink.fd());
        std::size_t total = 0;
        for (std::size_t filler = 1000; filler < 1080; ++filler) {
            pm_startmessages("prog", false);
            pm_gathermessages();
            recordWrites(sink.fd());
            std::string lines = "prog: " + std::string(filler, 'f') + "\n";
            pm_message("%s", std::string(filler, 'f').c_str());
            for (unsigned repeat = 0; repeat < 300; ++repeat) {
                pm_messagevalues("permuteHigherPlanes() called for nextplane=%u", list.data(), list.size());
                for (const unsigned value : list)
                    lines += progressLine(value);
                if (repeat % 37 == 0) {
                    pm_message("permuteHigherPlanes() called for nextplane=%u", repeat);
                    lines += progressLine(repeat);
                }
                if (filler % 20 == 0 && repeat % 100 == 50) {
                    // Just below, at and past the buffer's size.
                    const std::string text(MESSAGE_BUFFER_SIZE - 8 + repeat / 100, 'L');
                    pm_message("%s", text.c_str());
                    lines += "prog: " + text + "\n";
                }
            }
            pm_flushmessages();
            const std::vector<std::string> writes = recordedWrites();
            total += lines.size();
            ASSERT_TRUE(joined(writes) == lines) << sink.what << ", filler " << filler;
            ASSERT_EQ(breachOfTheRule(writes, sink.flushSize()), "") << sink.what << ", filler " << filler;
        }
        pm_setmessagedescriptor(-1);
        EXPECT_EQ(sink.reader->waitFor(total).size(), total) << sink.what;
    }
    pm_startmessages("prog", false);
}

TEST(MessageWrites, GatheredLinesMovedToAnotherDescriptorGoOutInItsFlushSize) {
    // The channel gathers for a pipe and is moved to a terminal, or the
    // other way: what was gathered goes to the first, and from the move on
    // the writes follow the new descriptor's flush size.
    if (!writesCanBeRecorded())
        GTEST_SKIP() << "the linker here can't wrap write";
    for (const bool toTerminal : {true, false}) {
        Sink from{toTerminal ? "a pipe" : "a terminal", !toTerminal, {}, {}, {}};
        Sink to{toTerminal ? "a terminal" : "a pipe", toTerminal, {}, {}, {}};
        ASSERT_TRUE(from.open()) << from.what;
        ASSERT_TRUE(to.open()) << to.what;
        pm_setmessagedescriptor(from.fd());
        pm_startmessages("prog", false);
        pm_gathermessages();
        pm_message("before the move");
        pm_setmessagedescriptor(to.fd());
        recordWrites(to.fd());
        // 5,000 lines, four times the pipe's flush size.
        std::string lines;
        for (unsigned i = 0; i < 5000; ++i) {
            pm_message("permuteHigherPlanes() called for nextplane=%u", i % 70);
            lines += progressLine(i % 70);
        }
        pm_flushmessages();
        const std::vector<std::string> writes = recordedWrites();
        pm_setmessagedescriptor(-1);
        EXPECT_TRUE(joined(writes) == lines) << "to " << to.what;
        EXPECT_EQ(breachOfTheRule(writes, to.flushSize()), "") << "to " << to.what;
        EXPECT_EQ(from.reader->waitFor(22), "prog: before the move\n") << "from " << from.what;
        EXPECT_EQ(to.reader->waitFor(lines.size()).size(), lines.size()) << "to " << to.what;
    }
    pm_startmessages("prog", false);
}

TEST(MessageWrites, TheGeneratorsWritesOnATerminalStayNearTheFlushSize) {
    // 12 planes of 3 values, 265,720 progress lines, as tuplegen gathers
    // them: on a terminal no write much larger than 4 KiB, so that a person
    // sees the lines soon; into a pipe, writes of up to 64 KiB.
    if (!writesCanBeRecorded())
        GTEST_SKIP() << "the linker here can't wrap write";
    const ImageDescription description = describeImage(GeneratorArgs{12, 2, ""}, stdout);
    TupleRow row = pnm_allocpamrow(&description);
    std::vector<Sample> prefix(12);
    const std::string expected = expectedProgress(12, 2);
    for (const bool terminal : {true, false}) {
        Sink sink{terminal ? "a terminal" : "a pipe", terminal, {}, {}, {}};
        ASSERT_TRUE(sink.open()) << sink.what;
        pm_setmessagedescriptor(sink.fd());
        pm_startmessages("tuplegen", false);
        pm_gathermessages();
        recordWrites(sink.fd());
        std::uint32_t column = 0;
        permuteHigherPlanes(&description, 0, row, &column, prefix.data());
        pm_flushmessages();
        const std::vector<std::string> writes = recordedWrites();
        pm_setmessagedescriptor(-1);
        std::size_t largest = 0;
        for (const std::string& write : writes)
            largest = std::max(largest, write.size());
        // The longest line is 56 bytes.
        EXPECT_LE(largest, sink.flushSize() + 55) << sink.what;
        EXPECT_EQ(breachOfTheRule(writes, sink.flushSize()), "") << sink.what;
        EXPECT_TRUE(joined(writes) == expected) << sink.what;
        EXPECT_TRUE(sink.reader->waitFor(expected.size()) == expected) << sink.what;
    }
    pm_freerow(row);
    pm_startmessages("prog", false);
}

}  // namespace
