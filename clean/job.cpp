#include "clean/job.h"

#include <array>
#include <numeric>

#include "clean/messages.h"

std::string_view leftAloneReasonText(LeftAloneReason reason) {
    // Converted once, on first use, in each language: the listings ask for a reason per file left alone. There
    // are more slots than reasons, so that a reason added later finds its text, which the compiler makes
    // reasonMessage give.
    static const auto texts = [] {
        std::array<std::array<std::string, 64>, 2> gbk;
        for (const Language language : {Language::chinese, Language::english})
            for (std::size_t i = 0; i < gbk[0].size(); ++i)
                gbk[static_cast<std::size_t>(language)][i] =
                    gbkSentenceIn(language, reasonMessage(static_cast<LeftAloneReason>(i)));
        return gbk;
    }();
    const auto& inLanguage = texts[static_cast<std::size_t>(messageLanguage())];
    const auto index = static_cast<std::size_t>(reason);
    return index < inLanguage.size() ? std::string_view(inLanguage[index]) : std::string_view();
}

std::string leftAloneText(const LeftAlone& file) {
    if (file.detail.empty()) return std::string(leftAloneReasonText(file.reason));
    return gbkSentence(kReasonWithDetail, {leftAloneReasonText(file.reason), file.detail});
}

int linesRemoved(const JobResult& result) {
    return std::accumulate(result.linesRemovedPerItem.begin(), result.linesRemovedPerItem.end(), 0);
}

std::vector<std::string> itemsWithoutMatch(const JobResult& result) {
    std::vector<bool> found(result.items.size(), false);
    for (const CleanedFile& file : result.unchangeable)
        for (const RemovedLine& line : file.lines)
            if (line.item >= 0 && static_cast<std::size_t>(line.item) < found.size())
                found[static_cast<std::size_t>(line.item)] = true;
    std::vector<std::string> items;
    for (std::size_t i = 0; i < result.items.size(); ++i)
        if ((i >= result.linesRemovedPerItem.size() || result.linesRemovedPerItem[i] == 0) && !found[i])
            items.push_back(result.items[i]);
    return items;
}
