#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "sys/codepage.h"

// A list of names or sentences (GBK) as a JSON array of UTF-8 strings, in their order, for every report's lists
// of paths, items and warnings.
inline nlohmann::ordered_json utf8Array(const std::vector<std::string>& texts) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const std::string& text : texts)
        array.push_back(gbkToUtf8(text));
    return array;
}
