/*
 * Turns the text form of an enemy script into a binary image in two stages that share only a File.
 * parseText splits each line into tokens and fills the File's include bytes, names and subs; build
 * then lays that File out as bytes and resolves labels. The small constructors between them make
 * arguments for the parser and for code that assembles a File by hand. Layout is computed from
 * argument sizes before bytes are written, so the size functions and the writing switch in build
 * must agree. Failures travel as a false or empty result plus an optional message.
 */
#include "scpt/scptasm.hpp"

#include "game/play/enemy_ops.hpp"
#include "pack/EnemyScriptParam.hpp"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace scpt {

namespace {

// Copies the bit pattern rather than converting the value, so 1.0f becomes 0x3F800000 and can
// share the integer field of an argument.
uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// A string takes a length word plus its text and terminator rounded up to four bytes: "abc" needs
// 4 + 4 = 8, while "abcd" needs 4 + 8 = 12 because the terminator spills into another word. Words
// and labels take four bytes each.
uint32_t argBytes(const Arg& a) {
    switch (a.kind) {
    case Arg::Kind::String:
        return 4 + ((static_cast<uint32_t>(a.text.size()) + 1 + 3) & ~3u);
    case Arg::Kind::Typed:
        return kTypedArgSize;
    default:
        return 4;
    }
}

// Both passes of build call this, so an instruction's place and the buffer it is written into come
// from the same sum.
uint32_t instrBytes(const Instr& in) {
    uint32_t n = kInstrHeaderSize;
    for (const Arg& a : in.args) n += argBytes(a);
    return n;
}

// A null error pointer is allowed: the message is dropped and the caller still sees the failure in
// the result.
void fail(std::string* error, const std::string& msg) {
    if (error != nullptr) *error = msg;
}

struct MnemonicRow {
    const char* name;
    int16_t opcode;
};

// These names are searched before ecl::kOpNames in both directions, so a row here wins over a row
// there with the same name or opcode. Within the table the first match wins.
constexpr MnemonicRow kMnemonics[] = {
    {"nop", OP_NOP}, {"end", OP_END}, {"ret", OP_RETURN}, {"call", OP_CALL},
    {"jump", OP_JUMP}, {"jz", OP_JUMP_ZERO}, {"jnz", OP_JUMP_NONZERO},
    {"start", OP_START}, {"start_id", OP_START_ID}, {"kill", OP_KILL},
    {"mark_set", OP_MARK_SET}, {"mark_clear", OP_MARK_CLEAR},
    {"mark_value", OP_MARK_VALUE}, {"kill_all", OP_KILL_ALL}, {"print", OP_PRINT},
    {"enter", OP_FRAME_ENTER}, {"leave", OP_FRAME_LEAVE},
    {"push_i", OP_PUSH_INT}, {"pop_i", OP_POP_INT},
    {"push_f", OP_PUSH_FLOAT}, {"pop_f", OP_POP_FLOAT},
    {"add_i", OP_ADD_INT}, {"add_f", OP_ADD_FLOAT}, {"sub_i", OP_SUB_INT},
    {"sub_f", OP_SUB_FLOAT}, {"mul_i", OP_MUL_INT}, {"mul_f", OP_MUL_FLOAT},
    {"div_i", OP_DIV_INT}, {"div_f", OP_DIV_FLOAT}, {"mod_i", OP_MOD_INT},
    {"eq_i", OP_EQ_INT}, {"eq_f", OP_EQ_FLOAT}, {"ne_i", OP_NE_INT},
    {"ne_f", OP_NE_FLOAT}, {"lt_i", OP_LT_INT}, {"lt_f", OP_LT_FLOAT},
    {"le_i", OP_LE_INT}, {"le_f", OP_LE_FLOAT}, {"gt_i", OP_GT_INT},
    {"gt_f", OP_GT_FLOAT}, {"ge_i", OP_GE_INT}, {"ge_f", OP_GE_FLOAT},
    {"not_i", OP_NOT_INT}, {"not_f", OP_NOT_FLOAT}, {"or", OP_OR},
    {"and", OP_AND}, {"xor", OP_XOR_BITS}, {"bor", OP_OR_BITS},
    {"band", OP_AND_BITS}, {"dec", OP_DEC}, {"sin", OP_SIN}, {"cos", OP_COS},
    {"polar", OP_POLAR}, {"wrap", OP_WRAP_ANGLE}, {"wait", OP_WAIT},
    {"neg_i", OP_NEG_INT}, {"neg_f", OP_NEG_FLOAT}, {"sqsum", OP_SQUARE_SUM},
    {"angle_to", OP_ANGLE_TO}, {"sqrt", OP_SQRT}, {"angle_diff", OP_ANGLE_DIFF},
};

}  // namespace

Arg i32(int32_t v) {
    Arg a;
    a.bits = static_cast<uint32_t>(v);
    return a;
}

Arg f32(float v) {
    Arg a;
    a.bits = floatBits(v);
    return a;
}

Arg str(const std::string& text) {
    Arg a;
    a.kind = Arg::Kind::String;
    a.text = text;
    return a;
}

namespace {

// The same value as a variable reference.
Arg asVar(Arg a) {
    a.var = true;
    return a;
}

// A value with its own type letter and the type it is stored as.
Arg typed(Arg a, char source, char dest) {
    // The bits stay in the source type; nothing is converted here. typedInt(3, 'f') stores the
    // integer pattern 3 with the letters i and f beside it.
    a.kind = Arg::Kind::Typed;
    a.source = source;
    a.dest = dest;
    return a;
}

}  // namespace

Arg ivar(int32_t ref) { return asVar(i32(ref)); }
// The reference number itself is held as float bits, so a float variable and an integer variable
// of the same number have different words.
Arg fvar(float ref) { return asVar(f32(ref)); }
Arg typedInt(int32_t v, char dest) { return typed(i32(v), 'i', dest); }
Arg typedFloat(float v, char dest) { return typed(f32(v), 'f', dest); }
Arg typedIntVar(int32_t ref, char dest) { return asVar(typedInt(ref, dest)); }
Arg typedFloatVar(float ref, char dest) { return asVar(typedFloat(ref, dest)); }

// Holds only the name. The distance is filled in by build, which is the first to know where
// instructions lie.
Arg label(const std::string& name) {
    Arg a;
    a.kind = Arg::Kind::Label;
    a.text = name;
    return a;
}

// Label, rank mask and the two overrides keep their Instr defaults; callers set them on the result
// when needed.
Instr ins(int32_t time, int16_t opcode, std::vector<Arg> args) {
    Instr in;
    in.time = time;
    in.opcode = opcode;
    in.args = std::move(args);
    return in;
}

// Writes two lists, each as magic, count and zero-terminated names. The second magic must start on
// a multiple of four, hence the padding between them; the end of the area is left unpadded, since
// build aligns each sub itself.
std::vector<uint8_t> enemyIncludeArea(const std::vector<std::string>& anims, const std::vector<std::string>& scripts) {
    std::vector<uint8_t> area;
    // Emits the lowest byte first, whatever the byte order of the host.
    auto word = [&area](uint32_t v) {
        for (int k = 0; k < 4; ++k) area.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto name = [&area](const std::string& n) {
        for (char ch : n) area.push_back(static_cast<uint8_t>(ch));
        area.push_back(0);
    };
    for (char ch : eclparam::kAnimMagic) area.push_back(static_cast<uint8_t>(ch));
    word(static_cast<uint32_t>(anims.size()));
    for (const std::string& n : anims) name(n);
    while (area.size() % 4 != 0) area.push_back(0);
    for (char ch : eclparam::kScriptMagic) area.push_back(static_cast<uint8_t>(ch));
    word(static_cast<uint32_t>(scripts.size()));
    for (const std::string& n : scripts) name(n);
    return area;
}

// Returns an image with empty bytes on failure, which is what callers test; a File with no subs
// still yields a header and so is not a failure.
Image build(const File& fileIn, std::string* error) {
    Image img;
    File built;
    const File* filePtr = &fileIn;
    // The input is const, so it is copied only when there are names to turn into an include area.
    // Raw include bytes follow the generated lists.
    if (!fileIn.anims.empty() || !fileIn.scripts.empty()) {
        built = fileIn;
        built.include = enemyIncludeArea(fileIn.anims, fileIn.scripts);
        built.include.insert(built.include.end(), fileIn.include.begin(), fileIn.include.end());
        filePtr = &built;
    }
    const File& file = *filePtr;
    // Both numbers go into 16-bit header fields, and a larger one would be cut off by the casts
    // below.
    if (file.include.size() > 0xFFFF || file.subs.size() > 0xFFFF) {
        fail(error, "include area or sub count too large");
        return img;
    }
    std::vector<uint8_t>& out = img.bytes;
    out.assign(kHeaderSize, 0);
    std::memcpy(out.data() + kOffMagic, kMagic, 4);
    put16(out.data() + kOffVersion, kVersion);
    put16(out.data() + kOffIncludeSize, static_cast<uint16_t>(file.include.size()));
    put16(out.data() + kOffSubCount, static_cast<uint16_t>(file.subs.size()));
    out.insert(out.end(), file.include.begin(), file.include.end());
    // The offset table is reserved now and filled as each sub is placed. Its position is kept as
    // an index because growing the vector can move its storage and leave a pointer dangling.
    const size_t offsetsAt = out.size();
    out.resize(out.size() + kSubOffsetSize * file.subs.size());
    for (const Sub& s : file.subs) out.insert(out.end(), s.name.c_str(), s.name.c_str() + s.name.size() + 1);

    // The names before the first sub can end at any byte, so padding goes in ahead of each sub. It
    // must come before the offset is recorded, or the table would point at the padding.
    for (const Sub& s : file.subs) {
        while (out.size() % 4 != 0) out.push_back(0);
        const uint32_t subAt = static_cast<uint32_t>(out.size());
        img.subOffsets.push_back(subAt);
        // The offset was pushed just above, so size() - 1 is the index of the current sub. Offsets
        // count from the start of the image.
        put32(out.data() + offsetsAt + kSubOffsetSize * (img.subOffsets.size() - 1), subAt);
        out.resize(out.size() + kSubHeaderSize, 0);

        // Lay the instructions out first so that labels are known.
        std::vector<uint32_t> at;
        // Made anew for each sub, so two subs may use the same label name and a jump cannot name a
        // label of another sub.
        std::map<std::string, uint32_t> labels;
        uint32_t pos = static_cast<uint32_t>(out.size());
        for (const Instr& in : s.code) {
            if (!in.label.empty()) labels[in.label] = pos;
            at.push_back(pos);
            const uint32_t size = instrBytes(in);
            // The size field of the instruction header has 16 bits.
            if (size > 0xFFFF) {
                fail(error, "instruction too large in sub " + s.name);
                return Image{};
            }
            pos += size;
        }

        // The second pass writes bytes in the same order as the first measured them, so at[k] is
        // where instruction k really lands.
        for (size_t k = 0; k < s.code.size(); ++k) {
            const Instr& in = s.code[k];
            const uint32_t size = instrBytes(in);
            std::vector<uint8_t> bytes(size, 0);
            InstrHeader h;
            h.time = in.time;
            h.opcode = in.opcode;
            // An override changes only what the header states; the bytes laid out and the label
            // positions still follow the real size. The argument count below works the same way,
            // with a negative value meaning none was given.
            h.size = static_cast<uint16_t>(in.sizeOverride >= 0 ? in.sizeOverride : static_cast<int>(size));
            h.rankMask = in.rankMask;
            h.argCount = static_cast<uint8_t>(in.argCount >= 0 ? in.argCount : static_cast<int>(in.args.size()));
            uint32_t p = kInstrOffArgs;
            for (size_t i = 0; i < in.args.size(); ++i) {
                const Arg& a = in.args[i];
                // Bit i marks argument i as a variable reference, so arguments 0 and 2 give 5.
                // Arguments from kMaxVarArgs on get no bit.
                if (a.var && i < static_cast<size_t>(kMaxVarArgs)) h.varMask |= static_cast<uint16_t>(1u << i);
                switch (a.kind) {
                case Arg::Kind::Word:
                    put32(bytes.data() + p, a.bits);
                    break;
                case Arg::Kind::String:
                    // The stored length covers the terminator and padding, 4 for "abc". Those
                    // bytes need no writing because the buffer starts zeroed.
                    put32(bytes.data() + p, argBytes(a) - 4);
                    std::memcpy(bytes.data() + p + 4, a.text.data(), a.text.size());
                    // Card names are stored scrambled over the whole stored length.
                    if (ecl::isCardOp(in.opcode)) eclparam::scrambleCardName(bytes.data() + p + 4, argBytes(a) - 4);
                    break;
                case Arg::Kind::Typed:
                    bytes[p + kTypedOffSource] = static_cast<uint8_t>(a.source);
                    bytes[p + kTypedOffDest] = static_cast<uint8_t>(a.dest);
                    put32(bytes.data() + p + kTypedOffValue, a.bits);
                    break;
                case Arg::Kind::Label: {
                    auto it = labels.find(a.text);
                    if (it == labels.end()) {
                        fail(error, "unknown label " + a.text + " in sub " + s.name);
                        return Image{};
                    }
                    // The distance runs from the start of the instruction holding the argument,
                    // not from the argument or the next instruction. A backward jump wraps to a
                    // negative two's complement value: from 140 to a label at 100 it is
                    // 0xFFFFFFD8, or -40.
                    put32(bytes.data() + p, it->second - at[k]);
                    break;
                }
                }
                p += argBytes(a);
            }
            // Written last because the argument loop above is still adding to varMask.
            writeInstrHeader(bytes.data(), h);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        img.instrOffsets.push_back(std::move(at));
    }
    return img;
}

// Null for an opcode in neither table; such an opcode can still be written in text as "op" and its
// decimal number, which opcodeOf accepts.
const char* mnemonic(int16_t opcode) {
    for (const MnemonicRow& r : kMnemonics) {
        if (r.opcode == opcode) return r.name;
    }
    for (const ecl::OpName& r : ecl::kOpNames) {
        if (r.opcode == opcode) return r.name;
    }
    return nullptr;
}

bool opcodeOf(const std::string& name, int16_t* opcode) {
    for (const MnemonicRow& r : kMnemonics) {
        if (name == r.name) {
            *opcode = r.opcode;
            return true;
        }
    }
    for (const ecl::OpName& r : ecl::kOpNames) {
        if (name == r.name) {
            *opcode = r.opcode;
            return true;
        }
    }
    // Reached only when no table has the name. "op300" gives 300 and "op-5" gives -5, while
    // "op12x" fails because strtol stops before the end.
    if (name.size() > 2 && name.compare(0, 2, "op") == 0) {
        char* end = nullptr;
        const long v = std::strtol(name.c_str() + 2, &end, 10);
        if (*end == 0 && v >= INT16_MIN && v <= INT16_MAX) {
            *opcode = static_cast<int16_t>(v);
            return true;
        }
    }
    return false;
}

namespace {

// Fills *i or *f according to *isFloat. The outputs may be written even when the result is false,
// so use them only after success.
bool parseNumber(const std::string& t, bool* isFloat, int32_t* i, float* f) {
    if (t.empty()) return false;
    char* end = nullptr;
    // The hex test is needed because e and f are also hex digits: without it 0x1e would be read as
    // a float.
    const bool looksFloat = t.find_first_of(".eEf") != std::string::npos && t.compare(0, 2, "0x") != 0;
    if (looksFloat) {
        std::string body = t;
        if (body.back() == 'f') body.pop_back();
        *f = std::strtof(body.c_str(), &end);
        *isFloat = true;
        return !body.empty() && *end == 0;
    }
    // Base 0 accepts 0x and also reads a leading 0 as octal, so 010 is 8. The range runs up to
    // UINT32_MAX so that masks can be written unsigned: 0xFFFFFFFF passes and is stored as -1.
    const long long v = std::strtoll(t.c_str(), &end, 0);
    *i = static_cast<int32_t>(v);
    *isFloat = false;
    return *end == 0 && v >= INT32_MIN && v <= UINT32_MAX;
}

// Splits a line into tokens; a double-quoted string is one token (kept with
// its quotes). '#' outside a string starts a comment.
bool tokenize(const std::string& line, std::vector<std::string>* tokens) {
    size_t k = 0;
    while (k < line.size()) {
        const char c = line[k];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++k;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // There are no escapes, so the next quote ends the string and the text cannot contain
            // one.
            const size_t close = line.find('"', k + 1);
            if (close == std::string::npos) return false;
            tokens->push_back(line.substr(k, close - k + 1));
            k = close + 1;
        } else {
            size_t e = k;
            while (e < line.size() && line[e] != ' ' && line[e] != '\t' && line[e] != '\r' && line[e] != '#') ++e;
            tokens->push_back(line.substr(k, e - k));
            k = e;
        }
    }
    return true;
}

bool parseArg(const std::string& t, Arg* a) {
    bool isFloat = false;
    int32_t i = 0;
    float f = 0.0f;
    if (t.size() >= 2 && t.front() == '"') {
        *a = str(t.substr(1, t.size() - 2));
        return true;
    }
    if (t.size() > 1 && t.front() == ':') {
        *a = label(t.substr(1));
        return true;
    }
    // The first letter is the type of the value, the second the type it is stored as. "if:3" is an
    // integer stored as f, and "fi:$2" a float variable stored as i.
    if (t.size() > 3 && (t[0] == 'i' || t[0] == 'f') && (t[1] == 'i' || t[1] == 'f') && t[2] == ':') {
        std::string value = t.substr(3);
        const bool var = !value.empty() && value.front() == '$';
        if (var) value.erase(0, 1);
        if (!parseNumber(value, &isFloat, &i, &f)) return false;
        // An integer literal is widened for a float source, so "ff:3" means 3.0; the reverse is
        // refused, so "if:1.5" is an error.
        if (t[0] == 'f') {
            const float v = isFloat ? f : static_cast<float>(i);
            *a = var ? typedFloatVar(v, t[1]) : typedFloat(v, t[1]);
        } else {
            if (isFloat) return false;
            *a = var ? typedIntVar(i, t[1]) : typedInt(i, t[1]);
        }
        return true;
    }
    // Without a prefix the spelling picks the type: $3 is an integer variable and $3.0 a float
    // one. A lone $ leaves an empty number, which parseNumber rejects.
    const bool var = t.front() == '$';
    if (!parseNumber(var ? t.substr(1) : t, &isFloat, &i, &f)) return false;
    if (isFloat) {
        *a = var ? fvar(f) : f32(f);
    } else {
        *a = var ? ivar(i) : i32(i);
    }
    return true;
}

}  // namespace

// Appends to *file without clearing it, and leaves what was read so far in place on an error, so
// pass a fresh File and discard it on false.
bool parseText(const std::string& text, File* file, std::string* error) {
    std::istringstream in(text);
    std::string line;
    std::string pendingLabel;
    int lineNo = 0;
    auto bad = [&](const std::string& msg) {
        fail(error, "line " + std::to_string(lineNo) + ": " + msg);
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::vector<std::string> tok;
        if (!tokenize(line, &tok)) return bad("unterminated string");
        if (tok.empty()) continue;
        // Hex bytes may be spread over several tokens and lines and are gathered in order, but a
        // byte cannot be split between tokens.
        if (tok[0] == "include") {
            for (size_t k = 1; k < tok.size(); ++k) {
                const std::string& h = tok[k];
                if (h.size() % 2 != 0) return bad("odd number of hex digits");
                for (size_t j = 0; j < h.size(); j += 2) {
                    char* end = nullptr;
                    const std::string pair = h.substr(j, 2);
                    const long v = std::strtol(pair.c_str(), &end, 16);
                    if (*end != 0) return bad("bad hex byte " + pair);
                    file->include.push_back(static_cast<uint8_t>(v));
                }
            }
            continue;
        }
        if (tok[0] == "anim" || tok[0] == "ecli") {
            if (tok.size() != 2 || tok[1].size() < 2 || tok[1].front() != '"') return bad(tok[0] + " takes one quoted name");
            const std::string name = tok[1].substr(1, tok[1].size() - 2);
            (tok[0] == "anim" ? file->anims : file->scripts).push_back(name);
            continue;
        }
        if (tok[0] == "sub") {
            if (tok.size() != 2) return bad("sub takes one name");
            // A label waits for the next instruction. Without this check it would carry over and
            // land on the first instruction of the new sub.
            if (!pendingLabel.empty()) return bad("label " + pendingLabel + " names no instruction");
            file->subs.push_back(Sub{tok[1], {}});
            continue;
        }
        if (file->subs.empty()) return bad("instruction outside a sub");
        // A definition ends with the colon and stands alone on its line, as "loop:", whereas an
        // argument that refers to it starts with the colon, as ":loop".
        if (tok.size() == 1 && tok[0].size() > 1 && tok[0].back() == ':') {
            pendingLabel = tok[0].substr(0, tok[0].size() - 1);
            continue;
        }
        if (tok.size() < 2) return bad("expected TIME MNEMONIC ARGS");
        Instr instr;
        bool isFloat = false;
        float f = 0.0f;
        // The number goes straight into instr.time; a float spelling is refused even when whole,
        // such as 10.0.
        if (!parseNumber(tok[0], &isFloat, &instr.time, &f) || isFloat) return bad("bad time " + tok[0]);
        if (!opcodeOf(tok[1], &instr.opcode)) return bad("unknown mnemonic " + tok[1]);
        for (size_t k = 2; k < tok.size(); ++k) {
            const std::string& t = tok[k];
            // rank= and argc= may stand anywhere after the mnemonic and do not count as arguments,
            // so they leave the variable bit positions unchanged.
            if (t.compare(0, 5, "rank=") == 0) {
                instr.rankMask = static_cast<uint8_t>(std::strtol(t.c_str() + 5, nullptr, 0));
            } else if (t.compare(0, 5, "argc=") == 0) {
                instr.argCount = static_cast<int>(std::strtol(t.c_str() + 5, nullptr, 0));
            } else {
                Arg a;
                if (!parseArg(t, &a)) return bad("bad argument " + t);
                instr.args.push_back(a);
            }
        }
        instr.label = pendingLabel;
        pendingLabel.clear();
        file->subs.back().code.push_back(std::move(instr));
    }
    if (!pendingLabel.empty()) return bad("label " + pendingLabel + " names no instruction");
    return true;
}

}  // namespace scpt
