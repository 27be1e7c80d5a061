// Registry of the keywords the user gave: a hash table of 128 slots in KEYREG (data-file record
// 8). The hash and the probe sequence are part of the stored format shared with the suite's
// other programs. Keys are at most 10 characters, compared exactly (case included).
#pragma once
#include <cstdint>
#include <string_view>

namespace tarvex {

// Home slot of key, 0..nslot-1.
std::int32_t IKEYHASH(std::string_view key, std::int32_t nslot);
// Slot holding key; iadd = 1 inserts a missing key. -1: absent (and not inserted) or no slot.
std::int32_t IKEYSLOT(std::string_view key, std::int32_t iadd);
// Inserts key if needed and marks it as given by the user; a full table is fatal.
void SETUSRIN(std::string_view key);
// True (1) when key is in the table and marked.
std::int32_t ISUSRIN(std::string_view key);
// Empties the table.
void CLEARKEYHASH();

}  // namespace tarvex
