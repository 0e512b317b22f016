#pragma once

// What the platform bodies of sys/file_services share.

// Whether a search with `attributeMask` and `filesOnly` (see findEntry) takes an entry of `attributes`.
bool acceptsEntry(int attributes, int attributeMask, bool filesOnly);
