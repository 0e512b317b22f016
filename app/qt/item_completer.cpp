/*
 * Offers completions under the item box from the items gathered in the background for the tree
 * that the directory box names. Edits to the directory box restart a single-shot timer, and only
 * its timeout calls refresh, which passes the box's text to the gatherer. The callback given to
 * the gatherer queues takeItems onto this object's thread, where the model is rebuilt from
 * completionEntries. Each user edit of the item box calls offer, which filters by the last piece
 * of the text, and choosing an entry calls complete, which replaces that piece. An event filter on
 * the popup lets presses outside it still reach the window.
 */
#include "app/qt/item_completer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTimer>

#include "app/core/window_core.h"

namespace {

// The completer matches on this role and emits its text on activation, while the popup shows the
// display role, so a row can show more than the name it inserts.
constexpr int kNameRole = Qt::UserRole + 1;
// How long the directory box must rest before its tree is read: each key typed would start a walk otherwise.
constexpr int kSettleMs = 400;

// A view of the QString's own UTF-16 buffer, not a copy: it stays valid only while that QString
// lives unchanged, so each caller passes it on within the same expression.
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
    // Matching is on the name role, case-sensitive, anywhere in the name: the piece "ab" offers
    // both "abc" and "xabc", but not "Abc".
    completer_->setCompletionRole(kNameRole);
    completer_->setCaseSensitivity(Qt::CaseSensitive);
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setMaxVisibleItems(12);
    // Installed after the completer's own filter, so it sees the popup's events first.
    completer_->popup()->installEventFilter(this);
    // qOverload selects the activated(QString) signal, which carries the name-role text that
    // complete splices in.
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, &ItemCompleter::complete);
    // textEdited fires only for user edits, so the setText in complete does not reopen the list on
    // the text it has just inserted.
    connect(itemBox_, &QLineEdit::textEdited, this, &ItemCompleter::offer);
    auto* settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(kSettleMs);
    // Each change restarts the timer, so refresh runs once, kSettleMs after the last keystroke.
    connect(directoryBox_, &QLineEdit::textChanged, settle, qOverload<>(&QTimer::start));
    connect(settle, &QTimer::timeout, this, &ItemCompleter::refresh);
    // The text already in the box raised no change signal, so the first gathering is started here.
    refresh();
}

void ItemCompleter::refresh() {
    gatherer_.gather(textOf(directoryBox_->text()), programFolder());
}

bool ItemCompleter::closeList() {
    if (!completer_->popup()->isVisible()) return false;
    completer_->popup()->hide();
    return true;
}

bool ItemCompleter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != completer_->popup() || event->type() != QEvent::MouseButtonPress) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPoint at = press->globalPosition().toPoint();
    // A press inside the popup is a choice in the list and is left to the completer.
    if (completer_->popup()->rect().contains(completer_->popup()->mapFromGlobal(at))) return false;
    // The popup holds the mouse while it is open; the press closed it, and the completer would eat it.
    completer_->popup()->hide();
    QWidget* top = itemBox_->window();
    // childAt gives the deepest child widget under the press, in coordinates of the item box's
    // top-level window.
    QWidget* target = top->childAt(top->mapFromGlobal(at));
    // Returning true still swallows the press: presses on nothing, on disabled widgets or with
    // other buttons only close the list.
    if (!target || !target->isEnabled() || press->button() != Qt::LeftButton) return true;
    if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->click();
    } else if (target->focusPolicy() & Qt::ClickFocus) {
        target->setFocus(Qt::MouseFocusReason);
    }
    return true;
}

void ItemCompleter::takeItems() {
    const auto items = gatherer_.take();
    // When take yields nothing, the current list of entries stays as it is.
    if (!items) return;
    // Cleared first, so no entry of the previous tree survives into the new list.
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
    // An empty piece, such as text that ends right after a separator, offers nothing.
    if (piece.text.empty()) {
        completer_->popup()->hide();
        return;
    }
    completer_->setCompletionPrefix(QString::fromStdU16String(std::u16string(piece.text)));
    // With no matches the popup is hidden rather than shown empty.
    if (completer_->completionCount() == 0) {
        completer_->popup()->hide();
        return;
    }
    completer_->complete();
}

void ItemCompleter::complete(const QString& item) {
    // withLastPiece keeps the earlier pieces and swaps only the one being typed for the chosen
    // name.
    itemBox_->setText(QString::fromStdU16String(withLastPiece(textOf(itemBox_->text()), textOf(item))));
}
