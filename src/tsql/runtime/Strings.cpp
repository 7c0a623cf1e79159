/*
 * Implements SQL Server string functions over UTF-8 text, measuring every length and position in
 * decoded characters rather than bytes. byteOffset turns a character index into a byte offset by
 * decoding from the start, so each call walks the text linearly. CHARINDEX and REPLACE compare
 * collation weight vectors instead of bytes. REPLACE keeps a character cursor and a byte cursor in
 * step to map a match back into the original bytes.
 */
#include "runtime/Strings.h"

#include "runtime/Collation.h"
#include "runtime/Errors.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <vector>

namespace tsql::runtime {

namespace {

// Byte offset of the character with 0-based index `index` (the end when there are fewer).
std::size_t byteOffset(std::string_view s, std::int64_t index) {
    // A negative index runs no loop and yields 0.
    std::size_t pos = 0;
    for (std::int64_t i = 0; i < index && pos < s.size(); ++i)
        decodeUtf8(s, pos);
    return pos;
}

std::string mapCharacters(std::string_view s, char32_t (*map)(char32_t)) {
    std::string out;
    // Only a size hint: a mapped character may encode to a different number of bytes.
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();)
        appendUtf8(out, map(decodeUtf8(s, pos)));
    return out;
}

// Index of the first match of `find` in `text` at or after `from`, or npos.
std::size_t findWeights(const std::vector<Weight>& text, const std::vector<Weight>& find,
                        std::size_t from) {
    // An empty pattern never matches, so CHARINDEX with an empty search gives 0 and REPLACE
    // returns the text unchanged.
    if (find.empty() || text.size() < find.size())
        return std::string::npos;
    for (std::size_t i = from; i + find.size() <= text.size(); ++i)
        if (std::equal(find.begin(), find.end(), text.begin() + std::ptrdiff_t(i)))
            return i;
    return std::string::npos;
}

} // namespace

std::int64_t characterCount(std::string_view s) {
    std::int64_t count = 0;
    // An undecodable byte counts as one character, since decodeUtf8 then advances one byte.
    for (std::size_t pos = 0; pos < s.size(); ++count)
        decodeUtf8(s, pos);
    return count;
}

std::int64_t stringLength(std::string_view s) {
    // For an empty or all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // length is 0; "ab  " counts 2.
    return characterCount(s.substr(0, s.find_last_not_of(' ') + 1));
}

std::string leftOf(std::string_view s, std::int64_t n) {
    if (n < 0)
        fail(536, "Invalid length parameter passed to the left function.");
    return std::string(s.substr(0, byteOffset(s, n)));
}

std::string rightOf(std::string_view s, std::int64_t n) {
    if (n < 0)
        fail(536, "Invalid length parameter passed to the right function.");
    const std::int64_t count = characterCount(s);
    // Example: "abcde" with n = 2 starts at index 3, giving "de"; an n above the count clamps to 0
    // and returns the whole text.
    return std::string(s.substr(byteOffset(s, std::max<std::int64_t>(0, count - n))));
}

std::string substringOf(std::string_view s, std::int64_t start, std::int64_t length) {
    if (length < 0)
        fail(537, "Invalid length parameter passed to the LEFT or SUBSTRING function.");
    // Characters before position 1 are counted but not there: they shorten the length.
    const std::int64_t first = std::max<std::int64_t>(start, 1);
    // Saturates instead of overflowing when start + length passes INT64_MAX.
    const std::int64_t end = start > INT64_MAX - length ? INT64_MAX : start + length;
    // Example: start -1 and length 3 give first 1 and end 2, so one character; a start past the
    // text lands at its end and yields an empty result.
    if (end <= first)
        return {};
    const std::size_t from = byteOffset(s, first - 1);
    const std::size_t to = from + byteOffset(s.substr(from), end - first);
    return std::string(s.substr(from, to - from));
}

std::int64_t charIndex(std::string_view find, std::string_view s, std::int64_t start) {
    // A start of 1 or less searches from the first character; the 0-based match index is returned
    // 1-based.
    const std::size_t from = start > 1 ? std::size_t(start - 1) : 0;
    const std::size_t at = findWeights(collationWeights(s), collationWeights(find), from);
    return at == std::string::npos ? 0 : std::int64_t(at) + 1;
}

std::string upperTurkish(std::string_view s) {
    return mapCharacters(s, turkishUpper);
}

std::string lowerTurkish(std::string_view s) {
    return mapCharacters(s, turkishLower);
}

std::string trimLeft(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

std::string trimRight(std::string_view s) {
    return std::string(s.substr(0, s.find_last_not_of(' ') + 1));
}

std::string replaceAll(std::string_view s, std::string_view find, std::string_view with) {
    const std::vector<Weight> text = collationWeights(s);
    const std::vector<Weight> pattern = collationWeights(find);
    std::string out;
    std::size_t copiedChars = 0;
    std::size_t copiedBytes = 0;
    // Each search resumes right after the previous match, so matches never overlap and the
    // inserted text is never searched.
    for (std::size_t at = findWeights(text, pattern, 0); at != std::string::npos;
         at = findWeights(text, pattern, copiedChars)) {
        // Decodes only the characters between the two cursors to reach the match.
        const std::size_t matchStart =
            copiedBytes + byteOffset(s.substr(copiedBytes), std::int64_t(at - copiedChars));
        out.append(s.substr(copiedBytes, matchStart - copiedBytes));
        out.append(with);
        copiedBytes = matchStart + byteOffset(s.substr(matchStart), std::int64_t(pattern.size()));
        copiedChars = at + pattern.size();
    }
    out.append(s.substr(copiedBytes));
    return out;
}

std::string replicate(std::string_view s, std::int64_t count) {
    std::string out;
    if (s.empty())
        return out;
    // A count of 0 or less leaves the output empty.
    out.reserve(s.size() * std::size_t(std::max<std::int64_t>(count, 0)));
    for (std::int64_t i = 0; i < count; ++i)
        out.append(s);
    return out;
}

} // namespace tsql::runtime
