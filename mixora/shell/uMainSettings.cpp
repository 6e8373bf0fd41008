/*
 * Implements TMainSettings' routines on an IniFile that each routine opens, edits in memory and
 * writes back through WriteFile. A full LoadSettings runs, in order, the language choice, the
 * first-run questions, the release notes and the version check, and only then reads every key. The
 * language comes first because every later text is chosen by English(). The version check answers
 * later through its Finished signal, and OnVersionChecked may then show a message and emit
 * NewVersionShown.
 */
#include "uMainSettings.h"

#include "IniFile.h"
#include "ProgramFolder.h"
#include "uDialogs.h"
#include "uLog.h"
#include "uStartTexts.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kInterface = QStringLiteral("Interface");
} // namespace

TMainSettings::TMainSettings(const QString& settingsFile, const QString& programVersion,
                             const QRect& designGeometry, QObject* parent)
    : QObject(parent), FFile(settingsFile), FVersion(programVersion), FSettings(designGeometry),
      FVersionCheck(this) {
    connect(&FVersionCheck, &TVersionCheck::Finished, this, &TMainSettings::OnVersionChecked);
}

bool TMainSettings::WriteFile(IniFile& ini, const QString& operation) {
    // A failed write is logged with the operation's name and the error text, and false comes back;
    // the permissions are then left as they are.
    if (!ini.UpdateFile()) {
        LogError(operation + QStringLiteral(" : ") + ini.errorString());
        return false;
    }
    // The external-scheduler link may hold a database password: the file is then for its
    // owner's eyes only.
    if (!ini.ReadString(QStringLiteral("POWERGOLD"), QStringLiteral("REMOTE_PASSWORD")).isEmpty())
        QFile::setPermissions(ini.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void TMainSettings::AskLanguage(IniFile& ini) {
    // When the key exists, no question is asked and the stored value is copied into the settings.
    if (ini.ValueExists(kInterface, QStringLiteral("Language"))) {
        FSettings.SetValue(QStringLiteral("Language"),
                           ini.ReadBool(kInterface, QStringLiteral("Language"), false));
        return;
    }
    const int chosen =
        UserDialogs().ChooseButton(QStringLiteral("Mixora"), LanguageQuestionText(),
                                   {QStringLiteral("English"), QStringLiteral("Nederlands")}, 0);
    // Button 0 is "English", so any result other than 1 stores true, meaning English.
    FSettings.SetValue(QStringLiteral("Language"), chosen != 1);
    ini.WriteBool(kInterface, QStringLiteral("Language"), chosen != 1);
    // At once: a program stopped during the next questions still knows the language.
    WriteFile(ini, QStringLiteral("LoadSettings"));
}

void TMainSettings::AskFirstRunQuestions(IniFile& ini) {
    // DarkColors is the marker: once it exists, none of the three questions is asked again.
    if (ini.ValueExists(kInterface, QStringLiteral("DarkColors")))
        return; // read with the rest of the keys
    const bool english = English();
    const QString yes = YesCaption(english);
    const QString no = NoCaption(english);
    const bool dark = AskYesNo(DarkColorsQuestion(english), false, yes, no);
    const bool all = AskYesNo(AllFunctionsQuestion(english), false, yes, no);
    const bool cueEditor = AskYesNo(CueEditorQuestion(english), false, yes, no);
    ini.WriteBool(kInterface, QStringLiteral("DarkColors"), dark);
    // One answer turns destructive, administrator and expert mode on or off together.
    ini.WriteBool(kInterface, QStringLiteral("DestructiveMode"), all);
    ini.WriteBool(kInterface, QStringLiteral("AdminMode"), all);
    ini.WriteBool(kInterface, QStringLiteral("ExpertMode"), all);
    ini.WriteBool(kInterface, QStringLiteral("ShowCueEditor"), cueEditor);
    // The answers are written before the welcome message, so they survive a program stopped at
    // that message.
    WriteFile(ini, QStringLiteral("LoadSettings"));
    ShowMessageBox(WelcomeText(english));
}

void TMainSettings::ShowReleaseNotes(IniFile& ini) {
    const QString version = QStringLiteral("Version");
    const QString whatsNew = QStringLiteral("WhatsNew");
    // A file without the key reads as "0", so the notes are shown unless the running version is
    // "0" itself.
    if (ini.ReadString(version, whatsNew, QStringLiteral("0")) == FVersion)
        return;
    ShowMessageBox(ReleaseNotesText(English(), FVersion));
    // This changes only the in-memory file; LoadSettings writes it afterwards.
    ini.WriteString(version, whatsNew, FVersion);
}

void TMainSettings::StartVersionCheck(const IniFile& ini) {
    // CheckVersion defaults to true, so a file without the key does check.
    if (!ini.ReadBool(kInterface, QStringLiteral("CheckVersion"), true) || FVersionCheckDone)
        return;
    // Marked as done before it runs: one attempt per run, whatever its outcome.
    FVersionCheckDone = true;
    const QString webSite = ini.ReadString(QStringLiteral("Version"), QStringLiteral("WebSite"));
    // The local version file is looked for in the settings file's folder, matching its name in any
    // case.
    FVersionCheck.Start(
        webSite, FindFileNoCase(QFileInfo(FFile).absolutePath(), QStringLiteral("version.ini")));
}

void TMainSettings::OnVersionChecked(bool ok, const QString& version) {
    // Only a version that IsNewerVersion finds newer than the running one is shown.
    if (!ok || !IsNewerVersion(version, FVersion))
        return; // a failing check says nothing
    ShowMessageBox(NewVersionText(English(), version, FSettings.Str(QStringLiteral("WebSite"))));
    emit NewVersionShown(version);
}

bool TMainSettings::LoadSettings(bool partial) {
    IniFile ini(FFile);
    if (!partial) {
        AskLanguage(ini);
        AskFirstRunQuestions(ini);
        ShowReleaseNotes(ini);
        StartVersionCheck(ini);
    }
    // Runs for both kinds of load; partial limits which keys Load reads.
    FSettings.Load(ini, partial, FOutputDevice);
    return WriteFile(ini, QStringLiteral("LoadSettings"));
}

bool TMainSettings::SaveSettings() {
    IniFile ini(FFile);
    FSettings.Save(ini, FOutputDevice);
    return WriteFile(ini, QStringLiteral("SaveSettings"));
}

bool TMainSettings::SaveWindowPosition() {
    IniFile ini(FFile);
    FSettings.SaveWindowPosition(ini);
    return WriteFile(ini, QStringLiteral("SaveWindowPosition"));
}

void TMainSettings::LoadCreationSettings(IniFile& ini) {
    FSettings.LoadCreation(ini);
}

bool TMainSettings::PreparePowerGold() {
    IniFile ini(FFile);
    TMixoraSettings::WritePowerGoldDefaults(ini);
    FSettings.LoadPowerGold(ini);
    return WriteFile(ini, QStringLiteral("PowerGold"));
}

QString TMainSettings::DatabaseFolder(const QString& programFolder) const {
    QString folder = FSettings.Str(QStringLiteral("DATABASE"));
    // Trailing slashes are removed but a lone "/" stays; for example "/data/music//" becomes
    // "/data/music".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // An empty setting falls back to the program folder.
    return folder.isEmpty() ? programFolder : folder;
}
