#include "imagelib/ready_run.h"

#include "imagelib/ready_lines.h"

#include <cstring>

namespace {

ReadyRun run;

// Makes the run for the values, or none when they do not fit.
const ReadyRun* makeRun(const unsigned* values, std::size_t count) {
    std::memcpy(run.values, values, count * sizeof *values);
    run.count = count;
    run.making = readyLines.making;
    run.fits = false;
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const ReadyLine line = readyLine(values[i]);
        if (line.length > READY_RUN_BYTES - end)
            return nullptr;
        std::memcpy(run.text + end, line.text, line.length);
        end += line.length;
        run.ends[i] = static_cast<std::uint32_t>(end);
    }
    run.fits = true;
    return &run;
}

}  // namespace

const ReadyRun* readyRunFor(const unsigned* values, std::size_t count) {
    if (count > READY_RUN_LINES)
        return nullptr;
    // The values are compared, not their address: a caller may list others
    // in the same place. A list whose lines did not fit is issued a line at
    // a time without being made again.
    if (run.making == readyLines.making && run.count == count &&
        std::memcmp(run.values, values, count * sizeof *values) == 0)
        return run.fits ? &run : nullptr;
    return makeRun(values, count);
}
