#include "app/qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStringView>
#include <limits>

#include "app/main_window.h"
#include "clean/start.h"
#include "sys/codepage.h"
#include "velmora_version.h"

namespace {

constexpr int kClientWidth = 462;
constexpr int kClientHeight = 227;
const QColor kTeal(0, 128, 128);

QString fromGbk(std::string_view text) {
    const std::u16string units = gbkToUtf16(text);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

// What the user typed, in GBK; a character GBK cannot hold becomes FF, which the job refuses rather than
// take for "?".
std::string toGbk(const QString& text) {
    const QStringView view(text);
    return utf16ToGbk(std::u16string_view(view.utf16(), static_cast<std::size_t>(view.size())), '\xFF');
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, const QRect& place, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setTextFormat(Qt::PlainText);  // "|" and "#" are plain characters, never markup
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setFocusPolicy(Qt::NoFocus);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLineEdit* addEditBox(QWidget* parent, const QString& name, const QString& text, const QRect& place) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(place);
    // Qt stops at 32767 characters by default; a long item list must not be cut silently.
    box->setMaxLength(std::numeric_limits<int>::max());
    box->setText(text);
    box->setCursorPosition(0);
    box->deselect();
    // A selection stays invisible while the box does not have the focus.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Inactive, QPalette::Text));
    box->setPalette(palette);
    return box;
}

QLabel* addPane(QWidget* bar, int left, int width, const QString& text) {
    auto* pane = new QLabel(text, bar);
    pane->setGeometry(left, 0, width, kClientHeight - 207);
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

}  // namespace

// Outside the anonymous namespace: the macro declares the resource's global initialiser.
static void initResources() {
    Q_INIT_RESOURCE(velmora);
}

MainWindow::MainWindow() {
    initResources();
    setWindowTitle(QStringLiteral("Velmora"));
    setWindowIcon(QIcon(QStringLiteral(":/velmora.png")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);

    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    const QColor black(0, 0, 0);
    addLabel(this, QStringLiteral("标签_怪物目录"), QStringLiteral("爆率目录"), QRect(8, 8, 56, 24), black);
    编辑框1_ = addEditBox(this, QStringLiteral("编辑框1"), QStringLiteral("D:\\MirServer\\Mir200\\Envir\\MonItems"),
                          QRect(68, 8, 376, 24));
    addLabel(this, QStringLiteral("标签_清理物品"), QStringLiteral("清理物品"), QRect(8, 48, 56, 24), black);
    编辑框2_ = addEditBox(this, QStringLiteral("编辑框2"), QString(), QRect(68, 48, 376, 24));
    addLabel(this, QStringLiteral("标签_提示"), QStringLiteral("多个物品用|分割，如：祝福油|超级祝福油"),
             QRect(68, 72, 372, 24), kTeal);
    addLabel(this, QStringLiteral("标签_提示3"), QStringLiteral("不持支持#call，如果有#call的先加群下载call还原工具"),
             QRect(68, 96, 372, 24), kTeal);

    按钮1_ = new QPushButton(QStringLiteral("开始清理"), this);
    按钮1_->setObjectName(QStringLiteral("按钮1"));
    按钮1_->setGeometry(176, 144, 80, 32);
    // Not a default button: Enter starts nothing.
    按钮1_->setAutoDefault(false);
    按钮1_->setDefault(false);
    connect(按钮1_, &QPushButton::clicked, this, &MainWindow::startJob);

    // The warning to back up first is the switch that keeps the run's record, on until the user turns it off.
    // Clicked, not tabbed to: the keyboard cycle stays the boxes and the button.
    备份_ = new QCheckBox(QStringLiteral("（清理前先备份）"), this);
    备份_->setObjectName(QStringLiteral("标签_提示2"));
    备份_->setGeometry(264, 148, 112, 24);
    备份_->setChecked(true);
    备份_->setFocusPolicy(Qt::ClickFocus);
    QPalette warningPalette = 备份_->palette();
    warningPalette.setColor(QPalette::WindowText, black);
    备份_->setPalette(warningPalette);
    QFont warningFont = font();
    warningFont.setPixelSize(14);
    warningFont.setWeight(QFont::Normal);
    warningFont.setItalic(false);
    warningFont.setUnderline(false);
    warningFont.setStrikeOut(false);
    备份_->setFont(warningFont);

    // Docked by hand: the client area never changes size, so the bottom strip is fixed too.
    状态条1_ = new QStatusBar(this);
    状态条1_->setObjectName(QStringLiteral("状态条1"));
    状态条1_->setSizeGripEnabled(false);
    状态条1_->setGeometry(0, 207, kClientWidth, kClientHeight - 207);
    panes_[0] = addPane(状态条1_, 0, 362, QStringLiteral("准备就绪..."));
    panes_[1] = addPane(状态条1_, 362, 100, QStringLiteral("Ver " VELMORA_VERSION));

    setTabOrder(编辑框1_, 编辑框2_);
    setTabOrder(编辑框2_, 按钮1_);
    编辑框1_->setFocus();

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

MainWindow::~MainWindow() = default;

void MainWindow::placeCentred() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect full = screen->geometry();  // the full screen, not its work area
    const WindowPosition at = centredPosition(full.width(), full.height());
    move(at.left, at.top);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (jobRunning_) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::startJob() {
    jobRunning_ = true;
    JobOptions options;
    options.keepRecord = 备份_->isChecked();
    onStartClicked(ops_, options);
    jobRunning_ = false;
    if (closeRequested_) close();
}

QWidget* MainWindow::control(Control control) const {
    switch (control) {
        case Control::编辑框1:
            return 编辑框1_;
        case Control::编辑框2:
            return 编辑框2_;
        case Control::按钮1:
            return 按钮1_;
    }
    return nullptr;
}

std::string MainWindowOps::editBoxText(Control box) {
    if (box == Control::按钮1) return {};
    return toGbk(static_cast<QLineEdit*>(window_.control(box))->text());
}

void MainWindowOps::setDisabled(Control control, bool disabled) {
    if (QWidget* widget = window_.control(control)) widget->setDisabled(disabled);
}

void MainWindowOps::setStatusText(int pane, std::string_view text) {
    if (pane < 0 || pane > 1) return;
    window_.panes_[pane]->setText(fromGbk(text));
}

void MainWindowOps::messageBox(std::string_view text, std::string_view caption) {
    if (window_.closeRequested_) return;
    showMessageBox(fromGbk(text), fromGbk(caption));
}

bool MainWindowOps::closeRequested() {
    return window_.closeRequested_;
}

void showMessageBox(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? QStringLiteral("信息：") : title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // a typed directory may hold "<"
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
