#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clean/item_lookup.h"
#include "clean/start.h"
#include "text/text_buffer.h"

// Cleans one drop file in place. It is read once and decoded (UTF-8 with or without EF BB BF, UTF-16 with
// a mark, or UTF-16 that the Unicode test found and that holds 00, all to GBK; one holding a character GBK
// lacks is left alone rather than given a "?"); TABs become spaces and
// runs of blanks collapse (collapseBlanks); each line, ended by CR LF, LF or a lone CR, is dropped when
// its second field is a listed item (isListedItem), and kept otherwise with its own line end. A last line
// without an end gains the end of the line before it, or CR LF when it is the only line ("" → CR LF).
// New bytes equal to the old ones are not written. `source` and `output` are the walk's buffers, reused
// from file to file. In a dry run nothing is written and the observer hears of the file and its lines.
// Gives nothing when the file is clean now, or why it was left exactly as it was.
std::optional<LeftAloneReason> rewriteDropFile(std::string_view path, TextBuffer& source, TextBuffer& output,
                                               const ItemLookup& keys, const JobOptions& options = {});

// The rewrite of one drop file's bytes in memory, as rewriteDropFile does it: decoded, blanks collapsed,
// the lines of listed items dropped, the rest kept with their own line ends. Gives why the file must be left
// exactly as it was, or nothing and `output` holding the new bytes (equal to `raw` when nothing changes).
// `dropped`, when given, gains each dropped line, blanks collapsed and without its end.
// "1/100 祝福油" CR LF "1/50 苹果" with 【祝福油】 listed → "1/50 苹果" CR LF; FF FE 00 D8 → badUtf16.
std::optional<LeftAloneReason> cleanDropText(std::string_view raw, const ItemLookup& keys, TextBuffer& output,
                                             std::vector<std::string>* dropped = nullptr);

// The blanks rule: each TAB becomes a space, then a maximal run of n spaces becomes
// f2(f3(f4(f5(f5(n))))) spaces, fk(n) = n / k + n % k, exactly as replacing five, five, four, three and
// two spaces by one, each over the whole text, would leave it. 1..178 → 1, 179 → 2, 180 → 1, 779 → 3.
std::string collapseBlanks(std::string_view text);

// The second member of splitAt(line, " "), without copying, or nothing when there are fewer than two.
// "1/100 祝福油" → 祝福油; " 1/100 祝福油" → 1/100; "1/100 " → nothing; a space after a lead byte
// (B0 20) belongs to its character and splits nothing.
std::optional<std::string_view> secondField(std::string_view line);
