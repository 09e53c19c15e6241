/*
 * Reads the text form of dialogue scripts into lists of instructions and lays those lists out as
 * the bytes of a .msg file. parse strips comments from a line, resolves the name through opcodeOf,
 * and lets msgArgKind choose which op helper encodes the argument. The helpers leave each argument
 * in its stored form, texts scrambled, so build only adds headers and offsets and needs no
 * knowledge of argument kinds.
 */
#include "msg/msgbuilder.hpp"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace msgbuild {

namespace {

// The position in this table is the opcode number, and both opcodeName and opcodeOf rely on it.
// Inserting or moving a name changes the opcode of every name it shifts.
constexpr const char* kNames[MSG_OPCODE_COUNT] = {
    "end",          "player_portrait", "boss_portrait", "frame",        "player_leave",     "boss_leave",
    "textbox_close", "player_speaks",  "boss_speaks",   "third_speaks", "skippable",        "wait",
    "release",      "player_face",     "boss_face",     "text_line1",   "text_line2",       "text_next",
    "text_hide",    "boss_music",      "boss_caption",  "stage_clear",  "music_fade",       "player_flash",
    "boss_flash",   "text_y",          "bold",          "music_fade_time",
};

// Lowest byte first, whatever the host order: 300 (0x12C) is appended as 2C 01 00 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

Instr op(uint16_t time, uint8_t opcode) { return Instr{time, opcode, {}}; }

Instr opInt(uint16_t time, uint8_t opcode, int32_t value) {
    Instr i{time, opcode, {}};
    put32(i.args, static_cast<uint32_t>(value));
    return i;
}

Instr opFloat(uint16_t time, uint8_t opcode, float value) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the value: 1.5 becomes 0x3FC00000 and is stored
    // as 00 00 C0 3F.
    std::memcpy(&bits, &value, 4);
    Instr i{time, opcode, {}};
    put32(i.args, bits);
    return i;
}

Instr opByte(uint16_t time, uint8_t opcode, uint8_t value) { return Instr{time, opcode, {value}}; }

Instr opText(uint16_t time, uint8_t opcode, const std::string& plain) {
    return Instr{time, opcode, scrambleText(plain)};
}

std::vector<uint8_t> scrambleText(const std::string& plain) {
    std::vector<uint8_t> out;
    // One key object runs through the whole text in order, and the terminating zero passes through
    // it last, so the result is one byte longer than the text.
    MsgTextKeyInf key;
    for (char c : plain) out.push_back(key.apply(static_cast<uint8_t>(c)));
    out.push_back(key.apply(0));
    return out;
}

Built build(const std::vector<Script>& scripts) {
    Built b;
    const uint32_t tableSize = static_cast<uint32_t>(scripts.size()) * kMsgEntrySize;
    // The table is reserved before any script is appended, so offsets count from the start of the
    // file. With two scripts it takes 16 bytes and script 0 starts at 16; if that holds one
    // instruction with a 4-byte argument, script 1 starts at 24. An empty script shares its offset
    // with whatever follows it.
    b.bytes.resize(tableSize, 0);
    for (size_t n = 0; n < scripts.size(); ++n) {
        const uint32_t start = static_cast<uint32_t>(b.bytes.size());
        b.scriptStart.push_back(start);
        // The address is taken anew for each script, because the appends below can reallocate the
        // vector.
        std::memcpy(&b.bytes[msgEntryOffset(static_cast<uint32_t>(n))], &start, 4);
        for (const Instr& i : scripts[n]) {
            b.bytes.push_back(static_cast<uint8_t>(i.time));
            b.bytes.push_back(static_cast<uint8_t>(i.time >> 8));
            b.bytes.push_back(i.opcode);
            // The size field is a single byte, so an instruction built by hand must keep its
            // arguments to 255 bytes.
            b.bytes.push_back(static_cast<uint8_t>(i.args.size()));
            b.bytes.insert(b.bytes.end(), i.args.begin(), i.args.end());
        }
    }
    return b;
}

std::string opcodeName(uint8_t opcode) {
    return opcode < MSG_OPCODE_COUNT ? kNames[opcode] : "op" + std::to_string(opcode);
}

int opcodeOf(const std::string& name) {
    for (int i = 0; i < MSG_OPCODE_COUNT; ++i)
        if (name == kNames[i]) return i;
    // The length test rejects a bare "op", which strtol would otherwise turn into opcode 0.
    // Numbers past the named opcodes are accepted up to 255, so "op200" gives 200 and what
    // opcodeName returns for an unknown opcode can be read back.
    if (name.rfind("op", 0) == 0 && name.size() > 2) {
        char* end = nullptr;
        const long v = std::strtol(name.c_str() + 2, &end, 10);
        if (*end == '\0' && v >= 0 && v <= 255) return static_cast<int>(v);
    }
    return -1;
}

namespace {

// A quoted text from `pos` on; false when it is not closed.
bool readQuoted(const std::string& line, size_t pos, std::string* out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    for (size_t i = pos + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return true;
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        // Steps onto the escaped character; a backslash that ends the line leaves the text
        // unclosed.
        if (++i >= line.size()) return false;
        switch (line[i]) {
        case 'n': out->push_back('\n'); break;
        case 'x': {
            if (i + 2 >= line.size()) return false;
            // Takes exactly two characters, so a hex letter that follows stays text: \x41B gives
            // "A" and then "B".
            const std::string hex = line.substr(i + 1, 2);
            char* end = nullptr;
            const long v = std::strtol(hex.c_str(), &end, 16);
            if (*end != '\0') return false;
            out->push_back(static_cast<char>(v));
            i += 2;
            break;
        }
        default: out->push_back(line[i]); break;
        }
    }
    return false;
}

}  // namespace

int parse(const std::string& text, std::vector<Script>* out, std::string* error) {
    // Earlier contents are dropped even when parsing fails later, and after a failure the scripts
    // read so far remain in the list.
    out->clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return -1;
    };
    while (std::getline(in, line)) {
        ++number;
        // A '#' outside a quoted text starts a comment.
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            // Skips the character after a backslash so that an escaped quote does not end the
            // quoted state; in "a \" # b" the '#' stays part of the text.
            if (line[i] == '\\' && quoted) {
                ++i;
                continue;
            }
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == '#' && !quoted) {
                line.resize(i);
                break;
            }
        }
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        if (first == "script") {
            out->emplace_back();
            continue;
        }
        // Every branch below appends to the last script, and back() needs a non-empty list.
        if (out->empty()) return fail("an instruction before the first \"script\"");
        char* end = nullptr;
        const long time = std::strtol(first.c_str(), &end, 10);
        if (*end != '\0' || time < 0 || time > 0xFFFF) return fail("a time of 0-65535 expected");
        std::string name;
        if (!(words >> name)) return fail("an instruction name expected");
        const int opcode = opcodeOf(name);
        if (opcode < 0) return fail("unknown instruction \"" + name + "\"");
        const uint16_t t = static_cast<uint16_t>(time);
        const uint8_t o = static_cast<uint8_t>(opcode);
        std::string arg;
        switch (msgArgKind(o)) {
        case MsgArgKind::None:
            out->back().push_back(op(t, o));
            break;
        case MsgArgKind::Int:
        case MsgArgKind::Byte: {
            if (!(words >> arg)) return fail("an integer argument expected");
            // Base 0 lets the prefix choose the base: 0x10 is 16, and 010 is octal 8.
            const long v = std::strtol(arg.c_str(), &end, 0);
            if (*end != '\0') return fail("an integer argument expected");
            out->back().push_back(msgArgKind(o) == MsgArgKind::Int ? opInt(t, o, static_cast<int32_t>(v))
                                                                   : opByte(t, o, static_cast<uint8_t>(v)));
            break;
        }
        case MsgArgKind::Float: {
            if (!(words >> arg)) return fail("a float argument expected");
            const float v = std::strtof(arg.c_str(), &end);
            if (*end != '\0') return fail("a float argument expected");
            out->back().push_back(opFloat(t, o, v));
            break;
        }
        case MsgArgKind::Text: {
            // Searches the line itself because the word stream would split the text at its blanks.
            // The time and name have already been accepted and contain no quote, so the first one
            // opens the argument.
            const size_t at = line.find('"');
            std::string plain;
            if (at == std::string::npos || !readQuoted(line, at, &plain)) return fail("a quoted text expected");
            // The argument size is one byte: the text and its terminator.
            if (plain.size() > 254) return fail("a text of at most 254 bytes expected");
            out->back().push_back(opText(t, o, plain));
            break;
        }
        }
    }
    return 0;
}

}  // namespace msgbuild
