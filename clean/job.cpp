#include "clean/job.h"

#include <array>
#include <numeric>

#include "clean/messages.h"

std::string_view leftAloneReasonText(LeftAloneReason reason) {
    // Converted once, on first use: the listings ask for a reason per file left alone. There are more slots than
    // reasons, so that a reason added later finds its text, which the compiler makes reasonMessage give.
    static const auto texts = [] {
        std::array<std::string, 64> gbk;
        for (std::size_t i = 0; i < gbk.size(); ++i)
            gbk[i] = gbkSentence(reasonMessage(static_cast<LeftAloneReason>(i)));
        return gbk;
    }();
    const auto index = static_cast<std::size_t>(reason);
    return index < texts.size() ? std::string_view(texts[index]) : std::string_view();
}

std::string leftAloneText(const LeftAlone& file) {
    if (file.detail.empty()) return std::string(leftAloneReasonText(file.reason));
    return gbkSentence(kReasonWithDetail, {leftAloneReasonText(file.reason), file.detail});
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
