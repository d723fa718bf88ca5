#include "imagelib/shown_text.h"

std::string shownText(std::string_view text) {
    std::string out(text.substr(0, SHOWN_TEXT_MAX));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            c = '?';
    return text.size() > SHOWN_TEXT_MAX ? out + "..." : out;
}
