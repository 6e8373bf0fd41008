// The main window's part of the play formats: loaded when the window is made, their editor
// docked hidden into the editor panel and shown by "Play format", written back at exit only
// when something changed, and the selection's question GetPlayformatValue.
#include "IniFile.h"
#include "ProgramRandom.h"
#include "fmMain.h"
#include "fmPlayFormatEditor.h"
#include "uMainSettings.h"
#include "uPlayformat.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

void TfrmMain::CreatePlayFormatEditor() {
    FPlayformats = std::make_unique<TPlayformats>([] { return QDateTime::currentDateTime(); },
                                                  ProgramRandom());
    FPlayformats->Load(IniFile(FMainSettings->SettingsFile()));

    FpnlEditor = new QWidget(centralWidget());
    FpnlEditor->setObjectName(QStringLiteral("pnlEditor"));
    auto* panelLayout = new QVBoxLayout(FpnlEditor);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    FPlayFormatEditor = new TfrmPlayFormatEditor(*FPlayformats, FpnlEditor);
    panelLayout->addWidget(FPlayFormatEditor);
    FPlayFormatEditor->hide();
    FpnlEditor->hide();
    if (auto* layout = qobject_cast<QVBoxLayout*>(centralWidget()->layout()))
        layout->addWidget(FpnlEditor);
    FPlayFormatEditor->Sources.Genres = [this] { return SongGenres(QStringLiteral("Genre")); };
    FPlayFormatEditor->Sources.SubGenres = [this] {
        return SongGenres(QStringLiteral("SubGenre"));
    };
    connect(FPlayFormatEditor, &TfrmPlayFormatEditor::EditorClosed, FpnlEditor, &QWidget::hide);

    FrightPlayformat = new QAction(QStringLiteral("Play format"), this);
    FrightPlayformat->setObjectName(QStringLiteral("rightPlayformat"));
    FrightPlayformat->setToolTip(QStringLiteral("Show playformat editor"));
    FrightPlayformat->setStatusTip(FrightPlayformat->toolTip());
    connect(FrightPlayformat, &QAction::triggered, this, [this] {
        FPlayFormatEditor->ShowEditor();
        FpnlEditor->setFixedHeight(FPlayFormatEditor->sizeHint().height() + 5);
        FpnlEditor->show();
    });
    FmniView->addSeparator();
    FmniView->addAction(FrightPlayformat);
}

void TfrmMain::SetPlaylistLeaves(std::function<QList<QPair<QString, QString>>()> leaves) {
    FPlayFormatEditor->Sources.Playlists = std::move(leaves);
}

TPlayformatValue TfrmMain::GetPlayformatValue(bool playlistUsesPlayformat) {
    return ::GetPlayformatValue(*FPlayformats, Settings().Bool(QStringLiteral("UsePlayformat")),
                                playlistUsesPlayformat);
}

void TfrmMain::SavePlayformats() {
    if (!FPlayformats || !FPlayformats->Modified)
        return;
    IniFile ini(FMainSettings->SettingsFile());
    FPlayformats->Save(ini);
    TMainSettings::WriteFile(ini, QStringLiteral("SavePlayformats"));
}
