#include "imagelib/imagelib.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A lone "-" and a negative number such as "-1" are arguments, not options.
bool isOption(const char* text) {
    return text[0] == '-' && text[1] != '\0' && std::isdigit(static_cast<unsigned char>(text[1])) == 0;
}

// The entry that the name (of the given length) selects: its one-letter
// name, its whole name, or a prefix of exactly one whole name.
OptionEntry* findOption(OptionEntry* table, const char* name, std::size_t length, const char* typed,
                        std::size_t typedlength) {
    std::vector<OptionEntry*> prefixed;
    for (OptionEntry* entry = table; entry->kind != OPT_END; ++entry) {
        if (length == 1 && entry->letter != 0 && entry->letter == name[0])
            return entry;
        if (entry->name == nullptr || std::strncmp(entry->name, name, length) != 0)
            continue;
        if (entry->name[length] == '\0')
            return entry;
        prefixed.push_back(entry);
    }
    const int shown = static_cast<int>(typedlength);
    if (length == 0 || prefixed.empty())
        pm_error("unrecognized option '%.*s'", shown, typed);
    if (prefixed.size() > 1) {
        std::string candidates;
        for (const OptionEntry* entry : prefixed)
            candidates += std::string(candidates.empty() ? "" : ", ") + "-" + entry->name;
        pm_error("option '%.*s' is ambiguous: it could be %s", shown, typed, candidates.c_str());
    }
    return prefixed.front();
}

}  // namespace

void optParseOptions3(int* argcP, char** argv, OptionSet set, std::size_t setsize, unsigned long flags) {
    if (setsize != sizeof(OptionSet) || set.reserved1 != 0 || set.reserved2 != 0 || flags != 0)
        pm_error("INTERNAL ERROR: option parser called with settings it does not know");

    for (OptionEntry* entry = set.table; entry->kind != OPT_END; ++entry) {
        if (entry->kind != OPT_STRING)
            pm_error("INTERNAL ERROR: option '%s' has unknown kind %d", entry->name, entry->kind);
        if (entry->timesgiven != nullptr)
            *entry->timesgiven = 0;
    }

    const int argc = *argcP;
    int kept = 1;
    bool optionsended = false;
    for (int i = 1; i < argc; ++i) {
        char* text = argv[i];
        if (optionsended || !isOption(text)) {
            argv[kept++] = text;
            continue;
        }
        if (std::strcmp(text, "--") == 0) {
            optionsended = true;
            continue;
        }
        const char* name = text + (text[1] == '-' ? 2 : 1);
        const char* equals = std::strchr(name, '=');
        const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name);
        const std::size_t typedlength = static_cast<std::size_t>(name - text) + length;
        OptionEntry* entry = findOption(set.table, name, length, text, typedlength);

        const char* value = nullptr;
        if (equals != nullptr)
            value = equals + 1;
        else if (i + 1 < argc)
            value = argv[++i];
        else
            pm_error("option '%s' requires a value", text);

        if (entry->target != nullptr)
            *static_cast<const char**>(entry->target) = value;
        if (entry->timesgiven != nullptr)
            ++*entry->timesgiven;
    }
    if (argc > 0) {
        argv[kept] = nullptr;
        *argcP = kept;
    }
}
