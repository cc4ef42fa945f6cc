// lexer.cpp -- turns decoded source lines into token lines.
#include "qvcc/lexer.h"

#include "base/sjis.h"

#include <cerrno>
#include <cstdlib>

namespace qvcc {

namespace {

bool IsLead(unsigned char c) { return base::IsLeadByte(c); }
bool IsAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

struct Op {
    const char* text;
    Tok tok;
};
// Longest spellings first so that "+=" wins over "+".
constexpr Op kOps[] = {
    {"==", Tok::EqEq}, {"!=", Tok::NotEq}, {"<=", Tok::Le}, {">=", Tok::Ge}, {"&&", Tok::AndAnd},
    {"||", Tok::OrOr}, {"+=", Tok::PlusEq}, {"-=", Tok::MinusEq}, {"*=", Tok::StarEq}, {"/=", Tok::SlashEq},
    {"%=", Tok::PercentEq}, {"&=", Tok::AmpEq}, {"|=", Tok::PipeEq}, {"^=", Tok::CaretEq},
    {"$", Tok::Dollar}, {"#", Tok::Hash}, {"@", Tok::At}, {"(", Tok::LParen}, {")", Tok::RParen},
    {"[", Tok::LBracket}, {"]", Tok::RBracket}, {",", Tok::Comma}, {":", Tok::Colon}, {"+", Tok::Plus},
    {"-", Tok::Minus}, {"*", Tok::Star}, {"/", Tok::Slash}, {"%", Tok::Percent}, {"=", Tok::Eq},
    {"<", Tok::Lt}, {">", Tok::Gt}, {"&", Tok::Amp}, {"|", Tok::Pipe}, {"^", Tok::Caret},
    {"!", Tok::Bang}, {"~", Tok::Tilde},
};

}  // namespace

const char* TokName(Tok t) {
    switch (t) {
        case Tok::Word: return "a name";
        case Tok::Int: case Tok::Real: return "a number";
        case Tok::String: return "a string";
        case Tok::End: return "the end of the line";
        default: break;
    }
    for (const Op& o : kOps)
        if (o.tok == t) return o.text;
    return "?";
}

std::vector<TokenLine> Tokenize(const SourceText& src, Diagnostics& diag) {
    std::vector<TokenLine> out;
    TokenLine cur;
    bool inComment = false;
    int commentLine = 0, commentCol = 0;
    for (size_t ln = 0; ln < src.lines.size(); ++ln) {
        const std::string& s = src.lines[ln];
        const int lineNo = int(ln + 1);
        bool continued = false;
        size_t i = 0;
        // Columns are counted in characters; positions only move forward, so count incrementally.
        size_t colPos = 0;
        int colCount = 0;
        // Maps a byte offset in the current physical line to a 1-based character column, counting
        // a lead byte and its trail byte as one character. For example, with "ab", a double-byte
        // character, then "c", offset 4 gives a count of 3 and column 4. A smaller offset than the
        // last one restarts the count from 0, because errors may be reported at an earlier start
        // such as st.
        auto col = [&](size_t pos) {
            if (pos < colPos) { colPos = 0; colCount = 0; }
            while (colPos < pos && colPos < s.size()) {
                unsigned char ch = static_cast<unsigned char>(s[colPos]);
                colPos += (IsLead(ch) && colPos + 1 < s.size()) ? 2 : 1;
                ++colCount;
            }
            return colCount + 1;
        };
        auto error = [&](size_t pos, std::string msg) { diag.Error(src.name, lineNo, col(pos), std::move(msg)); };
        while (i < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (inComment) {
                if (c == '*' && i + 1 < s.size() && s[i + 1] == '/') { inComment = false; i += 2; }
                else i += (IsLead(c) && i + 1 < s.size()) ? 2 : 1;
                continue;
            }
            if (c == ' ' || c == '\t' || c == ';' || c == '\r') { ++i; continue; }
            // A "//" comment drops the rest of the physical line. A "//" inside an open block
            // comment is already skipped by the branch above.
            if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') break;
            if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
                inComment = true; commentLine = lineNo; commentCol = col(i); i += 2;
                continue;
            }
            // Only blanks, ';' or a "//" comment may follow the backslash. Anything else is
            // reported, but the line is still treated as continued and the rest of it is ignored.
            if (c == '\\') {
                // A backslash ends the physical line: the statement goes on in the next one.
                size_t j = i + 1;
                while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == ';')) ++j;
                if (j < s.size() && !(s[j] == '/' && j + 1 < s.size() && s[j + 1] == '/'))
                    error(i, "'\\' continues a statement and must end the line");
                continued = true;
                break;
            }
            Token t;
            t.line = lineNo;
            t.column = col(i);
            // A word starts with a letter, '_' or a lead byte and may go on with digits and '.',
            // so "a.b" or "x2" is a single Word token.
            if (IsAlpha(c) || IsLead(c)) {
                size_t st = i;
                while (i < s.size()) {
                    unsigned char d = static_cast<unsigned char>(s[i]);
                    if (IsLead(d) && i + 1 < s.size()) i += 2;
                    else if (IsAlpha(d) || IsDigit(d) || d == '.') ++i;
                    else break;
                }
                t.kind = Tok::Word;
                t.text = s.substr(st, i - st);
            } else if (IsDigit(c)) {
                size_t st = i;
                // A hex number of up to 16 digits fits in 64 unsigned bits, and the cast then
                // reinterprets it, so 0xFFFFFFFFFFFFFFFF becomes -1. On a digit count error ival
                // stays 0, but the token is still emitted.
                if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                    i += 2;
                    size_t ds = i;
                    while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
                    t.kind = Tok::Int;
                    t.text = s.substr(st, i - st);
                    if (i == ds || i - ds > 16) error(st, "a hexadecimal number needs 1 to 16 digits");
                    else t.ival = int64_t(std::strtoull(s.c_str() + ds, nullptr, 16));
                } else {
                    while (i < s.size() && IsDigit(static_cast<unsigned char>(s[i]))) ++i;
                    bool real = false;
                    // A real needs a digit after the '.', so "1." lexes as Int 1 and the trailing
                    // '.' is then reported by the check after the number.
                    if (i + 1 < s.size() && s[i] == '.' && IsDigit(static_cast<unsigned char>(s[i + 1]))) {
                        real = true;
                        ++i;
                        while (i < s.size() && IsDigit(static_cast<unsigned char>(s[i]))) ++i;
                    }
                    t.text = s.substr(st, i - st);
                    // errno is cleared so that ERANGE reflects only this conversion.
                    errno = 0;
                    if (real) {
                        t.kind = Tok::Real;
                        t.rval = std::strtod(t.text.c_str(), nullptr);
                    } else {
                        t.kind = Tok::Int;
                        unsigned long long v = std::strtoull(t.text.c_str(), nullptr, 10);
                        // 9223372036854775808 is allowed so that its negation is the smallest integer.
                        if (errno == ERANGE || v > 9223372036854775808ull) error(st, "integer too large for 64 bits");
                        // The cast turns 9223372036854775808 into the smallest int64 value, which
                        // the parser treats as not yet negated.
                        t.ival = int64_t(v);
                    }
                }
                // A letter or '.' stuck to a number, as in "12ab" or "1.2.3", is reported; the
                // number token is kept and lexing carries on at that character.
                if (i < s.size() && (IsAlpha(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                    error(i, "unexpected character after a number");
            } else if (c == '"') {
                size_t st = i++;
                bool closed = false;
                while (i < s.size()) {
                    unsigned char d = static_cast<unsigned char>(s[i]);
                    // Double-byte characters are copied whole, so a trail byte that equals '\\' or
                    // '"' is not taken as an escape or as the closing quote.
                    if (IsLead(d) && i + 1 < s.size()) { t.text += s.substr(i, 2); i += 2; continue; }
                    if (d == '"') { closed = true; ++i; break; }
                    // A backslash as the last byte is not an escape; it is appended as is, and the
                    // string is then reported as not closed.
                    if (d == '\\' && i + 1 < s.size()) {
                        char e = s[i + 1];
                        switch (e) {
                            case 'n': t.text += '\n'; break;
                            case 't': t.text += '\t'; break;
                            case '\\': t.text += '\\'; break;
                            case '"': t.text += '"'; break;
                            // An unknown escape is reported, appends nothing, and both bytes are
                            // skipped.
                            default: error(i, std::string("unknown escape '\\") + e + "' (use \\\\, \\n, \\t or \\\")");
                        }
                        i += 2;
                        continue;
                    }
                    t.text += char(d);
                    ++i;
                }
                // An unclosed string still yields a String token holding the text read so far.
                if (!closed) error(st, "string not closed before the end of the line");
                t.kind = Tok::String;
            } else {
                bool found = false;
                // The first match in kOps order wins, so two-character operators are tried before
                // their one-character prefixes. compare() clips at the end of the line, so a final
                // '=' does not match "==".
                for (const Op& o : kOps) {
                    size_t n = std::char_traits<char>::length(o.text);
                    if (s.compare(i, n, o.text) == 0) {
                        t.kind = o.tok;
                        t.text = o.text;
                        i += n;
                        found = true;
                        break;
                    }
                }
                // An unknown byte is reported and skipped, so one line can report several errors
                // and still produce tokens.
                if (!found) {
                    error(i, std::string("unexpected character '") + char(c) + "'");
                    ++i;
                    continue;
                }
            }
            cur.tokens.push_back(std::move(t));
        }
        // On a continued line cur is kept, so the next physical line's tokens join the same
        // statement. A backslash on the last line cannot continue, and the statement is closed
        // here.
        if (continued && ln + 1 < src.lines.size()) continue;
        if (!cur.tokens.empty()) {
            Token end;
            end.kind = Tok::End;
            end.line = lineNo;
            // The End token sits one column past the last character of the physical line. Its
            // column comes from the same character count that col() uses.
            end.column = SjisColumn(s, s.size()) + 1;
            cur.tokens.push_back(end);
            out.push_back(std::move(cur));
            cur = TokenLine{};
        }
    }
    if (inComment) diag.Error(src.name, commentLine, commentCol, "comment '/*' is never closed");
    return out;
}

}  // namespace qvcc
