#include "app/qt/event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>

void pumpQtEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
