#pragma once
// The patch engine: applies one byte-level patch (applyPatch), rebuilds the
// data archive entry by entry (patchArchive) and runs the whole job of the
// installer's worker thread (runPatchJob): the two programs, then the
// archive, then the extraction, then a summary. Messages go to the log
// stream, status texts and progress to a ProgressInf. Every file name is
// relative: the job runs in the folder the user chose.

#include <cstdint>
#include <string>

#include "patch_records.hpp"
#include "stream.hpp"

namespace platform {
class Dialog;
}

// Status line and progress bar of the running job. The operations are the
// dialog's (installer.hpp) or a test's own.
struct ProgressInf {
    void (*m_setStatus)(ProgressInf* progress, const char* text);  // also puts the bar back to 0
    void (*m_setRange)(ProgressInf* progress, uint32_t n);        // bar to 0, range 0..n
    void (*m_setPos)(ProgressInf* progress, uint32_t pos);
    platform::Dialog* m_dialog;
    int m_statusLine;
    int m_progressBar;
};

// The tables the job applies. Empty until setPatchPayload; the program sets
// them from the payload built into it.
extern PatchTableInf g_filePatches;
extern PatchTableInf g_archivePatches;
extern ExtractTableInf g_extractFiles;
void setPatchPayload(const PatchPayloadInf& payload);

// The archive the job reads and the one it writes.
inline constexpr const char* PATCH_SOURCE_DAT = "kiro.dat";
inline constexpr const char* PATCH_TARGET_DAT = "kiroe.dat";

// applyPatch results.
enum : int {
    PATCH_APPLIED = 0,
    PATCH_NO_MEMORY_SOURCE = 1,   // nothing written
    PATCH_WRONG_SOURCE = 2,       // length or checksum differ; the source is written unchanged
    PATCH_NO_MEMORY_RESULT = 3,   // the source is written unchanged (also 4 and 5)
    PATCH_NO_MEMORY_STREAM = 4,
    PATCH_NO_MEMORY_BITS = 5,
    PATCH_WRITE_FAILED = 6,       // the output did not take every byte
};

// Applies record's patch to everything in source and writes the result to
// output. progress may be null.
int applyPatch(StreamInf* output, StreamInf* source, const PatchRecordInf* record, ProgressInf* progress);

// The record of exactly that name (byte comparison) in a table sorted by
// name, or null.
const PatchRecordInf* findPatchRecord(const PatchRecordInf* table, int count, const char* name);

struct BitStreamInf;
// The next number of a patch stream; -1 when its bits run out. Values past
// 2^40 are taken as 2^40 (more than any length or offset a patch can use).
int64_t readVarint(BitStreamInf* bits);

// Rebuilds kiro.dat as kiroe.dat with the archive patches applied: the
// number of errors (1 when an archive cannot even be opened).
int patchArchive(StreamInf* log, ProgressInf* progress);

// The whole job: 0 when everything succeeded, else 1. bannerFormat is a
// printf format with one %s that receives the failure message.
int runPatchJob(StreamInf* log, const char* bannerFormat, ProgressInf* progress);

// The credits text, written into the log when the dialog opens.
void writeCredits(StreamInf* log);

// The name a patched program is written under: at the first dot (the end
// when there is none), "_e" when the character before it is a lower-case
// letter from b to y, else "e". custom.exe gives custom_e.exe.
std::string makeOutputName(const char* name);

// True for a name the job may open in its folder: not empty, no '/' or '\',
// not "." or "..".
bool isPlainFileName(const char* name);
