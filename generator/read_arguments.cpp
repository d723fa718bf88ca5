#include "generator/read_arguments.h"

#include "generator/decimal_text.h"
#include "imagelib/imagelib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t OPTION_TABLE_BYTES = 2000;
constexpr std::uint32_t MAXVAL_LIMIT = 65535;

// The option table lives until the program ends. A process that reads a
// command line more than once (a test harness) frees the earlier one first.
void* optionTable = nullptr;

OptionEntry* newOptionTable() {
    std::free(optionTable);
    optionTable = std::malloc(OPTION_TABLE_BYTES);
    if (optionTable == nullptr)
        pm_error("Unable to get %zu bytes of memory for the option table", OPTION_TABLE_BYTES);
    return static_cast<OptionEntry*>(optionTable);
}

}  // namespace

void readArguments(int argc, char** argv, GeneratorArgs* args) {
    std::uint32_t tupletypegiven;  // set by the parser, 0 included

    OptionEntry* table = newOptionTable();
    new (&table[0]) OptionEntry{0, "tupletype", OPT_STRING, &args->tupletype, &tupletypegiven, 0};
    new (&table[1]) OptionEntry;
    table[1].kind = OPT_END;

    OptionSet set{};
    set.reserved1 = 0;
    set.reserved2 = 0;
    set.table = table;
    optParseOptions3(&argc, argv, set, sizeof(set), 0);

    if (tupletypegiven == 0) {
        args->tupletype = "";
    } else {
        if (std::strlen(args->tupletype) + 1 > TUPLETYPE_MAX + 1)
            pm_error("The tuple type you specified is too long.  Maximum %d characters.",
                     static_cast<int>(TUPLETYPE_MAX));
        // A line feed would end the TUPLTYPE header line early and make the
        // rest of the text header lines of its own.
        if (std::strchr(args->tupletype, '\n') != nullptr)
            pm_error("The tuple type you specified contains a line feed, which the image header cannot hold.");
    }

    const int positional = argc - 1;
    if (positional <= 1)
        pm_error("Need two arguments: depth and maxval.");
    if (positional > 2)
        pm_error("Only two argumeents allowed: depth and maxval.  You specified %d", positional);

    args->depth = decimalTextValue(argv[1]);
    args->maxval = decimalTextValue(argv[2]);

    if (args->depth == 0)
        pm_error("depth argument must be a positive number.  You specified '%s'", argv[1]);
    if (args->maxval == 0)
        pm_error("maxval argument must be a positive number.  You specified '%s'", argv[2]);
    if (args->maxval > MAXVAL_LIMIT)
        pm_error("The maxval you specified (%u) is too big.  Maximum is %u", args->maxval, MAXVAL_LIMIT);

    std::uint64_t tuples = 1;
    for (std::uint32_t plane = 0; plane < args->depth; ++plane) {
        tuples *= static_cast<std::uint64_t>(args->maxval) + 1;
        if (tuples > TUPLE_LIMIT)
            pm_error(
                "The maxval (%u) and depth (%u) you specified result in a larger number of tuples than "
                "this program can handle (roughly %u)",
                args->maxval, args->depth, static_cast<unsigned>(TUPLE_LIMIT));
    }
}
