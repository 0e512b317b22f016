#pragma once

#include <QObject>

#include "app/core/item_completion.h"

class QCompleter;
class QLineEdit;
class QStandardItemModel;

// Offers, under the item box, the items the chosen tree's drop lines name, for the piece being typed after the
// last separator; the tree's items are gathered in the background whenever the directory box settles.
class ItemCompleter : public QObject {
    Q_OBJECT
public:
    ItemCompleter(QLineEdit* directoryBox, QLineEdit* itemBox, QObject* parent);

    // Gathers the items of the tree the directory box names now.
    void refresh();
    // Closes the list when it is open: true when it was (Escape is then the list's, not the window's).
    bool closeList();

protected:
    // A press outside the open list closes it and still does what it presses: the list never eats a click.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void offer();
    void takeItems();
    void complete(const QString& item);

    QLineEdit* directoryBox_;
    QLineEdit* itemBox_;
    QStandardItemModel* model_;
    QCompleter* completer_;
    TreeItemGatherer gatherer_;
};
