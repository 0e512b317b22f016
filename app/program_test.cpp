// The whole program as a process: how it ends when its window is closed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

struct ProgramRun {
    int exitCode = -999;
    QStringList lines;  // standard output
};

// Starts the program (in the close harness) from `startIn` and waits for it to end by itself.
ProgramRun runHarness(const QString& startIn, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(startIn);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(VELMORA_CLOSE_HARNESS), arguments);
    ProgramRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end";
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

}  // namespace

// The program never changes its current directory: a relative directory is taken below its folder by the
// request instead.
TEST(Program, EscapeEndsTheProgramWithStatusZero) {
    TempTree elsewhere;
    const ProgramRun run = runHarness(QString::fromStdString(elsewhere.root()), {QStringLiteral("escape")});
    EXPECT_EQ(run.exitCode, 0);
    const QStringList want = {QStringLiteral("current directory: ") + QString::fromStdString(elsewhere.root()),
                              QStringLiteral("program ended")};
    EXPECT_EQ(run.lines, want);
}

// Escape, SIGTERM from a logout or a service manager, SIGINT from Ctrl+C in the terminal that started it, SIGHUP
// from that terminal closing: the file in progress is finished, no other is touched.
TEST(Program, CloseDuringAJobEndsItAfterTheFileInProgressAndExitsCleanly) {
    for (const char* mode : {"job", "term", "int", "hup"}) {
        SCOPED_TRACE(mode);
        TempTree tree;
        const std::string table = gbk("1/100 祝福油\r\n1/50 金条\r\n");
        // Enough files that the run is still going when the window has reacted to the key or the signal.
        const int kFiles = 3000;
        for (int i = 0; i < kFiles; ++i)
            tree.write("d/" + std::to_string(i) + ".txt", table);

        const ProgramRun run =
            runHarness(QString::fromStdString(tree.root()),
                       {QString::fromLatin1(mode), QString::fromStdString(tree.root()), QStringLiteral("祝福油")});
        EXPECT_EQ(run.exitCode, 0);
        const QStringList want = {QStringLiteral("current directory: ") + QString::fromStdString(tree.root()),
                                  QStringLiteral("job started"), QStringLiteral("program ended")};
        EXPECT_EQ(run.lines, want) << "no message box";
        int cleaned = 0;
        for (int i = 0; i < kFiles; ++i)
            cleaned += tree.read("d/" + std::to_string(i) + ".txt") != table;
        // The run goes on while the window reacts, for a file or a few, and the files in progress finish.
        EXPECT_GE(cleaned, 3);
        EXPECT_LT(cleaned, kFiles);
    }
}

TEST(Program, WithoutACodePage936ConverterItRefusesToStart) {
    TempTree elsewhere;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELMORA_NO_GBK_LIBRARY));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    const ProgramRun run =
        runHarness(QString::fromStdString(elsewhere.root()), {QStringLiteral("escape")}, environment);
    EXPECT_EQ(run.exitCode, 255);
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_EQ(run.lines.front(),
              QStringLiteral("message box: Velmora: 本系统没有 GBK（代码页 936）转换器，无法处理爆率文件。"));
    EXPECT_FALSE(run.lines.contains(QStringLiteral("current directory: ") + QString::fromStdString(elsewhere.root())))
        << "no window";
}

TEST(Program, WithoutAUsableDisplayEndsWithAMessageAndStatusMinusOne) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORA_PROGRAM), {});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "no crash";
    EXPECT_EQ(process.exitCode(), 255);
    EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardError()).contains(QStringLiteral("载入启动窗口失败。")));
}
