// lexer.h -- ORVANE tokens: words, numbers, strings, sigils and operators, one statement per logical line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qvcc/diagnostics.h"
#include "qvcc/source_text.h"

namespace qvcc {

enum class Tok : uint8_t {
    Word,      // names, keywords, command names: letters, digits, '_', '.', double-byte characters
    Int,       // decimal or 0x hexadecimal integer
    Real,      // digits '.' digits
    String,    // "..." with escapes already applied (Shift-JIS bytes)
    Dollar, Hash, At,          // the sigils $ # @
    LParen, RParen, LBracket, RBracket, Comma, Colon,
    Plus, Minus, Star, Slash, Percent,
    Eq, EqEq, NotEq, Lt, Gt, Le, Ge,
    AndAnd, OrOr, Amp, Pipe, Caret, Bang, Tilde,
    PlusEq, MinusEq, StarEq, SlashEq, PercentEq, AmpEq, PipeEq, CaretEq,
    End,       // end of the logical line
};

struct Token {
    Tok kind = Tok::End;
    int line = 0;      // 1-based
    int column = 0;    // 1-based character column
    std::string text;  // the word, the decoded string, or the number's spelling
    int64_t ival = 0;
    double rval = 0;
};

// One statement: the tokens of a logical line (lines joined by a trailing
// backslash), ending with Tok::End.
struct TokenLine {
    std::vector<Token> tokens;
};

// Splits a decoded source into logical lines of tokens. Comments: "//" to the
// end of the line and "/* ... */" across lines. ';' is a blank, as in the
// engine's source tokeniser. Lines without tokens are dropped.
std::vector<TokenLine> Tokenize(const SourceText& src, Diagnostics& diag);

const char* TokName(Tok t);

}  // namespace qvcc
