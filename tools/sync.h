// Two-way sync of the phone directory's table with a vdir of vCards, the collection folder
// that vdirsyncer keeps in step with a CardDAV server (and khard, a phone's exports and
// other clients read and write). A record and an item are one contact when they carry the
// same UID (the table's lasting identities).
//
// What changed since the last sync is told by a sync state kept beside the table
// ("<table>.sync"): for each UID the item's file name, size, time and content hash, and the
// hash of the record's fields. Only what changed is written, so a second sync right after
// the first changes nothing. A contact changed on one side goes to the other; one changed on
// both is a conflict: the newer change wins (--prefer table|vdir says which instead), and the
// other version is kept, the table's as an extra item named "...conflict...", the item's in
// the report. An item written from the table keeps every property the table has no field
// for (more numbers, e-mail, a photo): the table's fields are merged into its text.
//
// Each side is made whole at every moment: an item is written through a ".tmp" file and a
// rename, the table's changes go through the engine's own crash-safe writes, and the state
// is replaced last. A sync cut short is finished by the next one: a record and an item that
// already hold the same contact are taken as in step, so nothing is added twice.
#pragma once

#include "tools/commands.h"

namespace vortel::tools {

int sync_command(Session& s, const Args& args);

}  // namespace vortel::tools
