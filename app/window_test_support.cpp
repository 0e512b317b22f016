#include "app/window_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTest>

#include "app/simulated_user.h"

ModalBoxCloser::ModalBoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { closeShownBox(); });
    timer_.start(5);
}

void ModalBoxCloser::closeShownBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    ShownBox shown;
    shown.title = box->windowTitle();
    shown.text = box->text();
    shown.onlyOk = box->buttons().size() == 1 && box->standardButtons() == QMessageBox::Ok;
    shown.noIcon = box->icon() == QMessageBox::NoIcon;
    shown.noOwner = box->parentWidget() == nullptr;
    shown.programModal = box->windowModality() == Qt::ApplicationModal && box->windowHandle() &&
                         QGuiApplication::modalWindow() == box->windowHandle();
    boxes_.push_back(shown);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
    } else {
        box->done(0);
    }
}

void typeInto(QLineEdit* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    qsizetype i = 0;
    while (i < text.size()) {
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

void WindowTest::SetUp() {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

QLabel* WindowTest::pane(int index) {
    return statusPane(window, index);
}
