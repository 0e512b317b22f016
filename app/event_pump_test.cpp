#include "app/qt/event_pump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <string>

#include "app/window_test_support.h"
#include "testsupport/gbk.h"

namespace {

// Records the text a label shows each time it is painted.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QLabel* label) : label_(label) { label_->installEventFilter(this); }
    ~PaintRecorder() override { label_->removeEventFilter(this); }
    int paints = 0;
    QString lastPainted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastPainted = label_->text();
        }
        return false;
    }

private:
    QLabel* label_;
};

using EventPumpTest = WindowTest;

// The pump may leave a repaint for later, but never drops it: what the job showed last is painted, even when
// no further pump comes (the job has ended and the main loop runs again).
TEST_F(EventPumpTest, TheLastProgressTextIsAlwaysPainted) {
    PaintRecorder recorder(pane(0));
    for (int n = 1; n <= 200; ++n) {
        window.windowOps().setStatusText(0, gbk("正在处理第：" + std::to_string(n) + " / 200"));
        pumpQtEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.lastPainted == QStringLiteral("正在处理第：200 / 200"); }, 1000))
        << recorder.lastPainted.toStdString();
    EXPECT_GE(recorder.paints, 1);
}

// Only repaints wait: every other pending event, input included, is handled by the pump that finds it.
TEST_F(EventPumpTest, PendingInputIsHandledAtEveryPump) {
    QLineEdit* box = editBox("编辑框2");
    box->setFocus();
    box->clear();
    for (int n = 1; n <= 20; ++n) {
        QCoreApplication::postEvent(box,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        pumpQtEvents();
        EXPECT_EQ(box->text().size(), n);
    }
}

}  // namespace
