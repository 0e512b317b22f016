#pragma once

#include <windows.h>

#include <vector>

#include "app/core/item_completion.h"

// The messages the item popup takes through its owner window: the gatherer has items, and the directory box
// has rested long enough to read its tree (a timer of that id).
constexpr UINT kItemsNewsMessage = WM_APP + 2;
constexpr UINT_PTR kDirectorySettledTimer = 0x7E11;

// Offers, in a list under the item box, the items the chosen tree's drop lines name that hold the piece being
// typed after the last separator; Up and Down move in it, Enter or a click takes one (completing that piece
// only), Escape or leaving the box closes it. The owner forwards its notifications: edited() on the boxes'
// EN_CHANGE, settled() on the timer, itemsArrived() on kItemsNewsMessage, listCommand() on the list's.
class ItemPopup {
public:
    ItemPopup(HWND owner, HWND directoryBox, HWND itemBox);
    ~ItemPopup();
    ItemPopup(const ItemPopup&) = delete;
    ItemPopup& operator=(const ItemPopup&) = delete;

    void directoryEdited();
    void settled();
    void itemsArrived();
    void itemsEdited();
    // A notification of the list (LBN_DBLCLK takes the item): true when it was the list's.
    bool listCommand(WPARAM wParam, LPARAM lParam);
    bool shown() const { return IsWindowVisible(list_) != FALSE; }
    HWND list() const { return list_; }

private:
    static LRESULT CALLBACK boxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    void show(const std::vector<int>& matches);
    void hide();
    void take(int row);
    void move(int step);

    HWND owner_;
    HWND directoryBox_;
    HWND itemBox_;
    HWND list_ = nullptr;
    std::vector<CompletionEntry> entries_;
    std::vector<int> shownEntries_;  // the entries the list's rows stand for
    TreeItemGatherer gatherer_;
};
