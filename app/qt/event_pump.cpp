#include "app/qt/event_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace {

// Repainting the window after every drop file costs more than the file itself: paint at most once a frame.
constexpr int kFrameMs = 16;

// While a pump runs within a frame of the last one that painted, holds back the windows' repaint requests;
// each held request is posted again once the frame is over, so what the job last showed is always painted.
class PaintHold : public QObject {
public:
    bool holding = false;

    // The windows whose repaint waits, posted again now.
    void release() {
        for (const QPointer<QObject>& window : held_) {
            if (window) QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        }
        held_.clear();
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (!holding || event->type() != QEvent::UpdateRequest) return false;
        if (!held_.contains(target)) held_.append(target);
        // The window asks once and waits for its paint: make sure it comes even if no pump follows.
        if (!releaseArmed_) {
            releaseArmed_ = true;
            QTimer::singleShot(kFrameMs, this, [this] {
                releaseArmed_ = false;
                release();
            });
        }
        return true;
    }

private:
    QList<QPointer<QObject>> held_;
    bool releaseArmed_ = false;
};

}  // namespace

void pumpQtEvents() {
    // Belongs to the application, so it goes with it; a later application gets its own.
    static QPointer<PaintHold> hold;
    static QElapsedTimer sinceFrame;
    if (!hold) {
        hold = new PaintHold;
        hold->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(hold);
    }
    if (!sinceFrame.isValid() || sinceFrame.elapsed() >= kFrameMs) {
        // Once a frame: what waits is painted, and the window system is asked for input and timers.
        hold->release();
        sinceFrame.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // Within a frame, only what is posted already (a close, a queued call, a key sent by the program): asking
    // the window system costs system calls at every drop file, and a frame's wait for input goes unnoticed.
    hold->holding = true;
    QCoreApplication::sendPostedEvents();
    hold->holding = false;
}
