// The Turkish_CI_AS collation: character weights, casing, comparison and LIKE patterns.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsql::runtime {

//! Where a character sorts. Characters with equal weights are equal under the collation;
//! `primary` orders letters (case folded), `secondary` tells accents apart.
struct Weight {
    std::uint32_t primary = 0;
    std::uint32_t secondary = 0;
    auto operator<=>(const Weight&) const = default;
};

Weight collationWeight(char32_t c);
char32_t turkishLower(char32_t c);
char32_t turkishUpper(char32_t c);

//! The weights of each character of a UTF-8 text.
std::vector<Weight> collationWeights(std::string_view text);

//! A compiled LIKE pattern under Turkish_CI_AS (char / varchar rules: blanks at the end of
//! the value are ignored, those of the pattern count).
class LikePattern {
public:
    //! Throws 506 when `escape` is not exactly one character.
    LikePattern(std::string_view pattern, std::optional<std::string_view> escape);

    bool matches(std::string_view value) const;
    //! True when this pattern was compiled from the same pattern and escape.
    bool compiledFrom(std::string_view pattern, std::optional<std::string_view> escape) const;

private:
    enum class Kind { Literal, AnyOne, AnyRun, Set };
    struct Item {
        Kind kind = Kind::Literal;
        Weight weight;                                 //!< Literal
        bool negated = false;                          //!< Set
        std::vector<std::pair<Weight, Weight>> ranges; //!< Set: inclusive ranges
    };

    bool matchesOne(const Item& item, Weight w) const;
    void compile(std::u32string_view pattern, std::optional<char32_t> escape);
    std::size_t compileSet(std::u32string_view pattern, std::size_t open);

    std::string pattern_;
    std::optional<std::string> escape_;
    std::vector<Item> items_;
};

} // namespace tsql::runtime
