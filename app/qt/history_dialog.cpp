/*
 * Lists the kept runs in a modal dialog and acts on the selected one. refill gets rows from
 * historyRows(runHistory()) into rows_ and rebuilds the tree, each item holding its index into
 * rows_ under kRowRole. It then reselects a run by name and calls updateButtons; chosen maps the
 * selected item back to its row. openRun, undoRun and openRecordFolder each start from chosen and
 * return when nothing is selected. openRun and undoRun call refill afterwards with the run name
 * they copied first, because refill replaces rows_ and any row pointer taken from it.
 */
#include "app/qt/history_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "app/core/result_view.h"
#include "app/core/window_design.h"
#include "app/qt/main_window.h"
#include "app/qt/result_dialog.h"
#include "clean/messages.h"
#include "clean/undo.h"

namespace {

// A row holds its index in rows_.
constexpr int kRowRole = Qt::UserRole;

// Builds the QString from the whole u16string by pointer and length.
QString qt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Each button belongs to the dialog and has autoDefault off, so Enter does not press whichever
// button last had focus.
QPushButton* addButton(QDialog* dialog, QHBoxLayout* buttons, const char16_t* text, const QString& name) {
    auto* button = new QPushButton(designText(text), dialog);
    button->setObjectName(name);
    button->setAutoDefault(false);
    buttons->addWidget(button);
    return button;
}

}  // namespace

HistoryDialog::HistoryDialog(QWidget* parent, const std::string& selected) : QDialog(parent) {
    setObjectName(QStringLiteral("历史"));
    setWindowTitle(designText(kHistoryTitle));
    setModal(true);
    setSizeGripEnabled(true);
    resize(kHistoryWidth, kHistoryHeight);
    setMinimumSize(kHistoryMinimumWidth, kHistoryMinimumHeight);
    auto* layout = new QVBoxLayout(this);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("历史_列表"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setTextElideMode(Qt::ElideMiddle);
    QStringList headings;
    for (const char16_t* heading : kHistoryHeadings)
        headings.append(designText(heading));
    // The column count comes from the headings, so every row's columns line up with
    // kHistoryHeadings.
    list_->setColumnCount(static_cast<int>(headings.size()));
    list_->setHeaderLabels(headings);
    layout->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    open_ = addButton(this, buttons, kOpenRunText, QStringLiteral("按钮_查看"));
    undo_ = addButton(this, buttons, kUndoRunText, QStringLiteral("按钮_撤销"));
    folder_ = addButton(this, buttons, kOpenRecordText, QStringLiteral("按钮_打开记录文件夹"));
    buttons->addStretch(1);
    QPushButton* close = addButton(this, buttons, kCloseText, QStringLiteral("按钮_关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(open_, &QPushButton::clicked, this, &HistoryDialog::openRun);
    connect(undo_, &QPushButton::clicked, this, &HistoryDialog::undoRun);
    connect(folder_, &QPushButton::clicked, this, &HistoryDialog::openRecordFolder);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &HistoryDialog::openRun);
    // Every selection change re-enables or disables the buttons through updateButtons.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &HistoryDialog::updateButtons);

    refill(selected);
    list_->setFocus();
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::refill(const std::string& selected) {
    // The wait cursor covers only reading the history, not rebuilding the list.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    rows_ = historyRows(runHistory());
    QApplication::restoreOverrideCursor();
    list_->clear();
    QList<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        QStringList columns;
        for (const std::u16string& column : rows_[i].columns)
            columns.append(qt(column));
        auto* item = new QTreeWidgetItem(columns);
        // Keeps the row's index into rows_ so that chosen can find the HistoryRow behind an item.
        item->setData(0, kRowRole, QVariant::fromValue(static_cast<qulonglong>(i)));
        // The whole tree on hover, as the column may cut it.
        item->setToolTip(historyTree, columns[historyTree]);
        items.append(item);
    }
    list_->addTopLevelItems(items);
    for (int column = 0; column < list_->columnCount(); ++column)
        if (column != historyTree && column != historyItems) list_->resizeColumnToContents(column);
    const std::size_t at = historyRowOf(rows_, selected);
    if (!items.isEmpty()) {
        // When historyRowOf gives an index past the end, the first row is chosen instead; an empty
        // list selects nothing.
        QTreeWidgetItem* current = items[static_cast<qsizetype>(at < rows_.size() ? at : 0)];
        list_->setCurrentItem(current);
        list_->scrollToItem(current);
    }
    updateButtons();
}

const HistoryRow* HistoryDialog::chosen() const {
    const QTreeWidgetItem* item = list_->currentItem();
    // A current item that is not selected counts as no choice, so the buttons go disabled.
    if (!item || !item->isSelected()) return nullptr;
    return &rows_[static_cast<std::size_t>(item->data(0, kRowRole).toULongLong())];
}

void HistoryDialog::updateButtons() {
    const HistoryRow* row = chosen();
    open_->setEnabled(row != nullptr);
    folder_->setEnabled(row != nullptr);
    // 撤销 also needs the row to be undoable; the other two buttons need only a selection.
    undo_->setEnabled(row != nullptr && row->undoable);
}

void HistoryDialog::openRun() {
    const HistoryRow* row = chosen();
    if (!row) return;
    // Copied because the refill below replaces rows_, and row would then point into the discarded
    // vector.
    const std::string name = row->runName;
    // An undo run has no result dialog: its undo text shows in a box, or the kNoRecord sentence
    // naming the run when there is no text.
    if (row->undo) {
        const std::optional<std::u16string> text = historyUndoText(name);
        showMessageBox(qt(text ? *text : windowText(gbkSentence(kNoRecord, {name}))), designText(kHistoryTitle));
        return;
    }
    std::optional<JobResult> result = historyResult(name);
    if (!result) {
        showMessageBox(qt(windowText(gbkSentence(kNoRecord, {name}))), designText(kHistoryTitle));
        // The record is gone, so the list is read again with no run asked for.
        refill({});
        return;
    }
    ResultDialog dialog(std::move(*result), this);
    dialog.exec();
    // Its undo may have taken the run back.
    refill(name);
}

void HistoryDialog::undoRun() {
    const HistoryRow* row = chosen();
    if (!row || !row->undoable) return;
    const std::string name = row->runName;
    QMessageBox question(QMessageBox::NoIcon, designText(kUndoRunText), qt(historyUndoQuestion(*row)),
                         QMessageBox::Cancel, this);
    question.setTextFormat(Qt::PlainText);
    QPushButton* yes = question.addButton(designText(kUndoRunText), QMessageBox::AcceptRole);
    // Enter keeps the run; only a click or Space on the undo button takes it back.
    question.setDefaultButton(QMessageBox::Cancel);
    question.exec();
    // Cancel, Escape or closing the box leaves clickedButton different from yes, and nothing is
    // undone.
    if (question.clickedButton() != yes) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The leading :: calls the free function, not this member of the same name.
    const UndoResult undone = ::undoRun(name);
    QApplication::restoreOverrideCursor();
    showMessageBox(qt(undoSummary(undone)), designText(kUndoRunText));
    refill(name);
}

void HistoryDialog::openRecordFolder() {
    const HistoryRow* row = chosen();
    if (!row) return;
    // A JobResult carrying only the record folder, so recordFolderNotOpened can word its message
    // from it.
    JobResult record;
    record.recordFolder = row->recordFolder;
    const QString folder = qt(windowText(record.recordFolder));
    if (!openInFileManager(folder)) showMessageBox(qt(recordFolderNotOpened(record)), designText(kOpenRecordText));
}
