/*
 * Escapes text for JSON in two passes: the first adds up the exact output size from a table, the
 * second writes into the space made for it. The table and writeEscaped() must agree on every byte,
 * or the writer would leave a gap or run past the end.
 */
#include "core/json_text.h"

#include <array>

namespace JsonText {
namespace {

// How many bytes each byte takes once escaped.
constexpr std::array<unsigned char, 256> escapedLength = [] {
    std::array<unsigned char, 256> lengths{};
    for (int c = 0; c < 256; ++c) {
        lengths[c] = 1;
    }
    for (int c = 0; c < 0x20; ++c) {
        lengths[c] = 6;
    }
    // Must follow the loop above: five of these seven are control characters, and their 6 is
    // replaced by 2 here.
    for (const char c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) {
        lengths[static_cast<unsigned char>(c)] = 2;
    }
    return lengths;
}();

size_t escapedSize(std::string_view utf8) {
    size_t size = 0;
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    for (const char c : utf8) {
        size += escapedLength[static_cast<unsigned char>(c)];
    }
    return size;
}

// Writes the escape of `utf8` from `p`, where escapedSize(utf8) bytes are free; gives the end.
char* writeEscaped(char* p, std::string_view utf8) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of multi-byte UTF-8 characters also have length 1 and pass through unchanged.
        if (escapedLength[byte] == 1) {
            *p++ = c;
            continue;
        }
        *p++ = '\\';
        switch (c) {
            case '\b':
                *p++ = 'b';
                break;
            case '\t':
                *p++ = 't';
                break;
            case '\n':
                *p++ = 'n';
                break;
            case '\f':
                *p++ = 'f';
                break;
            case '\r':
                *p++ = 'r';
                break;
            case '"':
            case '\\':
                *p++ = c;
                break;
            // The two hex digits come from the high and low half of the byte: 0x1f gives 1 and f.
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex[byte >> 4];
                *p++ = hex[byte & 0xf];
                break;
        }
    }
    return p;
}

}  // namespace

void append(std::string& out, std::string_view utf8) {
    // Sized once, then filled: the key list's text has a quote every few bytes.
    const size_t start = out.size();
    // The 2 is for the quotes: a"b needs 1 + 2 + 1 bytes, so 6 in all. `utf8` must not point into
    // `out`, whose buffer may move here.
    out.resize(start + escapedSize(utf8) + 2);
    char* p = out.data() + start;
    *p++ = '"';
    p = writeEscaped(p, utf8);
    *p = '"';
}

void appendEscaped(QByteArray& out, std::string_view utf8) {
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(escapedSize(utf8)));
    writeEscaped(out.data() + start, utf8);
}

}  // namespace JsonText
