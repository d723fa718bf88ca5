// Reading an option as typed and finding the name it selects: the one
// matcher for the library's common options and a program's option table.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// An argument split into its parts: "-name", "--name", "-name=value".
struct TypedOption {
    std::string_view typed;  // the dashes and the name, as typed, without "=value"
    std::string_view name;   // the name alone
    const char* value;       // the text after '=', or nullptr
};

// Whether the text is an option, and its parts if so. A lone "-" and a
// negative number such as "-1" are arguments, not options; "--" is neither
// and is left to the caller.
bool readTypedOption(const char* text, TypedOption* option);

// One name that an option may be given by: a one-letter name (0 for none)
// and a long name (nullptr for none).
struct OptionName {
    char letter;
    const char* name;
};

inline constexpr std::size_t NO_OPTION = static_cast<std::size_t>(-1);

// The index of the entry that the typed name selects: its one-letter name,
// its whole name, or a prefix of exactly one whole name; NO_OPTION when it
// selects none, and then *prefixed holds the entries whose whole name the
// typed name begins, in table order: more than one when it is ambiguous.
std::size_t matchOptionName(std::string_view name, const OptionName* names, std::size_t count,
                            std::vector<std::size_t>* prefixed);
