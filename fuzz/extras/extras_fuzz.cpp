// Fuzz target: the two text files of the front end's extras, read by their
// own parsers.
//
// Mode byte bit 0 clear: a music-room comment file ("musiccmt.txt"); the
// tracks read are checked to hold terminated fields. Bit 0 set: a hint
// file, read as the user's file (bit 1) or the rewritten one, into the hint
// overlay, whose tips then show for 150 frames on stage (bits 2-4) in the
// section of the second byte, on the null device; then the rewritten
// file's text is made from the lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "fuzz_seeds.hpp"
#include "fuzz_stage.hpp"
#include "game/gamestate.hpp"
#include "game/menu/hint.hpp"
#include "game/menu/title_music.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "sample/sample_extras.hpp"

namespace {

constexpr int kFrames = 150;

// The overlay over the sprite manager and the system text file, made once
// (with hints off, so that it reads no file of its own).
struct World : fuzzstage::Chains {
    World() {
        anmbuild::Entry e = anmbuild::Entry::generated("@", 256, 256);
        e.sprites = {{0, 0, 256, 64}};
        for (int n = 0; n < 50; ++n)
            e.scripts.push_back({anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(0)}), anmbuild::instr(SPRTOP_WAIT, 0)});
        const std::string path = fuzzstage::tempPath("fuzz_extras");
        arcwrite::writeArchive(path, {{"text.anm", anmbuild::build({e}).bytes}});
        g_arcFile.open(path.c_str());
        sprites->loadAnim(0, "text.anm");
        g_mother.m_textAnm = sprites->anim(0);
        g_arcFile.close();
        std::remove(path.c_str());
        g_mother.m_config.m_hints = 0;
        HintInf::create();
    }
    // At exit, so that the leak check at the end of a fuzzing run reports
    // only what an input left behind.
    ~World() {
        HintInf::deleteGlobal();
        g_mother.m_textAnm = nullptr;
        sprites->releaseAnim(0);
    }
};

bool terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

void readComments(const uint8_t* data, size_t size) {
    static MusicTrackInf tracks[MusicRoomInf::kMaxTracks];
    std::memset(tracks, 0, sizeof tracks);
    const int32_t count = parseMusicComments(data, static_cast<uint32_t>(size), tracks, MusicRoomInf::kMaxTracks);
    if (count < 0 || count > MusicRoomInf::kMaxTracks) std::abort();
    for (int32_t k = 0; k < count; ++k) {
        const MusicTrackInf& t = tracks[k];
        bool ok = terminated(t.m_file, sizeof t.m_file) && terminated(t.m_title, sizeof t.m_title);
        for (const auto& line : t.m_comment) ok = ok && terminated(line, sizeof line);
        if (!ok) std::abort();
    }
}

void readHints(uint8_t mode, uint8_t section, const uint8_t* data, size_t size) {
    HintInf* hint = g_hintInf;
    if (!hint) return;
    hint->clearAll();
    g_gameStateInf.m_stage = (mode >> 2) & 7;
    g_gameStateInf.m_sectionId = section % kHintSectionCount;
    hint->readText(reinterpret_cast<const char*>(data), size, (mode & 2) != 0);
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame % 25 == 24) hint->decrementRemain();
        g_funcCtrl->runCalcChain();
    }
    const std::string text = hint->autoFileText();
    if (text.find('\0') != std::string::npos) std::abort();
    hint->clearAll();
}

}  // namespace

// Seeds: the sample data's comment file and hint file.
std::vector<FuzzSeed> fuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    std::string text;
    if (sampleextras::musicComments(&text))
        seeds.push_back(fuzzSeed("musiccmt.txt", 0, std::vector<uint8_t>(text.begin(), text.end())));
    if (sampleextras::hintFile(&text)) {
        std::vector<uint8_t> rest = {0};
        rest.insert(rest.end(), text.begin(), text.end());
        for (uint8_t stage = 0; stage < 3; ++stage) {
            const std::string n = std::to_string(stage);
            seeds.push_back(fuzzSeed("hint_user" + n + ".txt", static_cast<uint8_t>(1 | 2 | stage << 2), rest));
            seeds.push_back(fuzzSeed("hint_auto" + n + ".txt", static_cast<uint8_t>(1 | stage << 2), rest));
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    if (!(mode & 1)) {
        readComments(data + 1, size - 1);
        return 0;
    }
    if (size < 2) return 0;
    readHints(mode, data[1], data + 2, size - 2);
    return 0;
}
