/*
 * Decides which directory entries a search accepts and reads whole files of at most INT32_MAX
 * bytes, giving an empty string on any failure.
 */
#include "sys/file_services.h"

#include <cstdint>

#include "sys/file_io.h"
#include "sys/file_services_body.h"

bool acceptsEntry(int attributes, int attributeMask, bool filesOnly) {
    if (filesOnly) return (attributes & kAttrDirectory) == 0;
    const int m = attributeMask & kAttrWalkMask;
    return m == 0 ? attributes == 0 : (attributes & m) != 0;
}

std::string readWholeFile(std::string_view path) {
    std::string bytes;
    if (!readFileBytes(path, bytes, INT32_MAX)) return {};
    return bytes;
}
