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
