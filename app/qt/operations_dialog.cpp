/*
 * Builds the operations dialog from operationsControls and serves as its own WindowShell for a
 * second WindowRun, which disables the controls marked disabledDuringRun while its run goes on.
 * The chooser selects an operation, and showOperation shows or hides the two input rows and the
 * execute button to match that operation's design. The preview and execute buttons start the run,
 * which asks job for the request built from the chooser, the directory box and the two boxes.
 * Results return through showResult, showFound or showChecked, each in a modal ResultDialog; a
 * check result can lead on to a removal preview or a prefilled rename.
 */
#include "app/qt/operations_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <limits>
#include <utility>

#include "app/core/result_view.h"
#include "app/core/window_design.h"
#include "app/qt/main_window.h"
#include "app/qt/result_dialog.h"

namespace {

QString qtText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string u16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// Label, hint and progress kinds all become plain-text labels; only a hint gets the teal text
// colour.
QWidget* makeControl(QWidget* parent, const OperationsControl& design) {
    switch (design.kind) {
        case OperationsControlKind::label:
        case OperationsControlKind::hint:
        case OperationsControlKind::progress: {
            auto* label = new QLabel(designText(design.text), parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (design.kind == OperationsControlKind::hint) {
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, QColor(kTeal.red, kTeal.green, kTeal.blue));
                label->setPalette(palette);
            }
            return label;
        }
        case OperationsControlKind::editBox: {
            auto* box = new QLineEdit(parent);
            // Raises Qt's default limit of 32767 characters, so long input is not cut.
            box->setMaxLength(std::numeric_limits<int>::max());
            return box;
        }
        case OperationsControlKind::chooser: {
            auto* chooser = new QComboBox(parent);
            // Entries follow operationDesigns order, so chooser index i means
            // operationDesigns()[i], as operation() relies on.
            for (const OperationDesign& operation : operationDesigns())
                chooser->addItem(designText(operation.name));
            return chooser;
        }
        case OperationsControlKind::pushButton: {
            auto* button = new QPushButton(designText(design.text), parent);
            // Enter starts nothing: a run is a click.
            button->setAutoDefault(false);
            button->setDefault(false);
            return button;
        }
    }
    return nullptr;
}

// The ids of the controls the run disables while it goes on, in table order.
std::vector<int> runControls() {
    std::vector<int> ids;
    for (const OperationsControl& control : operationsControls())
        if (control.disabledDuringRun) ids.push_back(control.id);
    return ids;
}

}  // namespace

OperationsDialog::OperationsDialog(const QString& directory, QWidget* parent)
    : QDialog(parent), run_(new WindowRun(static_cast<WindowShell&>(*this), programFolder(), runControls(), 0)) {
    setObjectName(QStringLiteral("更多操作"));
    setWindowTitle(designText(kOperationsTitle));
    // Modal, so the main window takes no input while the dialog is open.
    setModal(true);
    setFixedSize(kOperationsWidth, kOperationsHeight);
    for (const OperationsControl& design : operationsControls()) {
        QWidget* widget = makeControl(this, design);
        widget->setObjectName(designText(design.name));
        widget->setGeometry(design.x, design.y, design.width, design.height);
        controls_[design.id] = widget;
    }
    // map::at throws std::out_of_range when the table lacks the id.
    chooser_ = static_cast<QComboBox*>(controls_.at(operations_id::选择框_操作));
    progress_ = static_cast<QLabel*>(controls_.at(operations_id::标签_进度));
    // Starts with the directory passed in, which the main window takes from its 编辑框1.
    static_cast<QLineEdit*>(controls_.at(operations_id::编辑框_目录))->setText(directory);
    // Every change of operation reshapes the rows through showOperation.
    connect(chooser_, &QComboBox::currentIndexChanged, this, &OperationsDialog::showOperation);
    connect(static_cast<QPushButton*>(controls_.at(operations_id::按钮_操作预览)), &QPushButton::clicked, this,
            [this] { run_->start(true); });
    connect(static_cast<QPushButton*>(controls_.at(operations_id::按钮_操作执行)), &QPushButton::clicked, this,
            [this] { run_->start(false); });
    connect(static_cast<QPushButton*>(controls_.at(operations_id::按钮_操作关闭)), &QPushButton::clicked, this,
            &OperationsDialog::reject);
    // Called once here so the rows match the initial selection before any change.
    showOperation();
}

OperationsDialog::~OperationsDialog() = default;

Operation OperationsDialog::operation() const {
    // currentIndex is -1 for an empty chooser; it is clamped to 0.
    const int index = std::max(0, chooser_->currentIndex());
    return operationDesigns()[static_cast<std::size_t>(index)].operation;
}

void OperationsDialog::showOperation() {
    const OperationDesign& design = operationDesign(operation());
    // Each row holds the ids of a caption label, an edit box and a hint label.
    const int rows[2][3] = {{operations_id::标签_框1, operations_id::编辑框_框1, operations_id::标签_框1提示},
                            {operations_id::标签_框2, operations_id::编辑框_框2, operations_id::标签_框2提示}};
    for (std::size_t i = 0; i < 2; ++i) {
        const OperationBox& box = design.boxes[i];
        // A null caption hides the whole row and clears its texts: an operation with a single box
        // has a null second caption, so only the first row shows.
        const bool shown = box.caption != nullptr;
        static_cast<QLabel*>(controls_.at(rows[i][0]))->setText(shown ? designText(box.caption) : QString());
        static_cast<QLabel*>(controls_.at(rows[i][2]))->setText(shown ? designText(box.hint) : QString());
        for (const int id : rows[i])
            controls_.at(id)->setVisible(shown);
    }
    // The execute button shows only for operations that write; preview stays for all.
    controls_.at(operations_id::按钮_操作执行)->setVisible(design.writes);
}

void OperationsDialog::reject() {
    // During a run the close waits for it: it is asked to stop, and closeNow() comes when it has.
    if (!run_->mayCloseNow()) return;
    // Closes an open result dialog first, ending its exec loop.
    if (resultDialog_) resultDialog_->reject();
    QDialog::reject();
}

std::variant<WindowJob, InputProblem> OperationsDialog::job(bool dryRun, const std::filesystem::path& programDir) {
    OperationInput input;
    input.operation = operation();
    // The directory comes from the dialog's own box, through boxText.
    input.directory = boxText(true);
    input.boxes[0] = u16(static_cast<QLineEdit*>(controls_.at(operations_id::编辑框_框1))->text());
    input.boxes[1] = u16(static_cast<QLineEdit*>(controls_.at(operations_id::编辑框_框2))->text());
    return operationJob(operationRequest(input, dryRun, programDir));
}

// The flag is ignored: this dialog has one directory box.
std::u16string OperationsDialog::boxText(bool) {
    return u16(static_cast<QLineEdit*>(controls_.at(operations_id::编辑框_目录))->text());
}

void OperationsDialog::enableControl(int id, bool enabled) {
    const auto found = controls_.find(id);
    // Ids not in this dialog are ignored.
    if (found != controls_.end()) found->second->setEnabled(enabled);
}

void OperationsDialog::setStatusText(std::u16string_view text) {
    progress_->setText(qtText(text));
}

void OperationsDialog::showMessage(std::u16string_view text, std::u16string_view caption) {
    showMessageBox(qtText(text), qtText(caption));
}

bool OperationsDialog::showResult(JobResult result) {
    ResultDialog dialog(std::move(result), this);
    resultDialog_ = &dialog;
    dialog.exec();
    // Tells the run whether the user chose to start cleaning from the result.
    return dialog.startCleaningChosen();
}

void OperationsDialog::showFound(FindResult result) {
    // Find results are only shown; nothing follows from the choice.
    ResultDialog dialog(resultModel(result), this);
    resultDialog_ = &dialog;
    dialog.exec();
}

void OperationsDialog::showChecked(CheckResult result) {
    ResultChoice choice = ResultChoice::close;
    {
        ResultDialog dialog(resultModel(result), this);
        resultDialog_ = &dialog;
        dialog.exec();
        choice = dialog.choice();
    }
    if (choice == ResultChoice::previewRemoval) {
        // The removal starts as a preview, a dry run over the jobs removalJobs builds from the
        // check.
        run_->start(true, removalJobs(result));
    } else if (choice == ResultChoice::rename) {
        // The user types the new name and previews as for any rename.
        chooser_->setCurrentIndex(static_cast<int>(operationIndex(Operation::rename)));
        auto* oldName = static_cast<QLineEdit*>(controls_.at(operations_id::编辑框_框1));
        // The old-name box gets the first of the check's missing items.
        oldName->setText(qtText(windowText(missingItems(result).front())));
        auto* newName = static_cast<QLineEdit*>(controls_.at(operations_id::编辑框_框2));
        newName->clear();
        newName->setFocus();
    }
}

void OperationsDialog::closeNow() {
    // Goes through reject, which closes the dialog once mayCloseNow allows.
    reject();
}

void OperationsDialog::wake() {
    // Queued: runs on the window's thread; dropped if the window is gone by then.
    QMetaObject::invokeMethod(
        this, [this] { run_->takeNews(); }, Qt::QueuedConnection);
}
