/*
 * Builds the main window from the design table and serves as the WindowShell through which
 * WindowRun drives a run. The constructor creates one widget per ControlDesign, stores each in
 * controls_ by id, chains the tab stops, connects the buttons to startJob, stop, the folder
 * picker, the history and the operations window, and restores the last inputs from QSettings.
 * WindowRun then calls back through the shell overrides to read the boxes, enable controls, set
 * status text, ask questions and show results, while wake queues takeNews onto the window's
 * thread. Pane 0 shows either the interrupted-run notice, tracked by noticeRun_, or a run's status
 * text.
 */
#include "app/qt/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStringView>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include "app/core/history_view.h"
#include "app/core/main_window.h"
#include "app/core/result_view.h"
#include "app/core/window_design.h"
#include "app/qt/history_dialog.h"
#include "app/qt/item_completer.h"
#include "app/qt/operations_dialog.h"
#include "app/qt/result_dialog.h"
#include "clean/messages.h"
#include "clean/undo.h"

namespace {

// When null, pickFolder falls back to QFileDialog::getExistingDirectory.
FolderPicker folderPicker = nullptr;

QString qtText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QColor qtColour(DesignColour colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

// Only WindowText is changed, so the design colour applies to the text of a label or check box and
// not to its background.
void setTextColour(QWidget* widget, DesignColour colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, qtColour(colour));
    widget->setPalette(palette);
}

// The same design text serves as both organisation and application name, so every call opens the
// same settings store.
QSettings userSettings() {
    return QSettings(designText(kSettingsName), designText(kSettingsName));
}

QWidget* addLabel(QWidget* parent, const ControlDesign& design) {
    auto* label = new QLabel(designText(design.text), parent);
    label->setTextFormat(Qt::PlainText);  // "|" and "#" are plain characters, never markup
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setFocusPolicy(Qt::NoFocus);
    setTextColour(label, design.colour);
    return label;
}

QWidget* addEditBox(QWidget* parent, const ControlDesign& design) {
    auto* box = new QLineEdit(parent);
    // Qt stops at 32767 characters by default; a long item list must not be cut silently.
    box->setMaxLength(std::numeric_limits<int>::max());
    box->setText(designText(design.text));
    // A selection stays invisible while the box does not have the focus.
    QPalette palette = box->palette();
    // The inactive highlight takes the box's own base and text colours, so a selection looks like
    // plain text while focus is elsewhere.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Inactive, QPalette::Text));
    box->setPalette(palette);
    return box;
}

QWidget* addButton(QWidget* parent, const ControlDesign& design) {
    auto* button = new QPushButton(designText(design.text), parent);
    // Not a default button: Enter starts nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QWidget* addCheckBox(QWidget* parent, const ControlDesign& design) {
    auto* box = new QCheckBox(designText(design.text), parent);
    box->setChecked(design.checkedAtStart);
    setTextColour(box, design.colour);
    return box;
}

// Each pane sits at its design's left edge within the bar and takes the bar's design height.
QLabel* addPane(QWidget* bar, const PaneDesign& design, int height) {
    auto* pane = new QLabel(designText(design.text), bar);
    pane->setGeometry(design.left, 0, design.width, height);
    // Fixed, so that a new text asks the bar for no new layout: the job sets one after every drop file.
    pane->setFixedSize(pane->size());
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setLineWidth(1);
    pane->setTextFormat(Qt::PlainText);
    pane->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pane->setIndent(2);
    pane->setWordWrap(false);
    return pane;
}

// The panes are filled in paneDesigns order; panes_[0] later carries the notice or a run's status.
QWidget* addStatusBar(QWidget* parent, const ControlDesign& design, QLabel* (&panes)[2]) {
    // Docked by hand: the client area never changes size, so the bottom strip is fixed too.
    auto* bar = new QStatusBar(parent);
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i)
        panes[i] = addPane(bar, paneDesigns()[static_cast<std::size_t>(i)], design.height);
    return bar;
}

// The caret at the end of a filled box, nothing selected: typing goes after the text, never into it.
void putCaretAtEnd(QLineEdit* box) {
    box->deselect();
    // Setting the position to the text's length puts the caret after its last character: for
    // "D:\data", the length 7 gives position 7.
    box->setCursorPosition(static_cast<int>(box->text().size()));
}

}  // namespace

// Outside the anonymous namespace: the macro declares the resource's global initialiser.
static void initResources() {
    Q_INIT_RESOURCE(velmora);
}

void setFolderPicker(FolderPicker picker) {
    folderPicker = picker;
}

MainWindow::MainWindow() : run_(new WindowRun(static_cast<WindowShell&>(*this), programFolder())) {
    // Runs before setWindowIcon, which reads the icon from the resource path.
    initResources();
    setWindowTitle(designText(kWindowTitle));
    setWindowIcon(QIcon(QStringLiteral(":/velmora.png")));
    // Only minimise and close buttons are requested, matching the fixed size set next.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setAcceptDrops(true);

    // The window background takes the button face colour; autoFillBackground makes the widget
    // paint it.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    QWidget* lastTabStop = nullptr;
    for (const ControlDesign& design : controlDesigns()) {
        QWidget* widget = nullptr;
        switch (design.kind) {
            case ControlKind::label:
                widget = addLabel(this, design);
                break;
            case ControlKind::editBox:
                widget = addEditBox(this, design);
                break;
            case ControlKind::pushButton:
                widget = addButton(this, design);
                break;
            case ControlKind::checkBox:
                widget = addCheckBox(this, design);
                break;
            case ControlKind::statusBar:
                widget = addStatusBar(this, design, panes_);
                break;
        }
        widget->setObjectName(designText(design.name));
        widget->setGeometry(design.x, design.y, design.width, design.height);
        // A fontPixelSize of zero or less leaves the window's font in place.
        if (design.fontPixelSize > 0) {
            // Starts from the window's font and resets weight, italic, underline and strike-out,
            // so only the pixel size differs.
            QFont own = font();
            own.setPixelSize(design.fontPixelSize);
            own.setWeight(QFont::Normal);
            own.setItalic(false);
            own.setUnderline(false);
            own.setStrikeOut(false);
            widget->setFont(own);
        }
        // Buttons and check boxes that are not tab stops take focus only by click; other kinds
        // keep their own policy.
        if (design.kind == ControlKind::pushButton || design.kind == ControlKind::checkBox)
            widget->setFocusPolicy(design.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        // Tab order follows the table order of the tab stops, each chained after the previous one.
        if (design.tabStop) {
            if (lastTabStop) setTabOrder(lastTabStop, widget);
            lastTabStop = widget;
        }
        // Keyed by design id; a later design with the same id would replace the earlier entry.
        controls_[design.id] = widget;
    }
    // map::at throws std::out_of_range when the table has no such id.
    编辑框1_ = static_cast<QLineEdit*>(controls_.at(control_id::编辑框1));
    编辑框2_ = static_cast<QLineEdit*>(controls_.at(control_id::编辑框2));
    按钮1_ = static_cast<QPushButton*>(controls_.at(control_id::按钮1));
    选择框1_ = static_cast<QCheckBox*>(controls_.at(control_id::选择框1));
    // false starts a real run; the preview button below passes true for a dry run.
    connect(按钮1_, &QPushButton::clicked, this, [this] { startJob(false); });
    connect(static_cast<QPushButton*>(controls_.at(control_id::按钮_预览)), &QPushButton::clicked, this,
            [this] { startJob(true); });
    // Works only while a run goes on.
    controls_.at(control_id::按钮_停止)->setEnabled(false);
    connect(static_cast<QPushButton*>(controls_.at(control_id::按钮_停止)), &QPushButton::clicked, this,
            [this] { run_->stop(); });
    connect(static_cast<QPushButton*>(controls_.at(control_id::按钮_浏览)), &QPushButton::clicked, this,
            &MainWindow::pickFolder);
    connect(static_cast<QPushButton*>(controls_.at(control_id::按钮_历史记录)), &QPushButton::clicked, this,
            [this] { openHistory(noticeRun_); });
    connect(static_cast<QPushButton*>(controls_.at(control_id::按钮_更多操作)), &QPushButton::clicked, this,
            &MainWindow::openOperations);
    // Watched so that a click on the notice pane can open the history.
    panes_[0]->installEventFilter(this);

    // The last run's inputs; the design's texts stand until there was one.
    const QSettings settings = userSettings();
    // An absent key gives an invalid QVariant, which leaves the design's text in place.
    const QVariant directory = settings.value(designText(kDirectorySetting));
    const QVariant items = settings.value(designText(kItemsSetting));
    const QVariant keepFormat = settings.value(designText(kKeepFormatSetting));
    if (directory.isValid()) 编辑框1_->setText(directory.toString());
    if (items.isValid()) 编辑框2_->setText(items.toString());
    // rememberInputs stores "1" or "0"; any other stored value leaves the box unticked.
    if (keepFormat.isValid()) 选择框1_->setChecked(keepFormat.toString() == QStringLiteral("1"));
    for (QLineEdit* box : {编辑框1_, 编辑框2_}) {
        putCaretAtEnd(box);
        // Each box's drag events pass through eventFilter first, so address drags go to the
        // window.
        box->installEventFilter(this);
    }
    编辑框1_->setFocus();
    // Built after the boxes are filled, so its first gathering reads the restored directory.
    itemCompleter_ = new ItemCompleter(编辑框1_, 编辑框2_, this);
    showNotice();

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With the item list open, Escape closes the list only, as in the Win32 window.
    connect(escape, &QShortcut::activated, this, [this] {
        // When closeList returns true, Escape was used up by the list and the window stays open.
        if (!itemCompleter_->closeList()) close();
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::placeCentred() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, the window keeps its position.
    if (!screen) return;
    const QRect full = screen->geometry();  // the full screen, not its work area
    const WindowPosition at = centredPosition(full.width(), full.height());
    move(at.left, at.top);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // While WindowRun refuses, the close is ignored and the window stays.
    if (!run_->mayCloseNow()) {
        event->ignore();
        return;
    }
    // The QPointers are null once a dialog has gone; reject ends that dialog's exec loop so the
    // method that opened it can return.
    if (resultDialog_) resultDialog_->reject();
    if (historyDialog_) historyDialog_->reject();
    // A run there is asked to stop; that window closes once it has.
    if (operationsDialog_) operationsDialog_->reject();
    QWidget::closeEvent(event);
}

QString MainWindow::droppedFolder(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        // cleanPath drops "." and ".." parts and a trailing separator: "/a/b/../c/" becomes
        // "/a/c".
        const QString path = QDir::cleanPath(url.toLocalFile());
        // The first local URL that is a directory wins; files and remote URLs are skipped.
        if (QFileInfo(path).isDir()) return QDir::toNativeSeparators(path);
    }
    return {};
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Enter uses the same test as move, so a drag is accepted or refused from its very first
    // event.
    dragMoveEvent(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    // A disabled 编辑框1 refuses every drag.
    if (编辑框1_->isEnabled() && !droppedFolder(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString folder = droppedFolder(event->mimeData());
    // Both checks are repeated at the drop, since the drag's state may have changed after the last
    // move.
    if (folder.isEmpty() || !编辑框1_->isEnabled()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    fillDirectory(folder);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panes_[0]) {
        // Only a release while a run is named opens the history; the event still goes on to the
        // label.
        if (event->type() == QEvent::MouseButtonRelease && !noticeRun_.empty()) openHistory(noticeRun_);
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        // Addresses (what a file manager drags) are the window's: a folder fills 编辑框1, anything else is
        // refused rather than pasted into a box as text. Plain text dragged from elsewhere stays the box's.
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // Without URLs the event goes on to the box, which handles plain text itself.
            if (!static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) break;
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
            // True even when refused, so the box never pastes an address as text.
            return true;
        case QEvent::Drop:
            if (!static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) break;
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::fillDirectory(const QString& directory) {
    // A disabled box ignores the fill, whether it comes from a drop or from the picker.
    if (!编辑框1_->isEnabled()) return;
    编辑框1_->setText(directory);
    putCaretAtEnd(编辑框1_);
    编辑框1_->setFocus();
}

void MainWindow::pickFolder() {
    const QString text = 编辑框1_->text();
    // A relative directory names a folder below the program's, as a run takes it.
    const std::filesystem::path folder = folderTyped(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())),
        programFolder());
    const QString typed = QString::fromStdU16String(folder.u16string());
    // The picker opens at the typed folder when it exists, else at the home directory.
    const QString start = !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : QDir::homePath();
    const QString chosen = folderPicker ? folderPicker(this, start)
                                        : QFileDialog::getExistingDirectory(this, designText(kPickerTitle), start);
    // An empty result means the picker was cancelled, and the box keeps its text.
    if (!chosen.isEmpty()) fillDirectory(QDir::toNativeSeparators(chosen));
}

void MainWindow::openHistory(const std::string& selected) {
    if (run_->running()) return;
    HistoryDialog dialog(this, selected);
    // The QPointer turns null when the dialog is destroyed at the end of this scope, so closeEvent
    // never reaches a dead dialog.
    historyDialog_ = &dialog;
    // exec blocks in a nested event loop until the dialog closes.
    dialog.exec();
    // An undo there may have taken the named run back.
    if (!noticeRun_.empty()) showNotice();
}

void MainWindow::openOperations() {
    if (run_->running()) return;
    OperationsDialog dialog(编辑框1_->text(), this);
    operationsDialog_ = &dialog;
    dialog.exec();
    // An edit there may have been taken back from the history, or left a run interrupted.
    showNotice();
}

void MainWindow::showNotice() {
    const std::optional<RunHistoryEntry> last = lastRunIfInterrupted();
    if (last) {
        // The run's manifest name is kept so a click on the pane opens the history on that run.
        noticeRun_ = last->manifest.name;
        panes_[0]->setText(qtText(interruptedNotice(*last)));
        panes_[0]->setToolTip(qtText(windowText(gbkSentence(kNoticeTip))));
        panes_[0]->setCursor(Qt::PointingHandCursor);
        return;
    }
    // With no notice now or before, the pane is left alone, so a run's text in it stays.
    if (noticeRun_.empty()) return;
    noticeRun_.clear();
    // Pane 0 returns to its design text once the notice goes.
    panes_[0]->setText(designText(paneDesigns()[0].text));
    panes_[0]->setToolTip({});
    panes_[0]->unsetCursor();
}

void MainWindow::startJob(bool dryRun) {
    if (run_->running()) return;
    // Remembered before start, since disabling the focused control clears the focus; enableControl
    // gives it back.
    focusBeforeRun_ = QApplication::focusWidget();
    run_->start(dryRun);
}

void MainWindow::enableControl(int id, bool enabled) {
    const auto found = controls_.find(id);
    // Ids not present in the window are ignored.
    if (found == controls_.end()) return;
    found->second->setEnabled(enabled);
    // Disabling the focused control cleared the focus; it comes back with the control.
    if (enabled && found->second == focusBeforeRun_) found->second->setFocus();
}

bool MainWindow::ticked(int id) {
    const auto found = controls_.find(id);
    // An id that is missing or not a check box reads as unticked.
    const auto* box = found == controls_.end() ? nullptr : qobject_cast<QCheckBox*>(found->second);
    return box && box->isChecked();
}

void MainWindow::rememberInputs() {
    QSettings settings = userSettings();
    settings.setValue(designText(kDirectorySetting), 编辑框1_->text());
    settings.setValue(designText(kItemsSetting), 编辑框2_->text());
    // Stored as "1" or "0", the form the constructor reads back.
    settings.setValue(designText(kKeepFormatSetting),
                      选择框1_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

bool MainWindow::showResult(JobResult result) {
    ResultDialog dialog(std::move(result), this);
    resultDialog_ = &dialog;
    dialog.exec();
    // Tells the caller whether the user chose to start cleaning from the result.
    return dialog.startCleaningChosen();
}

void MainWindow::closeNow() {
    close();
}

std::u16string MainWindow::boxText(bool directory) {
    const QString text = (directory ? 编辑框1_ : 编辑框2_)->text();
    // Copies the UTF-16 code units as they are, surrogate pairs included.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

void MainWindow::setStatusText(std::u16string_view text) {
    // A run's own text takes pane 0 from the notice.
    if (!noticeRun_.empty()) {
        noticeRun_.clear();
        panes_[0]->setToolTip({});
        panes_[0]->unsetCursor();
    }
    panes_[0]->setText(qtText(text));
}

void MainWindow::showMessage(std::u16string_view text, std::u16string_view caption) {
    showMessageBox(qtText(text), qtText(caption));
}

int MainWindow::ask(std::u16string_view text, std::u16string_view caption, const std::vector<std::u16string>& buttons) {
    QMessageBox box(QMessageBox::Question, qtText(caption), qtText(text), QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    std::vector<QAbstractButton*> added;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The first goes on, the last is the way out, any between is another way on.
        const QMessageBox::ButtonRole role = i == 0                    ? QMessageBox::AcceptRole
                                             : i + 1 == buttons.size() ? QMessageBox::RejectRole
                                                                       : QMessageBox::ActionRole;
        added.push_back(box.addButton(qtText(buttons[i]), role));
    }
    // The first button is the default.
    if (!added.empty()) box.setDefaultButton(static_cast<QPushButton*>(added.front()));
    // Escape is bound only when a separate way out exists; a single button gets none.
    if (added.size() > 1) box.setEscapeButton(added.back());
    box.exec();
    const auto chosen = std::find(added.begin(), added.end(), box.clickedButton());
    // Returns the chosen button's index, so clicking C above gives 2; a close without a listed
    // button gives -1.
    return chosen == added.end() ? -1 : static_cast<int>(chosen - added.begin());
}

void MainWindow::setDirectoryText(std::u16string_view text) {
    // setText emits textChanged, so the item completer gathers for the new directory once the
    // settle timer ends.
    编辑框1_->setText(qtText(text));
    putCaretAtEnd(编辑框1_);
}

void MainWindow::wake() {
    // Queued: runs on the window's thread; dropped if the window is gone by then.
    QMetaObject::invokeMethod(
        this, [this] { run_->takeNews(); }, Qt::QueuedConnection);
}

void showMessageBox(const QString& text, const QString& title) {
    // An empty title is replaced by the default caption.
    QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? QStringLiteral("信息：") : title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // a typed directory may hold "<"
    // A path in the text can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With no parent window, application modality blocks every window until the box is closed.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
