/*
 * Builds a frameless, always-on-top splash window centred on the primary screen, which paints its
 * own gradient background under white text. The first show starts an elapsed-time clock and a
 * one-second single-shot timer. When the timer fires it sets the flag that CanClose reports.
 * SetProgress repaints the progress line at once, so the text appears while the caller is still
 * busy.
 */
#include "fmSplash.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

TfrmSplash::TfrmSplash(const QString& version, const QString& webSite, bool preRelease,
                       QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmSplash"));
    // The fixed size must be set before the centring at the end, which uses rect().
    setFixedSize(460, 260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);

    auto* title = new QLabel(QStringLiteral("Mixora"), this);
    QFont titleFont = title->font();
    titleFont.setPointSize(36);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* versionLabel = new QLabel(QStringLiteral("Version ") + version +
                                        (preRelease ? QStringLiteral(" Pre-Release") : QString()),
                                    this);
    versionLabel->setObjectName(QStringLiteral("lblVersion"));
    versionLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(versionLabel);

    // Only a web address becomes a link: the system opens it with whatever handles the scheme.
    const QUrl site(webSite.trimmed());
    const QString scheme = site.scheme().toLower();
    if (!site.host().isEmpty() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        auto* link = new QLabel(this);
        link->setObjectName(QStringLiteral("lblHomepage"));
        link->setTextFormat(Qt::RichText);
        link->setText(QStringLiteral("<a href=\"%1\" style=\"color:#ffe08a\">Homepage</a>")
                          .arg(site.toString().toHtmlEscaped()));
        link->setToolTip(site.toString());
        link->setOpenExternalLinks(true);
        layout->addWidget(link);
    }
    layout->addStretch(1);

    FProgress = new QLabel(this);
    FProgress->setObjectName(QStringLiteral("lblProgress"));
    FProgress->setTextFormat(Qt::PlainText);
    layout->addWidget(FProgress);

    QPalette pal = palette();
    // White text, because the labels are drawn over the dark gradient painted in paintEvent.
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    // A coarse timer may fire up to 5% early, and the splash screen promises a full second.
    FTimer->setTimerType(Qt::PreciseTimer);
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, [this] { FTimerFired = true; });

    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmSplash::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the clock and the timer, so hiding and showing again does not
    // restart the second.
    if (!FShown.isValid()) {
        FShown.start();
        FTimer->start();
    }
}

void TfrmSplash::SetProgress(const QString& text) {
    FProgress->setText(text);
    // repaint draws immediately; update would only schedule a paint for the event loop.
    FProgress->repaint();
}

QString TfrmSplash::Progress() const {
    return FProgress->text();
}

void TfrmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient gradient(0, 0, width(), height());
    // The gradient runs diagonally from the dark top-left to the lighter bottom-right.
    gradient.setColorAt(0, QColor(0x1a, 0x23, 0x7e));
    gradient.setColorAt(1, QColor(0x4a, 0x55, 0x94));
    p.fillRect(rect(), gradient);
    p.setPen(QColor(0x8b, 0x99, 0xde));
    // The rectangle is shrunk by one pixel so the right and bottom border lines fall inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
