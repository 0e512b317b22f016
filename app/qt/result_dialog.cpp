#include "app/qt/result_dialog.h"

#include <QApplication>
#include <QBrush>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "app/qt/main_window.h"
#include "app/result_view.h"
#include "app/window_design.h"
#include "clean/undo.h"

namespace {

// A file's row holds its index in JobResult::cleaned.
constexpr int kFileRole = Qt::UserRole;
// A run this small shows every removed line at once; a bigger one opens a file at a time.
constexpr std::size_t kFilesOpenedAtStart = 10;

QString qt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QTreeWidgetItem* row(const std::u16string& text) {
    return new QTreeWidgetItem(QStringList{qt(text)});
}

QPushButton* addButton(QDialog* dialog, QHBoxLayout* buttons, const char16_t* text, const QString& name) {
    auto* button = new QPushButton(designText(text), dialog);
    button->setObjectName(name);
    button->setAutoDefault(false);
    buttons->addWidget(button);
    return button;
}

}  // namespace

ResultDialog::ResultDialog(JobResult result, QWidget* parent) : QDialog(parent), result_(std::move(result)) {
    const bool dry = result_.dryRun;
    setObjectName(QStringLiteral("结果"));
    setWindowTitle(designText(dry ? kPreviewTitle : kResultTitle));
    setModal(true);
    setSizeGripEnabled(true);
    resize(kResultWidth, kResultHeight);
    setMinimumSize(kResultMinimumWidth, kResultMinimumHeight);
    auto* layout = new QVBoxLayout(this);

    summary_ = new QLabel(qt(resultSummary(result_)), this);
    summary_->setObjectName(QStringLiteral("结果_摘要"));
    summary_->setTextFormat(Qt::PlainText);  // paths and items may hold "<"
    summary_->setWordWrap(true);
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* summaryArea = new QScrollArea(this);
    summaryArea->setWidget(summary_);
    summaryArea->setWidgetResizable(true);
    summaryArea->setFrameShape(QFrame::NoFrame);
    summaryArea->setMaximumHeight(kResultSummaryMaximumHeight);
    layout->addWidget(summaryArea);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("结果_列表"));
    list_->setHeaderHidden(true);
    list_->setColumnCount(1);
    // Rows of one height are laid out without asking each of them.
    list_->setUniformRowHeights(true);
    // A long path keeps its file name in view.
    list_->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(list_, 1);
    connect(list_, &QTreeWidget::itemExpanded, this, &ResultDialog::fillFile);

    const auto addGroup = [this](ResultGroup group) -> QTreeWidgetItem* {
        if (groupSize(result_, group) == 0) return nullptr;
        QTreeWidgetItem* item = row(groupText(result_, group));
        list_->addTopLevelItem(item);
        return item;
    };
    if (QTreeWidgetItem* group = addGroup(ResultGroup::cleaned)) {
        QList<QTreeWidgetItem*> files;
        files.reserve(static_cast<qsizetype>(result_.cleaned.size()));
        for (std::size_t i = 0; i < result_.cleaned.size(); ++i) {
            QTreeWidgetItem* file = row(cleanedFileText(result_.cleaned[i], dry));
            file->setData(0, kFileRole, QVariant::fromValue(static_cast<qulonglong>(i)));
            file->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            files.append(file);
        }
        group->addChildren(files);
        group->setExpanded(true);
        if (files.size() <= static_cast<qsizetype>(kFilesOpenedAtStart))
            for (QTreeWidgetItem* file : files)
                file->setExpanded(true);
    }
    if (QTreeWidgetItem* group = addGroup(ResultGroup::leftAlone)) {
        QList<QTreeWidgetItem*> files;
        for (const LeftAlone& file : result_.leftAlone)
            files.append(row(leftAloneFileText(file)));
        group->addChildren(files);
        group->setExpanded(true);
    }
    if (QTreeWidgetItem* group = addGroup(ResultGroup::unmatched)) {
        const QBrush red(QColor(kRed.red, kRed.green, kRed.blue));
        group->setForeground(0, red);
        for (const std::string& item : itemsWithoutMatch(result_)) {
            QTreeWidgetItem* member = row(windowText(item));
            member->setForeground(0, red);
            group->addChild(member);
        }
        group->setExpanded(true);
    }

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    QPushButton* open = addButton(this, buttons, kOpenRecordText, QStringLiteral("按钮_打开记录文件夹"));
    undo_ = addButton(this, buttons, kUndoText, QStringLiteral("按钮_撤销"));
    buttons->addStretch(1);
    QPushButton* start = addButton(this, buttons, kStartCleaningText, QStringLiteral("按钮_开始清理"));
    QPushButton* ok = addButton(this, buttons, kOkText, QStringLiteral("按钮_确定"));
    // A preview has no record to open or take back; only a preview offers the real run.
    open->setVisible(!dry);
    undo_->setVisible(!dry);
    start->setVisible(dry);
    open->setEnabled(!result_.recordFolder.empty());
    undo_->setEnabled(!result_.recordName.empty());
    // Enter closes, as 确定 does; it never starts the real run.
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(start, &QPushButton::clicked, this, [this] {
        startCleaning_ = true;
        accept();
    });
    connect(open, &QPushButton::clicked, this, &ResultDialog::openRecordFolder);
    connect(undo_, &QPushButton::clicked, this, &ResultDialog::undo);
}

ResultDialog::~ResultDialog() = default;

void ResultDialog::fillFile(QTreeWidgetItem* item) {
    const QVariant index = item->data(0, kFileRole);
    if (!index.isValid() || item->childCount() > 0) return;
    const CleanedFile& file = result_.cleaned[static_cast<std::size_t>(index.toULongLong())];
    QList<QTreeWidgetItem*> lines;
    lines.reserve(static_cast<qsizetype>(file.lines.size()));
    for (const RemovedLine& line : file.lines)
        lines.append(row(removedLineText(line)));
    item->addChildren(lines);
}

void ResultDialog::openRecordFolder() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(qt(windowText(result_.recordFolder))));
}

void ResultDialog::undo() {
    QMessageBox question(QMessageBox::NoIcon, designText(kUndoText), qt(undoQuestion()), QMessageBox::Cancel, this);
    question.setTextFormat(Qt::PlainText);
    QPushButton* yes = question.addButton(designText(kUndoText), QMessageBox::AcceptRole);
    // Enter keeps the run; only a click or Space on the undo button takes it back.
    question.setDefaultButton(QMessageBox::Cancel);
    question.exec();
    if (question.clickedButton() != yes) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const UndoResult undone = undoRun(result_.recordName);
    QApplication::restoreOverrideCursor();
    summary_->setText(qt(undoSummary(undone)));
    // A refusal (the tree is busy, its folder is gone) may be tried again.
    if (undone.ran) undo_->setEnabled(false);
}
