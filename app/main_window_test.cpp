/*
 * Checks the main window as it is built. Each control's class, parent, place, text, colour and tab
 * focus are checked against the kControls table, along with the window's size, flags, icon, status
 * bar panes and opening position. The WindowTest fixture provides `window` and helpers such as
 * editBox, button, pane and typeInto. Tests that need a window of their own create a local
 * MainWindow. Keyboard tests send QTest key clicks and read QApplication::focusWidget after each
 * one. Message and Enter tests put a ModalBoxCloser in scope before acting, so any box that
 * appears can be inspected afterwards.
 */
#include "app/qt/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "app/core/main_window.h"
#include "app/window_test_support.h"
#include "testsupport/gbk.h"
#include "velmora_version.h"

namespace {

// One expected control, looked up by its object name. The other fields are compared against that
// widget's metaObject class name, geometry, text, palette and focus policy.
struct ControlCase {
    const char* name;
    const char* kind;  // Qt class
    QRect place;       // client coordinates
    const char* text;
    // Left unset for controls whose palette colour is not checked; only set values are compared.
    std::optional<QColor> colour;  // text colour of a label
    // Compared only against the TabFocus bit, so a control reachable by click but not by Tab
    // counts as false.
    bool takesFocus;
};

const QColor kBlack(0, 0, 0);
const QColor kTeal(0, 128, 128);

// Every row is checked against the same client area, 462 by 259; the status bar's row is 239 + 20
// = 259 high at the bottom.
const ControlCase kControls[] = {
    {"标签_怪物目录", "QLabel", {8, 8, 56, 24}, "爆率目录", kBlack, false},
    // The box gives the folder button its right end: together they end at 444, as the box alone did.
    // Empty on Linux, which has no D: drive.
    {"编辑框1", "QLineEdit", {68, 8, 352, 24}, "", std::nullopt, true},
    {"按钮_浏览", "QPushButton", {420, 8, 24, 24}, "…", std::nullopt, false},
    {"标签_清理物品", "QLabel", {8, 48, 56, 24}, "清理物品", kBlack, false},
    {"编辑框2", "QLineEdit", {68, 48, 376, 24}, "", std::nullopt, true},
    {"标签_提示", "QLabel", {68, 72, 372, 24}, "多个物品用|分割，如：祝福油|超级祝福油", kTeal, false},
    {"标签_提示3", "QLabel", {68, 96, 372, 24}, "不支持#call，如果有#call的先加群下载call还原工具", kTeal, false},
    // Left of the run's buttons, clicked rather than tabbed to; it works only during a run.
    {"按钮_停止", "QPushButton", {8, 144, 72, 32}, "停止", std::nullopt, false},
    {"按钮_预览", "QPushButton", {88, 144, 80, 32}, "预览", std::nullopt, true},
    {"按钮1", "QPushButton", {176, 144, 80, 32}, "开始清理", std::nullopt, true},
    {"标签_提示2", "QCheckBox", {264, 148, 140, 24}, "（清理前先备份）", kBlack, false},
    // The row the window grew by, above the status bar; its check box at the left, unticked.
    {"选择框1", "QCheckBox", {8, 200, 140, 24}, "只删除匹配的行", kBlack, false},
    // Between them the operations window's button, clicked rather than tabbed to.
    {"按钮_更多操作", "QPushButton", {286, 200, 80, 24}, "更多操作…", std::nullopt, false},
    // At the row's right end, clicked rather than tabbed to.
    {"按钮_历史记录", "QPushButton", {374, 200, 80, 24}, "历史记录", std::nullopt, false},
    {"状态条1", "QStatusBar", {0, 239, 462, 20}, "", std::nullopt, false},
};

// QLabel and QLineEdit are not buttons, so each needs its own cast. QAbstractButton covers both
// QPushButton and QCheckBox. Anything else, such as the status bar, yields an empty string, which
// matches its "" text in the table.
QString textOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* box = qobject_cast<QLineEdit*>(widget)) return box->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return {};
}

}  // namespace

using MainWindowLayout = WindowTest;

TEST_F(MainWindowLayout, EveryControlHasItsNamePlaceTextAndColour) {
    for (const auto& c : kControls) {
        SCOPED_TRACE(c.name);
        auto* widget = window.findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), c.kind);
        // The parent must be the window itself, not a container widget, because geometry is
        // compared in the window's client coordinates.
        EXPECT_EQ(widget->parentWidget(), &window);
        EXPECT_EQ(widget->geometry(), c.place);
        EXPECT_EQ(textOf(widget), QString::fromUtf8(c.text));
        if (c.colour) {
            // WindowText is the role compared, and it is checked for check boxes as well as
            // labels.
            EXPECT_EQ(widget->palette().color(QPalette::WindowText), *c.colour);
        }
        EXPECT_EQ((widget->focusPolicy() & Qt::TabFocus) != 0, c.takesFocus);
    }
}

TEST_F(MainWindowLayout, NoTwoControlsOverlapAndAllFitTheClientArea) {
    // The same size the window is pinned to in WindowHasFixedClientSizeTitleIconAndNoMaximise.
    const QRect client(0, 0, 462, 259);
    for (const auto& a : kControls) {
        SCOPED_TRACE(a.name);
        const QRect place = window.findChild<QWidget*>(QString::fromUtf8(a.name))->geometry();
        EXPECT_TRUE(client.contains(place));
        for (const auto& b : kControls) {
            if (&a == &b) continue;
            // QRect's right edge is x + width - 1, so touching controls do not intersect. 编辑框1
            // ends at 68 + 352 - 1 = 419, and 按钮_浏览 starts at 420.
            EXPECT_FALSE(place.intersects(window.findChild<QWidget*>(QString::fromUtf8(b.name))->geometry())) << b.name;
        }
    }
}

TEST_F(MainWindowLayout, LabelsAreOnePlainLineLeftAlignedAndVerticallyCentred) {
    for (const auto& c : kControls) {
        // 标签_提示2 is a QCheckBox, so the cast fails and it is skipped here despite its name.
        auto* label = qobject_cast<QLabel*>(window.findChild<QWidget*>(QString::fromUtf8(c.name)));
        if (!label) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        EXPECT_FALSE(label->wordWrap());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
    }
}

TEST_F(MainWindowLayout, OnlyTheWarningHasItsOwnFourteenPixelFont) {
    for (const auto& c : kControls) {
        SCOPED_TRACE(c.name);
        const QFont font = window.findChild<QWidget*>(QString::fromUtf8(c.name))->font();
        // Every other control must keep the application font unchanged. Only 标签_提示2 may differ,
        // and it must differ only in pixel size.
        if (std::string(c.name) != "标签_提示2") {
            EXPECT_EQ(font, QApplication::font());
            continue;
        }
        EXPECT_EQ(font.pixelSize(), 14);
        EXPECT_EQ(font.weight(), QFont::Normal);
        EXPECT_FALSE(font.italic());
        EXPECT_FALSE(font.underline());
        EXPECT_FALSE(font.strikeOut());
        EXPECT_EQ(font.family(), QApplication::font().family());
    }
}

TEST_F(MainWindowLayout, WindowHasFixedClientSizeTitleIconAndNoMaximise) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));
    EXPECT_EQ(window.size(), QSize(462, 259));
    // Minimum, maximum and current size are all equal, so the window cannot be resized.
    EXPECT_EQ(window.minimumSize(), QSize(462, 259));
    EXPECT_EQ(window.maximumSize(), QSize(462, 259));

    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);

    const QIcon icon = window.windowIcon();
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(icon.pixmap(32, 32).hasAlphaChannel());

    EXPECT_TRUE(window.autoFillBackground());
    // The window must fill its background with the application's Button colour instead of the
    // default Window colour.
    EXPECT_EQ(window.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
}

TEST_F(MainWindowLayout, StatusBarHasTwoSunkenPanesAndNoSizeGrip) {
    auto* bar = window.findChild<QStatusBar*>(QStringLiteral("状态条1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isSizeGripEnabled());
    EXPECT_EQ(bar->findChildren<QLabel*>().size(), 2);
    // The two panes share the bar's width with no gap: 362 + 100 = 462, the client width.
    const QRect places[] = {{0, 0, 362, 20}, {362, 0, 100, 20}};
    // The second pane's text is built at compile time from VELMORA_VERSION by string literal
    // concatenation.
    const char* texts[] = {"准备就绪...", "Ver " VELMORA_VERSION};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(pane(i), nullptr);
        EXPECT_EQ(pane(i)->geometry(), places[i]);
        EXPECT_EQ(pane(i)->frameShape(), QFrame::Panel);
        EXPECT_EQ(pane(i)->frameShadow(), QFrame::Sunken);
        EXPECT_EQ(pane(i)->text(), QString::fromUtf8(texts[i]));
    }
}

TEST(MainWindowPosition, CentresTheOuterWindowOnTheFullScreen) {
    struct Case {
        int width, height, left, top;
    };
    // All four cases fit an outer window of 468 by 288. For 800 by 600: (800 - 468) / 2 = 166 and
    // (600 - 288) / 2 = 156. For 801 by 601, 166.5 and 156.5 are truncated to 166 and 156. A
    // screen the window's exact size gives 0, 0.
    const Case cases[] = {
        {800, 600, 166, 156},
        {801, 601, 166, 156},  // the odd pixel is dropped
        {1920, 1080, 726, 396},
        {468, 288, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const WindowPosition at = centredPosition(c.width, c.height);
        EXPECT_EQ(at.left, c.left);
        EXPECT_EQ(at.top, c.top);
    }
}

// Uses its own MainWindow so placeCentred runs before the first show, as the program does.
TEST(MainWindowPosition, OpensCentredOnThePrimaryScreen) {
    MainWindow window;
    window.placeCentred();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const WindowPosition at = centredPosition(screen.width(), screen.height());
    // frameGeometry includes the window frame, so it is the outer corner that matches
    // centredPosition.
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(at.left, at.top));
    if (screen == QSize(800, 600)) {
        EXPECT_EQ(window.pos(), QPoint(166, 156));
    }
}

using MainWindowEditBoxes = WindowTest;

// The caret after the text of a filled box: typing goes after the path, never glued in front of it.
TEST_F(MainWindowEditBoxes, StartWithCaretAtTheEndAndNothingSelected) {
    for (const char* name : {"编辑框1", "编辑框2"}) {
        SCOPED_TRACE(name);
        QLineEdit* box = editBox(name);
        // The caret position equals the text length whatever the box holds, including an empty
        // box.
        EXPECT_EQ(box->cursorPosition(), box->text().size());
        EXPECT_FALSE(box->hasSelectedText());
        EXPECT_FALSE(box->isReadOnly());
        EXPECT_EQ(box->echoMode(), QLineEdit::Normal);
    }
    EXPECT_EQ(QApplication::focusWidget(), editBox("编辑框1"));
}

TEST_F(MainWindowEditBoxes, HoldMoreThanQtsDefaultLimit) {
    QLineEdit* box = editBox("编辑框2");
    box->setFocus();
    // 100000 characters is more than QLineEdit's default maxLength of 32767, so the box must have
    // a raised limit to keep them all.
    box->insert(QString(100000, QLatin1Char('x')));
    EXPECT_EQ(box->text().size(), 100000);
}

// A column copied from a spreadsheet (one item a line, each line ended by CR LF) keeps its line breaks, which
// separate the items of a run as "|" does; what was typed before it stays.
TEST_F(MainWindowEditBoxes, APastedColumnKeepsItsLineBreaks) {
    QLineEdit* box = editBox("编辑框2");
    // The caret ends after the typed text, so the paste lands after "金条|".
    typeInto(box, QStringLiteral("金条|"));
    QGuiApplication::clipboard()->setText(QStringLiteral("祝福油\r\n超级祝福油\r\n银条\r\n"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("金条|祝福油\r\n超级祝福油\r\n银条\r\n"));
}

using MainWindowMessages = WindowTest;

TEST_F(MainWindowMessages, MessageBoxIsTitledWithTheCaptionOrInfoAndBlocksTheWindow) {
    struct Case {
        const char* caption;
        const char* title;
    };
    // An empty caption falls back to the title "信息："; a non-empty caption becomes the title
    // unchanged.
    const Case cases[] = {{"", "信息："}, {"检测结果", "检测结果"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Constructed before showMessageBox so it can record and dismiss the box that the call
        // shows.
        ModalBoxCloser closer;
        showMessageBox(QStringLiteral("请输入怪物目录"), QString::fromUtf8(c.caption));
        ASSERT_EQ(closer.boxes().size(), 1u) << "the box must wait until it is closed";
        const ShownBox& box = closer.boxes()[0];
        EXPECT_EQ(box.title, QString::fromUtf8(c.title));
        EXPECT_EQ(box.text, QStringLiteral("请输入怪物目录"));
        EXPECT_TRUE(box.onlyOk);
        EXPECT_EQ(box.buttons, QStringList{QStringLiteral("确定")}) << "Qt's own Chinese translations";
        EXPECT_TRUE(box.noIcon);
        EXPECT_TRUE(box.noOwner);
        EXPECT_TRUE(box.programModal);
    }
}

using MainWindowKeys = WindowTest;

TEST_F(MainWindowKeys, TabAndShiftTabCycleThroughTheEnabledControls) {
    struct Case {
        const char* name;
        bool buttonDisabled;
        Qt::Key key;
        std::vector<const char*> visits;  // the focus after each key, from 编辑框1
    };
    // Four presses from 编辑框1 make a full cycle back to it. When button() is disabled, 按钮1 drops
    // out and the cycle shortens to three, so the fourth press lands one step past the start.
    const Case cases[] = {
        {"Tab", false, Qt::Key_Tab, {"编辑框2", "按钮_预览", "按钮1", "编辑框1"}},
        {"Shift+Tab", false, Qt::Key_Backtab, {"按钮1", "按钮_预览", "编辑框2", "编辑框1"}},
        {"Tab, button disabled", true, Qt::Key_Tab, {"编辑框2", "按钮_预览", "编辑框1", "编辑框2"}},
        {"Shift+Tab, button disabled", true, Qt::Key_Backtab, {"按钮_预览", "编辑框2", "编辑框1", "按钮_预览"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The disabled state is reset at the start of every case, because the previous case may
        // have left the button disabled.
        button()->setDisabled(c.buttonDisabled);
        editBox("编辑框1")->setFocus();
        for (const char* want : c.visits) {
            // Key_Backtab is sent together with Shift, as a real Shift+Tab arrives.
            const auto modifiers = c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::keyClick(QApplication::focusWidget(), c.key, modifiers);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf8(want));
        }
    }
}

namespace {
// Kept at namespace scope so the captureless lambda passed to setFolderPicker can count its calls.
int pickerCalls = 0;
}  // namespace

TEST_F(MainWindowKeys, EnterDoesNothingAnywhere) {
    ModalBoxCloser closer;
    // Reset here because the counter outlives a single test run.
    pickerCalls = 0;
    setFolderPicker([](QWidget*, const QString&) {
        ++pickerCalls;
        return QString();
    });
    for (const char* name : {"编辑框1", "按钮_浏览", "编辑框2", "按钮_预览", "按钮1"}) {
        SCOPED_TRACE(name);
        auto* control = window.findChild<QWidget*>(QString::fromUtf8(name));
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return);
        // Keypad Enter arrives as its own key with KeypadModifier, so it is tested separately from
        // Return.
        QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(QApplication::focusWidget(), control);
        EXPECT_TRUE(window.isVisible());
    }
    // Restores the default picker before the assertions, so a failure still leaves later tests
    // without the counting stub.
    setFolderPicker(nullptr);
    EXPECT_TRUE(closer.boxes().empty()) << "Enter must not start the job";
    EXPECT_EQ(pickerCalls, 0) << "Enter must not open the folder picker";
}

TEST_F(MainWindowKeys, FocusReturnsToTheLastControlWhenTheWindowIsActivatedAgain) {
    editBox("编辑框2")->setFocus();
    // A second top-level window that takes activation away from the main window.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // After reactivation, focus must be back on 编辑框2 rather than on the first control in tab
    // order.
    EXPECT_EQ(QApplication::focusWidget(), editBox("编辑框2"));
}

TEST(MainWindowClose, EscapeClosesTheWindowFromEveryControl) {
    for (const char* name : {"编辑框1", "编辑框2", "按钮_预览", "按钮1"}) {
        SCOPED_TRACE(name);
        // A new window for each control, because Escape hides the window and the next control
        // needs a visible, active one.
        MainWindow window;
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* control = window.findChild<QWidget*>(QString::fromUtf8(name));
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible());
    }
}
