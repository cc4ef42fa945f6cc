// compiler.cpp -- statements to command records: declarations, labels, commands, assignments and control flow.
#include "base/utf8_sjis.h"
#include "qvcc/compiler.h"

#include <algorithm>
#include <map>

#include "base/command_ids.h"
#include "base/hash.h"
#include "qvcc/expr.h"
#include "qvcc/lexer.h"
#include "qvcc/sysvars.h"

namespace qvcc {

namespace {

// One IF or LOOP that is still open in the current script; blocks acts as a stack, so a closer
// only ever matches the innermost block, and the line and column are kept so FinishScript can
// report a block left open at the end of the file.
struct Block {
    bool isLoop = false;
    // END_IF writes its own command index into this command's argument 2 length field (the IF's
    // end target); LOOP_END writes its index into argument 1 (the LOOP's end target).
    size_t openCmd = 0;            // index of the IF or LOOP command
    // Condition, Else and EndIf write a command index into args[1].length of this command; it
    // starts as the IF itself and moves to each ELSE_IF, and SIZE_MAX after ELSE means no false
    // jump is left to patch.
    size_t falseCmd = SIZE_MAX;    // command whose false target (argument 1) is still open
    // Set by Else; it makes a second ELSE and any ELSE_IF after the ELSE errors.
    bool sawElse = false;
    int line = 0, column = 0;
};

// One label reference, recorded while expressions compile; references are resolved only after
// every script is compiled, so a label may be named before it is defined or from another file.
struct LabelUse {
    std::string name;
    std::string file;
    int line = 0, column = 0;
};

// Per-file state shared by both passes: pass 1 fills locals, pass 2 uses the block stack, depth
// counters and dead-code marker; out receives the script's commands and expression bytes.
struct Script {
    int number = 0;
    const SourceText* src = nullptr;
    std::vector<TokenLine> lines;
    ScriptOut* out = nullptr;
    // findVar looks here before the globals, so a script-scope name that another file later
    // declares global is shadowed by this script's own variable.
    std::map<std::string, size_t> locals;   // name -> index in Program::variables
    std::vector<Block> blocks;
    // Open IF and LOOP counts; each label stores them, both are capped at kMaxBlockDepth, and
    // Leave compares a BREAK or BLOCK_EXIT count against them.
    int ifDepth = 0, loopDepth = 0;
    // Statement warns once on the next statement that is neither a label nor a block closer, and
    // FinishScript skips its own warning while this is set.
    const char* deadAfter = nullptr;         // set after GOTO, RETURN or END
    int deadLine = 0;
};


// Only the first token is tested: pass 1 hands such lines to Declare and pass 2 skips them, so a
// line starting with one of these words is always treated as a declaration.
bool IsDeclWord(const Token& t) {
    return t.kind == Tok::Word && (t.text == "global" || t.text == "keep" || t.text == "group" || t.text == "int" ||
                                   t.text == "real" || t.text == "str");
}

// The system variables, with their name and number indexes, are the same for
// every compile: they are built once. A program's own variables never share a
// name (the system prefixes are refused) or a number (theirs start at 1000)
// with them, so the compiler keeps its own indexes for those alone.
struct SystemVariableSet {
    // Copied to the front of Program::variables by CompileProgram, so an index in vars is also the
    // same index in Program::variables.
    std::vector<VarInfo> vars;
    // Both maps give indexes into vars, which CompileProgram makes equal to indexes into
    // Program::variables.
    std::map<std::string, size_t> byName;
    std::map<int, size_t> byNumber;
};

// A function-local static, so the lambda runs once, on first call, and later compiles reuse the
// same maps.
const SystemVariableSet& SystemVariables() {
    static const SystemVariableSet set = [] {
        SystemVariableSet s;
        AddSystemVariables(s.vars);
        for (size_t i = 0; i < s.vars.size(); ++i) {
            s.byName[s.vars[i].name] = i;
            s.byNumber[s.vars[i].number] = i;
        }
        return s;
    }();
    return set;
}

// Holds the state of one whole compile across all scripts; cur must point at the script being
// worked on before Declare, Statement or FinishScript runs, because every helper reads the file
// name, locals and output through it.
struct Compiler {
    const CommandTable& table;
    Program& prog;
    Diagnostics& diag;
    const SystemVariableSet& sysVars;            // first in Program::variables
    std::map<std::string, size_t> globals;       // global variables
    std::map<std::string, size_t> labelIndex;
    std::vector<LabelUse> labelUses;
    // Built after pass 1 from the program's own variables only; FindByNumber falls back to the
    // system numbers when a number is not here.
    std::map<int, size_t> varByNumber;           // filled after the declarations
    Script* cur = nullptr;

    // Index in Program::variables of a system or global variable, or SIZE_MAX.
    size_t FindGlobal(const std::string& name) const {
        auto g = globals.find(name);
        if (g != globals.end()) return g->second;
        auto s = sysVars.byName.find(name);
        return s == sysVars.byName.end() ? SIZE_MAX : s->second;
    }
    // The returned pointer points into prog.variables, so it stays valid only while that vector is
    // not grown.
    const VarInfo* FindByNumber(int number) const {
        auto u = varByNumber.find(number);
        if (u != varByNumber.end()) return &prog.variables[u->second];
        auto s = sysVars.byNumber.find(number);
        return s == sysVars.byNumber.end() ? nullptr : &prog.variables[s->second];
    }

    // ---- helpers ----
    bool Err(const Token& t, std::string msg) {
        diag.Error(cur->src->name, t.line, t.column, std::move(msg));
        return false;
    }
    void Warn(const Token& t, std::string msg) { diag.Warning(cur->src->name, t.line, t.column, std::move(msg)); }

    // Each call builds fresh callbacks that capture this and read cur when called, so the
    // environment resolves names against whichever script is current at that time.
    ExprEnv Env(bool declaration = false) {
        ExprEnv env;
        env.file = cur->src->name;
        env.diag = &diag;
        env.declaration = declaration;
        // Lookup order is the script's locals, then program globals, then system variables;
        // nullptr when the name is none of these.
        env.findVar = [this](const std::string& name) -> const VarInfo* {
            auto l = cur->locals.find(name);
            if (l != cur->locals.end()) return &prog.variables[l->second];
            const size_t g = FindGlobal(name);
            return g == SIZE_MAX ? nullptr : &prog.variables[g];
        };
        // Both maps iterate in key order, so the loop is a two-way merge: globals {a, c} and
        // system {b} yield a, b, c after the locals. The views point at map keys and stay valid
        // while the maps are unchanged.
        env.varNames = [this] {
            // Locals, then system and global variables merged in name order.
            std::vector<std::string_view> v;
            v.reserve(cur->locals.size() + globals.size() + sysVars.byName.size());
            for (auto& [n, i] : cur->locals) v.push_back(n);
            auto g = globals.begin();
            auto s = sysVars.byName.begin();
            while (g != globals.end() || s != sysVars.byName.end()) {
                if (s == sysVars.byName.end() || (g != globals.end() && g->first < s->first)) v.push_back((g++)->first);
                else v.push_back((s++)->first);
            }
            return v;
        };
        // Every label an expression names is queued here with its position; CompileProgram checks
        // them all once every script is done.
        env.useLabel = [this](const Token& t) { labelUses.push_back({t.text, cur->src->name, t.line, t.column}); };
        return env;
    }

    // pos is advanced past the expression, so callers continue parsing from the token that
    // follows; false when either parsing or compiling fails.
    bool Expr(const std::vector<Token>& toks, size_t& pos, Compiled& c, bool declaration = false) {
        ExprEnv env = Env(declaration);
        Node n;
        if (!ParseExpr(toks, pos, env, n)) return false;
        return CompileExpr(n, env, c);
    }

    // Appends to the script's shared expression pool and returns the offset where the bytes start:
    // with a 10-byte pool, adding 6 bytes returns 10 and leaves 16.
    uint32_t AddCode(const std::string& code) {
        uint32_t off = uint32_t(cur->out->expr.size());
        cur->out->expr += code;
        return off;
    }
    // Copies the compiled bytes into the pool and records offset, length and evaluator kind;
    // callers may overwrite kind afterwards, as Assignment and Call do.
    ArgRec Arg(uint8_t id, const Compiled& c, uint8_t op = base::kOpAssign) {
        ArgRec a;
        a.id = id;
        a.kind = KindOf(c);
        a.op = op;
        a.length = uint32_t(c.code.size());
        a.offset = AddCode(c.code);
        return a;
    }
    // An argument with no code; block closers later put a command index into its length field, so
    // here length is a jump target, not a byte count.
    static ArgRec Target(uint8_t id) {
        ArgRec a;
        a.id = id;
        return a;
    }
    // Returns the new command's index, which IF, ELSE_IF and LOOP keep so their targets can be
    // patched when the block closes; packed carries the value counts of GOSUB and RETURN.
    size_t Emit(uint8_t number, int line, std::vector<ArgRec> args = {}, uint16_t packed = 0) {
        CmdRec c;
        c.number = number;
        c.line = uint32_t(line);
        c.packed = packed;
        c.args = std::move(args);
        cur->out->commands.push_back(std::move(c));
        return cur->out->commands.size() - 1;
    }
    // The index the next emitted command will get; labels and ELSE use it as a target that points
    // at the following statement.
    uint32_t Here() const { return uint32_t(cur->out->commands.size()); }
    // The parsers read t[p + 1] and loop until an End token, so they rely on each token line
    // ending with one.
    bool AtEnd(const std::vector<Token>& t, size_t pos) {
        if (t[pos].kind == Tok::End) return true;
        return Err(t[pos], std::string("unexpected ") + TokName(t[pos].kind) + " at the end of the statement");
    }

    // ---- pass 1: declarations ----
    void Declare(const std::vector<Token>& t) {
        size_t p = 0;
        uint8_t scope = base::kScopeScript;
        uint8_t category = 1;
        if (t[p].text == "global") { scope = base::kScopeGlobal; ++p; }
        else if (t[p].text == "keep") { scope = base::kScopeKeep; ++p; }
        if (t[p].kind == Tok::Word && t[p].text == "group") {
            ++p;
            if (t[p].kind != Tok::Int || t[p].ival < 1 || t[p].ival > 4) { Err(t[p], "group must be 1, 2, 3 or 4"); return; }
            category = uint8_t(t[p].ival);
            ++p;
        }
        VarInfo v;
        if (t[p].kind == Tok::Word && t[p].text == "int") v.type = base::kVarInt;
        else if (t[p].kind == Tok::Word && t[p].text == "real") v.type = base::kVarReal;
        else if (t[p].kind == Tok::Word && t[p].text == "str") v.type = base::kVarStr;
        else { Err(t[p], "expected int, real or str"); return; }
        ++p;
        // The name must be a $ token immediately followed by a word token.
        if (t[p].kind != Tok::Dollar || t[p + 1].kind != Tok::Word) { Err(t[p], "expected a variable name written $name"); return; }
        const Token& nameTok = t[p + 1];
        p += 2;
        if (nameTok.text.rfind("sys.", 0) == 0 || nameTok.text.rfind("key.", 0) == 0 || nameTok.text.rfind("press.", 0) == 0 ||
            nameTok.text.rfind("keyindex.", 0) == 0) {
            Err(nameTok, "names starting with sys., key., press. or keyindex. belong to the system variables");
            return;
        }
        // Running product of all dimensions; sizes may be split across brackets, so $a[2][3] and
        // $a[2,3] both give dims {2, 3} and 6 elements.
        int64_t elements = 1;
        while (t[p].kind == Tok::LBracket) {
            ++p;
            for (;;) {
                Compiled c;
                if (!Expr(t, p, c)) return;
                if (!c.constant || c.constant->ty != Ty::Int || c.constant->i < 1) {
                    Err(nameTok, "array sizes must be constant integers of at least 1");
                    return;
                }
                if (v.dims.size() == size_t(base::kMaxDimensions)) { Err(nameTok, "at most 8 dimensions"); return; }
                // The size alone is checked before the product, keeping the multiplication small:
                // [2000, 2000] reaches 4000000 and passes, then adding a third size of 2 would
                // reach 8000000 and is refused.
                if (c.constant->i > base::kMaxElements || elements * c.constant->i > base::kMaxElements) {
                    Err(nameTok, "an array holds at most 4000000 elements");
                    return;
                }
                elements *= c.constant->i;
                v.dims.push_back(uint32_t(c.constant->i));
                if (t[p].kind == Tok::Comma) { ++p; continue; }
                break;
            }
            if (t[p].kind != Tok::RBracket) { Err(t[p], "expected ']'"); return; }
            ++p;
        }
        // The initial value must fold to a constant; numbers and strings may not be mixed.
        if (t[p].kind == Tok::Eq) {
            ++p;
            Compiled c;
            if (!Expr(t, p, c)) return;
            if (!c.constant) { Err(nameTok, "an initial value must be a constant"); return; }
            const Value& val = *c.constant;
            if (v.type == base::kVarStr) {
                if (val.ty != Ty::Str) { Err(nameTok, "a str variable needs a string initial value"); return; }
                v.initStr = val.s;
            } else {
                if (val.ty == Ty::Str) { Err(nameTok, "a number variable needs a number initial value"); return; }
                // For an int variable a real constant is truncated toward zero by the cast: 2.9
                // stores 2 and -2.9 stores -2.
                double r = val.ty == Ty::Real ? val.r : double(val.i);
                if (v.type == base::kVarInt) v.initInt = val.ty == Ty::Real ? int64_t(r) : val.i;
                else v.initReal = r;
            }
        }
        // The VarInfo fields are filled only after the whole line has parsed, so a bad line leaves
        // no partial variable.
        if (!AtEnd(t, p)) return;
        v.name = nameTok.text;
        v.scope = scope;
        v.category = category;
        v.script = cur->number;
        v.file = cur->src->name;
        v.line = nameTok.line;
        // Picks the message by whether the clashing entry is a system variable or an earlier
        // declaration with its file and line.
        auto clash = [&](size_t idx) {
            const VarInfo& o = prog.variables[idx];
            if (o.system) return Err(nameTok, "'$" + v.name + "' is a system variable");
            return Err(nameTok, "'$" + v.name + "' is already declared at " + o.file + ":" + std::to_string(o.line));
        };
        // Only globals, system names and this script's own locals are checked, so two scripts may
        // each declare a script-scope variable of the same name.
        if (size_t g = FindGlobal(v.name); g != SIZE_MAX) { clash(g); return; }
        if (auto l = cur->locals.find(v.name); l != cur->locals.end()) { clash(l->second); return; }
        // The limit is checked before numbering; each new variable takes one more than the highest
        // so far, raised to kFirstUserVariable if lower, so with the highest at 1000 the next is
        // 1001.
        if (prog.highestVariable + 1 > base::kMaxVariableNumber) { Err(nameTok, "too many variables (at most 64536)"); return; }
        v.number = std::max(prog.highestVariable + 1, base::kFirstUserVariable);
        prog.highestVariable = v.number;
        prog.variables.push_back(v);
        size_t idx = prog.variables.size() - 1;
        // Script scope goes to this script's locals; global and keep both go to the program-wide
        // globals map.
        if (scope == base::kScopeScript) cur->locals[v.name] = idx;
        else globals[v.name] = idx;
    }

    // ---- pass 2: statements ----
    void Statement(const std::vector<Token>& t) {
        const Token& first = t[0];
        if (IsDeclWord(first)) return;   // declared in pass 1
        // Block closers can be reached by jumps from inside their block, so they end a dead
        // stretch without a warning.
        bool closer = first.kind == Tok::Word && (first.text == "ELSE_IF" || first.text == "ELSE" || first.text == "END_IF" ||
                                                  first.text == "LOOP_END");
        // Labels are exempt because a jump may land on them; Label itself clears the marker, and
        // any other statement warns once and then clears it.
        if (cur->deadAfter && first.kind != Tok::At) {
            if (!closer) Warn(first, std::string("unreachable code after ") + cur->deadAfter + " on line " + std::to_string(cur->deadLine));
            cur->deadAfter = nullptr;
        }
        if (closer) cur->deadAfter = nullptr;
        if (first.kind == Tok::At) return Label(t);
        if (first.kind == Tok::Dollar) { Assignment(t); return; }
        if (first.kind != Tok::Word) { Err(first, "a statement starts with a command name, a label @name or a variable $name"); return; }
        const std::string& w = first.text;
        if (w == "IF" || w == "ELSE_IF") { Condition(t, w == "IF"); return; }
        if (w == "ELSE") { Else(t); return; }
        if (w == "END_IF") { EndIf(t); return; }
        if (w == "LOOP") { Loop(t); return; }
        if (w == "LOOP_END") { LoopEnd(t); return; }
        if (w == "BREAK" || w == "CONTINUE" || w == "BLOCK_EXIT" || w == "BLOCK_REPEAT") { Leave(t); return; }
        if (w == "GOTO") { Goto(t); return; }
        if (w == "GOSUB" || w == "RETURN") { Call(t, w == "GOSUB"); return; }
        int slot = table.Find(w);
        // Suggestions are drawn only from callable slots, so unassigned NOP_n and UNUSED_n names
        // are never proposed.
        if (slot < 0) {
            std::vector<std::string_view> names;
            for (const CommandDef& c : table.commands)
                if (c.callable) names.push_back(c.name);
            std::string near = NearestName(w, names);
            Err(first, "unknown command '" + w + "'" + (near.empty() ? "" : "; did you mean '" + near + "'?"));
            return;
        }
        if (slot == base::kCmdText || slot == base::kCmdTextEnd) { MessageText(t, slot); return; }
        // Only an END that compiled without errors marks the following code as unreachable.
        if (GenericCommand(t, slot) && slot == base::kCmdEnd) { cur->deadAfter = "END"; cur->deadLine = first.line; }
    }

    // Syntax @name with an optional colon; labelIndex is program-wide, so a name may be defined
    // once across all files. The target is the index of the next command, and the open block
    // depths are stored with it.
    void Label(const std::vector<Token>& t) {
        if (t[1].kind != Tok::Word) { Err(t[1], "expected a label name after '@'"); return; }
        const Token& name = t[1];
        size_t p = 2;
        if (t[p].kind == Tok::Colon) ++p;
        if (!AtEnd(t, p)) return;
        if (name.text.size() > base::kMaxLabelName) { Err(name, "a label name has at most 255 bytes"); return; }
        if (auto it = labelIndex.find(name.text); it != labelIndex.end()) {
            const LabelOut& o = prog.labels[it->second];
            Err(name, "label '@" + name.text + "' is already defined at " + o.file + ":" + std::to_string(o.line));
            return;
        }
        LabelOut l;
        l.name = name.text;
        // The hash decides the final order of labels in CompileProgram's stable sort.
        l.hash = base::LabelHash(l.name);
        l.target = Here();
        l.script = uint16_t(cur->number);
        l.ifDepth = int8_t(cur->ifDepth);
        l.loopDepth = int8_t(cur->loopDepth);
        l.file = cur->src->name;
        l.line = name.line;
        l.column = name.column;
        labelIndex[l.name] = prog.labels.size();
        prog.labels.push_back(std::move(l));
        cur->deadAfter = nullptr;
    }

    // Checks a compiled value against a parameter's type; returns the evaluator kind or -1.
    bool FitsParam(const Token& at, const ParamDef& p, const std::string& cmd, const Compiled& c) {
        if (c.plainVar) return true;   // a destination variable of any type
        if (c.ty == Ty::Whole) return true;
        if (p.type == base::kTypeInt && c.ty == Ty::Str)
            return Err(at, cmd + " " + p.name + " expects a number; convert the string with val(...)");
        if (p.type == base::kTypeString && c.ty != Ty::Str)
            return Err(at, cmd + " " + p.name + " expects a string; convert the number with str(...)");
        if (p.rangeClass && c.constant && c.constant->ty != Ty::Str) {
            int64_t v = c.constant->ty == Ty::Real ? int64_t(c.constant->r) : c.constant->i;
            int64_t lo, hi;
            if (!RangeClassAccepts(p.rangeClass, v) && RangeClassBounds(p.rangeClass, lo, hi)) {
                std::string range = hi == INT64_MAX ? "at least " + std::to_string(lo)
                                                    : std::to_string(lo) + ".." + std::to_string(hi);
                return Err(at, cmd + " " + p.name + " = " + std::to_string(v) + " is outside its range (" + range + ")");
            }
        }
        return true;
    }

    // TEXT "..." stores its text as it stands (the command reads the bytes, not
    // byte code); TEXT_END value=N stores N as the second word of its record.
    void MessageText(const std::vector<Token>& t, int slot) {
        size_t p = 1;
        const char* pname = slot == base::kCmdText ? "text" : "value";
        const int id = slot == base::kCmdText ? base::param::kTextText : base::param::kTextEndValue;
        if (t[p].kind == Tok::Word && t[p].text == pname && t[p + 1].kind == Tok::Eq) p += 2;
        else if (t[p].kind == Tok::Word) { Err(t[p], table.commands[size_t(slot)].name + " has no parameter '" + t[p].text + "'"); return; }
        ArgRec a;
        a.id = uint8_t(id);
        if (t[p].kind == Tok::End) {
            if (slot == base::kCmdText) { Err(t[p], "TEXT needs its text, as in TEXT \"Hello\""); return; }
        } else {
            Compiled c;
            const Token& at = t[p];
            if (!Expr(t, p, c)) return;
            if (!AtEnd(t, p)) return;
            if (!c.constant) { Err(at, std::string(pname) + " must be a constant"); return; }
            if (slot == base::kCmdText) {
                if (c.constant->ty != Ty::Str) { Err(at, "TEXT takes a string; use TEXT_VALUE for values"); return; }
                // The message buffer holds 8190 bytes; a longer text could never be appended.
                if (c.constant->s.size() > 8190) { Err(at, "TEXT longer than the message buffer (8190 bytes)"); return; }
                a.kind = base::kEvalStrInt;
                a.length = uint32_t(c.constant->s.size());
                a.offset = AddCode(c.constant->s);
            } else {
                if (c.constant->ty != Ty::Int) { Err(at, "TEXT_END value must be an integer constant"); return; }
                // The integer is stored in the length field; through the uint64 and uint32
                // conversions a value of -1 becomes 0xFFFFFFFF.
                a.length = uint32_t(uint64_t(c.constant->i));
            }
        }
        // TEXT_END always carries one record: the engine copies its first two words.
        Emit(uint8_t(slot), t[0].line, {a});
    }

    // Parameters are name op value pairs in any order, commas optional, each id at most once;
    // returns false on the first error, otherwise emits the command and returns true.
    bool GenericCommand(const std::vector<Token>& t, int slot) {
        const CommandDef& def = table.commands[size_t(slot)];
        std::vector<ArgRec> args;
        std::vector<bool> given(def.params.size(), false);
        size_t p = 1;
        while (t[p].kind != Tok::End) {
            if (t[p].kind == Tok::Comma) { ++p; continue; }
            const Token& nameTok = t[p];
            if (nameTok.kind != Tok::Word) return Err(nameTok, "expected a parameter name of " + def.name);
            int id = CommandTable::FindParam(def, nameTok.text);
            if (id < 0) {
                std::vector<std::string_view> names;
                for (const ParamDef& d : def.params)
                    if (!d.name.empty()) names.push_back(d.name);
                std::string near = NearestName(nameTok.text, names);
                return Err(nameTok, def.name + " has no parameter '" + nameTok.text + "'" +
                                        (near.empty() ? "" : "; did you mean '" + near + "'?"));
            }
            if (given[size_t(id)]) return Err(nameTok, "parameter '" + nameTok.text + "' given twice");
            given[size_t(id)] = true;
            ++p;
            uint8_t op = base::kOpAssign;
            switch (t[p].kind) {
                case Tok::Eq: op = base::kOpAssign; break;
                case Tok::PlusEq: op = base::kOpAdd; break;
                case Tok::MinusEq: op = base::kOpSub; break;
                case Tok::StarEq: op = base::kOpMul; break;
                case Tok::SlashEq: op = base::kOpDiv; break;
                case Tok::PercentEq: op = base::kOpRem; break;
                case Tok::AmpEq: op = base::kOpAnd; break;
                case Tok::PipeEq: op = base::kOpOr; break;
                case Tok::CaretEq: op = base::kOpXor; break;
                // 255 marks a name followed by no assignment operator, handled as a switch below.
                default: op = 255; break;
            }
            Compiled c;
            if (op == 255) {
                // A parameter named without a value is a switch: it is given, with the value 1.
                EmitIntLiteral(1, c.code);
                c.constant = Value{Ty::Int, 1, 0, {}};
                op = base::kOpAssign;
            } else {
                // Only the first five operators are allowed outside LET, so the test assumes %=,
                // &=, |= and ^= have codes above kOpDiv.
                if (op > base::kOpDiv && slot != base::kCmdLet)
                    return Err(t[p], "only LET takes %=, &=, |= and ^=");
                ++p;
                // The variable parameter of VAR_INT, VAR_REAL and VAR_STR is compiled in
                // declaration mode and must be a subscripted plain variable whose type matches the
                // command.
                bool decl = (slot == base::kCmdVarInt && id == base::param::kVarIntVar) ||
                            (slot == base::kCmdVarReal && id == base::param::kVarRealVar) ||
                            (slot == base::kCmdVarStr && id == base::param::kVarStrVar);
                if (!Expr(t, p, c, decl)) return false;
                if (decl && !(c.plainVar && c.ty != Ty::Whole)) return Err(nameTok, def.name + " declares a variable: write $name[size]...");
                if (decl) {
                    uint8_t want = slot == base::kCmdVarInt ? base::kVarInt : slot == base::kCmdVarReal ? base::kVarReal : base::kVarStr;
                    uint8_t have = c.ty == Ty::Int ? base::kVarInt : c.ty == Ty::Real ? base::kVarReal : base::kVarStr;
                    if (want != have) return Err(nameTok, def.name + " cannot re-declare a variable of another type");
                }
            }
            if (!FitsParam(nameTok, def.params[size_t(id)], def.name, c)) return false;
            if (slot == base::kCmdTextValue && KindOf(c) == base::kEvalStrReal)
                return Err(nameTok, "TEXT_VALUE shows a string built with real arithmetic as empty text; "
                                    "build the string in a variable first");
            // Remembered per parameter id for CheckLet; the given check above means each slot is
            // written at most once per LET.
            if (slot == base::kCmdLet) letParts[id] = {c.ty, c.plainVar, nameTok};
            args.push_back(Arg(uint8_t(id), c, op));
        }
        // LET must pass CheckLet before it is emitted.
        if (slot == base::kCmdLet && !CheckLet(t[0], args)) return false;
        Emit(uint8_t(slot), t[0].line, std::move(args));
        return true;
    }

    // LET written with its parameters follows the rules of an assignment statement.
    struct LetPart {
        Ty ty = Ty::Int;
        bool plain = false;
        Token at;
    };
    static_assert(base::param::kLetTarget < 2 && base::param::kLetValue < 2, "letParts is indexed by LET's ids");
    LetPart letParts[2];
    // Applies the assignment-statement rules to a LET written with named parameters; the operator
    // checked is the one written on the target parameter.
    bool CheckLet(const Token& cmd, const std::vector<ArgRec>& args) {
        bool hasTarget = false, hasValue = false;
        uint8_t op = 0;
        for (const ArgRec& a : args) {
            if (a.id == base::param::kLetTarget) { hasTarget = true; op = a.op; }
            if (a.id == base::param::kLetValue) hasValue = true;
        }
        if (!hasTarget || !hasValue) return Err(cmd, "LET needs target and value");
        const LetPart& tg = letParts[base::param::kLetTarget];
        const LetPart& val = letParts[base::param::kLetValue];
        if (!tg.plain) return Err(tg.at, "only a variable can be assigned to");
        if (val.ty == Ty::Whole) return Err(val.at, "an array needs its subscripts here");
        if (tg.ty == Ty::Whole && op != base::kOpAssign) return Err(tg.at, "a whole array can only be assigned with =");
        if (tg.ty == Ty::Str && op > base::kOpAdd) return Err(tg.at, "strings take only = and +=");
        if (tg.ty == Ty::Str && val.ty != Ty::Str) return Err(val.at, "a string variable needs a string; convert with str(...)");
        if ((tg.ty == Ty::Int || tg.ty == Ty::Real) && val.ty == Ty::Str)
            return Err(val.at, "a number variable needs a number; convert with val(...)");
        return true;
    }

    // $target op value compiles to a LET command with the target as argument kLetTarget and the
    // value as kLetValue.
    void Assignment(const std::vector<Token>& t) {
        size_t p = 0;
        Compiled target;
        if (!Expr(t, p, target)) return;
        const Token& opTok = t[p];
        uint8_t op;
        switch (opTok.kind) {
            case Tok::Eq: op = base::kOpAssign; break;
            case Tok::PlusEq: op = base::kOpAdd; break;
            case Tok::MinusEq: op = base::kOpSub; break;
            case Tok::StarEq: op = base::kOpMul; break;
            case Tok::SlashEq: op = base::kOpDiv; break;
            case Tok::PercentEq: op = base::kOpRem; break;
            case Tok::AmpEq: op = base::kOpAnd; break;
            case Tok::PipeEq: op = base::kOpOr; break;
            case Tok::CaretEq: op = base::kOpXor; break;
            default: Err(opTok, "expected an assignment (=, +=, -=, *=, /=, %=, &=, |=, ^=)"); return;
        }
        if (!target.plainVar) { Err(t[0], "only a variable can be assigned to"); return; }
        // Which variable: the number sits in the operand of the first instruction.
        int number = uint8_t(target.code[4]) | uint8_t(target.code[5]) << 8;
        const VarInfo* v = FindByNumber(number);
        // Program variables are not system ones, so only read-only system variables are refused
        // here.
        if (v && v->system && !v->writable) { Err(t[0], "'$" + v->name + "' is read-only"); return; }
        if (target.ty == Ty::Whole && op != base::kOpAssign) { Err(opTok, "a whole array can only be assigned with ="); return; }
        if (target.ty == Ty::Whole && v && v->system) { Err(t[0], "a whole system variable cannot be assigned"); return; }
        if (target.ty == Ty::Str && op > base::kOpAdd) { Err(opTok, "strings take only = and +="); return; }
        // Real system variables may use only the first five operators.
        if (target.ty == Ty::Real && v && v->system && op > base::kOpDiv) { Err(opTok, "this system variable takes only =, +=, -=, *= and /="); return; }
        ++p;
        Compiled value;
        if (!Expr(t, p, value)) return;
        if (!AtEnd(t, p)) return;
        if (value.ty == Ty::Whole) { Err(t[0], "an array needs its subscripts here"); return; }
        // A whole array of str variables counts as a string target, so its value must be a string
        // too.
        bool strTarget = target.ty == Ty::Str || (target.ty == Ty::Whole && v && v->type == base::kVarStr);
        if (strTarget && value.ty != Ty::Str) { Err(opTok, "a string variable needs a string; convert with str(...)"); return; }
        if (!strTarget && value.ty == Ty::Str) { Err(opTok, "a number variable needs a number; convert with val(...)"); return; }
        ArgRec a = Arg(base::param::kLetTarget, target, op);
        // The target's evaluator kind is always set to kEvalInt, whatever KindOf gave for the
        // target code.
        a.kind = base::kEvalInt;
        std::vector<ArgRec> args{a, Arg(base::param::kLetValue, value)};
        Emit(base::kCmdLet, t[0].line, std::move(args));
    }

    // IF cond / ELSE_IF cond
    void Condition(const std::vector<Token>& t, bool isIf) {
        if (!isIf) {
            if (cur->blocks.empty() || cur->blocks.back().isLoop) { Err(t[0], "ELSE_IF without IF"); return; }
            if (cur->blocks.back().sawElse) { Err(t[0], "ELSE_IF after ELSE"); return; }
        }
        size_t p = 1;
        if (t[p].kind == Tok::End) { Err(t[p], "expected a condition"); return; }
        Compiled c;
        if (!Expr(t, p, c)) return;
        // A single = after the condition is caught here with a hint to use ==.
        if (t[p].kind == Tok::Eq) { Err(t[p], "use == to compare"); return; }
        if (!AtEnd(t, p)) return;
        if (c.ty == Ty::Str || c.ty == Ty::Whole) { Err(t[1], "a condition must be a number (0 is false)"); return; }
        if (isIf) {
            // Checked before emitting, so a refused IF pushes no block.
            if (cur->ifDepth >= base::kMaxBlockDepth) { Err(t[0], "IF blocks nested more than 63 deep"); return; }
            size_t at = Emit(base::kCmdIf, t[0].line,
                             {Arg(base::param::kIfCondition, c), Target(base::param::kIfFalseTarget),
                              Target(base::param::kIfEndTarget)});
            Block b;
            b.openCmd = at;
            b.falseCmd = at;
            b.line = t[0].line;
            b.column = t[0].column;
            cur->blocks.push_back(b);
            ++cur->ifDepth;
            return;
        }
        // The branch before ends with ELSE (a jump to the end), then the ELSE_IF tests its condition.
        Block& b = cur->blocks.back();
        Emit(base::kCmdElse, t[0].line);
        size_t at = Emit(base::kCmdElseIf, t[0].line,
                         {Arg(base::param::kElseIfCondition, c), Target(base::param::kElseIfFalseTarget)});
        // The previous IF or ELSE_IF's false jump now lands on this ELSE_IF, and this one becomes
        // the command to patch next.
        if (b.falseCmd != SIZE_MAX) cur->out->commands[b.falseCmd].args[1].length = uint32_t(at);
        b.falseCmd = at;
    }

    // The ELSE command is emitted first, so the false target is the command after it: IF at 0, a
    // body at 1, ELSE at 2 gives a false target of 3.
    void Else(const std::vector<Token>& t) {
        if (!AtEnd(t, 1)) return;
        if (cur->blocks.empty() || cur->blocks.back().isLoop) { Err(t[0], "ELSE without IF"); return; }
        Block& b = cur->blocks.back();
        if (b.sawElse) { Err(t[0], "a second ELSE in one IF block"); return; }
        Emit(base::kCmdElse, t[0].line);
        // A false condition goes to the first command after the ELSE.
        if (b.falseCmd != SIZE_MAX) cur->out->commands[b.falseCmd].args[1].length = Here();
        b.falseCmd = SIZE_MAX;
        b.sawElse = true;
    }

    // A block without ELSE has its last false jump patched to the END_IF itself; the IF's end
    // target always becomes the END_IF index. The block is copied before pop_back removes it.
    void EndIf(const std::vector<Token>& t) {
        if (!AtEnd(t, 1)) return;
        if (cur->blocks.empty() || cur->blocks.back().isLoop) {
            Err(t[0], cur->blocks.empty() ? "END_IF without IF" : "END_IF inside a LOOP that is not closed (LOOP_END missing)");
            return;
        }
        Block b = cur->blocks.back();
        cur->blocks.pop_back();
        size_t at = Emit(base::kCmdEndIf, t[0].line);
        if (b.falseCmd != SIZE_MAX) cur->out->commands[b.falseCmd].args[1].length = uint32_t(at);
        cur->out->commands[b.openCmd].args[2].length = uint32_t(at);
        --cur->ifDepth;
    }

    // LOOP takes an optional numeric count; the LOOP command's end target stays open until
    // LOOP_END patches it.
    void Loop(const std::vector<Token>& t) {
        size_t p = 1;
        Compiled c;
        if (t[p].kind == Tok::End) {
            EmitIntLiteral(-1, c.code);   // without a count the loop runs until BREAK
        } else {
            if (!Expr(t, p, c)) return;
            if (!AtEnd(t, p)) return;
            if (c.ty == Ty::Str || c.ty == Ty::Whole) { Err(t[1], "a LOOP count must be a number"); return; }
        }
        if (cur->loopDepth >= base::kMaxBlockDepth) { Err(t[0], "LOOP blocks nested more than 63 deep"); return; }
        size_t at = Emit(base::kCmdLoop, t[0].line, {Arg(base::param::kLoopCount, c), Target(base::param::kLoopEndTarget)});
        Block b;
        b.isLoop = true;
        b.openCmd = at;
        b.line = t[0].line;
        b.column = t[0].column;
        cur->blocks.push_back(b);
        ++cur->loopDepth;
    }

    // Refuses to close a LOOP while an IF inside it is still open, keeping blocks properly nested.
    void LoopEnd(const std::vector<Token>& t) {
        if (!AtEnd(t, 1)) return;
        if (cur->blocks.empty() || !cur->blocks.back().isLoop) {
            Err(t[0], cur->blocks.empty() ? "LOOP_END without LOOP" : "LOOP_END inside an IF that is not closed (END_IF missing)");
            return;
        }
        Block b = cur->blocks.back();
        cur->blocks.pop_back();
        size_t at = Emit(base::kCmdLoopEnd, t[0].line);
        cur->out->commands[b.openCmd].args[1].length = uint32_t(at);
        --cur->loopDepth;
    }

    // BREAK [n], CONTINUE [n], BLOCK_EXIT [n], BLOCK_REPEAT [n]
    void Leave(const std::vector<Token>& t) {
        const std::string& w = t[0].text;
        bool loop = w == "BREAK" || w == "CONTINUE";
        int depth = loop ? cur->loopDepth : cur->ifDepth;
        uint8_t number = w == "BREAK" ? base::kCmdBreak : w == "CONTINUE" ? base::kCmdContinue
                       : w == "BLOCK_EXIT" ? base::kCmdBlockExit : base::kCmdBlockRepeat;
        int countId = w == "BREAK" ? base::param::kBreakCount : w == "CONTINUE" ? base::param::kContinueCount
                    : w == "BLOCK_EXIT" ? base::param::kBlockExitCount : base::param::kBlockRepeatCount;
        std::vector<ArgRec> args;
        int64_t n = 1;
        size_t p = 1;
        if (t[p].kind != Tok::End) {
            Compiled c;
            if (!Expr(t, p, c)) return;
            if (!AtEnd(t, p)) return;
            if (c.ty == Ty::Str || c.ty == Ty::Whole) { Err(t[1], w + " takes a number of blocks"); return; }
            if (c.constant) {
                // A real constant is truncated; counts of 0 or less only warn, since they can
                // never exceed the depth.
                n = c.constant->ty == Ty::Real ? int64_t(c.constant->r) : c.constant->i;
                if (n <= 0) Warn(t[1], w + " with a count of 0 or less does nothing");
            }
            args.push_back(Arg(uint8_t(countId), c));
        }
        if (depth == 0 || n > depth) {
            Err(t[0], w + (loop ? " outside " : " beyond ") + (loop ? std::string("a LOOP") : std::string("the open IF blocks")) +
                          (depth ? " (only " + std::to_string(depth) + " open here)" : std::string()));
            return;
        }
        Emit(number, t[0].line, std::move(args));
    }

    // The label is any string expression, so a computed name is allowed; only names that reach
    // useLabel are checked at the end.
    void Goto(const std::vector<Token>& t) {
        size_t p = 1;
        if (t[p].kind == Tok::End) { Err(t[p], "GOTO needs a label, as in GOTO @name"); return; }
        Compiled c;
        if (!Expr(t, p, c)) return;
        if (!AtEnd(t, p)) return;
        if (c.ty != Ty::Str) { Err(t[1], "a label is a string: write @name or a string expression"); return; }
        Emit(base::kCmdGoto, t[0].line, {Arg(base::param::kGotoLabel, c)});
        cur->deadAfter = "GOTO";
        cur->deadLine = t[0].line;
    }

    // GOSUB label [(values)] / RETURN [values]: values go to the integer, real or string slots by their type.
    void Call(const std::vector<Token>& t, bool gosub) {
        size_t p = 1;
        std::vector<ArgRec> args;
        if (gosub) {
            if (t[p].kind == Tok::End) { Err(t[p], "GOSUB needs a label, as in GOSUB @name"); return; }
            Compiled label;
            if (!Expr(t, p, label)) return;
            if (label.ty != Ty::Str) { Err(t[1], "a label is a string: write @name or a string expression"); return; }
            ArgRec a = Arg(base::param::kGosubLabel, label);
            // The label argument's evaluator kind is set to kEvalStrInt, replacing what KindOf
            // gave.
            a.kind = base::kEvalStrInt;
            args.push_back(a);
        }
        bool paren = gosub && t[p].kind == Tok::LParen;
        if (paren) ++p;
        base::PackedCounts counts;
        const int intBase = gosub ? base::param::kGosubInt1 : base::param::kReturnInt1;
        const int realBase = gosub ? base::param::kGosubReal1 : base::param::kReturnReal1;
        const int strBase = gosub ? base::param::kGosubStr1 : base::param::kReturnStr1;
        bool first = true;
        while (t[p].kind != Tok::End && !(paren && t[p].kind == Tok::RParen)) {
            if (!first) {
                if (t[p].kind != Tok::Comma) { Err(t[p], "expected ',' between values"); return; }
                ++p;
            }
            first = false;
            const Token& at = t[p];
            Compiled c;
            if (!Expr(t, p, c)) return;
            int* count;
            int id;
            if (c.ty == Ty::Whole) { Err(at, "an array needs its subscripts here"); return; }
            if (c.ty == Ty::Str) { count = &counts.strings; id = strBase; }
            else if (c.ty == Ty::Real) { count = &counts.reals; id = realBase; }
            else { count = &counts.ints; id = intBase; }
            // The limit is per type, so up to 16 integers, 16 reals and 16 strings may be given
            // together.
            if (*count == base::kMaxCallValues) { Err(at, "at most 16 values of each kind (integer, real, string)"); return; }
            args.push_back(Arg(uint8_t(id + *count), c));
            ++*count;
        }
        if (paren) {
            if (t[p].kind != Tok::RParen) { Err(t[p], "expected ')'"); return; }
            ++p;
        }
        if (!AtEnd(t, p)) return;
        Emit(gosub ? base::kCmdGosub : base::kCmdReturn, t[0].line, std::move(args), base::PackCounts(counts));
        if (!gosub) { cur->deadAfter = "RETURN"; cur->deadLine = t[0].line; }
    }

    // Reports every block still open, then appends END when the last command is not GOTO, RETURN
    // or END, or when a label points just past the last command; a script with no commands and no
    // such label gets nothing.
    void FinishScript() {
        for (const Block& b : cur->blocks)
            diag.Error(cur->src->name, b.line, b.column, b.isLoop ? "LOOP is never closed with LOOP_END" : "IF is never closed with END_IF");
        auto& cmds = cur->out->commands;
        bool endsInJump = !cmds.empty() && (cmds.back().number == base::kCmdGoto || cmds.back().number == base::kCmdReturn ||
                                            cmds.back().number == base::kCmdEnd);
        bool labelAtEnd = false;
        for (const LabelOut& l : prog.labels)
            if (l.script == cur->number && l.target == cmds.size()) labelAtEnd = true;
        if ((!cmds.empty() && !endsInJump) || labelAtEnd) {
            // Running off the end of a script is never valid: close it with END.
            int line = cur->lines.empty() ? 1 : cur->lines.back().tokens.back().line;
            if (!cur->deadAfter) diag.Warning(cur->src->name, line, 0, "execution can run past the end of the file; END added");
            Emit(base::kCmdEnd, line);
        }
    }
};

}  // namespace

// Runs the whole compile: copies system variables to the front of out.variables, decodes and
// tokenizes each file, declares across all files, compiles statements per file, then resolves
// labels and sorts them; true only when no error was reported.
bool CompileProgram(const CompileInput& in, const CommandTable& table, Program& out, Diagnostics& diag,
                    std::vector<SourceText>& texts) {
    out = Program{};
    out.config = in.config;
    const SystemVariableSet& sysVars = SystemVariables();
    // cur stays null until each pass sets it before calling Declare, Statement or FinishScript.
    Compiler c{table, out, diag, sysVars, {}, {}, {}, {}, nullptr};
    // Room for the program's own variables before the first reallocation.
    out.variables.reserve(sysVars.vars.size() + 64);
    out.variables.assign(sysVars.vars.begin(), sysVars.vars.end());
    // Script numbers are stored in labels as uint16_t, so 65536 files (0 to 65535) is the most
    // that fit.
    if (in.files.size() > 65536) {
        diag.Error("project", 0, 0, "at most 65536 script files");
        return false;
    }
    texts.clear();
    // diag.sources and each Script's src keep pointers into texts, so it must not reallocate after
    // the reserve; every element is added in the loop below.
    texts.reserve(in.files.size());
    for (const SourceFile& f : in.files) texts.push_back(DecodeSource(f.path, f.bytes, diag));
    for (const SourceText& s : texts) diag.sources.emplace_back(s.name, &s.original);

    std::vector<Script> scripts(in.files.size());
    out.scripts.resize(in.files.size());
    for (size_t i = 0; i < in.files.size(); ++i) {
        Script& s = scripts[i];
        s.number = int(i);
        s.src = &texts[i];
        s.lines = Tokenize(texts[i], diag);
        s.out = &out.scripts[i];
        std::string name;
        // A name with no Shift-JIS form is reported but compilation goes on with whatever name the
        // conversion left.
        if (!base::Utf8ToSjis(in.files[i].name, name)) diag.Error(in.files[i].path, 0, 0, "file name has no Shift-JIS form");
        s.out->name = name;
        s.out->path = in.files[i].path;
        s.out->listValue = base::Crc32(in.files[i].bytes);
    }
    // Pass 1: every declaration of every file, so that globals may be used anywhere.
    for (Script& s : scripts) {
        // cur must be set per script so script-scope declarations land in that script's locals.
        c.cur = &s;
        for (const TokenLine& l : s.lines)
            if (IsDeclWord(l.tokens[0])) c.Declare(l.tokens);
    }
    // Starts after the system entries so only the program's own numbers are indexed.
    for (size_t i = sysVars.vars.size(); i < out.variables.size(); ++i) c.varByNumber[out.variables[i].number] = i;
    // Pass 2: statements.
    for (Script& s : scripts) {
        c.cur = &s;
        for (const TokenLine& l : s.lines) c.Statement(l.tokens);
        c.FinishScript();
    }
    // Labels: every use must exist; report labels nobody names.
    for (const LabelUse& u : c.labelUses) {
        auto it = c.labelIndex.find(u.name);
        if (it != c.labelIndex.end()) { out.labels[it->second].used = true; continue; }
        std::vector<std::string_view> names;
        for (const LabelOut& l : out.labels) names.push_back(l.name);
        std::string near = NearestName(u.name, names);
        diag.Error(u.file, u.line, u.column, "unknown label '@" + u.name + "'" + (near.empty() ? "" : "; did you mean '@" + near + "'?"));
    }
    bool hasStart = false;
    for (const LabelOut& l : out.labels) {
        // @SYSTEM_START is exempt from the unused warning; it must exist somewhere in the program.
        if (l.name == "SYSTEM_START") { hasStart = true; continue; }
        if (!l.used) diag.Warning(l.file, l.line, l.column, "label '@" + l.name + "' is never used");
    }
    if (!hasStart) diag.Error(in.files.empty() ? std::string("project") : in.files[0].path, 0, 0,
                              "the label @SYSTEM_START, where the game starts, is missing");
    // Labels are numbered in file order, grouped by the top byte of their hash.
    std::stable_sort(out.labels.begin(), out.labels.end(),
                     [](const LabelOut& a, const LabelOut& b) { return (a.hash >> 24) < (b.hash >> 24); });
    // Errors from every pass, including decoding and tokenizing, count toward the result.
    return diag.errors == 0;
}

}  // namespace qvcc
