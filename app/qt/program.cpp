#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/core/main_window.h"
#include "app/qt/main_window.h"
#include "app/qt/translations.h"
#include "app/core/window_core.h"
#include "velmora_version.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// Qt would abort() when it finds no display or no platform plugin. No window can be built then, so the
// program ends as for any window that cannot be built: a message (on the terminal, no box can show) and -1.
void endWithoutWindow(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previousHandler) previousHandler(type, context, message);
        return;
    }
    std::fputs((message + QStringLiteral("\n载入启动窗口失败。\n")).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::_Exit(-1);
}

void showFatalError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora"), text, QMessageBox::Ok);
    box.exec();
}

int terminationPipe[2] = {-1, -1};

void noteTermination(int) {
    const char byte = 1;
    (void)!::write(terminationPipe[1], &byte, 1);
}

// SIGTERM (a logout, a service manager, kill), SIGINT (Ctrl+C in the terminal that started it) and SIGHUP
// (that terminal closed) close the window as its close button does: during a job the file in progress is
// finished, no other is touched, and the run record is ended. The handler only writes to a pipe that the event
// loop watches.
void closeOnTermination(MainWindow& window) {
    if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char drained[16];
        while (::read(terminationPipe[0], drained, sizeof drained) > 0) {
        }
        window.close();
    });
    struct sigaction terminate {};
    terminate.sa_handler = noteTermination;
    terminate.sa_flags = SA_RESTART;
    sigemptyset(&terminate.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &terminate, nullptr);
}

// Builds the window, centres and shows it, and runs the loop until it closes; nothing without a screen or
// memory for the window.
std::optional<int> runWindow() {
    std::unique_ptr<MainWindow> window;
    try {
        if (QGuiApplication::primaryScreen()) window = std::make_unique<MainWindow>();
    } catch (const std::bad_alloc&) {
        window.reset();
    }
    if (!window) return std::nullopt;
    QApplication::setWindowIcon(window->windowIcon());
    window->placeCentred();
    closeOnTermination(*window);
    window->show();
    const int status = QApplication::exec();
    window.reset();
    return status;
}

void showFatalText(std::u16string_view text) {
    showFatalError(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace

int runProgram(int argc, char** argv) {
    previousHandler = qInstallMessageHandler(endWithoutWindow);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    installQtTranslations();
    // A file-size limit fails the one save that passes it (the write gets EFBIG) instead of killing the job.
    ::signal(SIGXFSZ, SIG_IGN);
    // A closed terminal or pipe on the output must not kill a run half-way through its record.
    ::signal(SIGPIPE, SIG_IGN);
    return runWindowProgram({showFatalText, runWindow});
}

std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}
