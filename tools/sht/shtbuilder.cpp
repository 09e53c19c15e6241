/*
 * Turns the text form of shot data into an ShtFile, and lays an ShtFile out as bytes. parse fills
 * a local ShtFile and hands it over once the whole text is accepted; build then writes header,
 * directory and tables into one growing buffer. build and entryBytes both go through toRecord, so
 * a lone entry has the same bytes as one inside a table. The two steps share no state, so build
 * also takes an ShtFile filled in by hand.
 */
#include "sht/shtbuilder.hpp"

#include <cstring>
#include <sstream>

namespace shtbuild {

namespace {

// Copies the raw bytes of v to offset at, first growing the buffer with zeros if it ends too
// early. A write inside the present size leaves the length alone, which lets build fill directory
// slots it has already reserved.
template <class T>
void put(std::vector<uint8_t>& out, size_t at, const T& v) {
    if (out.size() < at + sizeof v) out.resize(at + sizeof v, 0);
    std::memcpy(out.data() + at, &v, sizeof v);
}

sht::ShtEntryInf toRecord(const Entry& e) {
    sht::ShtEntryInf r{};
    r.m_rate = e.rate;
    r.m_delay = e.delay;
    r.m_damage = e.damage;
    r.m_offsetX = e.offsetX;
    r.m_offsetY = e.offsetY;
    r.m_hitWidth = e.hitWidth;
    r.m_hitHeight = e.hitHeight;
    r.m_angle = e.angle;
    r.m_speed = e.speed;
    r.m_source = e.source;
    r.m_kind = e.kind;
    r.m_sprite = e.sprite;
    r.m_hitSprite = e.hitSprite;
    r.m_sound = e.sound;
    r.m_spawnFunc = e.spawnFunc;
    r.m_updateFunc = e.updateFunc;
    r.m_unusedFunc = e.unusedFunc;
    r.m_hitFunc = e.hitFunc;
    return r;
}

}  // namespace

std::vector<uint8_t> entryBytes(const Entry& e) {
    std::vector<uint8_t> out;
    put(out, 0, toRecord(e));
    return out;
}

std::vector<uint8_t> build(const ShtFile& file) {
    sht::ShtHeaderInf h{};
    const size_t tables = file.tables.size();
    // A tableCount of 0 or more replaces only the number in the header; the directory and tables
    // below still follow tables.size().
    h.m_tableCount = static_cast<uint16_t>(file.tableCount >= 0 ? file.tableCount : static_cast<int32_t>(tables));
    h.m_hitBoxSize = file.hitBoxSize;
    h.m_itemPullSpeed = file.itemPullSpeed;
    h.m_itemBoxSize = file.itemBoxSize;
    for (int i = 0; i < 4; ++i) h.m_speed[i] = file.speed[i];
    h.m_levels = file.levels;
    h.m_powerPerLevel = file.powerPerLevel;
    for (size_t r = 0; r < file.rows.size(); ++r) h.m_rows[r] = file.rows[r];

    std::vector<uint8_t> out;
    put(out, 0, h);
    size_t at = sht::kDirectoryOffset + sht::kDirectoryEntrySize * tables;
    out.resize(at, 0);
    Entry end;
    end.rate = -1;
    for (size_t t = 0; t < tables; ++t) {
        // at is still the start of this table here, before its entries move it on. With one shot
        // in table 0 and none in table 1, table 1 starts two entries after table 0: the shot plus
        // the terminator.
        put(out, sht::kDirectoryOffset + sht::kDirectoryEntrySize * t,
            sht::ShtDirectoryEntry{static_cast<uint32_t>(at), 0});
        for (const Entry& e : file.tables[t]) {
            put(out, at, toRecord(e));
            at += sht::kEntrySize;
        }
        // Written for an empty table too, so each directory offset leads to at least one record.
        put(out, at, toRecord(end));
        at += sht::kEntrySize;
    }
    return out;
}

namespace {

bool setField(Entry& e, const std::string& key, const std::string& value) {
    std::istringstream in(value);
    double v = 0;
    // eof is reached only if the number uses up the whole value, so 12 passes while 12x and an
    // empty value fail.
    if (!(in >> v) || !in.eof()) return false;
    // Integer fields drop the fraction, so rate=4.7 stores 4.
    const auto i8 = static_cast<int8_t>(v);
    const auto i16 = static_cast<int16_t>(v);
    const auto u32 = static_cast<uint32_t>(v);
    const auto f = static_cast<float>(v);
    if (key == "rate") e.rate = i8;
    else if (key == "delay") e.delay = i8;
    else if (key == "damage") e.damage = i16;
    else if (key == "x") e.offsetX = f;
    else if (key == "y") e.offsetY = f;
    else if (key == "w") e.hitWidth = f;
    else if (key == "h") e.hitHeight = f;
    else if (key == "angle") e.angle = f;
    else if (key == "speed") e.speed = f;
    else if (key == "source") e.source = i8;
    else if (key == "kind") e.kind = i8;
    else if (key == "sprite") e.sprite = i16;
    else if (key == "hit") e.hitSprite = i16;
    else if (key == "sound") e.sound = i16;
    else if (key == "spawn") e.spawnFunc = u32;
    else if (key == "update") e.updateFunc = u32;
    else if (key == "unused") e.unusedFunc = u32;
    else if (key == "hitfn") e.hitFunc = u32;
    else return false;
    return true;
}

}  // namespace

bool parse(const std::string& text, ShtFile* out, std::string* error) {
    ShtFile file;
    file.tables.clear();
    int32_t current = -1;
    bool levelsGiven = false;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        if (word == "levels") {
            if (!(in >> file.levels)) return fail("levels needs a number");
            levelsGiven = true;
            // levels 2 gives 2 * (2 + 1) = 6 tables. A level outside 0 to 63 is stored all the
            // same but sizes no tables.
            if (file.levels >= 0 && file.levels < 64)
                file.tables.resize(static_cast<size_t>(2 * (file.levels + 1)));
        } else if (word == "speed") {
            for (float& s : file.speed)
                if (!(in >> s)) return fail("speed needs four numbers");
        } else if (word == "sizes") {
            if (!(in >> file.hitBoxSize >> file.itemPullSpeed >> file.itemBoxSize))
                return fail("sizes needs three numbers");
        } else if (word == "row" || word == "focus") {
            int32_t r = 0;
            float x = 0, y = 0;
            if (!(in >> r >> x >> y)) return fail(word + " needs a row and two numbers");
            // Both statements share one array: row 3 sets index 3, focus 3 sets 3 +
            // kFocusedRowShift. The range check applies to the shifted index.
            const int32_t index = word == "row" ? r : r + sht::kFocusedRowShift;
            if (index < 0 || index >= sht::kOptionRowCount) return fail("row out of range");
            file.rows[static_cast<size_t>(index)] = {x, y};
        } else if (word == "table") {
            if (!(in >> current) || current < 0) return fail("table needs an index");
            // Indexes skipped over become empty tables, so table 7 in a file with six tables makes
            // eight.
            if (static_cast<size_t>(current) >= file.tables.size()) file.tables.resize(static_cast<size_t>(current) + 1);
        } else if (word == "shot") {
            if (current < 0) return fail("shot before any table");
            Entry e;
            std::string field;
            while (in >> field) {
                const size_t eq = field.find('=');
                if (eq == std::string::npos || !setField(e, field.substr(0, eq), field.substr(eq + 1)))
                    return fail("bad field '" + field + "'");
            }
            file.tables[static_cast<size_t>(current)].push_back(e);
        } else {
            return fail("unknown statement '" + word + "'");
        }
    }
    // Known only after the loop, so the message carries the number of the last line read; out is
    // still untouched.
    if (!levelsGiven) return fail("no levels given");
    *out = file;
    return true;
}

}  // namespace shtbuild
