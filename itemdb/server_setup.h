#pragma once

#include <string>
#include <string_view>

// The values of the server's own setup file (Mir200/!Setup.txt, GBK "Key=Value" lines under [sections]) that
// tell how it reads its drop tables.

// The gold name the classic engines build in: 金币 (GBK).
constexpr std::string_view kDefaultGoldName = "\xBD\xF0\xB1\xD2";

// The value of the first `GoldName=` line of the setup file's bytes (the key's letter case aside, blanks around
// key and value trimmed), or kDefaultGoldName when there is none or it is empty.
// "[Setup]\r\nGoldName=Gold\r\n" → "Gold"; "" → "金币".
std::string goldNameOf(std::string_view setupBytes);

// Whether a drop line's item is the gold, which the server knows by name and no item table lists: equal to
// `goldName` with ASCII letters compared without case. ("GOLD", "Gold") → true.
bool isGoldName(std::string_view item, std::string_view goldName);

// Whether a gold line's amount drops gold: a kill drops between C div 2 and C div 2 + C - 1, so only a whole
// number of 2 or more gives any. "" (none), "1", "0", "x5" → false; "2", "0500" → true.
bool goldAmountDrops(std::string_view amount);
