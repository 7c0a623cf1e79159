#include "runtime/Collation.h"

#include "runtime/Errors.h"
#include "runtime/Runtime.h"
#include "runtime/Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace tsql::runtime {

namespace {

// The Turkish alphabet in order, with the Latin letters it lacks (q, w, x) where they sort.
constexpr std::u32string_view kAlphabet = U"abcçdefgğhıijklmnoöpqrsştuüvwxyz";

// Accented letters that are not letters of their own: base letter and accent rank.
struct Accented {
    char32_t letter;
    char32_t base;
    std::uint32_t accent;
};

constexpr std::array<Accented, 28> kAccented = {{
    {U'à', U'a', 1}, {U'á', U'a', 2}, {U'â', U'a', 3}, {U'ã', U'a', 4}, {U'ä', U'a', 5},
    {U'å', U'a', 6}, {U'è', U'e', 1}, {U'é', U'e', 2}, {U'ê', U'e', 3}, {U'ë', U'e', 5},
    {U'ì', U'i', 1}, {U'í', U'i', 2}, {U'î', U'i', 3}, {U'ï', U'i', 5}, {U'ò', U'o', 1},
    {U'ó', U'o', 2}, {U'ô', U'o', 3}, {U'õ', U'o', 4}, {U'ø', U'o', 7}, {U'ù', U'u', 1},
    {U'ú', U'u', 2}, {U'û', U'u', 3}, {U'ñ', U'n', 4}, {U'ý', U'y', 2}, {U'ÿ', U'y', 5},
    {U'ā', U'a', 8}, {U'ē', U'e', 8}, {U'ī', U'i', 8},
}};

constexpr std::uint32_t kDigitBase = 0x100;
constexpr std::uint32_t kLetterBase = 0x200;
constexpr std::uint32_t kOtherBase = 0x10000;
constexpr char32_t kTableSize = 0x250;

Weight computeWeight(char32_t c) {
    const char32_t lower = turkishLower(c);
    if (lower >= U'0' && lower <= U'9')
        return {kDigitBase + (lower - U'0'), 0};
    std::uint32_t accent = 0;
    char32_t base = lower;
    for (const auto& a : kAccented)
        if (a.letter == lower) {
            base = a.base;
            accent = a.accent;
        }
    const auto letter = kAlphabet.find(base);
    if (letter != std::u32string_view::npos)
        return {kLetterBase + std::uint32_t(letter), accent};
    if (lower < 0x80)
        return {std::uint32_t(lower), 0};
    return {kOtherBase + std::uint32_t(lower), 0};
}

std::array<Weight, kTableSize> computeWeightTable() {
    std::array<Weight, kTableSize> table{};
    for (char32_t c = 0; c < kTableSize; ++c)
        table[c] = computeWeight(c);
    return table;
}

// Built when the program loads, so reading it takes no guard on every compared character.
const std::array<Weight, kTableSize> kWeightTable = computeWeightTable();

bool inRange(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

// Latin Extended-A pairs capital and small letters on neighbouring code points; in these
// blocks the capital sits on an even (or odd) code point.
bool isCapitalOfPair(char32_t c) {
    return (inRange(c, 0x100, 0x137) && c % 2 == 0) || (inRange(c, 0x139, 0x148) && c % 2 == 1) ||
           (inRange(c, 0x14A, 0x177) && c % 2 == 0) || (inRange(c, 0x179, 0x17E) && c % 2 == 1);
}

bool isSmallOfPair(char32_t c) {
    return c > 0x100 && isCapitalOfPair(c - 1);
}

std::string_view withoutEndBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Windows collations sort by words: a hyphen or an apostrophe inside a word counts only when
// the texts are otherwise equal, so "coop" < "co-op" < "cooper".
bool isWordJoiner(char c) {
    return c == '-' || c == '\'';
}

bool isAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// Moves `i` and `j` past the run of equal ASCII characters they start, eight bytes at a time
// while both texts have eight more (keys such as card numbers share long prefixes).
void skipEqualAscii(std::string_view a, std::string_view b, std::size_t& i, std::size_t& j) {
    constexpr std::uint64_t nonAsciiBits = 0x8080808080808080ULL;
    while (i + 8 <= a.size() && j + 8 <= b.size()) {
        std::uint64_t left = 0;
        std::uint64_t right = 0;
        std::memcpy(&left, a.data() + i, 8);
        std::memcpy(&right, b.data() + j, 8);
        if (left != right || (left & nonAsciiBits) != 0)
            break;
        i += 8;
        j += 8;
    }
    while (i < a.size() && j < b.size() && a[i] == b[j] && isAscii(a[i])) {
        ++i;
        ++j;
    }
}

// Character by character, word joiners included: the last tie-break, and 0 only for texts
// equal under the collation.
int compareAllWeights(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j] && isAscii(a[i])) {
            ++i;
            ++j;
            continue;
        }
        const Weight wa = collationWeight(decodeUtf8(a, i));
        const Weight wb = collationWeight(decodeUtf8(b, j));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    return int(i < a.size()) - int(j < b.size());
}

} // namespace

char32_t turkishLower(char32_t c) {
    if (c == U'I')
        return U'ı';
    if (c == U'İ')
        return U'i';
    if (inRange(c, U'A', U'Z') || (inRange(c, 0xC0, 0xDE) && c != 0xD7))
        return c + 32;
    if (c == 0x178)
        return 0xFF;
    if (isCapitalOfPair(c))
        return c + 1;
    if ((inRange(c, 0x391, 0x3A9) && c != 0x3A2) || inRange(c, 0x410, 0x42F))
        return c + 32;
    if (inRange(c, 0x400, 0x40F))
        return c + 80;
    return c;
}

char32_t turkishUpper(char32_t c) {
    if (c == U'i')
        return U'İ';
    if (c == U'ı')
        return U'I';
    if (inRange(c, U'a', U'z') || (inRange(c, 0xE0, 0xFE) && c != 0xF7))
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    if (isSmallOfPair(c))
        return c - 1;
    if (c == 0x3C2)
        return 0x3A3;
    if (inRange(c, 0x3B1, 0x3C9) || inRange(c, 0x430, 0x44F))
        return c - 32;
    if (inRange(c, 0x450, 0x45F))
        return c - 80;
    return c;
}

Weight collationWeight(char32_t c) {
    return c < kTableSize ? kWeightTable[c] : computeWeight(c);
}

std::vector<Weight> collationWeights(std::string_view text) {
    std::vector<Weight> weights;
    weights.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        weights.push_back(collationWeight(decodeUtf8(text, pos)));
    return weights;
}

int compareCollated(std::string_view a, std::string_view b) {
    a = withoutEndBlanks(a);
    b = withoutEndBlanks(b);
    int accentOrder = 0;
    int joinerBalance = 0;          // word joiners in a minus those in b
    bool joinersMisaligned = false; // a joiner faced something else on the other side
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        // The same ASCII character on both sides weighs the same (joiners cancel out).
        skipEqualAscii(a, b, i, j);
        for (; i < a.size() && isWordJoiner(a[i]); ++i, joinersMisaligned = true)
            ++joinerBalance;
        for (; j < b.size() && isWordJoiner(b[j]); ++j, joinersMisaligned = true)
            --joinerBalance;
        if (i == a.size() || j == b.size())
            break;
        const Weight wa = collationWeight(decodeUtf8(a, i));
        const Weight wb = collationWeight(decodeUtf8(b, j));
        if (wa.primary != wb.primary)
            return wa.primary < wb.primary ? -1 : 1;
        if (accentOrder == 0 && wa.secondary != wb.secondary)
            accentOrder = wa.secondary < wb.secondary ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    if (accentOrder != 0)
        return accentOrder;
    if (joinerBalance != 0)
        return joinerBalance < 0 ? -1 : 1;
    return joinersMisaligned ? compareAllWeights(a, b) : 0;
}

LikePattern::LikePattern(std::string_view pattern, std::optional<std::string_view> escape)
    : pattern_(pattern) {
    std::optional<char32_t> escapeChar;
    if (escape) {
        const std::u32string chars = decodeAll(*escape);
        if (chars.size() != 1)
            fail(506, "The invalid escape character \"" + std::string(*escape) +
                          "\" was specified in a LIKE predicate.");
        escape_ = std::string(*escape);
        escapeChar = chars[0];
    }
    compile(decodeAll(pattern), escapeChar);
}

bool LikePattern::compiledFrom(std::string_view pattern,
                               std::optional<std::string_view> escape) const {
    return pattern == pattern_ && escape.has_value() == escape_.has_value() &&
           (!escape || *escape == *escape_);
}

void LikePattern::compile(std::u32string_view pattern, std::optional<char32_t> escape) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern[i];
        Item item;
        if (escape && c == *escape && i + 1 < pattern.size()) {
            item.weight = collationWeight(pattern[++i]);
        } else if (c == U'%') {
            if (!items_.empty() && items_.back().kind == Kind::AnyRun)
                continue;
            item.kind = Kind::AnyRun;
        } else if (c == U'_') {
            item.kind = Kind::AnyOne;
        } else if (c == U'[') {
            const std::size_t close = compileSet(pattern, i);
            if (close != std::u32string_view::npos) {
                i = close;
                continue;
            }
            item.weight = collationWeight(c);
        } else {
            item.weight = collationWeight(c);
        }
        items_.push_back(std::move(item));
    }
}

// Compiles the set opened by '[' at `open`; answers the position of its ']', or npos (and
// adds nothing) when the set is not closed.
std::size_t LikePattern::compileSet(std::u32string_view pattern, std::size_t open) {
    Item set;
    set.kind = Kind::Set;
    std::size_t i = open + 1;
    if (i < pattern.size() && pattern[i] == U'^') {
        set.negated = true;
        ++i;
    }
    for (; i < pattern.size() && pattern[i] != U']'; ++i) {
        const Weight first = collationWeight(pattern[i]);
        if (i + 2 < pattern.size() && pattern[i + 1] == U'-' && pattern[i + 2] != U']') {
            set.ranges.emplace_back(first, collationWeight(pattern[i + 2]));
            i += 2;
        } else {
            set.ranges.emplace_back(first, first);
        }
    }
    if (i >= pattern.size())
        return std::u32string_view::npos;
    items_.push_back(std::move(set));
    return i;
}

bool LikePattern::matchesOne(const Item& item, Weight w) const {
    switch (item.kind) {
    case Kind::Literal:
        return item.weight == w;
    case Kind::AnyOne:
        return true;
    case Kind::AnyRun:
        return false;
    case Kind::Set:
        for (const auto& [low, high] : item.ranges)
            if (low <= w && w <= high)
                return !item.negated;
        return item.negated;
    }
    return false;
}

bool LikePattern::matches(std::string_view value) const {
    const std::vector<Weight> text = collationWeights(value);
    const Weight blank = collationWeight(U' ');
    const auto onlyBlanksFrom = [&](std::size_t v) {
        for (; v < text.size(); ++v)
            if (text[v] != blank)
                return false;
        return true;
    };
    // Greedy matching that backtracks to the last '%' seen: each '%' run is extended one
    // character at a time until the rest of the pattern matches.
    std::size_t p = 0;
    std::size_t v = 0;
    std::size_t runItem = std::string::npos;
    std::size_t runStart = 0;
    for (;;) {
        if (p == items_.size()) {
            if (onlyBlanksFrom(v))
                return true;
        } else if (items_[p].kind == Kind::AnyRun) {
            runItem = p++;
            runStart = v;
            continue;
        } else if (v < text.size() && matchesOne(items_[p], text[v])) {
            ++p;
            ++v;
            continue;
        }
        if (runItem == std::string::npos || runStart >= text.size())
            return false;
        p = runItem + 1;
        v = ++runStart;
    }
}

} // namespace tsql::runtime
