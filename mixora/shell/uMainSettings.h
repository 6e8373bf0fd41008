// The main window's settings work apart from any widget: the full and partial LoadSettings
// with the first-start questions, the release notes and the version check, SaveSettings and
// SaveWindowPosition. Every routine reads the settings file whole, changes it in memory and
// writes it back whole, so keys it does not know survive.
#pragma once

#include "uSettings.h"
#include "uVersionCheck.h"

#include <QObject>
#include <QString>

class IniFile;

class TMainSettings : public QObject {
    Q_OBJECT
public:
    // settingsFile: the program's settings file; programVersion: the running version, which
    // the release notes and the version check compare against.
    TMainSettings(const QString& settingsFile, const QString& programVersion,
                  const QRect& designGeometry, QObject* parent = nullptr);

    TMixoraSettings& Settings() { return FSettings; }
    const TMixoraSettings& Settings() const { return FSettings; }
    QString SettingsFile() const { return FFile; }
    QString ProgramVersion() const { return FVersion; }

    // The name of the audio layer's first output device; chooses the output section when one
    // configuration is kept per sound card.
    void SetOutputDevice(const QString& name) { FOutputDevice = name; }
    QString OutputDevice() const { return FOutputDevice; }

    // Partial: only the keys the decks are built with. Full: the language box and first-start
    // questions when their keys are missing, the release notes when the version changed, the
    // version check (once per run), then every key. The file is written back at the end.
    bool LoadSettings(bool partial);
    bool SaveSettings();
    bool SaveWindowPosition();

    // Window creation: reads UseSetPos and the database folder.
    void LoadCreationSettings(IniFile& ini);
    // Window creation: the external-scheduler link's defaults when missing, then its keys.
    bool PreparePowerGold();
    // The database folder: [DIRS] DATABASE, or the program folder when it is not set.
    QString DatabaseFolder(const QString& programFolder) const;

    // Writes the file and keeps it private when it holds a password; logs a failure.
    static bool WriteFile(IniFile& ini, const QString& operation);

    TVersionCheck& VersionCheck() { return FVersionCheck; }
    bool VersionCheckDone() const { return FVersionCheckDone; }

signals:
    // After the version check found a newer version and told the user.
    void NewVersionShown(const QString& version);

private:
    bool English() const { return FSettings.Bool(QStringLiteral("Language")); }
    void AskLanguage(IniFile& ini);
    void AskFirstRunQuestions(IniFile& ini);
    void ShowReleaseNotes(IniFile& ini);
    void StartVersionCheck(const IniFile& ini);
    void OnVersionChecked(bool ok, const QString& version);

    QString FFile;
    QString FVersion;
    QString FOutputDevice;
    TMixoraSettings FSettings;
    TVersionCheck FVersionCheck;
    bool FVersionCheckDone = false;
};
