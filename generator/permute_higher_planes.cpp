#include "generator/permute_higher_planes.h"

#include "generator/generator_args.h"
#include "imagelib/baseline_vectors.h"
#include "imagelib/imagelib.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <optional>
#include <utility>

// How the row is filled, for an image of D planes of n = maxval+1 values:
//
//   permuteHigherPlanes   the recursion, one call a plane, each reporting its
//                         message first.
//   Up to SMALL_DEPTH planes, the tuples are computed a few at a time:
//   finishTuples<D>       takes over at plane D-2 (or at plane 0 when D is 1,
//                         the single-plane image): reports the last plane's
//                         calls and writes every tuple beneath, with no
//                         further call. One instance a depth, from
//                         SMALL_FINISHERS; returns how many tuples it wrote.
//   writeLastPlane<D>     one last-plane call: maxval+1 tuples that differ
//                         only in the last plane.
//   TupleGroup<D>         8 tuples built once a finisher call, from which
//                         writeLastPlane makes each group of 8 with a few
//                         vector operations.
//   Deeper images are copied from a block:
//   BlockTemplate         the tuples under a call for plane q hold, in planes
//                         q to D-1, the same n^(D-q) combinations whatever
//                         the planes above hold: a block of the last planes,
//                         made once (the planes above it zero) and copied for
//                         each call, with the planes above it merged in from
//                         a pattern as it is copied. q is the block plane,
//                         the highest whose block fits.
//   copyBlock<D>          the copy: each sample the block's OR the pattern's,
//                         the pattern being one period of the planes above,
//                         lcm(D, 4) samples, so that it is whole vectors.
//                         Where the baseline instructions have no vectors,
//                         the copy is the C library's, and the planes above
//                         the block are set in the block itself (one store a
//                         tuple for the plane just above it).
//   writeBlocks           a call for plane q-1: for each of its values,
//                         reports the call for plane q and those beneath it
//                         (the same list of calls each time, one
//                         pm_messagevalues), and copies the block.
//   writeCounting         tuples written one by one, for a call whose tuples
//                         fit in one block and to make the block.
//
// A deep image copies D samples a tuple at the speed of the copy: with the
// merge, the block itself is never changed, and a change in the planes above
// it is a few stores into the pattern. A shallow image computes its tuples
// instead.

namespace {

// The progress message that every call reports first.
constexpr char CALL_FORMAT[] = "permuteHigherPlanes() called for nextplane=%u";

void reportCall(std::uint32_t nextplane) {
    pm_message(CALL_FORMAT, nextplane);
}

// Reports the calls that a call for `plane` makes, and theirs, depth first
// (not the call's own message).
void reportCallsBelow(std::uint32_t plane, std::uint32_t depth, std::uint32_t maxval) {
    if (plane + 1 >= depth)
        return;
    for (std::uint32_t value = 0;; ++value) {
        reportCall(plane + 1);
        reportCallsBelow(plane + 1, depth, maxval);
        if (value == maxval)
            break;
    }
}

// The deepest image whose tuples are computed; deeper ones are copied.
constexpr std::uint32_t SMALL_DEPTH = 5;

// The block's most samples: 16 KiB, which stays in the first level of
// cache while it is copied into the row.
constexpr std::size_t BLOCK_SAMPLES = 4096;

// Writes the `tuples` tuples whose planes from `first` on count from all
// zeros, the planes below it from prefix, and returns the end of what it
// wrote.
Sample* writeCounting(Sample* out, const Sample* prefix, std::uint32_t first, std::uint32_t depth, std::uint32_t maxval,
                      std::size_t tuples) {
    Sample tuple[DEPTH_LIMIT];
    for (std::uint32_t plane = 0; plane < depth; ++plane)
        tuple[plane] = plane < first ? prefix[plane] : 0;
    for (std::size_t t = 0; t < tuples; ++t) {
        for (std::uint32_t plane = 0; plane < depth; ++plane)
            out[plane] = tuple[plane];
        out += depth;
        // The next combination: the last plane up by one, carrying.
        for (std::uint32_t plane = depth; plane-- > first;) {
            if (tuple[plane] < maxval) {
                ++tuple[plane];
                break;
            }
            tuple[plane] = 0;
        }
    }
    return out;
}

// Whether the planes above the block are merged in as it is copied: where
// the compiler has vectors of four samples in the baseline instructions (an
// OR of the pattern costs nothing beside the copy's loads and stores).
// Without them, that OR is a scalar step a sample, slower than the C
// library's copy together with a store a tuple into the block.
constexpr bool MERGE_IN_COPY = BASELINE_VECTORS;

// The samples of a period of tuples: lcm(depth, 4), so that a period is
// whole vectors of four samples and holds whole tuples.
constexpr std::size_t periodSamples(std::uint32_t depth) {
    return std::lcm(std::size_t{depth}, std::size_t{4});
}

// Copies `samples` samples of the block into out, each with the pattern's
// sample for its place in the period ORed in. A period holds whole tuples,
// so it may begin at any tuple: the block, and so the copy, begins at one.
// The block holds zero in the planes that the pattern sets, and the
// pattern zero in the others. Without the merge the planes above are in
// the block already, and the copy is the C library's.
template <std::uint32_t Depth>
void copyBlock(Sample* __restrict out, const Sample* __restrict block, std::size_t samples,
               const Sample* __restrict pattern) {
    if constexpr (!MERGE_IN_COPY) {
        std::memcpy(out, block, samples * sizeof(Sample));
        return;
    }
    constexpr std::size_t period = periodSamples(Depth);
    std::size_t i = 0;
    for (; i + period <= samples; i += period)
        for (std::size_t k = 0; k < period; ++k)
            out[i + k] = block[i + k] | pattern[k];
    for (std::size_t k = 0; i < samples; ++i, ++k)
        out[i] = block[i] | pattern[k];
}

using BlockCopier = void (*)(Sample*, const Sample*, std::size_t, const Sample*);

// The copier for each depth that is copied, from SMALL_DEPTH+1 on.
template <std::uint32_t First, std::uint32_t... Index>
constexpr auto blockCopiers(std::integer_sequence<std::uint32_t, Index...>) {
    return std::array<BlockCopier, sizeof...(Index)>{&copyBlock<First + Index>...};
}

constexpr std::uint32_t COPIERS_FROM = SMALL_DEPTH + 1;
constexpr auto COPIERS =
    blockCopiers<COPIERS_FROM>(std::make_integer_sequence<std::uint32_t, DEPTH_LIMIT - SMALL_DEPTH>{});

// The block of the last planes from the block plane on, the planes above it
// as `above` holds them (in the pattern, the block's own being zero, or in
// the block), and the layout of the shape it was made for.
struct BlockTemplate {
    std::uint32_t depth = 0;  // the shape it was made for; 0 for none yet
    std::uint32_t maxval = 0;
    // The highest plane whose block fits; 0 when the whole image does.
    std::uint32_t blockplane = 0;
    bool wide = false;        // not even the last plane's block fits
    std::size_t tuples = 0;   // n^(depth-blockplane)
    std::size_t samples = 0;  // tuples x depth
    std::size_t period = 0;   // periodSamples(depth)
    BlockCopier copy = nullptr;
    Sample above[DEPTH_LIMIT];
    alignas(64) Sample block[BLOCK_SAMPLES];
    // A period of the planes above the block, zero in the block's planes.
    alignas(64) Sample pattern[periodSamples(DEPTH_LIMIT)];
    // The planes of the calls reported for each block: the call for the
    // block plane, then the calls that it makes, and theirs, depth first:
    // 1 + (n^(depth-blockplane) - n) / (n - 1), no more than the block's
    // tuples.
    std::size_t callcount = 0;
    unsigned calls[BLOCK_SAMPLES];

    // Lays out the shape and makes its block, the planes above it all zero.
    void make(std::uint32_t d, std::uint32_t m) {
        depth = d;
        maxval = m;
        blockplane = d;
        tuples = 1;
        while (blockplane > 0 && (tuples * (std::size_t{m} + 1)) * d <= BLOCK_SAMPLES) {
            --blockplane;
            tuples *= std::size_t{m} + 1;
        }
        wide = blockplane == d;
        if (wide) {
            blockplane = d - 1;
            tuples = 0;
        }
        samples = tuples * d;
        period = periodSamples(d);
        copy = COPIERS[d - COPIERS_FROM];
        for (std::uint32_t p = 0; p < blockplane; ++p)
            above[p] = 0;
        std::memset(pattern, 0, sizeof pattern);
        writeCounting(block, above, blockplane, d, m, tuples);
        callcount = 0;
        if (!wide) {
            calls[callcount++] = blockplane;
            listCallsBelow(blockplane);
        }
    }

    void listCallsBelow(std::uint32_t plane) {
        if (plane + 1 >= depth)
            return;
        for (std::uint32_t value = 0; value <= maxval; ++value) {
            calls[callcount++] = plane + 1;
            listCallsBelow(plane + 1);
        }
    }

    // Sets plane p (above the block plane) to value in the pattern, or in
    // every tuple of the block.
    void set(std::uint32_t p, Sample value) {
        above[p] = value;
        // Read once: a store through `into` might, for all the compiler
        // knows, change the members.
        Sample* const into = MERGE_IN_COPY ? pattern : block;
        const std::size_t end = MERGE_IN_COPY ? period : samples;
        const std::size_t stride = depth;
        for (std::size_t i = p; i < end; i += stride)
            into[i] = value;
    }
};

BlockTemplate blockTemplate;

// The template for the shape, made anew when the shape is another.
BlockTemplate& templateFor(std::uint32_t depth, std::uint32_t maxval) {
    if (blockTemplate.depth != depth || blockTemplate.maxval != maxval)
        blockTemplate.make(depth, maxval);
    return blockTemplate;
}

// A call for plane blockplane-1: for each of its values, the call for the
// block plane that it makes, reported with the calls beneath, and the
// block's tuples, copied with the planes above it merged in. Returns the end
// of what it wrote.
Sample* writeBlocks(BlockTemplate& t, Sample* out, const Sample* prefix) {
    const std::uint32_t plane = t.blockplane - 1;
    for (std::uint32_t p = 0; p < plane; ++p)
        if (t.above[p] != prefix[p])
            t.set(p, prefix[p]);
    const std::size_t samples = t.samples;
    for (Sample value = 0;; ++value) {
        // The same calls for every block: the library copies their lines
        // as one run.
        pm_messagevalues(CALL_FORMAT, t.calls, t.callcount);
        if (t.above[plane] != value)
            t.set(plane, value);
        t.copy(out, t.block, samples, t.pattern);
        out += samples;
        if (value == t.maxval)
            break;
    }
    return out;
}

// Tuples written per step of the last plane's loop.
constexpr std::uint32_t GROUP_TUPLES = 8;

// Group g of the last-plane call where plane Depth-2 holds v is `first`
// with g x GROUP_TUPLES added to the last plane and v to plane Depth-2; the
// planes below Depth-2 come from the prefix. (The group is not advanced in
// place: GCC 12 at -O3 vectorises that form wrongly for depths 1 and 2.)
template <std::uint32_t Depth>
struct TupleGroup {
    static constexpr std::uint32_t samples = GROUP_TUPLES * Depth;
    Sample first[samples];
    Sample lastmask[samples];    // all ones where the sample is a last plane
    Sample secondmask[samples];  // all ones where it is plane Depth-2

    explicit TupleGroup(const Sample* prefix) {
        for (std::uint32_t tuple = 0; tuple < GROUP_TUPLES; ++tuple) {
            for (std::uint32_t plane = 0; plane < Depth; ++plane) {
                const std::uint32_t i = tuple * Depth + plane;
                const bool last = plane + 1 == Depth;
                const bool second = plane + 2 == Depth;
                first[i] = last ? tuple : second ? 0 : prefix[plane];
                lastmask[i] = last ? ~Sample{0} : 0;
                secondmask[i] = second ? ~Sample{0} : 0;
            }
        }
    }
};

// Writes the maxval+1 tuples of one last-plane call from `out` on, plane
// Depth-2 holding `secondlast`, and returns the end of what it wrote. That
// plane's value comes in a register: a vector load of the prefix just after
// a store into it would stall. Whole groups come from `group` (Depth <= 8:
// deeper images have at most 11 values a plane, too few to pay); the rest
// are whole-vector stores of the planes below Depth-2 and two single ones.
template <std::uint32_t Depth>
Sample* writeLastPlane(Sample* out, const Sample* prefix, const TupleGroup<Depth>* group, Sample secondlast,
                       std::uint32_t maxval) {
    const std::uint32_t count = maxval + 1;
    std::uint32_t value = 0;
    if constexpr (Depth <= 8) {
        const std::uint32_t groups = count / GROUP_TUPLES;
        for (std::uint32_t g = 0; g < groups; ++g) {
            const Sample offset = g * GROUP_TUPLES;
            for (std::uint32_t i = 0; i < TupleGroup<Depth>::samples; ++i)
                out[i] = group->first[i] + (group->lastmask[i] & offset) + (group->secondmask[i] & secondlast);
            out += TupleGroup<Depth>::samples;
        }
        value = groups * GROUP_TUPLES;
    }
    constexpr std::uint32_t copied = Depth >= 2 ? Depth - 2 : 0;
    for (; value < count; ++value) {
#if __has_builtin(__builtin_memcpy_inline)
        // Stores in line: clang for WebAssembly calls the C library's
        // memcpy for more than a few words, a call a tuple.
        __builtin_memcpy_inline(out, prefix, copied * sizeof(Sample));
#else
        std::memcpy(out, prefix, copied * sizeof(Sample));
#endif
        if constexpr (Depth >= 2)
            out[Depth - 2] = secondlast;
        out[Depth - 1] = value;
        out += Depth;
    }
    return out;
}

// Finishes a call for the last plane (Depth-1), or for the plane before it
// (Depth-2) together with the maxval+1 calls for the last plane that it
// makes, each reporting its message before its tuples, as the recursion
// would, and returns how many tuples it wrote. Only the calls themselves are
// saved, which at 24 planes of two values are a large part of the cost of a
// tuple.
template <std::uint32_t Depth>
std::uint32_t finishTuples(Sample* out, Sample* prefix, std::uint32_t nextplane, std::uint32_t maxval) {
    // Built only where it is used: at most 8 planes and at least a group.
    std::optional<TupleGroup<Depth>> group;
    if constexpr (Depth <= 8) {
        if (maxval + 1 >= GROUP_TUPLES)
            group.emplace(prefix);
    }
    const TupleGroup<Depth>* pattern = group ? &*group : nullptr;
    const std::uint32_t count = maxval + 1;
    // A call for the last plane itself: the single plane of a depth-1 image,
    // or a last-plane call that a caller makes directly.
    const bool lastPlaneCall = nextplane + 1 == Depth;
    if (lastPlaneCall) {
        writeLastPlane<Depth>(out, prefix, pattern, Depth >= 2 ? prefix[Depth - 2] : 0, maxval);
        return count;
    }
    for (std::uint32_t value = 0;; ++value) {
        reportCall(Depth - 1);
        out = writeLastPlane<Depth>(out, prefix, pattern, value, maxval);
        if (value == maxval)
            break;
    }
    return count * count;
}

using TupleFinisher = std::uint32_t (*)(Sample*, Sample*, std::uint32_t, std::uint32_t);

// The finisher for each depth up to SMALL_DEPTH, indexed by depth-1.
template <std::uint32_t... Index>
constexpr auto tupleFinishers(std::integer_sequence<std::uint32_t, Index...>) {
    return std::array<TupleFinisher, sizeof...(Index)>{&finishTuples<Index + 1>...};
}

constexpr auto SMALL_FINISHERS = tupleFinishers(std::make_integer_sequence<std::uint32_t, SMALL_DEPTH>{});

}  // namespace

void permuteHigherPlanes(const ImageDescription* description, std::uint32_t nextplane, TupleRow row,
                         std::uint32_t* column, Tuple prefix) {
    reportCall(nextplane);

    const std::uint32_t depth = description->depth;
    const std::uint32_t maxval = description->maxval;
    if (depth == 0 || depth > DEPTH_LIMIT)
        pm_error("INTERNAL ERROR: no tuple finisher for depth %u", depth);

    if (depth <= SMALL_DEPTH) {
        // The last plane, or the one before it: the rest of the tuples
        // under this call are written without further calls.
        if (nextplane + 2 >= depth) {
            *column += SMALL_FINISHERS[depth - 1](row[*column], prefix, nextplane, maxval);
            return;
        }
    } else {
        BlockTemplate& layout = templateFor(depth, maxval);
        // A call whose tuples fit in one block writes them, and reports the
        // calls it would have made.
        if (!layout.wide && nextplane >= layout.blockplane) {
            std::size_t tuples = 1;
            for (std::uint32_t plane = nextplane; plane < depth; ++plane)
                tuples *= std::size_t{maxval} + 1;
            writeCounting(row[*column], prefix, nextplane, depth, maxval, tuples);
            reportCallsBelow(nextplane, depth, maxval);
            *column += static_cast<std::uint32_t>(tuples);
            return;
        }
        if (!layout.wide && nextplane + 1 == layout.blockplane) {
            writeBlocks(layout, row[*column], prefix);
            *column += static_cast<std::uint32_t>(layout.tuples * (maxval + 1));
            return;
        }
        // A last plane of more values than a block holds: only in a call
        // made for that plane alone, as the command line allows no such
        // shape of more than SMALL_DEPTH planes.
        if (layout.wide && nextplane + 1 == depth) {
            writeCounting(row[*column], prefix, nextplane, depth, maxval, std::size_t{maxval} + 1);
            *column += maxval + 1;
            return;
        }
    }

    for (std::uint32_t value = 0;; ++value) {
        prefix[nextplane] = value;
        permuteHigherPlanes(description, nextplane + 1, row, column, prefix);
        if (value == maxval)
            break;
    }
}
