// UTF-8 decoding and encoding. A byte that starts no valid sequence is taken as the Latin-1
// character of the same value, so every text decodes.
#pragma once

#include <string>
#include <string_view>

namespace tsql::runtime {

//! Decodes the character at `pos` and advances `pos` past it.
inline char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    // Callers must keep pos below text.size(); the lambda indexes without a bounds check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    // The lead byte fixes the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; continuation
    // bytes and 0xF8 upward give 0.
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    // An unknown lead, or a sequence cut off by the end of text, yields the lead byte itself and
    // moves one byte on.
    if (length == 0 || pos + std::size_t(length) > text.size()) {
        ++pos;
        return lead;
    }
    // 0x7F >> length keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    // Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + std::size_t(i));
        // A byte that is not a continuation drops the sequence: only the lead is consumed, and the
        // next call starts at the following byte.
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        c = (c << 6) | (next & 0x3F);
    }
    pos += std::size_t(length);
    return c;
}

inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

inline std::u32string decodeAll(std::string_view text) {
    std::u32string out;
    // Each character takes at least one byte, so text.size() bounds the decoded length.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        out += decodeUtf8(text, pos);
    return out;
}

inline std::string encodeAll(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text)
        appendUtf8(out, c);
    return out;
}

} // namespace tsql::runtime
