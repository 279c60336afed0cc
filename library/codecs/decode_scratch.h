#pragma once
// The two process-wide buffers in which filter stages alternate. A stage never writes more than
// kDecodeScratchCapacity bytes: whatever would go beyond is dropped or fails the stage.
#include <cstdint>

constexpr int32_t kDecodeScratchCapacity = 157286400;  // 150 MiB

extern uint8_t* DecodeScratch1;
extern uint8_t* DecodeScratch2;

// Creates the buffer when it does not exist yet (std::bad_alloc when memory is short).
uint8_t* EnsureDecodeScratch(uint8_t*& scratch);
// Frees both buffers and sets them to null (end of a conversion, library unload).
void FreeDecodeScratch();
