// The sentences of the job as the user gets them: each one whole in GBK, each reason with its text, and the
// places of a sentence filled with bytes as they are.
#include "clean/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "sys/codepage.h"
#include "testsupport/gbk.h"

// A character GBK lacks, typed into a sentence, would reach the user as "?".
TEST(MessagesTest, EverySentenceIsWholeInGbk) {
    // The list is typed by hand, so a sentence added to the header but not here goes unchecked by
    // this test.
    const std::string_view sentences[] = {
        kAskDirectory,     kNoDirectory,     kCannotOpenDirectory,
        kCheckResult,      kNoItems,         kItemNotGbk,
        kTreeBusy,         kFinished,        kCleaned,
        kStopped,          kNothingFound,    kListSeparator,
        kLeftAloneCount,   kMoreLeftAlone,   kFileWithReason,
        kReasonWithDetail, kDryRun,          kChecked,
        kCheckedDry,       kReformatted,     kReformattedDry,
        kItemRemoved,      kItemRemovedDry,  kWithoutMatch,
        kNotBackedUp,      kRecord,          kHowToUndo,
        kNoRecord,         kOtherDirectory,  kUndone,
        kRestored,         kNotRestored,     kLeftAloneBelow,
        kGroupCleaned,     kGroupCleanedDry, kGroupLeftAlone,
        kGroupUnmatched,   kCleanedFile,     kCleanedFileDry,
        kRemovedLine,      kUndoQuestion,
    };
    for (const std::string_view sentence : sentences) {
        SCOPED_TRACE(std::string(sentence));
        // With no values, gbkSentence gives the pattern in GBK, and its round trip back to UTF-8
        // must equal the source, so no character was lost.
        const std::string bytes = gbkSentence(sentence);
        EXPECT_EQ(gbkToUtf8(bytes), sentence);
        // A "?" byte fails even when the source typed it on purpose, so no sentence may hold that
        // character.
        EXPECT_EQ(bytes.find('?'), std::string::npos);
    }
}

TEST(MessagesTest, EveryReasonHasItsText) {
    // Casting each int from 0 to movedDuringRun assumes the reasons are numbered without gaps and
    // that movedDuringRun is the last.
    for (int i = 0; i <= static_cast<int>(LeftAloneReason::movedDuringRun); ++i) {
        const auto reason = static_cast<LeftAloneReason>(i);
        SCOPED_TRACE(i);
        EXPECT_FALSE(reasonMessage(reason).empty());
        // leftAloneReasonText must be the GBK form of the UTF-8 text reasonMessage gives.
        EXPECT_EQ(gbkToUtf8(leftAloneReasonText(reason)), reasonMessage(reason));
    }
    EXPECT_EQ(leftAloneReasonText(LeftAloneReason::readOnly), "\xCE\xC4\xBC\xFE\xD6\xBB\xB6\xC1");  // 文件只读
    // A note's detail, already in GBK, follows its reason's text after a full-width colon.
    EXPECT_EQ(leftAloneText({"a.txt", LeftAloneReason::folderNotOpened, gbk("没有权限")}),
              gbk("无法打开目录：没有权限"));
}

TEST(MessagesTest, PlacesTakeTheirValuesAsBytes) {
    struct Case {
        const char* name;
        std::string_view pattern;
        std::initializer_list<std::string_view> values;
        std::string want;
    };
    // Each case names itself for the trace and gives a pattern, the values for its {} places in
    // order, and the exact bytes wanted.
    const Case cases[] = {
        {"numbers in order", kChecked, {"3", "1", "2"}, gbk("共检查 3 个文件，其中 1 个文件删除了 2 行。")},
        {"a GBK name and an FF byte go in untouched",
         kFileWithReason,
         {"\xB9\xD6\xFF", "\xCE\xC4"},
         "\xB9\xD6\xFF"
         "\xA3\xA8"
         "\xCE\xC4"
         "\xA3\xA9"},
        {"a value holding a place is not filled again", kRecord, {"{}"}, gbk("运行记录：{}")},
        {"a place without a value stays", kRemovedLine, {"12"}, gbk("第 12 行：{}")},
        {"a value without a place is left out", kCleaned, {"x"}, gbk("清理完毕。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing as hex makes a failure show the differing bytes instead of raw GBK.
        EXPECT_EQ(hexBytes(gbkSentence(c.pattern, c.values)), hexBytes(c.want));
    }
}
