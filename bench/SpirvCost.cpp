/*
 * Parses a SPIR-V word stream into instructions and indexes them by block, result id, type and
 * debug name, then walks the fragment entry point's structured control flow and adds up the cost
 * of each instruction it passes. When the given uniform values decide a branch, only the taken
 * side is counted; otherwise the costlier side by weight is counted. A loop counts one iteration's
 * cost times a trip count, which is either simulated from the header's phis or taken from the
 * assumed iteration counts in the order loops are met. A function call walks the callee afresh at
 * each call site. The Module must be fully built before a Counter reads it, and both it and the
 * inputs must outlive that Counter.
 */
#include "bench/SpirvCost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace orin::bench {
namespace {

// The SPIR-V instruction numbers (opcodes) this counter reads.
enum Op : std::uint32_t {
    // Several range checks below depend on the numeric order of these values, such as
    // OpBranch..OpUnreachable, OpConvertFToU..OpFConvert and OpSNegate..OpMatrixTimesScalar, so
    // inserting or renumbering entries changes what those checks include.
    OpName = 5,
    OpExtInstImport = 11,
    OpExtInst = 12,
    OpEntryPoint = 15,
    OpTypeBool = 20,
    OpTypeInt = 21,
    OpTypeFloat = 22,
    OpTypeVector = 23,
    OpTypeMatrix = 24,
    OpTypePointer = 32,
    OpConstantTrue = 41,
    OpConstantFalse = 42,
    OpConstant = 43,
    OpFunction = 54,
    OpFunctionEnd = 56,
    OpFunctionCall = 57,
    OpVariable = 59,
    OpLoad = 61,
    OpImageSampleImplicitLod = 87,
    OpImageRead = 98,
    OpConvertFToU = 109,
    OpConvertFToS = 110,
    OpConvertSToF = 111,
    OpConvertUToF = 112,
    OpUConvert = 113,
    OpSConvert = 114,
    OpFConvert = 115,
    OpSNegate = 126,
    OpFNegate = 127,
    OpIAdd = 128,
    OpFAdd = 129,
    OpISub = 130,
    OpFSub = 131,
    OpIMul = 132,
    OpFMul = 133,
    OpUDiv = 134,
    OpSDiv = 135,
    OpFDiv = 136,
    OpUMod = 137,
    OpSRem = 138,
    OpSMod = 139,
    OpFRem = 140,
    OpFMod = 141,
    OpVectorTimesScalar = 142,
    OpMatrixTimesScalar = 143,
    OpVectorTimesMatrix = 144,
    OpMatrixTimesVector = 145,
    OpMatrixTimesMatrix = 146,
    OpDot = 148,
    OpAny = 154,
    OpAll = 155,
    OpIsNan = 156,
    OpIsInf = 157,
    OpLogicalEqual = 164,
    OpLogicalNotEqual = 165,
    OpLogicalOr = 166,
    OpLogicalAnd = 167,
    OpLogicalNot = 168,
    OpSelect = 169,
    OpIEqual = 170,
    OpINotEqual = 171,
    OpUGreaterThan = 172,
    OpSGreaterThan = 173,
    OpUGreaterThanEqual = 174,
    OpSGreaterThanEqual = 175,
    OpULessThan = 176,
    OpSLessThan = 177,
    OpULessThanEqual = 178,
    OpSLessThanEqual = 179,
    OpFOrdEqual = 180,
    OpFUnordEqual = 181,
    OpFOrdNotEqual = 182,
    OpFUnordNotEqual = 183,
    OpFOrdLessThan = 184,
    OpFUnordLessThan = 185,
    OpFOrdGreaterThan = 186,
    OpFUnordGreaterThan = 187,
    OpFOrdLessThanEqual = 188,
    OpFUnordLessThanEqual = 189,
    OpFOrdGreaterThanEqual = 190,
    OpFUnordGreaterThanEqual = 191,
    OpShiftRightLogical = 194,
    OpBitCount = 205,
    OpDPdx = 207,
    OpFwidthCoarse = 215,
    OpPhi = 245,
    OpLoopMerge = 246,
    OpSelectionMerge = 247,
    OpLabel = 248,
    OpBranch = 249,
    OpBranchConditional = 250,
    OpSwitch = 251,
    OpKill = 252,
    OpReturn = 253,
    OpReturnValue = 254,
    OpUnreachable = 255,
};

// The first word of every SPIR-V module; the header is five words long, so instructions start at
// word 5.
constexpr std::uint32_t kMagic = 0x07230203;
// The execution-model operand of OpEntryPoint that marks a fragment shader; only entry points with
// this model are used, and if there are several, the last one wins.
constexpr std::uint32_t kFragmentModel = 4;
// Together with kUniformStorage, these are the only storage classes for which uniformName returns
// a name, so only such variables can be read from CostInputs::uniforms.
constexpr std::uint32_t kUniformConstantStorage = 0;
constexpr std::uint32_t kUniformStorage = 2;
// simulateTrips stops after this many steps, so a loop that needs more trips falls back to the
// assumed counts.
constexpr int kMaxTrips = 4096;

// GLSL.std.450 extended instructions and what each costs per component.
struct ExtCost {
    double arithmetic;
    double special;
};
// Exp and Log count one arithmetic operation per component on top of their special operation,
// while the other transcendental functions count the special operation alone.
ExtCost glslExtCost(std::uint32_t instruction, std::uint32_t components, std::uint32_t argumentComponents) {
    switch (instruction) {
        case 13: case 14: case 15:            // Sin, Cos, Tan
        case 27: case 28: case 29: case 30:   // Exp, Log, Exp2, Log2
        case 31: case 32:                     // Sqrt, InverseSqrt
            return {instruction == 27 || instruction == 28 ? 1.0 : 0.0, 1.0};
        case 16: case 17: case 18:            // Asin, Acos, Atan: a few steps around one special
            return {4.0, 1.0};
        case 25:                              // Atan2
            return {5.0, 2.0};
        case 26:                              // Pow: exp2(y * log2(x))
            return {1.0, 2.0};
        case 43: case 44: case 45:            // FClamp, UClamp, SClamp
            return {2.0, 0.0};
        case 46:                              // FMix: a + (b - a) t
            return {2.0, 0.0};
        case 49:                              // SmoothStep: (x - a) / (b - a), clamp, t t (3 - 2 t)
            return {6.0, 1.0};
        case 66: case 67:                     // Length, Distance: a dot product and a square root
            // Length of a vec3 gives a scalar, so components is 1 and argumentComponents is 3,
            // which is 3 arithmetic and 1 special. Distance doubles the arithmetic to 6. The max
            // guards against zero components.
            return {double(argumentComponents) / std::max(1u, components) * (instruction == 67 ? 2.0 : 1.0), 1.0};
        case 69:                              // Normalize: dot, inverse square root, scale
            // Normalize of a vec3 gives 2 arithmetic per component, 6 in all, and 1/3 special per
            // component, 1 in all.
            return {2.0, 1.0 / std::max(1u, components)};
        case 68:                              // Cross
            return {2.0, 0.0};
        case 71:                              // Reflect: dot and a multiply-add
            return {2.0, 0.0};
        // Any GLSL.std.450 instruction not listed above counts one arithmetic operation per
        // component, whatever it is.
        default:                              // abs, sign, floor, fract, min, max, step, fma, findLSB...
            return {1.0, 0.0};
    }
}

// The opcode is the low 16 bits of an instruction's first word; the operands are the remaining
// words, including the result type and id where the instruction has them.
struct Instruction {
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> operands;
};

// Pointers into Module::instructions_, so they stay valid only while the owning Module lives.
struct Block {
    std::vector<const Instruction*> body;  // everything but the label, merge and terminator
    const Instruction* merge = nullptr;
    const Instruction* terminator = nullptr;
};

// For a matrix, components is columns times column components, so a mat4 of vec4 gives 16.
struct TypeInfo {
    std::uint32_t opcode = 0;
    std::uint32_t components = 1;
};

// Built once in the constructor and then only read; every lookup is by SPIR-V id.
class Module {
public:
    explicit Module(const std::vector<std::uint32_t>& words) {
        if (words.size() < 5 || words[0] != kMagic) throw std::runtime_error("not a SPIR-V module");
        for (std::size_t at = 5; at < words.size();) {
            // The word count sits in the high 16 bits and includes the opcode word itself; a count
            // of zero would never advance `at`, which is why it is rejected.
            const std::uint32_t count = words[at] >> 16;
            if (count == 0 || at + count > words.size()) throw std::runtime_error("truncated SPIR-V instruction");
            Instruction instruction;
            instruction.opcode = words[at] & 0xffff;
            instruction.operands.assign(words.begin() + std::ptrdiff_t(at + 1),
                                        words.begin() + std::ptrdiff_t(at + count));
            instructions_.push_back(std::move(instruction));
            at += count;
        }
        // Indexing runs only after every push_back, because it stores pointers into instructions_
        // that a reallocation would invalidate.
        index();
    }

    std::uint32_t entryFunction() const { return entry_; }
    // Throws for a label that no OpLabel defined, which aborts the whole count.
    const Block& block(std::uint32_t label) const {
        const auto found = blocks_.find(label);
        if (found == blocks_.end()) throw std::runtime_error("branch to an unknown block");
        return found->second;
    }
    // The entry block of a function is the first OpLabel that follows its OpFunction.
    std::uint32_t firstBlock(std::uint32_t function) const {
        const auto found = firstBlocks_.find(function);
        if (found == firstBlocks_.end()) throw std::runtime_error("call of an unknown function");
        return found->second;
    }
    // Returns nullptr for ids that hasResultTypeAndId does not accept, such as types, labels and
    // functions.
    const Instruction* definition(std::uint32_t id) const {
        const auto found = definitions_.find(id);
        return found == definitions_.end() ? nullptr : found->second;
    }
    // Ids that are not scalar, vector or matrix types (pointers, for example) count as one
    // component.
    std::uint32_t components(std::uint32_t type) const {
        const auto found = types_.find(type);
        return found == types_.end() ? 1 : found->second.components;
    }
    bool isGlslExtension(std::uint32_t set) const { return set == glslExtension_; }
    // The name of a uniform variable, empty for anything else.
    std::string uniformName(std::uint32_t variable) const {
        const Instruction* v = definition(variable);
        if (!v || v->opcode != OpVariable || v->operands.size() < 3) return {};
        if (v->operands[2] != kUniformConstantStorage && v->operands[2] != kUniformStorage) return {};
        const auto found = names_.find(variable);
        return found == names_.end() ? std::string() : found->second;
    }
    // Booleans give 1 or 0. A float constant has its first literal word reinterpreted as a 32-bit
    // float. An integer constant is read signed or unsigned according to its type.
    std::optional<double> constant(std::uint32_t id) const {
        const Instruction* c = definition(id);
        if (!c) return std::nullopt;
        if (c->opcode == OpConstantTrue) return 1.0;
        if (c->opcode == OpConstantFalse) return 0.0;
        if (c->opcode != OpConstant || c->operands.size() < 3) return std::nullopt;
        const auto type = types_.find(c->operands[0]);
        if (type == types_.end()) return std::nullopt;
        const std::uint32_t bits = c->operands[2];
        if (type->second.opcode == OpTypeFloat) {
            float f;
            static_assert(sizeof f == sizeof bits, "32-bit floats");
            std::memcpy(&f, &bits, sizeof f);
            return double(f);
        }
        if (type->second.opcode == OpTypeInt)
            return signedInts_.count(c->operands[0]) ? double(std::int32_t(bits)) : double(bits);
        return std::nullopt;
    }

private:
    // SPIR-V literal strings pack four bytes per word, low byte first, and end at the first NUL
    // byte; `from` is the index of the first string word.
    static std::string literalString(const std::vector<std::uint32_t>& operands, std::size_t from) {
        std::string text;
        for (std::size_t i = from; i < operands.size(); ++i)
            for (int byte = 0; byte < 4; ++byte) {
                const char c = char((operands[i] >> (8 * byte)) & 0xff);
                if (c == '\0') return text;
                text += c;
            }
        return text;
    }

    // A single pass in module order. Vector and matrix sizes rely on their component type having
    // been declared earlier, as SPIR-V requires.
    void index() {
        std::uint32_t currentFunction = 0;
        Block* current = nullptr;
        for (const Instruction& in : instructions_) {
            const auto& o = in.operands;
            switch (in.opcode) {
                case OpName:
                    // OpName's operands are the target id followed by the string.
                    if (!o.empty()) names_[o[0]] = literalString(o, 1);
                    continue;
                case OpExtInstImport:
                    // OpExtInstImport's operands are the result id followed by the set's name.
                    if (!o.empty() && literalString(o, 1) == "GLSL.std.450") glslExtension_ = o[0];
                    continue;
                case OpEntryPoint:
                    // OpEntryPoint's operands are the execution model followed by the function id.
                    if (o.size() >= 2 && o[0] == kFragmentModel) entry_ = o[1];
                    continue;
                case OpTypeBool: case OpTypeInt: case OpTypeFloat:
                    if (!o.empty()) types_[o[0]] = {in.opcode, 1};
                    // OpTypeInt's operands are the id, the width and the signedness, where 1 means
                    // signed.
                    if (in.opcode == OpTypeInt && o.size() >= 3 && o[2] == 1) signedInts_.insert(o[0]);
                    continue;
                case OpTypeVector: case OpTypeMatrix:
                    // For example, a vector of 3 floats gives 3, and a matrix of 4 such vec4
                    // columns gives 16.
                    if (o.size() >= 3) types_[o[0]] = {in.opcode, o[2] * components(o[1])};
                    continue;
                case OpFunction:
                    // o[1] is the function's result id, the one OpFunctionCall names. Because
                    // current is null here, the OpFunction instruction itself joins no block.
                    currentFunction = o.size() >= 2 ? o[1] : 0;
                    break;
                case OpFunctionEnd:
                    currentFunction = 0;
                    // Clearing `current` keeps anything between functions out of every block.
                    current = nullptr;
                    continue;
                case OpLabel:
                    if (o.empty()) throw std::runtime_error("label without an id");
                    current = &blocks_[o[0]];
                    if (currentFunction && !firstBlocks_.count(currentFunction)) firstBlocks_[currentFunction] = o[0];
                    continue;
                default:
                    break;
            }
            // Definitions include global constants and variables that sit outside any block.
            if (hasResultTypeAndId(in.opcode) && o.size() >= 2) definitions_[o[1]] = &in;
            if (!current) continue;
            // The merge instruction comes just before the terminator and is kept apart from the
            // body, because walk handles the construct it heads.
            if (in.opcode == OpSelectionMerge || in.opcode == OpLoopMerge) {
                current->merge = &in;
            } else if (in.opcode >= OpBranch && in.opcode <= OpUnreachable) {
                current->terminator = &in;
                current = nullptr;
            } else {
                // Phis land here too, in order; simulateTrips finds a loop's phis in its header's
                // body.
                current->body.push_back(&in);
            }
        }
        // SPIR-V ids start at 1, so 0 means no fragment entry point was seen.
        if (!entry_) throw std::runtime_error("no fragment entry point");
    }

    // Instructions whose first two operands are a result type and a result id.
    static bool hasResultTypeAndId(std::uint32_t op) {
        // Only ids defined by these opcodes can be evaluated or sized through their defining
        // instruction; everything else gets nullptr from definition.
        return op == OpConstant || op == OpConstantTrue || op == OpConstantFalse || op == OpVariable || op == OpLoad ||
               op == OpExtInst || op == OpPhi || op == OpFunctionCall || (op >= 77 && op <= 84) ||
               (op >= 86 && op <= 107 && op != 99) || (op >= OpConvertFToU && op <= OpFwidthCoarse);
    }

    // Owns every instruction; all other maps point into it or hold ids.
    std::vector<Instruction> instructions_;
    // Holds the blocks of every function, keyed by label id.
    std::unordered_map<std::uint32_t, Block> blocks_;
    std::unordered_map<std::uint32_t, std::uint32_t> firstBlocks_;
    std::unordered_map<std::uint32_t, const Instruction*> definitions_;
    // Holds only scalar, vector and matrix types.
    std::unordered_map<std::uint32_t, TypeInfo> types_;
    std::set<std::uint32_t> signedInts_;
    // Debug names from OpName; a variable with no OpName gets an empty name from uniformName.
    std::unordered_map<std::uint32_t, std::string> names_;
    std::uint32_t glslExtension_ = 0;
    std::uint32_t entry_ = 0;
};

ShaderCost& operator+=(ShaderCost& a, const ShaderCost& b) {
    a.textureReads += b.textureReads;
    a.arithmetic += b.arithmetic;
    a.special += b.special;
    return a;
}
// Used to multiply one loop iteration's cost by its trip count.
ShaderCost operator*(double k, const ShaderCost& c) { return {k * c.textureReads, k * c.arithmetic, k * c.special}; }
// What decides which of two paths is costlier: their operations all told,
// a texture read as 16 arithmetic operations and a special function as 4.
double weight(const ShaderCost& c) { return 16.0 * c.textureReads + c.arithmetic + 4.0 * c.special; }
// Ties keep `a`. For example, one texture read plus 2 arithmetic weighs 18, while 4 specials weigh
// 16, so the texture path wins.
const ShaderCost& costlier(const ShaderCost& a, const ShaderCost& b) { return weight(b) > weight(a) ? b : a; }

// The loop counters are members that run does not reset, so each Counter is built for a single
// run.
class Counter {
public:
    // Holds references only; the module and the inputs must outlive the Counter.
    Counter(const Module& module, const CostInputs& inputs) : module_(module), inputs_(inputs) {}

    CostReport run() {
        CostReport report;
        // Walks from the entry function's first block with no stops and no loop being iterated, so
        // the walk ends only at a return, kill or unreachable.
        report.perInvocation = walk(module_.firstBlock(module_.entryFunction()), {}, 0).cost;
        report.countedLoops = countedLoops_;
        report.assumedLoops = assumedLoops_;
        return report;
    }

private:
    using Values = std::unordered_map<std::uint32_t, double>;

    // The value of a scalar id from constants, the given uniforms and the
    // phi values in `phis`; nothing when it depends on anything else.
    std::optional<double> evaluate(std::uint32_t id, const Values& phis, int depth = 0) const {
        // Phi values are looked up first, so simulateTrips can supply a loop variable's value for
        // the current trip.
        if (const auto phi = phis.find(id); phi != phis.end()) return phi->second;
        if (const auto c = module_.constant(id)) return c;
        const Instruction* in = module_.definition(id);
        // The depth limit of 64 bounds the recursion. Any result whose type has more than one
        // component gives nothing, so only scalars are folded.
        if (!in || depth > 64 || module_.components(in->operands[0]) != 1) return std::nullopt;
        const auto& o = in->operands;
        auto arg = [&](std::size_t i) { return evaluate(o[i], phis, depth + 1); };
        if (in->opcode == OpLoad) {
            // Only a load straight from a uniform OpVariable whose debug name is a key of
            // inputs.uniforms gives a value.
            const auto uniform = inputs_.uniforms.find(module_.uniformName(o[2]));
            if (uniform == inputs_.uniforms.end()) return std::nullopt;
            return uniform->second;
        }
        if (in->opcode == OpSelect) {
            const auto c = arg(2);
            if (!c) return std::nullopt;
            // Only the side the condition picks is evaluated; for example, a condition of 0
            // returns whatever operand 4 evaluates to.
            return *c != 0.0 ? arg(3) : arg(4);
        }
        if (in->opcode == OpLogicalNot || in->opcode == OpFNegate || in->opcode == OpSNegate ||
            (in->opcode >= OpConvertFToU && in->opcode <= OpFConvert)) {
            const auto a = arg(2);
            if (!a) return std::nullopt;
            if (in->opcode == OpLogicalNot) return *a == 0.0 ? 1.0 : 0.0;
            if (in->opcode == OpFNegate || in->opcode == OpSNegate) return -*a;
            // Float-to-integer conversion truncates toward zero, so -2.7 becomes -2. Other
            // conversions keep the value unchanged.
            if (in->opcode == OpConvertFToS || in->opcode == OpConvertFToU) return std::trunc(*a);
            return *a;
        }
        // OpExtInst's operands are the type, the id, the set, the instruction number and then the
        // arguments. Only a one-argument fold using fabs, floor, ceil or round is attempted.
        if (in->opcode == OpExtInst && module_.isGlslExtension(o[2]) && o.size() >= 5) {
            const auto a = evaluate(o[4], phis, depth + 1);
            if (!a) return std::nullopt;
            switch (o[3]) {
                case 4: case 5: return std::fabs(*a);
                case 8: return std::floor(*a);
                case 9: return std::ceil(*a);
                case 1: return std::round(*a);
                default: return std::nullopt;
            }
        }
        // Every remaining case is binary: the result type, the id and two operands.
        if (o.size() < 4) return std::nullopt;
        const auto a = arg(2);
        const auto b = arg(3);
        if (!a || !b) return std::nullopt;
        switch (in->opcode) {
            case OpIAdd: case OpFAdd: return *a + *b;
            case OpISub: case OpFSub: return *a - *b;
            case OpIMul: case OpFMul: return *a * *b;
            case OpFDiv: return *a / *b;
            // Booleans are represented as 1.0 and 0.0 throughout.
            case OpLogicalOr: return (*a != 0.0 || *b != 0.0) ? 1.0 : 0.0;
            case OpLogicalAnd: return (*a != 0.0 && *b != 0.0) ? 1.0 : 0.0;
            case OpLogicalEqual: case OpIEqual: case OpFOrdEqual: case OpFUnordEqual:
                return *a == *b ? 1.0 : 0.0;
            case OpLogicalNotEqual: case OpINotEqual: case OpFOrdNotEqual: case OpFUnordNotEqual:
                return *a != *b ? 1.0 : 0.0;
            case OpUGreaterThan: case OpSGreaterThan: case OpFOrdGreaterThan: case OpFUnordGreaterThan:
                return *a > *b ? 1.0 : 0.0;
            case OpUGreaterThanEqual: case OpSGreaterThanEqual:
            case OpFOrdGreaterThanEqual: case OpFUnordGreaterThanEqual:
                return *a >= *b ? 1.0 : 0.0;
            case OpULessThan: case OpSLessThan: case OpFOrdLessThan: case OpFUnordLessThan:
                return *a < *b ? 1.0 : 0.0;
            case OpULessThanEqual: case OpSLessThanEqual: case OpFOrdLessThanEqual: case OpFUnordLessThanEqual:
                return *a <= *b ? 1.0 : 0.0;
            default: return std::nullopt;
        }
    }

    // Costs one instruction. For example, an OpFMul of vec4 counts 4 arithmetic.
    ShaderCost instructionCost(const Instruction& in) {
        const auto& o = in.operands;
        const std::uint32_t op = in.opcode;
        ShaderCost cost;
        // Every opcode numbered from OpImageSampleImplicitLod to OpImageRead counts as one texture
        // read, whatever the size of its result.
        if (op >= OpImageSampleImplicitLod && op <= OpImageRead) {
            cost.textureReads = 1.0;
            return cost;
        }
        // The callee is walked in full from its first block at every call site, so a function
        // called twice is counted twice.
        if (op == OpFunctionCall && o.size() >= 3) return walk(module_.firstBlock(o[2]), {}, 0).cost;
        // n is the component count of the result type, which is operand 0.
        const double n = o.empty() ? 1.0 : double(module_.components(o[0]));
        if (op == OpExtInst && o.size() >= 4) {
            // Instructions from any other extended instruction set cost nothing.
            if (!module_.isGlslExtension(o[2])) return cost;
            // The argument's size is taken from the type of the first argument, which Length and
            // Distance use.
            const std::uint32_t argument = o.size() >= 5 && module_.definition(o[4])
                                               ? module_.components(module_.definition(o[4])->operands[0])
                                               : 1u;
            const ExtCost ext = glslExtCost(o[3], std::uint32_t(n), argument);
            cost.arithmetic = ext.arithmetic * n;
            cost.special = ext.special * n;
            return cost;
        }
        auto operandComponents = [&](std::size_t i) {
            const Instruction* d = i < o.size() ? module_.definition(o[i]) : nullptr;
            return d ? double(module_.components(d->operands[0])) : 1.0;
        };
        switch (op) {
            // For example, dividing two vec2 values counts 2 arithmetic and 2 special.
            case OpFDiv:
                cost.arithmetic = n;
                cost.special = n;  // a reciprocal, then a multiply
                return cost;
            // Counts one multiply-add per component of the first vector, so a vec3 dot product
            // counts 3.
            case OpDot:
                cost.arithmetic = operandComponents(2);
                return cost;
            // Operand 2 is the matrix, so mat4 times vec4 counts 16.
            case OpMatrixTimesVector:  // one multiply-add per element of the matrix
                cost.arithmetic = operandComponents(2);
                return cost;
            // Here the matrix is operand 3.
            case OpVectorTimesMatrix:
                cost.arithmetic = operandComponents(3);
                return cost;
            // n is the element count of the result, and its square root is the side length of a
            // square matrix: mat4 times mat4 counts 16 × 4 = 64.
            case OpMatrixTimesMatrix:
                cost.arithmetic = n * std::sqrt(n);
                return cost;
            default:
                break;
        }
        // These ranges cover negation and the basic arithmetic, any/all and NaN/Inf tests,
        // comparisons and logic, shifts and bit counting, and derivatives. Loads, stores, phis,
        // composites and everything else cost nothing.
        const bool arithmetic = (op >= OpConvertFToU && op <= OpFConvert) ||
                                (op >= OpSNegate && op <= OpMatrixTimesScalar) || (op >= OpAny && op <= OpIsInf) ||
                                (op >= OpLogicalEqual && op <= OpFUnordGreaterThanEqual) ||
                                (op >= OpShiftRightLogical && op <= OpBitCount) ||
                                (op >= OpDPdx && op <= OpFwidthCoarse);
        // The result of any or all is a single bool, so it counts the argument's components
        // instead: any(bvec4) counts 4.
        if (arithmetic) cost.arithmetic = (op == OpAny || op == OpAll) ? operandComponents(2) : n;
        return cost;
    }

    // Covers the body only; merge and terminator instructions cost nothing. A call in the body
    // adds the callee's cost.
    ShaderCost blockCost(const Block& b) {
        ShaderCost cost;
        for (const Instruction* in : b.body) cost += instructionCost(*in);
        return cost;
    }

    // The branch targets of a terminator, with the side a decided condition
    // takes (or none).
    struct Targets {
        std::vector<std::uint32_t> all;
        std::optional<std::uint32_t> taken;
    };
    // Conditions and selectors are evaluated with no phi values, so only constants and the given
    // uniforms can decide a branch.
    Targets targetsOf(const Instruction& t) const {
        Targets targets;
        const auto& o = t.operands;
        if (t.opcode == OpBranch) {
            targets.all = {o[0]};
            targets.taken = o[0];
        } else if (t.opcode == OpBranchConditional) {
            targets.all = {o[1], o[2]};
            if (const auto c = evaluate(o[0], {})) targets.taken = *c != 0.0 ? o[1] : o[2];
        } else if (t.opcode == OpSwitch) {
            targets.all.push_back(o[1]);
            // A switch's operands are the selector, the default label, then pairs of literal and
            // label. This reads each literal as a single word.
            for (std::size_t i = 2; i + 1 < o.size(); i += 2) targets.all.push_back(o[i + 1]);
            if (const auto selector = evaluate(o[0], {})) {
                targets.taken = o[1];
                // The default is taken unless a literal equals the selector; if several match, the
                // last one wins.
                for (std::size_t i = 2; i + 1 < o.size(); i += 2)
                    if (double(o[i]) == *selector) targets.taken = o[i + 1];
            }
        }
        return targets;
    }

    // Where a walk ended: at one of its stops (0 at a return or kill).
    struct Path {
        ShaderCost cost;
        std::uint32_t end = 0;
    };

    // The cost of running from `label` until a block in `stops` (or a
    // return). `iterating`: the loop header whose body this walk counts,
    // which is then not entered as a loop again.
    Path walk(std::uint32_t label, const std::set<std::uint32_t>& stops, std::uint32_t iterating) {
        Path path;
        // The step limit stops a walk that never reaches a stop or a return.
        for (int steps = 0; steps < 100000; ++steps) {
            // A loop's body starts at its header, which also ends it.
            if (stops.count(label) && !(steps == 0 && label == iterating)) {
                path.end = label;
                return path;
            }
            const Block& b = module_.block(label);
            if (!b.terminator) throw std::runtime_error("a block without a terminator");
            // Meeting a loop header from outside the loop counts the whole loop at once and then
            // carries on at the merge block. The header's own instructions are counted within each
            // iteration.
            if (b.merge && b.merge->opcode == OpLoopMerge && label != iterating) {
                const std::uint32_t merge = b.merge->operands[0];
                const std::uint32_t cont = b.merge->operands[1];
                // The body stops at the merge (a break), the header (the back edge) or the
                // continue target. When the header is its own continue target, only the merge and
                // the header are stops.
                ShaderCost iteration = cont == label ? walk(label, {merge, label}, label).cost
                                                     : walk(label, {merge, label, cont}, label).cost;
                // The continue construct runs from the continue target back to the header, or out
                // to the merge.
                if (cont != label) iteration += walk(cont, {merge, label}, 0).cost;
                path.cost += loopTrips(label, merge, cont) * iteration;
                label = merge;
                continue;
            }
            path.cost += blockCost(b);
            const Targets targets = targetsOf(*b.terminator);
            // After a return, kill or unreachable, path.end stays 0.
            if (targets.all.empty()) return path;  // return, kill, unreachable
            if (b.merge && b.merge->opcode == OpSelectionMerge) {
                const std::uint32_t merge = b.merge->operands[0];
                std::set<std::uint32_t> inner = stops;
                inner.insert(merge);
                std::vector<Path> sides;
                // A decided selection walks only the taken side; an undecided one walks every
                // target.
                if (targets.taken)
                    sides.push_back(walk(*targets.taken, inner, 0));
                else
                    for (std::uint32_t target : targets.all) sides.push_back(walk(target, inner, 0));
                // When all sides reach the merge, the costliest side is added and the walk
                // continues from the merge.
                const bool allReachMerge =
                    std::all_of(sides.begin(), sides.end(), [&](const Path& p) { return p.end == merge; });
                if (allReachMerge) {
                    ShaderCost side;
                    for (const Path& p : sides) side = costlier(side, p.cost);
                    path.cost += side;
                    label = merge;
                    continue;
                }
                // A side leaves the construct (a return or a break): what
                // follows the merge counts only for the sides that reach it.
                const Path rest = walk(merge, stops, 0);
                Path chosen;
                bool first = true;
                for (Path p : sides) {
                    if (p.end == merge) {
                        p.cost += rest.cost;
                        p.end = rest.end;
                    }
                    // Ties keep the earliest side.
                    if (first || weight(p.cost) > weight(chosen.cost)) chosen = p;
                    first = false;
                }
                path.cost += chosen.cost;
                path.end = chosen.end;
                return path;
            }
            // A plain branch, or a loop's break, continue or back edge.
            std::vector<std::uint32_t> onward;
            for (std::uint32_t target : targets.all)
                if (!stops.count(target)) onward.push_back(target);
            // A decided branch is followed even when it leads to a stop; the next step then ends
            // the walk there.
            if (targets.taken) {
                label = *targets.taken;
            } else if (onward.size() == 1) {
                label = onward[0];
            } else if (onward.empty()) {
                label = targets.all[0];  // every way leads to a stop: the next step ends the walk
            } else {
                // Several undecided targets outside a selection construct: each one is walked to
                // its end, the costliest path is kept, and this walk returns with it.
                Path chosen;
                bool first = true;
                for (std::uint32_t target : onward) {
                    const Path p = walk(target, stops, 0);
                    if (first || weight(p.cost) > weight(chosen.cost)) chosen = p;
                    first = false;
                }
                path.cost += chosen.cost;
                path.end = chosen.end;
                return path;
            }
        }
        // The walk took 100000 steps without reaching a return or a stop.
        throw std::runtime_error("control flow too long to follow");
    }

    // How often the loop at `header` runs its body: simulated from its
    // phis' starting values and steps when its exit condition follows from
    // them, else the next assumption.
    double loopTrips(std::uint32_t header, std::uint32_t merge, std::uint32_t cont) {
        if (const auto trips = simulateTrips(header, merge, cont)) {
            ++countedLoops_;
            return *trips;
        }
        const std::size_t n = std::size_t(assumedLoops_++);
        // Once the assumed counts run out, each further loop counts 1 trip.
        return n < inputs_.unknownLoopIterations.size() ? inputs_.unknownLoopIterations[n] : 1.0;
    }

    std::optional<double> simulateTrips(std::uint32_t header, std::uint32_t merge, std::uint32_t cont) const {
        const Block& h = module_.block(header);
        const Block& latch = module_.block(cont);
        // The exit test: at the top (the header leaves for the merge before
        // the body) or at the bottom (the continue block leaves or loops).
        const Instruction* test = nullptr;
        bool atTop = false;
        // The test counts as being at the top only when the continue target is a separate block
        // and the header's conditional branch can leave for the merge.
        if (cont != header && h.terminator->opcode == OpBranchConditional &&
            (h.terminator->operands[1] == merge || h.terminator->operands[2] == merge)) {
            test = h.terminator;
            atTop = true;
        } else if (latch.terminator->opcode == OpBranchConditional &&
                   (latch.terminator->operands[1] == merge || latch.terminator->operands[2] == merge)) {
            test = latch.terminator;
        }
        if (!test) return std::nullopt;
        // The loop exits when the condition is true if the merge is the true target, and when it
        // is false otherwise.
        const bool exitWhenTrue = test->operands[1] == merge;

        // Phis with a starting value from outside and a next value from the latch.
        struct Induction {
            std::uint32_t phi, next;
        };
        std::vector<Induction> inductions;
        Values values;
        // The operands of OpPhi are the type, the id, then pairs of value and parent block. The
        // value coming from the continue block is the next value; a value from any other parent is
        // the start, and the last such pair wins.
        for (const Instruction* in : h.body) {
            if (in->opcode != OpPhi) continue;
            std::optional<double> start;
            std::uint32_t next = 0;
            for (std::size_t i = 2; i + 1 < in->operands.size(); i += 2) {
                if (in->operands[i + 1] == cont)
                    next = in->operands[i];
                else
                    start = evaluate(in->operands[i], {});
            }
            // A phi whose start cannot be evaluated is left out, so any test that depends on it
            // gives nothing and the loop falls back to the assumed counts.
            if (!start || !next) continue;
            values[in->operands[1]] = *start;
            inductions.push_back({in->operands[1], next});
        }
        // A top test runs before each trip; a bottom test runs after it on the same trip's phi
        // values. For example, for i from 0 while i < 4 exits at trip 4, giving 4 trips. A do loop
        // testing i + 1 < 4 with i from 0 also gives 4.
        for (int trip = 0; trip <= kMaxTrips; ++trip) {
            if (atTop) {
                const auto c = evaluate(test->operands[0], values);
                if (!c) return std::nullopt;
                if ((*c != 0.0) == exitWhenTrue) return double(trip);
            }
            Values next;
            for (const Induction& i : inductions)
                if (const auto v = evaluate(i.next, values)) next[i.phi] = *v;
            if (!atTop) {
                const auto c = evaluate(test->operands[0], values);
                if (!c) return std::nullopt;
                if ((*c != 0.0) == exitWhenTrue) return double(trip + 1);
            }
            values = std::move(next);
        }
        // No exit was found within kMaxTrips, so the trip count is left to the assumptions.
        return std::nullopt;
    }

    const Module& module_;
    const CostInputs& inputs_;
    int countedLoops_ = 0;
    int assumedLoops_ = 0;
};

}  // namespace

// The Module is a local that lives until the Counter's run has finished, which the Counter's
// references need.
CostReport costOfFragmentShader(const std::vector<std::uint32_t>& spirv, const CostInputs& inputs) {
    const Module module(spirv);
    return Counter(module, inputs).run();
}

}  // namespace orin::bench
