// The guard over our read-only file mappings. Another program may shorten a file while we
// read it through a mapping (tools that pack a table in place do); a read of a page the
// file no longer reaches would end the process with SIGBUS. While a mapping is watched,
// such a read finds zeros instead, and the mapping is marked torn: its reader checks that
// once it has read and turns it into the file's own error. A SIGBUS anywhere else goes on
// to whatever handled it before (by default it still ends the process). The handler goes
// in with the first mapping, so that it comes before any set up earlier (the terminal's,
// which puts the screen back on a crash): one installed later takes its place.
#pragma once

#include <cstddef>

namespace vortel::files {

// Watches the mapped pages from `begin` (page-aligned) for `length` bytes; the slot to ask
// and release with, or -1 when the guard watches as many mappings as it can (the caller
// then reads the file instead of mapping it). The first call installs the handler.
int watch_mapping(const void* begin, std::size_t length);
// Stops watching; called before the pages are unmapped, with no reader left on them.
void unwatch_mapping(int slot);
// True once a read through the watched mapping found a page past the file's end.
bool mapping_torn(int slot);

}  // namespace vortel::files
