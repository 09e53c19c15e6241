#include "core/config.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/fileio.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "platform/system/files.hpp"

int loadConfig(ConfigInf& config, int16_t (&inputPadMap)[PAD_MAP_SIZE], uint32_t& keepRefresh) {
    config.setDefaults(inputPadMap);
    // The record itself is swept when it is written below.
    platform::removeStaleTemporaries(CONFIG_BAD_FILE_NAME);

    uint32_t size = 0;
    // A byte past the record is enough to know a file is too long; a huge
    // one is neither read nor copied whole.
    uint8_t* data = loadFile(CONFIG_FILE_NAME, &size, true, CONFIG_SIZE + 1);
    if (!data) {
        g_log.print("Config data not found. Config data initialized.\r\n");
    } else if (isConfigImageValid(data, size)) {
        std::memcpy(&config, data, sizeof config);
        std::memcpy(inputPadMap, config.m_padMap, sizeof config.m_padMap);
    } else {
        g_log.print("Config data is corrupt. Config data reinitialized\r\n");
        // The defaults are written over it below: the player's bytes are
        // kept beside it first.
        const platform::FilePiece piece{data, size};
        MotherLock guard(LOCK_FILE);
        if (platform::replaceFile(CONFIG_BAD_FILE_NAME, &piece, 1) == 0)
            g_log.print("The old file is kept as %s\r\n", CONFIG_BAD_FILE_NAME);
    }
    std::free(data);

    keepRefresh = 0;
    if (config.hasOption(CFG_OPT_NO_FOG)) g_log.print("Disabling fog.\r\n");
    if (config.hasOption(CFG_OPT_16BIT_COLOR)) g_log.print("Forcing 16Bit textures.\r\n");
    if (config.hasOption(CFG_OPT_REF_RASTERIZER)) g_log.print("Using reference rasterizer.\r\n");
    if (config.hasOption(CFG_OPT_NO_DIRECTINPUT))
        g_log.print("Not using DirectInput for gamepad or keyboard input.\r\n");
    if (config.hasOption(CFG_OPT_BGM_IN_MEMORY)) g_log.print("Loading BGM to memory.\r\n");
    if (config.hasOption(CFG_OPT_VSYNC)) {
        g_log.print("Using VSYNC.\r\n");
        keepRefresh = 1;
    }
    if (config.hasOption(CFG_OPT_NO_LOCALE)) g_log.print("Not detecting locale encoding.\r\n");

    // A short write counts as a failure as well: a partial file would be
    // rejected as corrupt at the next start.
    if (writeFile(CONFIG_FILE_NAME, &config, sizeof config) != 0) {
        // A link is never written through (it may lead anywhere), though
        // the file it leads to was read.
        const bool link = errno == ELOOP;
        g_log.printError("Cannot write file: %s\r\n", CONFIG_FILE_NAME);
        if (link) g_log.printError("%s is a symbolic link; replace it with the file itself.\r\n", CONFIG_FILE_NAME);
        else g_log.printError("Folder write-protected or disk full?\r\n");
        return -1;
    }
    return 0;
}
