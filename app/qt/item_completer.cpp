#include "app/qt/item_completer.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>

#include "app/core/window_core.h"

namespace {

constexpr int kNameRole = Qt::UserRole + 1;
// How long the directory box must rest before its tree is read: each key typed would start a walk otherwise.
constexpr int kSettleMs = 400;

std::u16string_view textOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

ItemCompleter::ItemCompleter(QLineEdit* directoryBox, QLineEdit* itemBox, QObject* parent)
    : QObject(parent),
      directoryBox_(directoryBox),
      itemBox_(itemBox),
      model_(new QStandardItemModel(this)),
      completer_(new QCompleter(model_, this)),
      gatherer_([this] { QMetaObject::invokeMethod(this, &ItemCompleter::takeItems, Qt::QueuedConnection); }) {
    completer_->setWidget(itemBox_);
    completer_->setCompletionRole(kNameRole);
    completer_->setCaseSensitivity(Qt::CaseSensitive);
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setMaxVisibleItems(12);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, &ItemCompleter::complete);
    connect(itemBox_, &QLineEdit::textEdited, this, &ItemCompleter::offer);
    auto* settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(kSettleMs);
    connect(directoryBox_, &QLineEdit::textChanged, settle, qOverload<>(&QTimer::start));
    connect(settle, &QTimer::timeout, this, &ItemCompleter::refresh);
    refresh();
}

void ItemCompleter::refresh() {
    gatherer_.gather(textOf(directoryBox_->text()), programFolder());
}

void ItemCompleter::takeItems() {
    const auto items = gatherer_.take();
    if (!items) return;
    model_->clear();
    for (const CompletionEntry& entry : completionEntries(*items)) {
        auto* row = new QStandardItem(QString::fromStdU16String(entry.shown));
        row->setData(QString::fromStdU16String(entry.name), kNameRole);
        row->setEditable(false);
        model_->appendRow(row);
    }
}

void ItemCompleter::offer() {
    const ItemPiece piece = lastItemPiece(textOf(itemBox_->text()));
    if (piece.text.empty()) {
        completer_->popup()->hide();
        return;
    }
    completer_->setCompletionPrefix(QString::fromStdU16String(std::u16string(piece.text)));
    if (completer_->completionCount() == 0) {
        completer_->popup()->hide();
        return;
    }
    completer_->complete();
}

void ItemCompleter::complete(const QString& item) {
    itemBox_->setText(QString::fromStdU16String(withLastPiece(textOf(itemBox_->text()), textOf(item))));
}
