/*
 * Builds the result dialog's widgets from a ResultModel and wires its buttons to the dialog's own
 * slots. Both constructors go through build(), but only the one taking a JobResult keeps that
 * result in result_, which fillFile, openRecordFolder and undo read later. File rows carry their
 * index into result_.cleaned and get their removed lines only when first expanded, through
 * fillFile on itemExpanded. Buttons that close the dialog store their choice in choice_ before
 * accept(), so the caller reads choice() once exec returns. The folder opener is a file-wide
 * pointer that openInFileManager tries before QDesktopServices.
 */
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

#include "app/core/result_view.h"
#include "app/core/window_design.h"
#include "app/qt/main_window.h"
#include "clean/undo.h"

namespace {

// A file's row holds its index in JobResult::cleaned.
constexpr int kFileRole = Qt::UserRole;

// Null means QDesktopServices opens the folder; a value set by setFolderOpener holds for every
// dialog made afterwards.
FolderOpener folderOpener = nullptr;

QString qt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QTreeWidgetItem* row(const std::u16string& text) {
    return new QTreeWidgetItem(QStringList{qt(text)});
}

// Colour and file index are both optional. A row with cleanedFile stores that index under
// kFileRole and shows an expand arrow, so fillFile can later find its file; for example,
// cleanedFile 0 makes the row read result_.cleaned[0].
QTreeWidgetItem* row(const ResultRow& model) {
    QTreeWidgetItem* item = row(model.text);
    if (model.colour)
        item->setForeground(0, QBrush(QColor(model.colour->red, model.colour->green, model.colour->blue)));
    if (model.cleanedFile) {
        item->setData(0, kFileRole, QVariant::fromValue(static_cast<qulonglong>(*model.cleanedFile)));
        // Without ShowIndicator, a file row with no children yet would have no arrow and could
        // never be expanded to trigger fillFile.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    return item;
}

QPushButton* addButton(QDialog* dialog, QHBoxLayout* buttons, const char16_t* text, const QString& name) {
    auto* button = new QPushButton(designText(text), dialog);
    button->setObjectName(name);
    // With autoDefault off, focus on a button does not make it the default, so Enter stays with 确定
    // whichever button has focus.
    button->setAutoDefault(false);
    buttons->addWidget(button);
    return button;
}

}  // namespace

void setFolderOpener(FolderOpener opener) {
    folderOpener = opener;
}

bool openInFileManager(const QString& folder) {
    return folderOpener ? folderOpener(folder) : QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// The model is made from result_, not from result, which has already been moved from by this
// point.
ResultDialog::ResultDialog(JobResult result, QWidget* parent) : QDialog(parent), result_(std::move(result)) {
    build(resultModel(result_));
}

// result_ stays default-constructed here, so what the dialog shows comes from the model alone.
ResultDialog::ResultDialog(const ResultModel& model, QWidget* parent) : QDialog(parent) {
    build(model);
}

void ResultDialog::build(const ResultModel& model) {
    setObjectName(QStringLiteral("结果"));
    setWindowTitle(designText(model.title));
    setModal(true);
    setSizeGripEnabled(true);
    resize(kResultWidth, kResultHeight);
    setMinimumSize(kResultMinimumWidth, kResultMinimumHeight);
    auto* layout = new QVBoxLayout(this);

    summary_ = new QLabel(qt(model.summary), this);
    summary_->setObjectName(QStringLiteral("结果_摘要"));
    summary_->setTextFormat(Qt::PlainText);  // paths and items may hold "<"
    summary_->setWordWrap(true);
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* summaryArea = new QScrollArea(this);
    summaryArea->setWidget(summary_);
    summaryArea->setWidgetResizable(true);
    summaryArea->setFrameShape(QFrame::NoFrame);
    // Past this height the summary scrolls, so a summary line for each of hundreds of items does
    // not grow the dialog beyond the screen.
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
    // Stretch 1 gives the list all the spare height, while the summary area takes at most its
    // maximum.
    layout->addWidget(list_, 1);
    // This is connected before any row exists, so the setExpanded calls below already fill the
    // files that open at start.
    connect(list_, &QTreeWidget::itemExpanded, this, &ResultDialog::fillFile);

    for (const ResultGroupRows& group : model.groups) {
        QTreeWidgetItem* heading = row(group.heading);
        list_->addTopLevelItem(heading);
        QList<QTreeWidgetItem*> members;
        members.reserve(static_cast<qsizetype>(group.members.size()));
        for (const ResultRow& member : group.members)
            members.append(row(member));
        heading->addChildren(members);
        heading->setExpanded(true);
        // When filesOpenAtStart is set, each file row is expanded here, which fills its lines at
        // once through fillFile; otherwise file rows stay closed until the user opens them.
        if (model.filesOpenAtStart)
            for (QTreeWidgetItem* member : members)
                if (member->data(0, kFileRole).isValid()) member->setExpanded(true);
    }

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    QPushButton* open = addButton(this, buttons, kOpenRecordText, QStringLiteral("按钮_打开记录文件夹"));
    undo_ = addButton(this, buttons, model.buttons.undoText, QStringLiteral("按钮_撤销"));
    buttons->addStretch(1);
    QPushButton* removal = addButton(this, buttons, kPreviewRemovalText, QStringLiteral("按钮_预览删除"));
    QPushButton* rename = addButton(this, buttons, kRenameText, QStringLiteral("按钮_改名"));
    QPushButton* start = addButton(this, buttons, model.buttons.startText, QStringLiteral("按钮_开始清理"));
    QPushButton* ok = addButton(this, buttons, kOkText, QStringLiteral("按钮_确定"));
    // All six buttons are made in every form; the model only shows, hides or enables them, so each
    // object name can be found in any form.
    open->setVisible(model.buttons.openRecordShown);
    undo_->setVisible(model.buttons.undoShown);
    removal->setVisible(model.buttons.previewRemovalShown);
    rename->setVisible(model.buttons.renameShown);
    start->setVisible(model.buttons.startCleaningShown);
    open->setEnabled(model.buttons.openRecordEnabled);
    undo_->setEnabled(model.buttons.undoEnabled);
    // Enter closes, as 确定 does; it never starts the real run.
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Each call returns a slot for one choice, which stores the choice before accept(); for
    // example, 预览删除 leaves choice() at previewRemoval. 确定, Enter and Escape leave it at close.
    const auto chooses = [this](ResultChoice choice) {
        return [this, choice] {
            choice_ = choice;
            accept();
        };
    };
    connect(start, &QPushButton::clicked, this, chooses(ResultChoice::startCleaning));
    connect(removal, &QPushButton::clicked, this, chooses(ResultChoice::previewRemoval));
    connect(rename, &QPushButton::clicked, this, chooses(ResultChoice::rename));
    connect(open, &QPushButton::clicked, this, &ResultDialog::openRecordFolder);
    connect(undo_, &QPushButton::clicked, this, &ResultDialog::undo);
}

ResultDialog::~ResultDialog() = default;

// Acts only on a file row's first expansion. Headings and line rows have no kFileRole index, and a
// row that already has children was filled before, so collapsing and reopening adds nothing twice.
// The index read back is the one row() stored, for example 9999 for the last of 10,000 files.
// Whether the run was an edit is passed on to resultLineRows.
void ResultDialog::fillFile(QTreeWidgetItem* item) {
    const QVariant index = item->data(0, kFileRole);
    if (!index.isValid() || item->childCount() > 0) return;
    const CleanedFile& file = result_.cleaned[static_cast<std::size_t>(index.toULongLong())];
    QList<QTreeWidgetItem*> lines;
    lines.reserve(static_cast<qsizetype>(file.lines.size()));
    for (const std::u16string& line : resultLineRows(file, result_.edit.has_value()))
        lines.append(row(line));
    item->addChildren(lines);
}

void ResultDialog::openRecordFolder() {
    // recordFolder is held in GBK, so windowText converts it before Qt gets the path.
    const QString folder = qt(windowText(result_.recordFolder));
    // A desktop without a file manager (a server's) opens nothing: the user then goes there by hand.
    if (!openInFileManager(folder)) showMessageBox(qt(recordFolderNotOpened(result_)), designText(kOpenRecordText));
}

// The undo runs on the dialog's own thread, so the wait cursor is the only sign of work until
// undoRun returns. Its message then replaces the summary.
void ResultDialog::undo() {
    const bool edit = result_.edit.has_value();
    const QString undoText = designText(edit ? kUndoEditText : kUndoText);
    QMessageBox question(QMessageBox::NoIcon, undoText, qt(undoQuestion(edit)), QMessageBox::Cancel, this);
    question.setTextFormat(Qt::PlainText);
    QPushButton* yes = question.addButton(undoText, QMessageBox::AcceptRole);
    // Enter keeps the run; only a click or Space on the undo button takes it back.
    question.setDefaultButton(QMessageBox::Cancel);
    question.exec();
    // exec returns no usable code once a button has been added, so the clicked button is compared
    // instead; Escape, Cancel or the close box all leave it other than yes.
    if (question.clickedButton() != yes) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const UndoResult undone = undoRun(result_.recordName);
    QApplication::restoreOverrideCursor();
    summary_->setText(qt(undoSummary(undone)));
    // A refusal (the tree is busy, its folder is gone) may be tried again.
    if (undone.ran) undo_->setEnabled(false);
}
