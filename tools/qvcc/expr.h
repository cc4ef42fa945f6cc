// expr.h -- infix expressions: parsing, type checking, constant folding and the postfix byte code of the evaluator.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qvcc/diagnostics.h"
#include "qvcc/lexer.h"
#include "qvcc/program.h"

namespace qvcc {

enum class Ty : uint8_t { Int, Real, Str, Whole };

struct Node {
    enum Kind : uint8_t { IntLit, RealLit, StrLit, Var, Elem, Whole, Ref, Unary, Binary, ToStr, ToNum } kind = IntLit;
    char op = 0;                 // Unary: '-', '!', '~'; Binary: the evaluator opcode
    int64_t i = 0;
    double r = 0;
    std::string s;               // string literal text (Shift-JIS)
    const VarInfo* var = nullptr;
    std::vector<Node> kids;      // operands, or the subscripts of Elem / Ref
    Ty ty = Ty::Int;
    int line = 0, column = 0;
    bool label = false;          // StrLit: written as @name; IntLit: 2^63 not (yet) negated
};

struct Value {
    Ty ty = Ty::Int;
    int64_t i = 0;
    double r = 0;
    std::string s;
};

// What the expression parser needs from the compiler.
struct ExprEnv {
    std::string file;
    Diagnostics* diag = nullptr;
    std::function<const VarInfo*(const std::string& name)> findVar;
    std::function<std::vector<std::string_view>()> varNames;   // for suggestions
    std::function<void(const Token& labelName)> useLabel;      // each @name seen
    bool declaration = false;    // subscripts are sizes: no count check (VAR_INT and friends)
};

// Parses an expression starting at toks[pos]; advances pos past it. Returns
// false after reporting an error.
bool ParseExpr(const std::vector<Token>& toks, size_t& pos, ExprEnv& env, Node& out);

// The compiled form of one expression.
struct Compiled {
    std::string code;
    Ty ty = Ty::Int;
    bool realArith = false;   // numbers are reals: evaluator kind 2 or 4
    bool plainVar = false;    // a lone variable, element or whole variable (usable as a destination)
    std::optional<Value> constant;
};

// Type-checks and emits. Reports errors through env (and returns false).
bool CompileExpr(const Node& n, ExprEnv& env, Compiled& out);

// Evaluator kind for a compiled expression: 1-4.
uint8_t KindOf(const Compiled& c);

// Byte code of one string literal (the "M" instruction), choosing a quote
// byte that the text does not contain; texts that contain every candidate are
// split and joined with "+". Fails for a text over 4095 bytes.
bool EmitStringLiteral(const std::string& text, std::string& code);
// Byte code of one integer literal in the narrowest width.
void EmitIntLiteral(int64_t v, std::string& code);

}  // namespace qvcc
