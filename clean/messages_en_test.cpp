// The English of the job's sentences: every sentence of clean/messages.h has one, read from the header itself
// so that a sentence added later without its English fails here, and the language set is the one the job's
// texts come out in, reasons included.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "clean/messages.h"
#include "sys/codepage.h"
#include "testsupport/gbk.h"

namespace {

// Each `constexpr std::string_view kName = "..." "...";` of a header as (kName, its text), the adjacent literals
// joined and the escapes \n, \" and \\ read.
std::vector<std::pair<std::string, std::string>> sentencesOf(const std::string& header) {
    std::vector<std::pair<std::string, std::string>> sentences;
    const std::string declaration = "constexpr std::string_view ";
    for (std::size_t at = header.find(declaration); at != std::string::npos; at = header.find(declaration, at + 1)) {
        const std::size_t nameStart = at + declaration.size();
        const std::string name = header.substr(nameStart, header.find_first_of(" =", nameStart) - nameStart);
        std::string text;
        for (std::size_t i = header.find('=', nameStart); i < header.size() && header[i] != ';'; ++i) {
            if (header[i] != '"') continue;
            for (++i; i < header.size() && header[i] != '"'; ++i) {
                if (header[i] == '\\')
                    text += header[++i] == 'n' ? '\n' : header[i];
                else
                    text += header[i];
            }
        }
        sentences.emplace_back(name, text);
    }
    return sentences;
}

std::size_t placesIn(std::string_view text) {
    std::size_t places = 0;
    for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2))
        ++places;
    return places;
}

// Sets a language for one test and puts Chinese back, as every other test expects it.
class InLanguage {
public:
    explicit InLanguage(Language language) { setMessageLanguage(language); }
    ~InLanguage() { setMessageLanguage(Language::chinese); }
};

TEST(MessagesEnglish, EverySentenceAndReasonHasItsEnglish) {
    std::ifstream file(VELMORA_MESSAGES_HEADER, std::ios::binary);
    ASSERT_TRUE(file) << VELMORA_MESSAGES_HEADER;
    const std::string header((std::istreambuf_iterator<char>(file)), {});
    std::vector<std::pair<std::string, std::string>> sentences = sentencesOf(header);
    // The parse found the header's sentences, the long one of two literals whole.
    ASSERT_GE(sentences.size(), 50u);
    EXPECT_EQ(sentences.front(), (std::pair<std::string, std::string>("kAskDirectory", std::string(kAskDirectory))));
    EXPECT_NE(std::find(sentences.begin(), sentences.end(),
                        std::pair<std::string, std::string>("kUndoQuestion", std::string(kUndoQuestion))),
              sentences.end());
    for (int i = 0; i <= static_cast<int>(LeftAloneReason::movedDuringRun); ++i)
        sentences.emplace_back("reason " + std::to_string(i), reasonMessage(static_cast<LeftAloneReason>(i)));
    for (const auto& [name, chinese] : sentences) {
        SCOPED_TRACE(name);
        const std::string_view english = englishOf(chinese);
        EXPECT_FALSE(english.empty()) << "no English for \"" << chinese << "\"";
        EXPECT_EQ(placesIn(english), placesIn(chinese));
        for (const char c : english)
            EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "not ASCII: " << english;
    }
}

TEST(MessagesEnglish, TheLanguageSetIsTheOneTheTextsComeIn) {
    const LeftAlone folder{"d", LeftAloneReason::folderNotOpened, gbkSentence(kNoPermission)};
    EXPECT_EQ(gbkSentence(kChecked, {"3", "1", "2"}), gbk("共检查 3 个文件，其中 1 个文件删除了 2 行。"));
    EXPECT_EQ(leftAloneText({"a", LeftAloneReason::readOnly, ""}), gbk("文件只读"));
    {
        const InLanguage english(Language::english);
        EXPECT_EQ(gbkSentence(kChecked, {"3", "1", "2"}), "Files checked: 3, with lines removed: 1, lines removed: 2.");
        // A value is never translated, even when it reads like a sentence.
        EXPECT_EQ(gbkSentence(kRecord, {gbk("文件只读")}), "Run record: " + gbk("文件只读"));
        // The reasons were converted once already, in Chinese: English now all the same.
        EXPECT_EQ(leftAloneText({"a", LeftAloneReason::readOnly, ""}), "read-only");
        EXPECT_EQ(leftAloneText({"d", LeftAloneReason::folderNotOpened, gbkSentence(kNoPermission)}),
                  "cannot open the directory: permission denied");
        // A text that is no sentence of the job stays as it is.
        EXPECT_EQ(gbkSentence("没有这句{}", {"1"}), gbk("没有这句1"));
        EXPECT_EQ(gbkSentenceIn(Language::chinese, kCleaned), gbk("清理完毕。"));
    }
    EXPECT_EQ(leftAloneText(folder), gbk("无法打开目录：没有权限"));
}

}  // namespace
