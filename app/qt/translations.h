#pragma once

// Loads Qt's own Chinese translations (qtbase_zh_CN.qm of Debian's qt6-translations-l10n, where Qt keeps its
// translations) into the application, whatever the locale: the window speaks Chinese, so its standard
// buttons read 确定 and 取消 as on Windows. False when the file is missing; Qt's English stays then.
bool installQtTranslations();
