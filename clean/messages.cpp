/*
 * Turns the job's message patterns into GBK text. reasonMessage maps each left-alone reason to its
 * short Chinese text. gbkSentenceIn swaps a pattern for its English when English is asked for and
 * one exists. It then converts the pattern's literal pieces from UTF-8 to GBK and splices in the
 * caller's values untouched. gbkSentence does the same in the language messageLanguage reports.
 */
#include "clean/messages.h"

#include "sys/codepage.h"

std::string_view reasonMessage(LeftAloneReason reason) {
    switch (reason) {
        case LeftAloneReason::notLoaded:
            return "无法读取";
        case LeftAloneReason::holdsNul:
            return "含有空字节";
        case LeftAloneReason::badUtf16:
            return "UTF-16 编码有误";
        case LeftAloneReason::badUtf8:
            return "UTF-8 编码有误";
        case LeftAloneReason::notInGbk:
            return "含有 GBK 无法表示的字符";
        case LeftAloneReason::readOnly:
            return "文件只读";
        case LeftAloneReason::saveFailed:
            return "无法保存";
        case LeftAloneReason::changedDuringRun:
            return "处理期间被改动";
        case LeftAloneReason::attributesNotKept:
            return "无法保留文件属性";
        case LeftAloneReason::outOfMemory:
            return "内存不足";
        case LeftAloneReason::tooBig:
            return "文件过大";
        case LeftAloneReason::link:
            return "符号链接，未跟随";
        case LeftAloneReason::notRegularFile:
            return "不是普通文件";
        case LeftAloneReason::folderNotOpened:
            return "无法打开目录";
        case LeftAloneReason::backupFailed:
            return "无法备份";
        case LeftAloneReason::changedSinceRun:
            return "清理后已被改动";
        case LeftAloneReason::folderGone:
            return "所在目录已不存在";
        case LeftAloneReason::backupMissing:
            return "备份缺失或已损坏";
        case LeftAloneReason::ownerNotKept:
            return "无法保留文件所有者";
        case LeftAloneReason::recordPathRefused:
            return "记录中的路径不可信";
        case LeftAloneReason::hardLinks:
            return "有多个硬链接";
        case LeftAloneReason::movedDuringRun:
            return "处理期间被移动";
        case LeftAloneReason::encodingWouldChange:
            return "改动后编码会被误判";
    }
    return "";
}

std::string gbkSentenceIn(Language language, std::string_view pattern, std::initializer_list<std::string_view> values) {
    // A pattern with no English, such as kMonItemsHere, keeps its Chinese even under
    // Language::english.
    if (language == Language::english && !englishOf(pattern).empty()) pattern = englishOf(pattern);
    // Split in UTF-8, where "{" and "}" are never part of another character, and convert the pieces.
    std::string text;
    const std::string_view* value = values.begin();
    for (;;) {
        // Once the values run out, the whole remainder is converted, so surplus "{}" stay as text;
        // surplus values are ignored. Example: "处理完成：{} / {}" with {"3", "10"} converts "处理完成：",
        // appends "3", converts " / ", appends "10", then converts the empty rest.
        const std::size_t mark = value == values.end() ? std::string_view::npos : pattern.find("{}");
        text += utf8ToGbk(pattern.substr(0, mark), '?');
        if (mark == std::string_view::npos) return text;
        text += *value++;
        // Dropping the two bytes of "{}" moves the next search past the marker just filled.
        pattern.remove_prefix(mark + 2);
    }
}

std::string gbkSentence(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return gbkSentenceIn(messageLanguage(), pattern, values);
}
