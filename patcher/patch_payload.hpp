#pragma once
// The patch data built into the program. The build generates its source with
// the payload builder (tools/patch); the sample build carries the sample
// payload that tools/patch's make_patch_sample also writes the inputs of.

#include "patch_records.hpp"

const PatchPayloadInf& builtInPayload();
