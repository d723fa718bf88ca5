/*
 * Takes the options out of an argument vector and stores their values and counts through a table
 * of entries. Each argument is split by readTypedOption and its name looked up through
 * matchOptionName. What is not an option moves down in argv, so the caller finds argv[0] and the
 * remaining arguments in their order. An option that can't be accepted ends the program through
 * pm_error.
 */
#include "imagelib/imagelib.h"
#include "imagelib/option_match.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The entry that the typed option selects; an unknown or ambiguous name
// ends the program through pm_error.
OptionEntry* findOption(OptionEntry* table, const TypedOption& option) {
    std::vector<OptionName> names;
    // The names are copied in table order, so the index of a match is also the index of its entry
    // in the table.
    for (OptionEntry* entry = table; entry->kind != OPT_END; ++entry)
        names.push_back({entry->letter, entry->name});
    std::vector<std::size_t> prefixed;
    const std::size_t found = matchOptionName(option.name, names.data(), names.size(), &prefixed);
    const int shown = static_cast<int>(option.typed.size());
    if (found == NO_OPTION && prefixed.size() > 1) {
        std::string candidates;
        for (const std::size_t index : prefixed)
            candidates += std::string(candidates.empty() ? "" : ", ") + "-" + names[index].name;
        pm_error("option '%.*s' is ambiguous: it could be %s", shown, option.typed.data(), candidates.c_str());
    }
    if (found == NO_OPTION)
        pm_error("unrecognized option '%.*s'", shown, option.typed.data());
    return table + found;
}

}  // namespace

void optParseOptions3(int* argcP, char** argv, OptionSet set, std::size_t setsize, unsigned long flags) {
    if (setsize != sizeof(OptionSet) || set.reserved1 != 0 || set.reserved2 != 0 || flags != 0)
        pm_error("INTERNAL ERROR: option parser called with settings it does not know");

    for (OptionEntry* entry = set.table; entry->kind != OPT_END; ++entry) {
        if (entry->kind != OPT_STRING && entry->kind != OPT_FLAG)
            pm_error("INTERNAL ERROR: option '%s' has unknown kind %d", entry->name, entry->kind);
        if (entry->timesgiven != nullptr)
            *entry->timesgiven = 0;
    }

    const int argc = *argcP;
    int kept = 1;
    bool optionsended = false;
    for (int i = 1; i < argc; ++i) {
        char* text = argv[i];
        TypedOption option{};
        if (optionsended || !readTypedOption(text, &option)) {
            // kept never passes i, so no argument is overwritten before it is read.
            argv[kept++] = text;
            continue;
        }
        // This test must come before findOption, which would reject the empty name of "--" as
        // unrecognized.
        if (std::strcmp(text, "--") == 0) {
            optionsended = true;
            continue;
        }
        OptionEntry* entry = findOption(set.table, option);

        const char* value = option.value;
        if (entry->kind == OPT_FLAG) {
            if (value != nullptr)
                pm_error("option '%.*s' takes no value", static_cast<int>(option.typed.size()), option.typed.data());
            if (entry->timesgiven != nullptr)
                ++*entry->timesgiven;
            continue;
        }
        if (value == nullptr) {
            if (i + 1 >= argc)
                pm_error("option '%s' requires a value", text);
            // The next argument is taken whatever it looks like: after a string option, "-5" is
            // its value, and so is "--", which then does not end the options.
            value = argv[++i];
        }

        if (entry->target != nullptr)
            *static_cast<const char**>(entry->target) = value;
        if (entry->timesgiven != nullptr)
            ++*entry->timesgiven;
    }
    if (argc > 0) {
        // argv needs argc + 1 slots: when nothing was taken out, kept equals argc.
        argv[kept] = nullptr;
        *argcP = kept;
    }
}
