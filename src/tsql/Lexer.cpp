/*
 * Turns a T-SQL batch into a flat vector of tokens in one forward pass. tokenize builds a Lexer
 * over the caller's string. run then alternates between skipping blanks and comments and reading
 * one token, whose kind is chosen from its first one or two bytes. The Lexer keeps a byte
 * position, a 1-based line and a column that counts UTF-8 code points, and every advance updates
 * all three. Errors are thrown as soon as a string, quoted name or block comment runs off the end,
 * or a byte starts no token.
 */
#include "Lexer.h"

#include "Errors.h"
#include "runtime/Ascii.h"

#include <array>

namespace tsql {

// Takes the string by value and changes only the bytes a to z, so bytes of multi-byte UTF-8
// characters pass through unchanged; "select é" becomes "SELECT é".
std::string asciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

namespace {

using runtime::isAsciiDigit;
using runtime::isAsciiLetter;

bool isHexDigit(unsigned char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isBlank(unsigned char c) {
    // Covers the space and the control bytes from tab through carriage return: tab, line feed,
    // vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isIdentStart(unsigned char c) {
    // '#' lets temporary table names such as #t start a word, and any byte from 0x80 up lets a
    // name begin with a non-ASCII UTF-8 character; a digit, '$' or '@' may only continue a name
    // here.
    return isAsciiLetter(c) || c == '_' || c == '#' || c >= 0x80;
}

//! Bytes that continue an identifier or a variable name, by byte value (a table: every
//! character of every name of every batch is tested).
constexpr std::array<bool, 256> kIdentPart = [] {
    // Built at compile time. Every byte of 0x80 or above counts as part of a name, so all bytes of
    // a multi-byte UTF-8 character stay inside one identifier.
    std::array<bool, 256> part{};
    for (int c = 0; c < 256; ++c)
        part[static_cast<size_t>(c)] = isAsciiLetter(static_cast<char>(c)) ||
                                       isAsciiDigit(static_cast<char>(c)) || c == '_' || c == '#' ||
                                       c == '$' || c == '@' || c >= 0x80;
    return part;
}();

class Lexer {
public:
    // Keeps a reference to sql rather than a copy, so the string must outlive the Lexer; tokenize
    // keeps it alive for the whole run.
    Lexer(const std::string& sql, UpperCase upper) : sql_(sql), upper_(upper) {}

    std::vector<Token> run() {
        std::vector<Token> tokens;
        tokens.reserve(sql_.size() / 4 + 2); // about one token in four characters
        for (;;) {
            // Blanks and comments are skipped before the start fields are taken, so a token's
            // line, column and offset point at its first character, not at the white space before
            // it.
            skipBlanksAndComments();
            Token token;
            token.line = line_;
            token.column = column_;
            token.offset = pos_;
            // At the end of input, exactly one End token is appended, with offset and end both
            // equal to the input size; an empty or comment-only batch yields only this token.
            if (pos_ >= sql_.size()) {
                token.end = pos_;
                tokens.push_back(token);
                return tokens;
            }
            readToken(token);
            token.end = pos_;
            // With UpperCase::Left, upper stays empty for every token.
            if (upper_ == UpperCase::Filled)
                token.upper = asciiUpper(token.text);
            tokens.push_back(std::move(token));
        }
    }

private:
    // Returns '\0' past the end, so lookahead such as peek(1) on the last byte never reads outside
    // the string and simply fails to match.
    char peek(size_t ahead = 0) const {
        return pos_ + ahead < sql_.size() ? sql_[pos_ + ahead] : '\0';
    }

    // Precondition: pos_ is inside the string. A line feed starts a new line at column 1. UTF-8
    // continuation bytes (10xxxxxx) leave the column alone, so the two-byte 'é' moves pos_ by two
    // and column_ by one.
    void advance() {
        if (sql_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else if ((static_cast<unsigned char>(sql_[pos_]) & 0xC0) != 0x80) {
            ++column_;
        }
        ++pos_;
    }

    //! Moves past the name that starts here (no line break can be inside it).
    void skipName() {
        // Finds the end of the name first, then walks to it counting code points as advance does.
        // No newline test is needed because kIdentPart is false for every blank byte.
        size_t end = pos_;
        while (end < sql_.size() && kIdentPart[static_cast<unsigned char>(sql_[end])])
            ++end;
        for (; pos_ < end; ++pos_)
            if ((static_cast<unsigned char>(sql_[pos_]) & 0xC0) != 0x80)
                ++column_;
    }

    // Loops until it reaches a byte that starts a token, or the end. A '--' comment stops before
    // its line feed, which the next round consumes as a blank, so the line count stays right.
    void skipBlanksAndComments() {
        while (pos_ < sql_.size()) {
            char c = peek();
            if (isBlank(static_cast<unsigned char>(c))) {
                advance();
            } else if (c == '-' && peek(1) == '-') {
                while (pos_ < sql_.size() && peek() != '\n')
                    advance();
            } else if (c == '/' && peek(1) == '*') {
                skipBlockComment();
            } else {
                return;
            }
        }
    }

    void skipBlockComment() {
        int depth = 0;
        int line = line_, column = column_;
        do {
            // Running off the end at any depth throws error 113, located where the outermost
            // comment began.
            if (pos_ >= sql_.size())
                throw syntaxErrorAt(line, column, "Missing end comment mark '*/'.", 113);
            // Each mark takes two bytes: one advance in its branch plus the shared advance below.
            // Any other byte takes only the shared one.
            if (peek() == '/' && peek(1) == '*') {
                ++depth;
                advance();
            } else if (peek() == '*' && peek(1) == '/') {
                --depth;
                advance();
            }
            advance();
        } while (depth > 0);
    }

    void readToken(Token& token) {
        // Branch order matters. N followed by a quote must be tested before identifiers, so N'x'
        // becomes an NString while N or Name becomes an identifier. 0x is tested before numbers.
        unsigned char c = static_cast<unsigned char>(peek());
        if ((c == 'N' || c == 'n') && peek(1) == '\'') {
            // Steps over the N so that readQuoted starts at the quote; the token's own column, set
            // in run, still points at the N.
            advance();
            token.kind = TokenKind::NString;
            token.text = readQuoted('\'');
        } else if (c == '\'') {
            token.kind = TokenKind::String;
            token.text = readQuoted('\'');
        } else if (c == '[') {
            token.kind = TokenKind::QuotedIdentifier;
            token.text = readQuoted(']');
        } else if (c == '"') {
            token.kind = TokenKind::QuotedIdentifier;
            token.text = readQuoted('"');
        } else if (c == '@') {
            token.kind = TokenKind::Variable;
            size_t start = pos_;
            skipName(); // '@' continues a name, so @@NAME too
            token.text = sql_.substr(start, pos_ - start);
        } else if (c == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            advance();
            advance();
            size_t start = pos_;
            while (isHexDigit(static_cast<unsigned char>(peek())))
                advance();
            token.kind = TokenKind::Binary;
            token.text = sql_.substr(start, pos_ - start);
        } else if (isAsciiDigit(c) || (c == '.' && isAsciiDigit(peek(1)))) {
            readNumber(token);
        } else if (isIdentStart(c)) {
            size_t start = pos_;
            skipName();
            token.kind = TokenKind::Identifier;
            token.text = sql_.substr(start, pos_ - start);
        } else {
            readSymbol(token);
        }
    }

    // Called at the opening delimiter. A doubled closing character stands for one, so 'it''s'
    // yields it's and [a]]b] yields a]b. The returned text is unescaped and has no delimiters.
    std::string readQuoted(char close) {
        int line = line_, column = column_;
        advance();
        std::string text;
        for (;;) {
            // Unterminated input is reported at the opening delimiter: error 105 with the string
            // read so far for single quotes, and error 1038 for brackets and double quotes.
            if (pos_ >= sql_.size()) {
                if (close == '\'')
                    throw syntaxErrorAt(
                        line, column,
                        "Unclosed quotation mark after the character string '" + text + "'.", 105);
                throw syntaxErrorAt(line, column, "Unclosed quotation mark before the identifier.",
                                    1038);
            }
            char ch = peek();
            advance();
            if (ch == close) {
                if (peek() == close) {
                    text += close;
                    advance();
                    continue;
                }
                return text;
            }
            text += ch;
        }
    }

    // The kind follows what comes after the digits. Digits alone give Integer; a dot gives
    // Decimal, even for '1.' with no fraction; an exponent gives Float. 1.5e-3 is a Float with
    // text "1.5e-3".
    void readNumber(Token& token) {
        size_t start = pos_;
        token.kind = TokenKind::Integer;
        while (isAsciiDigit(peek()))
            advance();
        if (peek() == '.') {
            token.kind = TokenKind::Decimal;
            advance();
            while (isAsciiDigit(peek()))
                advance();
        }
        // The exponent is taken only when a digit, or a sign and a digit, follows the e. So '1e'
        // ends the number at 1 and leaves e to be read as an identifier.
        if ((peek() == 'e' || peek() == 'E') &&
            (isAsciiDigit(peek(1)) ||
             ((peek(1) == '+' || peek(1) == '-') && isAsciiDigit(peek(2))))) {
            token.kind = TokenKind::Float;
            advance();
            if (peek() == '+' || peek() == '-')
                advance();
            while (isAsciiDigit(peek()))
                advance();
        }
        token.text = sql_.substr(start, pos_ - start);
    }

    void readSymbol(Token& token) {
        // Two-character operators are tried first so that '<=' or '+=' is never split into two
        // symbols.
        static const char* const twoCharSymbols[] = {"<>", "!=", "<=", ">=", "!<",
                                                     "!>", "+=", "-=", "*=", "/="};
        token.kind = TokenKind::Symbol;
        for (const char* symbol : twoCharSymbols) {
            if (peek() == symbol[0] && peek(1) == symbol[1]) {
                token.text = symbol;
                advance();
                advance();
                return;
            }
        }
        // Any other byte, such as a lone '!' or '?', throws error 102 at the current position.
        static const std::string single = "(),.;=<>+-*/%&|^~:";
        if (single.find(peek()) == std::string::npos)
            throw syntaxErrorAt(line_, column_,
                                "Incorrect syntax near '" + std::string(1, peek()) + "'.", 102);
        token.text = std::string(1, peek());
        advance();
    }

    const std::string& sql_;
    UpperCase upper_;
    // Byte offset of the next unread character; each token's offset and end are copied from it.
    size_t pos_ = 0;
    int line_ = 1;
    // Counts code points since the start of the line, not bytes.
    int column_ = 1;
};

} // namespace

// The temporary Lexer lives for this one call; the tokens hold their own copies of text, not
// references into sql.
std::vector<Token> tokenize(const std::string& sql, UpperCase upper) {
    return Lexer(sql, upper).run();
}

} // namespace tsql
