/*
 * Reads and replaces whole files through the folder that openParentDirectory opens for the path,
 * using the sys/tree.h calls. Each failure is mapped to a SaveFailure.
 */
#include "sys/file_io.h"

#include <vector>

#include "sys/tree.h"

namespace {

bool fail(SaveFailure* failure, SaveFailure why) {
    if (failure) *failure = why;
    return false;
}

}  // namespace

bool readFileBytes(std::string_view path, std::string& out, std::uint64_t limit) {
    SystemName name;
    TreeError error = TreeError::none;
    const TreeDirectory folder = openParentDirectory(path, name, error);
    TreeFile file;
    // A folder that fails to open gives false before any read is tried.
    return folder.isOpen() && readTreeFile(folder, name, file, out, error, limit);
}

bool replaceFileContents(std::string_view path, std::string_view bytes, SaveFailure* failure) {
    if (failure) *failure = SaveFailure::none;
    SystemName name;
    TreeError error = TreeError::none;
    const TreeDirectory folder = openParentDirectory(path, name, error);
    if (!folder.isOpen()) return fail(failure, SaveFailure::notWritten);
    TreeFile file;
    std::string old;
    // The old contents are read to fill `file` for replaceTreeFile. Only a not-found error leads
    // to creating the file; any other error refuses.
    if (!readTreeFile(folder, name, file, old, error)) {
        if (error != TreeError::notFound) return fail(failure, SaveFailure::notWritten);
        // fail always returns false, so this gives true on creation and otherwise false with
        // notWritten set.
        return createTreeFile(folder, name, bytes, error) || fail(failure, SaveFailure::notWritten);
    }
    if (replaceTreeFile(folder, name, file, bytes, error)) return true;
    // Only a readOnly error is reported as such; every other failure is notWritten.
    return fail(failure, error == TreeError::readOnly ? SaveFailure::readOnly : SaveFailure::notWritten);
}
