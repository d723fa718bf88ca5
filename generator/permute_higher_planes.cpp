#include "generator/permute_higher_planes.h"

#include "generator/generator_args.h"
#include "imagelib/imagelib.h"

#include <array>
#include <cstring>
#include <optional>
#include <utility>

// How the row is filled, for an image of D planes:
//
//   permuteHigherPlanes   the recursion, one call a plane, each reporting its
//                         message; planes 0 to D-3 set their value in the
//                         working tuple and call the next plane.
//   finishTuples<D>       takes over at plane D-2 (or at plane 0 when D is 1,
//                         the single-plane image): reports the last plane's
//                         calls and writes every tuple beneath, with no
//                         further call. One instance a depth, 1 to 31, from
//                         TUPLE_FINISHERS; returns how many tuples it wrote.
//   writeLastPlane<D>     one last-plane call: maxval+1 tuples that differ
//                         only in the last plane.
//   TupleGroup<D>         for D <= 8 only: 8 tuples built once a finisher
//                         call, from which writeLastPlane makes each group
//                         of 8 with a few vector operations.
//
// The depth is a template argument, so that the planes copied into each
// tuple are a fixed number of whole-vector stores.

namespace {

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

// The progress message that every call reports first.
void reportCall(std::uint32_t nextplane) {
    pm_message("permuteHigherPlanes() called for nextplane=%u", nextplane);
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

// The finisher for each depth, indexed by depth-1.
template <std::uint32_t... Index>
constexpr auto tupleFinishers(std::integer_sequence<std::uint32_t, Index...>) {
    return std::array<TupleFinisher, sizeof...(Index)>{&finishTuples<Index + 1>...};
}

constexpr auto TUPLE_FINISHERS = tupleFinishers(std::make_integer_sequence<std::uint32_t, DEPTH_LIMIT>{});
// readArguments accepts any depth whose 2^depth tuples stay within
// TUPLE_LIMIT: one finisher for each such depth, and none beyond.
static_assert((std::uint64_t{1} << TUPLE_FINISHERS.size()) <= TUPLE_LIMIT &&
                  (std::uint64_t{1} << (TUPLE_FINISHERS.size() + 1)) > TUPLE_LIMIT,
              "a finisher for every depth that the command line accepts");

}  // namespace

void permuteHigherPlanes(const ImageDescription* description, std::uint32_t nextplane, TupleRow row,
                         std::uint32_t* column, Tuple prefix) {
    reportCall(nextplane);

    const std::uint32_t depth = description->depth;
    const std::uint32_t maxval = description->maxval;

    // The last plane, or the one before it: the rest of the tuples under
    // this call are written without further calls.
    if (nextplane + 2 >= depth) {
        if (depth == 0 || depth > TUPLE_FINISHERS.size())
            pm_error("INTERNAL ERROR: no tuple finisher for depth %u", depth);
        *column += TUPLE_FINISHERS[depth - 1](row[*column], prefix, nextplane, maxval);
        return;
    }

    for (std::uint32_t value = 0;; ++value) {
        prefix[nextplane] = value;
        permuteHigherPlanes(description, nextplane + 1, row, column, prefix);
        if (value == maxval)
            break;
    }
}
