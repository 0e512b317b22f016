#include "clean/job.h"

#include <numeric>

std::string_view leftAloneReasonText(LeftAloneReason reason) {
    switch (reason) {
        case LeftAloneReason::notLoaded:
            return "\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1";  // 无法读取
        case LeftAloneReason::holdsNul:
            return "\xBA\xAC\xD3\xD0\xBF\xD5\xD7\xD6\xBD\xDA";  // 含有空字节
        case LeftAloneReason::badUtf16:
            return "UTF-16 \xB1\xE0\xC2\xEB\xD3\xD0\xCE\xF3";  // UTF-16 编码有误
        case LeftAloneReason::badUtf8:
            return "UTF-8 \xB1\xE0\xC2\xEB\xD3\xD0\xCE\xF3";  // UTF-8 编码有误
        case LeftAloneReason::notInGbk:
            return "\xBA\xAC\xD3\xD0 GBK \xCE\xDE\xB7\xA8\xB1\xED\xCA\xBE\xB5\xC4\xD7\xD6\xB7\xFB";  // 含有 GBK
                                                                                                     // 无法表示的字符
        case LeftAloneReason::readOnly:
            return "\xCE\xC4\xBC\xFE\xD6\xBB\xB6\xC1";  // 文件只读
        case LeftAloneReason::saveFailed:
            return "\xCE\xDE\xB7\xA8\xB1\xA3\xB4\xE6";  // 无法保存
        case LeftAloneReason::changedDuringRun:
            return "\xB4\xA6\xC0\xED\xC6\xDA\xBC\xE4\xB1\xBB\xB8\xC4\xB6\xAF";  // 处理期间被改动
        case LeftAloneReason::attributesNotKept:
            return "\xCE\xDE\xB7\xA8\xB1\xA3\xC1\xF4\xCE\xC4\xBC\xFE\xCA\xF4\xD0\xD4";  // 无法保留文件属性
        case LeftAloneReason::outOfMemory:
            return "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3";  // 内存不足
        case LeftAloneReason::tooBig:
            return "\xCE\xC4\xBC\xFE\xB9\xFD\xB4\xF3";  // 文件过大
        case LeftAloneReason::link:
            return "\xB7\xFB\xBA\xC5\xC1\xB4\xBD\xD3\xA3\xAC\xCE\xB4\xB8\xFA\xCB\xE6";  // 符号链接，未跟随
        case LeftAloneReason::notRegularFile:
            return "\xB2\xBB\xCA\xC7\xC6\xD5\xCD\xA8\xCE\xC4\xBC\xFE";  // 不是普通文件
        case LeftAloneReason::folderNotOpened:
            return "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xC4\xBF\xC2\xBC";  // 无法打开目录
        case LeftAloneReason::backupFailed:
            return "\xCE\xDE\xB7\xA8\xB1\xB8\xB7\xDD";  // 无法备份
        case LeftAloneReason::changedSinceRun:
            return "\xC7\xE5\xC0\xED\xBA\xF3\xD2\xD1\xB1\xBB\xB8\xC4\xB6\xAF";  // 清理后已被改动
        case LeftAloneReason::folderGone:
            return "\xCB\xF9\xD4\xDA\xC4\xBF\xC2\xBC\xD2\xD1\xB2\xBB\xB4\xE6\xD4\xDA";  // 所在目录已不存在
        case LeftAloneReason::backupMissing:
            return "\xB1\xB8\xB7\xDD\xC8\xB1\xCA\xA7\xBB\xF2\xD2\xD1\xCB\xF0\xBB\xB5";  // 备份缺失或已损坏
        case LeftAloneReason::ownerNotKept:
            return "\xCE\xDE\xB7\xA8\xB1\xA3\xC1\xF4\xCE\xC4\xBC\xFE\xCB\xF9\xD3\xD0\xD5\xDF";  // 无法保留文件所有者
        case LeftAloneReason::recordPathRefused:
            return "\xBC\xC7\xC2\xBC\xD6\xD0\xB5\xC4\xC2\xB7\xBE\xB6\xB2\xBB\xBF\xC9\xD0\xC5";  // 记录中的路径不可信
        case LeftAloneReason::hardLinks:
            return "\xD3\xD0\xB6\xE0\xB8\xF6\xD3\xB2\xC1\xB4\xBD\xD3";  // 有多个硬链接
        case LeftAloneReason::movedDuringRun:
            return "\xB4\xA6\xC0\xED\xC6\xDA\xBC\xE4\xB1\xBB\xD2\xC6\xB6\xAF";  // 处理期间被移动
    }
    return "";
}

std::string leftAloneText(const LeftAlone& file) {
    std::string text(leftAloneReasonText(file.reason));
    if (!file.detail.empty()) text += "\xA3\xBA" + file.detail;  // ：
    return text;
}

int linesRemoved(const JobResult& result) {
    return std::accumulate(result.linesRemovedPerItem.begin(), result.linesRemovedPerItem.end(), 0);
}

std::vector<std::string> itemsWithoutMatch(const JobResult& result) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < result.items.size(); ++i)
        if (i >= result.linesRemovedPerItem.size() || result.linesRemovedPerItem[i] == 0)
            items.push_back(result.items[i]);
    return items;
}
