#pragma once

#include <cstddef>
#include <string_view>

// The system's own converter for code page 936, asked once per character while the tables of
// sys/codepage.cpp are built; every later conversion is a table look-up.

// False when the system offers no converter for the code page: then only ASCII is known.
bool systemGbkAvailable();

// The UTF-16 unit of one GBK character (one byte, or a lead and a trail byte), or 0 when the code page
// gives the bytes no single unit. D7 A3 → 0x795D (祝); 80 → 0x20AC.
char16_t systemGbkToUnit(std::string_view gbk);

// Writes the GBK bytes of `unit` to `out` and gives their count, or 0 when the code page has no exact
// character for it (never a "best fit" look-alike). 0x3010 (【) → A1 BE, 2.
std::size_t systemUnitToGbk(char16_t unit, char out[2]);
