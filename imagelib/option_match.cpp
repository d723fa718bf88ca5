/*
 * Splits one argument into its dashes, name and value, then looks the name up in a table of names.
 * The parts are views and a pointer into the argument's own text, so that text must outlive the
 * TypedOption.
 */
#include "imagelib/option_match.h"

#include <cctype>
#include <cstring>

bool readTypedOption(const char* text, TypedOption* option) {
    if (text[0] != '-' || text[1] == '\0' || std::isdigit(static_cast<unsigned char>(text[1])) != 0)
        return false;
    const char* name = text + (text[1] == '-' ? 2 : 1);
    const char* equals = std::strchr(name, '=');
    const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name);
    option->typed = std::string_view(text, static_cast<std::size_t>(name - text) + length);
    option->name = std::string_view(name, length);
    option->value = equals != nullptr ? equals + 1 : nullptr;
    return true;
}

std::size_t matchOptionName(std::string_view name, const OptionName* names, std::size_t count,
                            std::vector<std::size_t>* prefixed) {
    prefixed->clear();
    if (name.empty())
        return NO_OPTION;
    for (std::size_t i = 0; i < count; ++i) {
        if (name.size() == 1 && names[i].letter != 0 && names[i].letter == name[0])
            return i;
        if (names[i].name == nullptr)
            continue;
        const std::string_view whole = names[i].name;
        if (whole == name)
            return i;
        // A prefix is only noted, not returned, because a later entry may match whole: with
        // "input" before "in", typing "in" notes the first and returns the second.
        if (whole.substr(0, name.size()) == name)
            prefixed->push_back(i);
    }
    return prefixed->size() == 1 ? prefixed->front() : NO_OPTION;
}
