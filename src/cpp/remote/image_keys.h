#pragma once
// The rows of the group "image": the overlays, the near field's diameter
// kind and the colour map of the two live beam image views, read from and
// written to the views' own properties, as the operator's tick boxes and
// drop-down lists do. Every key has three parts; the field names the view
// ("nearImaging" or "farImaging"), which the dispatch looks up before it
// matches the name. No image key has a step text, and their values are made
// without the allocation line.
//
// Threads: AddImageKeys on the GUI thread before the server starts; the
// rows' reads and writes run in the GUI thread's request tasks, where the
// views live.
#include "key_table.h"

class RemoteBackend;

namespace remote {

bool AddImageKeys(KeyTable &keys, RemoteBackend &backend);

}  // namespace remote
