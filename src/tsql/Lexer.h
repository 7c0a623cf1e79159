// Tokenizer for T-SQL batches: identifiers ([bracketed] and "quoted" too), @variables,
// 'strings' and N'strings', numbers, 0x binary literals, operators; comments (-- and nested
// /* */) are skipped. Every token keeps its 1-based line and column for error messages.
#pragma once

#include <string>
#include <vector>

namespace tsql {

enum class TokenKind {
    Identifier,       //!< a plain word, keywords included (the parser decides)
    QuotedIdentifier, //!< [name] or "name"; never a keyword
    Variable,         //!< @name or @@name, text includes the @ signs
    String,           //!< 'text' (text holds the unescaped content)
    NString,          //!< N'text'
    Integer,
    Decimal, //!< digits with a decimal point
    Float,   //!< digits with an exponent
    Binary,  //!< 0x... (text holds the hex digits)
    Symbol,  //!< operators and punctuation: ( ) , . ; = <> != < <= > >= + - * / % & | ^ ~
    End
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  //!< content (unescaped for strings and quoted identifiers)
    std::string upper; //!< ASCII upper case of text, for keyword tests
    int line = 1;
    int column = 1;
    size_t offset = 0; //!< byte offset of the token's first character in the batch
    size_t end = 0;    //!< byte offset just past the token
};

//! Whether tokens get their `upper` text: the parser tests keywords with it; telling texts of
//! one layout apart does not need it.
enum class UpperCase { Filled, Left };

//! Splits a batch into tokens, ending with one End token. Throws Error 102 ("Incorrect syntax
//! near ...") for an unterminated string, quoted identifier or comment, and 105 for an
//! unclosed quotation mark.
std::vector<Token> tokenize(const std::string& sql, UpperCase upper = UpperCase::Filled);

std::string asciiUpper(std::string text);

} // namespace tsql
