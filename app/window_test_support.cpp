/*
 * Qt test helpers that stand in for a user. ModalBoxCloser and ResultDialogPlayer each poll every
 * 5 ms for the active modal widget; on finding a message box or a result dialog they record what
 * it shows, then answer it, so a test blocked in a modal loop goes on. Those timers fire only
 * while some event loop turns, such as the modal's own loop or the processEvents calls in
 * waitForRun. typeInto and waitForRun drive the window and wait for its run, and WindowTest gives
 * each test a window that is shown and active.
 */
#include "app/window_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "app/simulated_user.h"
#include "app/core/window_design.h"

namespace {

// Expands depth first, so addRows afterwards reaches every descendant.
void openAll(QTreeWidgetItem* item) {
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        openAll(item->child(i));
}

// Indents by two spaces a level: an item at depth 2 named x becomes "    x". Red means an exact
// RGB match with kRed.
void addRows(const QTreeWidgetItem* item, int depth, ShownDialog& shown) {
    const QString text = QString(2 * depth, QLatin1Char(' ')) + item->text(0);
    shown.rows.append(text);
    if (item->foreground(0).color() == QColor(kRed.red, kRed.green, kRed.blue)) shown.redRows.append(text);
    for (int i = 0; i < item->childCount(); ++i)
        addRows(item->child(i), depth + 1, shown);
}

}  // namespace

ModalBoxCloser::ModalBoxCloser(QMessageBox::ButtonRole answer) : answer_(answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { closeShownBox(); });
    timer_.start(5);
}

void ModalBoxCloser::closeShownBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Nothing is shown yet, or the modal is something else; the next tick looks again.
    if (!box || !box->isVisible()) return;
    ShownBox shown;
    shown.title = box->windowTitle();
    shown.text = box->text();
    for (QAbstractButton* button : box->buttons())
        shown.buttons.append(button->text());
    // True only with a single button that is exactly the standard Ok.
    shown.onlyOk = box->buttons().size() == 1 && box->standardButtons() == QMessageBox::Ok;
    shown.noIcon = box->icon() == QMessageBox::NoIcon;
    shown.noOwner = box->parentWidget() == nullptr;
    // Needs both application modality and Qt reporting this box's own window as the modal one.
    shown.programModal = box->windowModality() == Qt::ApplicationModal && box->windowHandle() &&
                         QGuiApplication::modalWindow() == box->windowHandle();
    boxes_.push_back(shown);
    // Clicks the first button whose role matches; with none, done(0) still closes the box, so the
    // test never stays blocked.
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == answer_) {
            button->click();
            return;
        }
    }
    box->done(0);
}

ShownDialog seeDialog(ResultDialog& dialog) {
    ShownDialog shown;
    shown.title = dialog.windowTitle();
    shown.summary = dialog.findChild<QLabel*>(QStringLiteral("结果_摘要"))->text();
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("结果_列表"));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        openAll(list->topLevelItem(i));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        addRows(list->topLevelItem(i), 0, shown);
    // Hidden buttons are left out; disabled ones are listed in parentheses, in findChildren order.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isHidden()) continue;
        shown.buttons.append(button->isEnabled() ? button->text() : QStringLiteral("(%1)").arg(button->text()));
    }
    return shown;
}

void clickDialogButton(ResultDialog& dialog, const char* name) {
    auto* button = dialog.findChild<QPushButton*>(QString::fromUtf8(name));
    // ASSERT_NE in a void function returns from this helper only: the click is skipped and the
    // test is marked failed.
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

ResultDialogPlayer::ResultDialogPlayer(std::function<void(ResultDialog&)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { playShownDialog(); });
    timer_.start(5);
}

// If the dialog is still visible after acting, the next tick records it once more.
void ResultDialogPlayer::playShownDialog() {
    auto* dialog = qobject_cast<ResultDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    dialogs_.push_back(seeDialog(*dialog));
    if (act_) {
        act_(*dialog);
    } else {
        clickDialogButton(*dialog, "按钮_确定");
    }
}

// Ctrl+A then Delete empties the box, and the text goes in runs. For "a/祝福", "a/" is sent as key
// clicks and "祝福" as one input method commit.
void typeInto(QLineEdit* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    qsizetype i = 0;
    while (i < text.size()) {
        // Tested per UTF-16 unit, so both halves of a surrogate pair count as non-ASCII and stay
        // in one run.
        const bool ascii = text[i].unicode() < 0x80;
        qsizetype end = i;
        while (end < text.size() && (text[end].unicode() < 0x80) == ascii)
            ++end;
        const QString run = text.mid(i, end - i);
        if (ascii) {
            QTest::keyClicks(box, run);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(run);
            QApplication::sendEvent(box, &commit);
        }
        i = end;
    }
}

void waitForRun(MainWindow& window, const std::function<void()>& eachTurn) {
    QElapsedTimer clock;
    clock.start();
    // Once before the loop first turns: right after the click, before the run could have told anything.
    if (eachTurn && window.running()) eachTurn();
    while (window.running()) {
        // Each turn waits at most 5 ms for events, so eachTurn is called often. After 60000 ms the
        // wait ends with a non-fatal failure.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() > 60000) {
            ADD_FAILURE() << "the run did not end within a minute";
            return;
        }
        // Rechecked so that eachTurn is never called once the run has ended during processEvents.
        if (eachTurn && window.running()) eachTurn();
    }
}

void WindowTest::SetUp() {
    window.show();
    window.activateWindow();
    // A fatal assertion in SetUp skips the test body, so no test drives a window that never became
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

QLabel* WindowTest::pane(int index) {
    return statusPane(window, index);
}
