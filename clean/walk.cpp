#include "clean/walk.h"

#include "clean/job_state.h"
#include "clean/rewrite.h"
#include "sys/file_services.h"
#include "text/text_buffer.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kDropFileSuffix = ".txt";
constexpr std::string_view kProcessing = "\xD5\xFD\xD4\xDA\xB4\xA6\xC0\xED\xB5\xDA\xA3\xBA";  // 正在处理第：

bool isDropFileName(std::string_view name) {
    return name.size() >= kDropFileSuffix.size() &&
           textEquals(name.substr(name.size() - kDropFileSuffix.size()), kDropFileSuffix);
}

void noteLeftAlone(WalkJob& job, std::string_view path, LeftAloneReason reason) {
    ++job.leftAloneCount;
    if (job.leftAlonePaths.size() < kLeftAloneShown) job.leftAlonePaths.emplace_back(path);
    if (job.options.observer) job.options.observer->fileLeftAlone(path, reason);
}

}  // namespace

void walkDirectory(std::string& path, bool countOnly, WalkJob& job) {
    if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
    FindHandle handle = nullptr;
    TextBuffer source;
    TextBuffer output;
    std::string name = findEntry(path + "*.*", kAttrWalkMask, false, handle);
    while (!name.empty()) {
        if (name == "." || name == "..") {
            name = findEntry("", kAttrWalkMask, false, handle);
            continue;
        }
        if (isDropFileName(name)) {
            if (countOnly) {
                ++fileTotal;
            } else {
                ++fileDone;
                const std::string filePath = path + name;
                if (const auto reason = rewriteDropFile(filePath, source, output, job.keys, job.options))
                    noteLeftAlone(job, filePath, *reason);
                job.window.setStatusText(0,
                                         concatTexts({kProcessing, intToText(fileDone), " / ", intToText(fileTotal)}));
            }
            name = findEntry("", kAttrWalkMask, false, handle);
            pumpEvents();
            if (job.window.closeRequested()) {
                job.stopped = true;
                break;
            }
            continue;
        }
        std::string subdirectory = path + name;
        walkDirectory(subdirectory, countOnly, job);
        if (job.stopped) break;
        name = findEntry("", kAttrWalkMask, false, handle);
    }
    closeFind(handle);
}
