// expr.cpp -- infix expressions to the evaluator's postfix byte code, with types, limits and constant folding.
#include "qvcc/expr.h"

#include "base/sjis.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qvcc {

namespace {

// ---- parsing ----

struct BinLevel {
    // Each precedence level lists up to four tokens in toks, the operator byte emitted for each in
    // ops at the same index, and how many slots are used in count.
    Tok toks[4];
    char ops[4];
    int count;
};
// ORDER PRECEDENCE: lowest binding first.
constexpr BinLevel kLevels[] = {
    {{Tok::OrOr}, {'|'}, 1},
    {{Tok::AndAnd}, {'&'}, 1},
    {{Tok::Pipe}, {'O'}, 1},
    {{Tok::Caret}, {'^'}, 1},
    {{Tok::Amp}, {'A'}, 1},
    {{Tok::EqEq, Tok::NotEq}, {'=', '!'}, 2},
    {{Tok::Lt, Tok::Gt, Tok::Le, Tok::Ge}, {'<', '>', 'S', 'Z'}, 4},
    {{Tok::Plus, Tok::Minus}, {'+', '-'}, 2},
    {{Tok::Star, Tok::Slash, Tok::Percent}, {'*', '/', '%'}, 3},
};
// Binary treats this level number as the point where it stops and parses a unary expression
// instead.
constexpr int kLevelCount = int(std::size(kLevels));

// Recursive-descent parser over an already lexed token vector. pos is a reference to the caller's
// index, so the caller sees where the expression ended. depth is shared by Full and Unary, so one
// limit of 200 covers nested parentheses, subscripts, conversions and prefix operators together.
struct Parser {
    const std::vector<Token>& t;
    size_t& pos;
    ExprEnv& env;
    int depth = 0;

    const Token& Peek() const { return t[pos]; }
    // Reports at the token's own line and column and returns false, so callers can write return
    // Fail(...).
    bool Fail(const Token& at, std::string msg) {
        env.diag->Error(env.file, at.line, at.column, std::move(msg));
        return false;
    }
    // On a mismatch pos is left on the offending token and nothing is consumed.
    bool Expect(Tok k, const char* what) {
        if (Peek().kind != k) return Fail(Peek(), std::string("expected ") + what + ", found " + TokName(Peek().kind));
        ++pos;
        return true;
    }

    // Parses one precedence level, building a left-associative tree. The left operand and every
    // right operand come from the next tighter level. For "1-2-3", out becomes 1, then (1-2), then
    // ((1-2)-3). In "1+2*3" the '*' level consumes 2*3 as the right operand, giving 1+(2*3).
    bool Binary(int level, Node& out) {
        if (level == kLevelCount) return Unary(out);
        if (!Binary(level + 1, out)) return false;
        for (;;) {
            const BinLevel& L = kLevels[level];
            int hit = -1;
            for (int k = 0; k < L.count; ++k)
                if (Peek().kind == L.toks[k]) hit = k;
            if (hit < 0) return true;
            Node n;
            n.kind = Node::Binary;
            n.op = L.ops[hit];
            // The operator's own position is kept on the node, so type errors point at the
            // operator, not at an operand.
            n.line = Peek().line;
            n.column = Peek().column;
            ++pos;
            Node rhs;
            if (!Binary(level + 1, rhs)) return false;
            // The left side is moved into the new node before out is overwritten with it.
            // Reversing these steps would lose the tree built so far.
            n.kids.push_back(std::move(out));
            n.kids.push_back(std::move(rhs));
            out = std::move(n);
        }
    }

    // Prefix '-', '!' and '~' may be chained. Each level of the chain counts toward depth, so a
    // run of more than 200 prefixes is rejected instead of overflowing the call stack.
    bool Unary(Node& out) {
        const Token& k = Peek();
        if (k.kind == Tok::Minus || k.kind == Tok::Bang || k.kind == Tok::Tilde) {
            ++pos;
            if (++depth > 200) return Fail(k, "expression nested too deeply");
            Node operand;
            bool ok = Unary(operand);
            --depth;
            if (!ok) return false;
            // A minus written before a number literal is part of the literal.
            if (k.kind == Tok::Minus && operand.kind == Node::IntLit && operand.ty == Ty::Int) {
                // Negation goes through uint64_t, so INT64_MIN negates to itself without signed
                // overflow. This lets "-9223372036854775808" work: Primary flags the unsigned
                // spelling as too large, and clearing label here accepts it. "--5" folds twice,
                // back to 5.
                operand.i = int64_t(0ull - uint64_t(operand.i));
                operand.label = false;
                out = std::move(operand);
                return true;
            }
            // Real literals take their sign directly. A minus before any other operand stays a
            // run-time unary node.
            if (k.kind == Tok::Minus && operand.kind == Node::RealLit) {
                operand.r = -operand.r;
                out = std::move(operand);
                return true;
            }
            // '!' and '~' never fold while parsing; Emitter::Fold handles them later when the
            // operand is constant.
            out = Node{};
            out.kind = Node::Unary;
            out.op = k.kind == Tok::Minus ? '-' : k.kind == Tok::Bang ? '!' : '~';
            out.line = k.line;
            out.column = k.column;
            out.kids.push_back(std::move(operand));
            return true;
        }
        return Primary(out);
    }

    // Bracket groups can follow one another, and each group can hold comma-separated indexes. All
    // of them append flat to n.kids, so $a[1][2] and $a[1,2] produce the same node.
    bool Subscripts(Node& n) {
        while (Peek().kind == Tok::LBracket) {
            ++pos;
            for (;;) {
                Node idx;
                if (!Full(idx)) return false;
                n.kids.push_back(std::move(idx));
                if (Peek().kind == Tok::Comma) { ++pos; continue; }
                break;
            }
            if (!Expect(Tok::RBracket, "']'")) return false;
        }
        return true;
    }

    // sigil is the '$' (value) or '#' (reference) token. The name is resolved through env.findVar.
    // An unknown name gets a "did you mean" hint only when env.varNames is provided. The rest of
    // the method picks the node kind from the subscript count and the variable's declared
    // dimensions.
    bool Variable(const Token& sigil, Node& out) {
        const Token& nameTok = Peek();
        if (nameTok.kind != Tok::Word) return Fail(nameTok, "expected a variable name after '" + sigil.text + "'");
        ++pos;
        const VarInfo* v = env.findVar(nameTok.text);
        if (!v) {
            std::string msg = "unknown variable '$" + nameTok.text + "'";
            std::string near = env.varNames ? NearestName(nameTok.text, env.varNames()) : std::string();
            if (!near.empty()) msg += "; did you mean '$" + near + "'?";
            return Fail(nameTok, msg);
        }
        out = Node{};
        out.var = v;
        out.line = sigil.line;
        out.column = sigil.column;
        if (!Subscripts(out)) return false;
        size_t subs = out.kids.size();
        bool ref = sigil.kind == Tok::Hash;
        // In a declaration the subscripts are the dimensions being declared, so only their count
        // is limited. Their values are not compared with any existing dims.
        if (env.declaration && !ref) {
            if (subs > size_t(base::kMaxDimensions)) return Fail(nameTok, "at most 8 dimensions");
            out.kind = subs ? Node::Elem : Node::Var;
            return true;
        }
        // An accessor variable accepts between one and kMaxDimensions+1 subscripts, whatever its
        // own dims hold.
        if (v->accessor) {
            if (subs < 1 || subs > size_t(base::kMaxDimensions) + 1)
                return Fail(nameTok, "'$" + v->name + "' takes a reference as its subscript, as in $" + v->name + "[#x]");
            out.kind = ref ? Node::Ref : Node::Elem;
            return true;
        }
        // Without subscripts, '#' yields a reference, an array yields the whole array (Whole), and
        // a scalar yields a plain Var.
        if (subs == 0) {
            out.kind = ref ? Node::Ref : (v->dims.empty() ? Node::Var : Node::Whole);
            return true;
        }
        // The subscript count must match the dimension count exactly; fewer subscripts are not
        // allowed as a partial index.
        if (subs != v->dims.size()) {
            if (v->dims.empty()) return Fail(nameTok, "'$" + v->name + "' is not an array");
            return Fail(nameTok, "'$" + v->name + "' has " + std::to_string(v->dims.size()) + " dimension(s) but " +
                                     std::to_string(subs) + " subscript(s) are given");
        }
        // A constant subscript outside its dimension would stop the game with 107010.
        for (size_t k = 0; k < subs; ++k) {
            const Node& idx = out.kids[k];
            // Only literal subscripts are checked. -1 counts, because Unary has already folded it
            // into an IntLit, but 1+1 is a Binary node and passes unchecked. With dims {10},
            // $a[10] is reported as outside 0..9.
            if (idx.kind == Node::IntLit && (idx.i < 0 || uint64_t(idx.i) >= v->dims[k]))
                return Fail(nameTok, "subscript " + std::to_string(idx.i) + " is outside 0.." +
                                         std::to_string(v->dims[k] - 1) + " of '$" + v->name + "'");
        }
        // With a full set of subscripts, both '$' and '#' keep the subscript kids for Emit's 'V'
        // sequence.
        out.kind = ref ? Node::Ref : Node::Elem;
        return true;
    }

    bool Primary(Node& out) {
        const Token& k = Peek();
        out = Node{};
        out.line = k.line;
        out.column = k.column;
        switch (k.kind) {
            case Tok::Int:
                out.kind = Node::IntLit;
                out.i = k.ival;
                // 9223372036854775808 only exists negated; unnegated it is too large.
                out.label = k.ival == INT64_MIN && k.text[0] != '0';
                ++pos;
                return true;
            case Tok::Real: out.kind = Node::RealLit; out.r = k.rval; out.ty = Ty::Real; ++pos; return true;
            case Tok::String: out.kind = Node::StrLit; out.s = k.text; out.ty = Ty::Str; ++pos; return true;
            case Tok::Dollar: case Tok::Hash: ++pos; return Variable(k, out);
            // A label @name becomes a string literal of its name, marked with label. The
            // env.useLabel callback, when set, is told the name token so the use can be recorded.
            case Tok::At: {
                ++pos;
                const Token& name = Peek();
                if (name.kind != Tok::Word) return Fail(name, "expected a label name after '@'");
                ++pos;
                out.kind = Node::StrLit;
                out.s = name.text;
                out.ty = Ty::Str;
                out.label = true;
                if (env.useLabel) env.useLabel(name);
                return true;
            }
            // A parenthesised expression goes back through Full, so it counts toward the depth
            // limit and returns its inner node directly, with no wrapper.
            case Tok::LParen: {
                ++pos;
                if (!Full(out)) return false;
                return Expect(Tok::RParen, "')'");
            }
            case Tok::Word:
                // str and val are recognised only when the next token is '('. A bare word anywhere
                // else is an error, with a hint about the $ and @ spellings.
                if ((k.text == "str" || k.text == "val") && t[pos + 1].kind == Tok::LParen) {
                    pos += 2;
                    Node inner;
                    if (!Full(inner)) return false;
                    if (!Expect(Tok::RParen, "')'")) return false;
                    out.kind = k.text == "str" ? Node::ToStr : Node::ToNum;
                    out.kids.push_back(std::move(inner));
                    return true;
                }
                return Fail(k, "expected a value; variables are written $name, labels @name");
            default:
                return Fail(k, std::string("expected a value, found ") + TokName(k.kind));
        }
    }

    // Entry point for a whole expression, also used inside parentheses, subscripts and
    // conversions. Each entry raises depth and every exit lowers it, so the limit measures the
    // current nesting, not the total number of calls.
    bool Full(Node& out) {
        if (++depth > 200) return Fail(Peek(), "expression nested too deeply");
        bool ok = Binary(0, out);
        --depth;
        return ok;
    }
};

// ---- checking and emitting ----

struct Emitter {
    // code accumulates the postfix byte code. depth tracks evaluator stack slots as instructions
    // are emitted, and maxDepth is its peak. strings counts instructions that create a string, and
    // nesting counts open subscript sequences. All of these are checked by CompileExpr after
    // emission.
    ExprEnv& env;
    bool real = false;          // real arithmetic outside subscripts
    std::string code;
    int depth = 0, maxDepth = 0, strings = 0, nesting = 0;
    bool failed = false;

    // Sets failed, so every later Emit call returns at once and the partial code is discarded.
    bool Fail(const Node& n, std::string msg) {
        env.diag->Error(env.file, n.line, n.column, std::move(msg));
        failed = true;
        return false;
    }

    static Ty VarTy(const VarInfo* v) { return v->type == base::kVarReal ? Ty::Real : v->type == base::kVarStr ? Ty::Str : Ty::Int; }

    // Sets n.ty bottom-up; reports type errors.
    bool Check(Node& n) {
        // Children are typed first (post-order). The first failing child stops the walk, so each
        // expression reports at most one type error.
        for (Node& k : n.kids)
            if (!Check(k)) return false;
        // Strings and whole arrays cannot be arithmetic operands or subscripts. Each has its own
        // message, pointing at the operand.
        auto numeric = [&](const Node& k) {
            if (k.ty == Ty::Str) return Fail(k, "a string cannot be used here; convert it with val(...)");
            if (k.ty == Ty::Whole) return Fail(k, "an array needs its subscripts here");
            return true;
        };
        switch (n.kind) {
            case Node::IntLit:
                // For an IntLit, label set means an unnegated 9223372036854775808 (see Primary).
                if (n.label) return Fail(n, "integer too large for 64 bits");
                n.ty = Ty::Int;
                return true;
            case Node::RealLit: n.ty = Ty::Real; return true;
            case Node::StrLit:
                if (n.s.size() > base::kMaxStringLiteral) return Fail(n, "string literal longer than 4095 bytes");
                n.ty = Ty::Str;
                return true;
            // Every subscript must be numeric. The node's type is the variable's declared type,
            // whatever the subscripts are.
            case Node::Var: case Node::Elem:
                for (const Node& k : n.kids)
                    if (!numeric(k)) return false;
                n.ty = VarTy(n.var);
                return true;
            case Node::Whole: n.ty = Ty::Whole; return true;
            // A reference is always typed as an integer, even when it refers to a string or real
            // variable.
            case Node::Ref:
                for (const Node& k : n.kids)
                    if (!numeric(k)) return false;
                n.ty = Ty::Int;
                return true;
            case Node::Unary:
                if (!numeric(n.kids[0])) return false;
                if (n.op == '~' && n.kids[0].ty == Ty::Real) return Fail(n, "'~' needs an integer");
                // Negation keeps the operand's type; '!' and '~' always give an integer.
                n.ty = n.op == '-' ? n.kids[0].ty : Ty::Int;
                return true;
            case Node::ToStr:
                if (!numeric(n.kids[0])) return false;
                n.ty = Ty::Str;
                return true;
            case Node::ToNum:
                if (n.kids[0].ty != Ty::Str) return Fail(n, "val(...) converts a string to a number");
                n.ty = Ty::Int;
                return true;
            case Node::Binary: {
                const Node& a = n.kids[0];
                const Node& b = n.kids[1];
                if (a.ty == Ty::Whole || b.ty == Ty::Whole) return Fail(a.ty == Ty::Whole ? a : b, "an array needs its subscripts here");
                bool sa = a.ty == Ty::Str, sb = b.ty == Ty::Str;
                // '+' with a string operand is concatenation, and both sides must then be strings.
                // '=' and '!' are the only other operators that accept strings.
                if (n.op == '+' && (sa || sb)) {
                    if (!(sa && sb)) return Fail(n, "cannot add a string and a number; convert the number with str(...)");
                    n.ty = Ty::Str;
                    return true;
                }
                if ((n.op == '=' || n.op == '!') && (sa || sb)) {
                    if (!(sa && sb)) return Fail(n, "cannot compare a string with a number");
                    n.ty = Ty::Int;
                    return true;
                }
                if (!numeric(a) || !numeric(b)) return false;
                // Only + - * / can produce a Real. Comparisons, '%', bitwise and logical operators
                // give Int, so 1.5 < 2 is typed Int.
                if (n.op == '+' || n.op == '-' || n.op == '*' || n.op == '/')
                    n.ty = (a.ty == Ty::Real || b.ty == Ty::Real) ? Ty::Real : Ty::Int;
                else
                    n.ty = Ty::Int;
                return true;
            }
        }
        return true;
    }

    // Real arithmetic applies when any real value appears outside subscripts.
    static bool HasReal(const Node& n) {
        switch (n.kind) {
            case Node::RealLit: return true;
            case Node::Var: case Node::Elem: return n.var->type == base::kVarReal;
            case Node::Ref: case Node::Whole: return false;
            default: break;
        }
        for (const Node& k : n.kids)
            if (HasReal(k)) return true;
        return false;
    }

    // Runs only in real mode. It rejects '%', bitwise '&' ('A'), '|' ('O'), '^' and '~' outside
    // subscripts. Logical && and || are emitted as '&' and '|' and are allowed.
    bool CheckIntOps(const Node& n) {
        if (n.kind == Node::Elem || n.kind == Node::Ref) return true;   // subscripts use integer arithmetic
        if (n.kind == Node::Binary && (n.op == '%' || n.op == 'A' || n.op == 'O' || n.op == '^'))
            return Fail(n, "'%', '&', '|' and '^' need integer arithmetic, but this expression uses reals; "
                           "compute that part in a separate integer expression");
        if (n.kind == Node::Unary && n.op == '~') return Fail(n, "'~' needs integer arithmetic");
        for (const Node& k : n.kids)
            if (!CheckIntOps(k)) return false;
        return true;
    }

    // maxDepth keeps the highest stack use seen so far; CompileExpr compares it with
    // kEvalStackSlots.
    void Push(int n = 1) { depth += n; if (depth > maxDepth) maxDepth = depth; }
    // Instruction layout: one opcode byte, a 16-bit little-endian operand length, then the operand
    // bytes.
    void Instr(char op, const void* operand, size_t len) {
        code += op;
        code += char(len & 0xFF);
        code += char(len >> 8);
        code.append(static_cast<const char*>(operand), len);
    }
    // A variable operand is three bytes: the sigil, then the variable number as 16-bit
    // little-endian.
    void VarInstr(char op, char sigil, int number) {
        char b[3] = {sigil, char(number & 0xFF), char((number >> 8) & 0xFF)};
        Instr(op, b, 3);
    }

    // Any non-literal subtree that folds to a constant is emitted as one value. For "2*3+1" that
    // is a single 'B' push of 7 instead of three pushes and two operators. Literals skip this and
    // use their own cases.
    void Emit(const Node& n, bool realMode) {
        if (failed) return;
        std::optional<Value> c = Fold(n, realMode);
        if (c && n.kind != Node::StrLit && !(n.kind == Node::IntLit || n.kind == Node::RealLit)) {
            EmitValue(*c, n);
            return;
        }
        switch (n.kind) {
            case Node::IntLit: EmitIntLiteral(n.i, code); Push(); return;
            case Node::RealLit: { double r = n.r; Instr('F', &r, 8); Push(); return; }
            case Node::StrLit:
                if (!EmitStringLiteral(n.s, code)) { Fail(n, "string literal longer than 4095 bytes"); return; }
                Push();
                ++strings;
                return;
            case Node::Var: VarInstr('H', base::kSigilValue, n.var->number); Push(); strings += n.ty == Ty::Str; return;
            case Node::Whole: VarInstr('v', base::kSigilValue, n.var->number); Push(); return;
            // 'V' opens a subscripted access, the subscripts follow in integer mode, and ')'
            // closes it. Afterwards the evaluator holds one value where the sequence began, so
            // depth is reset to base0+1 rather than tracked through the closing byte.
            case Node::Elem: case Node::Ref: {
                char sigil = n.kind == Node::Ref ? base::kSigilRef : base::kSigilValue;
                // This is reached by '#name' with no subscripts, which is emitted like a plain
                // variable but with the reference sigil.
                if (n.kids.empty()) { VarInstr('H', sigil, n.var->number); Push(); return; }
                if (++nesting > base::kEvalMaxNesting) { Fail(n, "subscripts nested too deeply"); return; }
                int base0 = depth;
                VarInstr('V', sigil, n.var->number);
                Push();
                for (const Node& k : n.kids) Emit(k, false);
                code += ')'; code += '\0'; code += '\0';
                depth = base0 + 1;
                --nesting;
                strings += n.kind == Node::Elem && n.ty == Ty::Str;
                return;
            }
            case Node::Unary:
                Emit(n.kids[0], realMode);
                // '-' negates the top of the stack in place with 'R'. '!' is emitted as comparison
                // with 0, and '~' as xor with -1. Each pushes one constant that the following
                // operator pops, so depth ends unchanged.
                if (n.op == '-') { code += "R"; code += '\0'; code += '\0'; }
                else if (n.op == '!') { EmitIntLiteral(0, code); Push(); code += "="; code += '\0'; code += '\0'; --depth; }
                else { EmitIntLiteral(-1, code); Push(); code += "^"; code += '\0'; code += '\0'; --depth; }
                return;
            // 's' and 'i' convert the top of the stack in place, leaving depth unchanged. A string
            // conversion counts as one more string.
            case Node::ToStr: Emit(n.kids[0], realMode); code += "s"; code += '\0'; code += '\0'; ++strings; return;
            case Node::ToNum: Emit(n.kids[0], realMode); code += "i"; code += '\0'; code += '\0'; return;
            // Both operands are pushed, then the operator byte with an empty operand replaces them
            // with one result, for a net depth change of -1.
            case Node::Binary:
                Emit(n.kids[0], realMode);
                Emit(n.kids[1], realMode);
                code += n.op; code += '\0'; code += '\0';
                --depth;
                return;
        }
    }

    // A folded real with an integral value below 9e15 in magnitude is emitted as a shorter integer
    // literal; 2.5*2 becomes 'B' 5. -0.0 stays an 8-byte 'F' so its sign survives.
    void EmitValue(const Value& v, const Node& at) {
        if (v.ty == Ty::Str) {
            if (!EmitStringLiteral(v.s, code)) { Fail(at, "string longer than 4095 bytes"); return; }
            ++strings;
        } else if (v.ty == Ty::Real) {
            double r = v.r;
            if (r == std::trunc(r) && std::fabs(r) < 9.0e15 && !(r == 0 && std::signbit(r))) EmitIntLiteral(int64_t(r), code);
            else Instr('F', &r, 8);
        } else {
            EmitIntLiteral(v.i, code);
        }
        Push();
    }

    // ---- constant folding with the evaluator's own arithmetic ----
    static int64_t Trunc(double r) {
        if (std::isnan(r)) return 0;
        if (r >= 9.2233720368547758e18) return INT64_MAX;
        if (r <= -9.2233720368547758e18) return INT64_MIN;
        return int64_t(r);
    }

    // Returns the constant value of a tree made only of literals, unary operators, str(...) and
    // binary operators. Variables, references and val(...) give nullopt, which stops folding of
    // every enclosing node. In integer mode real literals are truncated, so a subscript written
    // 2.7+1 folds to 3.
    std::optional<Value> Fold(const Node& n, bool realMode) const {
        Value v;
        switch (n.kind) {
            case Node::IntLit:
                if (realMode) { v.ty = Ty::Real; v.r = double(n.i); } else { v.ty = Ty::Int; v.i = n.i; }
                return v;
            case Node::RealLit:
                if (realMode) { v.ty = Ty::Real; v.r = n.r; } else { v.ty = Ty::Int; v.i = Trunc(n.r); }
                return v;
            case Node::StrLit: v.ty = Ty::Str; v.s = n.s; return v;
            case Node::Unary: {
                auto a = Fold(n.kids[0], realMode);
                if (!a || a->ty == Ty::Str) return std::nullopt;
                if (n.op == '-') {
                    // Negating an int wraps through unsigned, matching the parser's literal
                    // negation.
                    if (a->ty == Ty::Real) a->r = -a->r; else a->i = int64_t(0ull - uint64_t(a->i));
                    return a;
                }
                bool zero = a->ty == Ty::Real ? a->r == 0 : a->i == 0;
                // '!' folds to 1 or 0 in the current mode's number type.
                if (n.op == '!') return Number(zero ? 1 : 0, realMode);
                // '~' of a real is left unfolded; CheckIntOps has already rejected it outside
                // subscripts.
                if (a->ty == Ty::Real) return std::nullopt;
                v.ty = Ty::Int; v.i = ~a->i;
                return v;
            }
            case Node::ToStr: {
                auto a = Fold(n.kids[0], realMode);
                if (!a || a->ty == Ty::Str) return std::nullopt;
                // A real is formatted with "%f" (six decimals) and an int with "%lld". For
                // example, str(1.5) folds to "1.500000".
                char buf[512];
                if (a->ty == Ty::Real) std::snprintf(buf, sizeof buf, "%f", a->r);
                else std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a->i));
                v.ty = Ty::Str; v.s = buf;
                return v;
            }
            case Node::Binary: return FoldBinary(n, realMode);
            default: return std::nullopt;
        }
    }

    // Wraps a comparison or logical result as a real in real mode or an int otherwise.
    static Value Number(int64_t i, bool realMode) {
        Value v;
        if (realMode) { v.ty = Ty::Real; v.r = double(i); } else { v.ty = Ty::Int; v.i = i; }
        return v;
    }

    std::optional<Value> FoldBinary(const Node& n, bool realMode) const {
        auto a = Fold(n.kids[0], realMode);
        if (!a) return std::nullopt;
        auto b = Fold(n.kids[1], realMode);
        if (!b) return std::nullopt;
        // With strings, only '+', '=' and '!' fold, and only when both sides are strings.
        if (a->ty == Ty::Str || b->ty == Ty::Str) {
            if (a->ty != Ty::Str || b->ty != Ty::Str) return std::nullopt;
            if (n.op == '+') {
                if (a->s.size() + b->s.size() < 4096) a->s += b->s;
                return a;
            }
            if (n.op == '=') return Number(a->s == b->s, realMode);
            if (n.op == '!') return Number(a->s != b->s, realMode);
            return std::nullopt;
        }
        // In real mode both sides are widened to double. Division by zero or by NaN folds to 0.
        // Operators not listed ('%' and the bitwise ones) are not folded.
        if (realMode) {
            double x = a->ty == Ty::Real ? a->r : double(a->i), y = b->ty == Ty::Real ? b->r : double(b->i);
            Value v;
            v.ty = Ty::Real;
            switch (n.op) {
                case '+': v.r = x + y; break;
                case '-': v.r = x - y; break;
                case '*': v.r = x * y; break;
                case '/': v.r = (y == 0 || std::isnan(y)) ? 0.0 : x / y; break;
                case '=': v.r = (x == y || std::isnan(x) || std::isnan(y)) ? 1 : 0; break;
                case '!': v.r = x != y; break;
                case '>': v.r = x > y; break;
                case '<': v.r = x < y; break;
                case 'Z': v.r = x >= y; break;
                case 'S': v.r = x <= y; break;
                case '&': v.r = (x != 0 && y != 0); break;
                case '|': v.r = (x != 0 || y != 0); break;
                default: return std::nullopt;
            }
            return v;
        }
        // Integer folding uses unsigned arithmetic for + - *, so overflow wraps: INT64_MAX+1 folds
        // to INT64_MIN. Division by 0 gives 0 and INT64_MIN/-1 gives INT64_MIN. '%' by 0 or -1
        // gives 0.
        int64_t x = a->i, y = b->i;
        uint64_t ux = uint64_t(x), uy = uint64_t(y);
        Value v;
        v.ty = Ty::Int;
        switch (n.op) {
            case '+': v.i = int64_t(ux + uy); break;
            case '-': v.i = int64_t(ux - uy); break;
            case '*': v.i = int64_t(ux * uy); break;
            case '/': v.i = y == 0 ? 0 : (x == INT64_MIN && y == -1) ? INT64_MIN : x / y; break;
            case '%': v.i = (y == 0 || y == -1) ? 0 : x % y; break;
            case 'A': v.i = x & y; break;
            case 'O': v.i = x | y; break;
            case '^': v.i = x ^ y; break;
            case '=': v.i = x == y; break;
            case '!': v.i = x != y; break;
            case '>': v.i = x > y; break;
            case '<': v.i = x < y; break;
            case 'Z': v.i = x >= y; break;
            case 'S': v.i = x <= y; break;
            case '&': v.i = (x != 0 && y != 0); break;
            case '|': v.i = (x != 0 || y != 0); break;
            default: return std::nullopt;
        }
        return v;
    }
};

}  // namespace

// On success pos points just past the expression. On failure the error has already been reported
// to env.diag.
bool ParseExpr(const std::vector<Token>& toks, size_t& pos, ExprEnv& env, Node& out) {
    Parser p{toks, pos, env, 0};
    return p.Full(out);
}

// Picks the smallest width that holds the value. The length field is n as a 16-bit little-endian
// number, followed by the value in little-endian two's complement. For example, 300 emits 'W', 2,
// 0, 0x2C, 0x01.
void EmitIntLiteral(int64_t v, std::string& code) {
    unsigned char b[8];
    size_t n;
    char op;
    if (v >= -128 && v <= 127) { op = 'B'; n = 1; }
    else if (v >= -32768 && v <= 32767) { op = 'W'; n = 2; }
    else if (v >= INT32_MIN && v <= INT32_MAX) { op = 'I'; n = 4; }
    else { op = 'L'; n = 8; }
    uint64_t u = uint64_t(v);
    for (size_t k = 0; k < n; ++k) b[k] = uint8_t(u >> (8 * k));
    code += op;
    code += char(n);
    code += '\0';
    code.append(reinterpret_cast<const char*>(b), n);
}

// Wraps the text in a delimiter taken from kQuotes that does not occur in it, doubling every
// backslash. The result is emitted as an 'M' instruction with a 16-bit length. Returns false only
// when the text exceeds kMaxStringLiteral.
bool EmitStringLiteral(const std::string& text, std::string& code) {
    if (text.size() > base::kMaxStringLiteral) return false;
    // Single-byte characters of the text (trail bytes travel with their lead byte).
    bool present[128] = {};
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte and its trail byte are skipped as a pair, so trail bytes neither rule out a
        // delimiter nor get escaped. A lead byte in the last position is treated as a single byte.
        if (base::IsLeadByte(c) && i + 1 < text.size()) { ++i; continue; }
        if (c < 128) present[c] = true;
    }
    static constexpr char kQuotes[] = "\"'`|~^!#$%&*+,-.:;=?@_/<>()[]{}0123456789";
    char q = 0;
    for (char cand : std::string_view(kQuotes))
        if (!present[static_cast<unsigned char>(cand)]) { q = cand; break; }
    if (!q) {
        // Every candidate occurs: split at a character boundary and concatenate.
        size_t half = text.size() / 2;
        size_t i = 0;
        while (i < half) i += (static_cast<unsigned char>(text[i]) >= 0x81 && static_cast<unsigned char>(text[i]) <= 0xFE) ? 2 : 1;
        EmitStringLiteral(text.substr(0, i), code);
        EmitStringLiteral(text.substr(i), code);
        code += '+'; code += '\0'; code += '\0';
        return true;
    }
    // The operand reads delimiter, text, delimiter. For a"b the '"' is present, so '\'' is chosen
    // and the operand is 'a"b'.
    std::string operand(1, q);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (base::IsLeadByte(c) && i + 1 < text.size()) { operand += text.substr(i, 2); ++i; continue; }
        if (c == '\\') operand += '\\';
        operand += char(c);
    }
    operand += q;
    code += 'M';
    code += char(operand.size() & 0xFF);
    code += char(operand.size() >> 8);
    code += operand;
    return true;
}

// Works on a copy because Check writes types into the nodes. The steps must run in this order:
// Check assigns the types that HasReal, CheckIntOps and Emit read. Real mode applies when a real
// appears outside subscripts and the result is not a whole array.
bool CompileExpr(const Node& root, ExprEnv& env, Compiled& out) {
    Node n = root;
    Emitter e{env, false, {}, 0, 0, 0, 0, false};
    if (!e.Check(n)) return false;
    e.real = Emitter::HasReal(n) && n.ty != Ty::Whole;
    if (e.real && !e.CheckIntOps(n)) return false;
    e.Emit(n, e.real);
    if (e.failed) return false;
    // The stack and string limits are checked after emission, from the counters Emit maintained.
    // Either error is reported at the root expression's position.
    if (e.maxDepth > base::kEvalStackSlots) return e.Fail(n, "expression too large for the evaluator's stack");
    if (e.strings > base::kEvalMaxStrings) return e.Fail(n, "expression creates more than 1023 strings");
    out.code = std::move(e.code);
    out.ty = n.ty;
    out.realArith = e.real;
    // plainVar is set when the expression is just a variable or element, with no computation
    // around it.
    out.plainVar = n.kind == Node::Var || n.kind == Node::Elem || n.kind == Node::Whole;
    // The constant is folded in the same mode the code was emitted in, so it matches what the code
    // would compute.
    out.constant = e.Fold(n, e.real);
    return true;
}

// Chooses one of four evaluator kinds from two questions: whether the result is a string, and
// whether real arithmetic is in use.
uint8_t KindOf(const Compiled& c) {
    if (c.ty == Ty::Str) return c.realArith ? base::kEvalStrReal : base::kEvalStrInt;
    return c.realArith ? base::kEvalReal : base::kEvalInt;
}

}  // namespace qvcc
