#include "imagelib/imagelib.h"
#include "imagelib/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The writes that gathering makes of these lines where standard error is
// not a terminal: lines gather in a buffer of MESSAGE_BUFFER_SIZE bytes; a
// line that does not fit in what is left sends what was gathered first, and
// the buffer goes out as soon as it is full; the rest goes at the end.
std::vector<std::string> gatheredWrites(const std::vector<std::string>& lines) {
    std::vector<std::string> writes;
    std::string gathered;
    for (const std::string& line : lines) {
        if (gathered.size() + line.size() > MESSAGE_BUFFER_SIZE) {
            writes.push_back(gathered);
            gathered.clear();
        }
        gathered += line;
        if (gathered.size() == MESSAGE_BUFFER_SIZE) {
            writes.push_back(gathered);
            gathered.clear();
        }
    }
    if (!gathered.empty())
        writes.push_back(gathered);
    return writes;
}

TEST(MessageWrites, AListOfValuesIsWrittenInTheWritesOfItsLinesOneByOne) {
    // Each write is one record of a packet socket, so the writes can be
    // told apart. A filler line first puts the lists' lines at every offset
    // against the buffer's end, over a span longer than any line.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0)
        GTEST_SKIP() << "no packet sockets here";
    std::vector<std::string> writes;
    std::thread reader([&] {
        std::vector<char> record(2 * MESSAGE_BUFFER_SIZE);
        for (;;) {
            const ssize_t got = recv(ends[0], record.data(), record.size(), 0);
            if (got <= 0)
                return;
            writes.emplace_back(record.data(), static_cast<std::size_t>(got));
        }
    });
    pm_setmessagedescriptor(ends[1]);
    const std::vector<unsigned> list = {3, 4, 5, 5, 4, 70, 0, 4294967295U, 12, 12};
    const char* const format = "permuteHigherPlanes() called for nextplane=%u";
    std::vector<std::vector<std::string>> expected;
    for (std::size_t filler = 1000; filler < 1080; ++filler) {
        pm_startmessages("prog", false);
        std::vector<std::string> lines = {"prog: " + std::string(filler, 'f') + "\n"};
        pm_message("%s", lines.front().substr(6, filler).c_str());
        for (int repeat = 0; repeat < 300; ++repeat) {
            pm_literalmessagevalues(format, list.data(), list.size());
            for (const unsigned value : list)
                lines.push_back("prog: permuteHigherPlanes() called for nextplane=" + std::to_string(value) + "\n");
        }
        pm_flushmessages();
        expected.push_back(gatheredWrites(lines));
    }
    pm_setmessagedescriptor(-1);
    pm_startmessages("prog", false);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    std::vector<std::string> wanted;
    for (const auto& filler : expected)
        wanted.insert(wanted.end(), filler.begin(), filler.end());
    ASSERT_EQ(writes.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i)
        ASSERT_TRUE(writes[i] == wanted[i])
            << "write " << i << ": " << writes[i].size() << " bytes, not " << wanted[i].size();
}

}  // namespace
