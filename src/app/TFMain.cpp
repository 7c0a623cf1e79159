/*
 * Builds the main window: the picture panel above the log tab in the central widget's layout, then
 * the status bar and the menu. The window keeps no turnstile state of its own. Pictures follow
 * TurnstileLinks::turnstileStateChanged, time labels follow CardIntake::decisionTimed, and the log
 * view is refilled on each OperatorLog::changed. Clicks and the test button run their work through
 * RunEvent, and the start-up sequence begins after the first show once the sign-in succeeds.
 */
#include "app/TFMain.h"

#include "app/TurnstilePictures.h"
#include "data/Messages.h"
#include "ui/StatusPanels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Side of each picture label in pixels; its pixmap is scaled to fit.
constexpr int PictureSize = 48;
constexpr int FirstPanelWidth = 300;
constexpr int SecondPanelWidth = 50;

// The object name of a turnstile's picture, e.g. 3 gives "imgT3"; picture() finds labels by this
// same name.
QString pictureName(int number) {
    return QStringLiteral("imgT") + QString::number(number);
}
} // namespace

TFMain::TFMain(TurnstileService& service, QWidget* parent)
    : QMainWindow(parent), service_(service) {
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Vestara Turnike Servis"));
    resize(760, 520);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central);

    buildPanel();
    buildLogPage();
    buildStatusBar();
    buildMenu();

    connect(&service_.links(), &TurnstileLinks::turnstileStateChanged, this,
            [this](int number, TurnstileState state) {
                picture(number)->setPixmap(LoadTurnstilePicture(state));
            });
    connect(&service_.log(), &OperatorLog::changed, this, &TFMain::showLog);
    // Fills the view once, so it shows what was logged before the window existed.
    showLog();
}

void TFMain::buildPanel() {
    auto* panel = new QFrame(centralWidget());
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(panel);
    for (int number = 1; number <= TurnstileService::TurnstileCount; ++number) {
        auto* image = new QLabel(panel);
        image->setObjectName(pictureName(number));
        // The "Tag" property marks the label as a clickable picture for eventFilter and carries
        // its turnstile number to imgT1Click.
        image->setProperty("Tag", number);
        image->setFixedSize(PictureSize, PictureSize);
        image->setScaledContents(true);
        image->setCursor(Qt::PointingHandCursor);
        image->setToolTip(QString::number(number) + QStringLiteral(". Turnike"));
        image->setPixmap(LoadTurnstilePicture(service_.links().turnstileState(number)));
        image->installEventFilter(this);
        row->addWidget(image);
        row->addWidget(buildTimeLabel(panel, number));
    }
    row->addStretch(1);
    auto* test = new QToolButton(panel);
    test->setObjectName(QStringLiteral("SpeedButton1"));
    test->setText(QStringLiteral("Test"));
    connect(test, &QToolButton::clicked, this, &TFMain::SpeedButton1Click);
    row->addWidget(test);
    centralWidget()->layout()->addWidget(panel);
}

// Beside each picture: how long its turnstile took from a card to the answer, last and 95th
// percentile of the recent cards.
QLabel* TFMain::buildTimeLabel(QWidget* panel, int number) {
    auto* label = new QLabel(panel);
    label->setObjectName(QStringLiteral("lblTimeT") + QString::number(number));
    label->setToolTip(QString::number(number) +
                      QStringLiteral(". Turnike: karttan yanıta geçen süre (son kart, son "
                                     "kartların %95'i)"));
    QFont small = label->font();
    // Scales the current font by 0.8, e.g. 10 pt becomes 8 pt.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    label->setFont(small);
    // Every label hears every turnstile's timing; the check keeps only its own, and the label as
    // context ends the connection when the label is destroyed.
    connect(&service_.intake(), &CardIntake::decisionTimed, label, [this, label, number](int n) {
        if (n == number)
            label->setText(service_.intake().decisionTimes(number).text());
    });
    return label;
}

void TFMain::buildLogPage() {
    auto* pages = new QTabWidget(centralWidget());
    pages->setObjectName(QStringLiteral("PageControl1"));
    auto* sheet = new QWidget(pages);
    sheet->setObjectName(QStringLiteral("TabSheet1"));
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    mmLog_ = new QPlainTextEdit(sheet);
    mmLog_->setObjectName(QStringLiteral("mmLog"));
    mmLog_->setReadOnly(true);
    mmLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    sheetLayout->addWidget(mmLog_);
    pages->addTab(sheet, QStringLiteral("Bilgi Akışı"));
    centralWidget()->layout()->addWidget(pages);
}

void TFMain::buildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("sBar"));
    bar->setSizeGripEnabled(false);
    // Two panels, 300 and 50 pixels wide; only the first gets text here.
    AddStatusPanels(bar, {FirstPanelWidth, SecondPanelWidth});
    SetStatusPanelText(bar, 0, QStringLiteral("Vestara Turnike "));
    setStatusBar(bar);
}

void TFMain::buildMenu() {
    auto* menus = new QMenuBar(this);
    menus->setObjectName(QStringLiteral("mm"));
    QMenu* system = menus->addMenu(QStringLiteral("Sistem"));
    system->setObjectName(QStringLiteral("Ayarlar1"));
    QAction* configuration = system->addAction(QStringLiteral("Konfigurasyon Tablosu"));
    configuration->setObjectName(QStringLiteral("KonfigurasyonTablosu1"));
    connect(configuration, &QAction::triggered, this, &TFMain::configurationRequested);
    QAction* giveCard = system->addAction(QStringLiteral("Kart Ver"));
    giveCard->setObjectName(QStringLiteral("KartVer1"));
    setMenuBar(menus);
}

QLabel* TFMain::picture(int number) const {
    return findChild<QLabel*>(pictureName(number));
}

bool TFMain::eventFilter(QObject* watched, QEvent* event) {
    // Any watched object with a Tag, that is each picture, takes a button release as a click;
    // returning true keeps the label from handling the release further.
    if (event->type() == QEvent::MouseButtonRelease && watched->property("Tag").isValid()) {
        imgT1Click(watched);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // exchange sets the flag and returns its old value, so only the first show goes on.
    if (std::exchange(shown_, true))
        return;
    // The zero-delay timer defers sign-in and start-up until the event loop runs.
    QTimer::singleShot(0, this, [this] {
        // With no sign-in set, or a refused one, the program ends with status 0 and StartUp never
        // runs.
        if (!signIn_ || !signIn_()) {
            QCoreApplication::exit(0);
            return;
        }
        RunEvent([this] { service_.StartUp(); });
    });
}

void TFMain::imgT1Click(QObject* Sender) {
    const int tag = Sender->property("Tag").toInt();
    RunEvent([this, tag] { service_.links().imgT1Click(tag); });
}

void TFMain::SpeedButton1Click() {
    RunEvent([this] {
        // The test card is decided as a real one would be; the result only picks the message
        // shown.
        const bool passed = KartNoKontrol(CardDecisions::TestTurnstile, CardDecisions::TestCard());
        ShowInfoMessage(CardDecisions::TestCardMessage(passed));
    });
}

void TFMain::showLog() {
    mmLog_->setPlainText(service_.log().text());
}
