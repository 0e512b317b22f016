// The directory box: its folder picker, folders dropped on the window, and the inputs kept for the next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "app/window_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

// A folder that does not exist here, as a user of the Windows program types it.
const QString kWindowsDirectory = QStringLiteral("D:\\MirServer\\Mir200\\Envir\\MonItems");

// The picker as the test plays it: what it was asked to start from, and what it answers.
QString pickerStart;
QString pickerAnswer;

QString playPicker(QWidget*, const QString& start) {
    pickerStart = start;
    return pickerAnswer;
}

class DirectoryBoxTest : public WindowTest {
protected:
    void SetUp() override {
        setFolderPicker(playPicker);
        WindowTest::SetUp();
    }
    void TearDown() override { setFolderPicker(nullptr); }

    // Sends a drag of `urls` entering `target` and then dropped on it; gives whether the drag was taken.
    bool drop(QWidget* target, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        data.setText(urls.isEmpty() ? QString() : urls[0].toString());  // as file managers add
        const QPointF at(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }
};

}  // namespace

// The picker starts in the folder typed, when there is one; what it gives fills the box with the caret at its
// end; cancelled, it changes nothing.
TEST_F(DirectoryBoxTest, ThePickersFolderFillsTheBox) {
    TempTree tree;
    tree.mkdir("sub");
    const QString root = QString::fromStdString(tree.root());
    const QString sub = QString::fromStdString(tree.path("sub"));
    struct Case {
        const char* name;
        QString typed;
        QString answer;
        QString wantStart;
        QString wantText;
    };
    const Case cases[] = {
        {"typed folder", root, sub, root, sub},
        {"typed folder with blanks around it", QStringLiteral("  ") + root + QStringLiteral(" "), sub, root, sub},
        {"no such folder: home", kWindowsDirectory, sub, QDir::homePath(), sub},
        {"cancelled", root, QString(), root, root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        typeInto(editBox("编辑框1"), c.typed);
        editBox("编辑框2")->setFocus();
        pickerStart.clear();
        pickerAnswer = c.answer;
        QTest::mouseClick(button("按钮_浏览"), Qt::LeftButton);
        EXPECT_EQ(pickerStart, c.wantStart);
        if (c.answer.isEmpty()) {
            EXPECT_EQ(editBox("编辑框1")->text(), c.typed);
            continue;
        }
        EXPECT_EQ(editBox("编辑框1")->text(), c.wantText);
        EXPECT_EQ(editBox("编辑框1")->cursorPosition(), c.wantText.size());
        EXPECT_FALSE(editBox("编辑框1")->hasSelectedText());
        EXPECT_EQ(QApplication::focusWidget(), editBox("编辑框1"));
    }
}

// A folder dropped anywhere on the window, the item box included, fills 编辑框1; a file or a remote address
// is refused and changes nothing.
TEST_F(DirectoryBoxTest, AFolderDroppedOnTheWindowFillsTheBox) {
    TempTree tree;
    tree.write("a.txt", "1/1 x\r\n");
    const QString root = QString::fromStdString(tree.root());
    EXPECT_TRUE(window.acceptDrops());
    struct Case {
        const char* name;
        const char* target;  // "" for the window itself
        QList<QUrl> urls;
        bool taken;
    };
    const Case cases[] = {
        {"folder on the window", "", {QUrl::fromLocalFile(root)}, true},
        {"folder on the item box", "编辑框2", {QUrl::fromLocalFile(root)}, true},
        {"folder on the directory box", "编辑框1", {QUrl::fromLocalFile(root + QStringLiteral("/"))}, true},
        {"a file, then the folder", "", {QUrl::fromLocalFile(root + "/a.txt"), QUrl::fromLocalFile(root)}, true},
        {"a file alone", "编辑框1", {QUrl::fromLocalFile(root + "/a.txt")}, false},
        {"a remote address", "", {QUrl(QStringLiteral("https://example.com/"))}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        typeInto(editBox("编辑框1"), kWindowsDirectory);
        typeInto(editBox("编辑框2"), QStringLiteral("祝福油"));
        QWidget* target = *c.target ? window.findChild<QWidget*>(QString::fromUtf8(c.target)) : &window;
        EXPECT_EQ(drop(target, c.urls), c.taken);
        EXPECT_EQ(editBox("编辑框1")->text(), c.taken ? root : kWindowsDirectory);
        EXPECT_EQ(editBox("编辑框2")->text(), QStringLiteral("祝福油"));
        if (c.taken) {
            EXPECT_EQ(editBox("编辑框1")->cursorPosition(), root.size());
        }
    }
}

// What a run that got past the checks used is in the boxes and 选择框1 at the next start, preview or not; until
// then the boxes start empty (Linux has no D: drive for the design's path) and 选择框1 unticked, and a run
// refused at its checks changes nothing.
TEST(RememberedInputs, ARunsInputsAreFilledInAtTheNextStart) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 金条\r\n"));
    const QString root = QString::fromStdString(tree.root());
    struct Run {
        const char* button;
        QString directory;
        QString items;
        bool keepFormat;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;  // in one window, before the restart
        QString wantDirectory;
        QString wantItems;
        bool wantKeepFormat;
    };
    const Run refused = {"按钮1", root + "/无", QStringLiteral("银条"), true};
    const Case cases[] = {
        {"first start", {}, QString(), QString(), false},
        {"refused at its checks", {refused}, QString(), QString(), false},
        {"preview",
         {{"按钮_预览", root, QStringLiteral("金条|祝福油"), true}},
         root,
         QStringLiteral("金条|祝福油"),
         true},
        {"cleaning, then a refused run",
         {{"按钮1", root, QStringLiteral("祝福油"), false}, refused},
         root,
         QStringLiteral("祝福油"),
         false},
        {"a column pasted",
         {{"按钮_预览", root, QStringLiteral("金条\r\n祝福油\r\n"), false}},
         root,
         QStringLiteral("金条\r\n祝福油\r\n"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings(QStringLiteral("Velmora"), QStringLiteral("Velmora")).clear();
        {
            ModalBoxCloser closer;
            ResultDialogPlayer player;
            MainWindow window;
            window.show();
            for (const Run& run : c.runs) {
                typeInto(window.findChild<QLineEdit*>(QStringLiteral("编辑框1")), run.directory);
                auto* itemBox = window.findChild<QLineEdit*>(QStringLiteral("编辑框2"));
                // Keys cannot type a line break into the box: a column comes by the clipboard.
                const bool column = run.items.contains(QLatin1Char('\n'));
                typeInto(itemBox, column ? QString() : run.items);
                if (column) {
                    QGuiApplication::clipboard()->setText(run.items);
                    QTest::keyClick(itemBox, Qt::Key_V, Qt::ControlModifier);
                }
                window.findChild<QCheckBox*>(QStringLiteral("选择框1"))->setChecked(run.keepFormat);
                QTest::mouseClick(window.findChild<QPushButton*>(QString::fromUtf8(run.button)), Qt::LeftButton);
                waitForRun(window);
            }
        }
        const MainWindow restarted;
        const auto* directory = restarted.findChild<QLineEdit*>(QStringLiteral("编辑框1"));
        const auto* items = restarted.findChild<QLineEdit*>(QStringLiteral("编辑框2"));
        EXPECT_EQ(directory->text(), c.wantDirectory);
        EXPECT_EQ(items->text(), c.wantItems);
        EXPECT_EQ(restarted.findChild<QCheckBox*>(QStringLiteral("选择框1"))->isChecked(), c.wantKeepFormat);
        // The caret after the text: typing never glues onto the front of a remembered path.
        EXPECT_EQ(directory->cursorPosition(), c.wantDirectory.size());
        EXPECT_EQ(items->cursorPosition(), c.wantItems.size());
    }
}
