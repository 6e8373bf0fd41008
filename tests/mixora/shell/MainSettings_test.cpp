// The full and partial LoadSettings with the first-start questions, the release notes and the
// private settings file, answered through the dialog seam.
#include "IniFile.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "uMainSettings.h"
#include "uStartTexts.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// Each load compares the file's WhatsNew with this version to decide whether the release notes are
// shown.
const QString kVersion = QStringLiteral("2.0.0.1");

// Records the captions of the yes/no boxes as well, which the shared scripted answerer does not.
class CaptionDialogs final : public IUserDialogs {
public:
    // The object becomes the answerer while it lives and keeps the one it replaced. The destructor
    // puts that one back.
    CaptionDialogs() : FPrevious(InstallUserDialogs(this)) {}
    ~CaptionDialogs() override { InstallUserDialogs(FPrevious); }
    QStringList shown;
    // This is the index ChooseButton returns. 0 picks the first button, English. In the Dutch
    // test, 1 picks "Nederlands" and the file stores Language=0, so the stored value is not the
    // button index.
    int language = 0;
    void ShowMessageBox(const QString& text) override {
        shown << QStringLiteral("message: ") + text;
    }
    bool AskYesNo(const QString& text, bool defaultNo, const QString& yes,
                  const QString& no) override {
        // Each question is logged with its button captions, plus " default no" when defaultNo is
        // set. None of the expected lines carry that suffix, so the first-start questions default
        // to yes.
        shown << QStringLiteral("question: %1 [%2/%3]%4")
                     .arg(text, yes, no, defaultNo ? QStringLiteral(" default no") : QString());
        return true;
    }
    // Text input is always declined, so no test here can rely on it.
    bool InputTextBox(const QString&, const QString&, QString&) override { return false; }
    // The first argument is ignored. Only the text, the buttons joined by '|' and the default
    // index are recorded.
    int ChooseButton(const QString&, const QString& text, const QStringList& buttons,
                     int defaultButton) override {
        shown << QStringLiteral("choice: %1 (%2) default %3")
                     .arg(text, buttons.join(QLatin1Char('|')))
                     .arg(defaultButton);
        return language;
    }

private:
    IUserDialogs* FPrevious;
};

// A missing key reads as "<absent>", which keeps an unwritten key apart from one written empty.
QString iniValue(const TestFolder& dir, const char* section, const char* key) {
    IniFile ini(dir.file(QStringLiteral("mixora.ini")));
    return ini.ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<absent>"));
}
} // namespace

TEST(FirstStart, WithoutASettingsFileAsksInOrderAndWritesTheAnswers) {
    struct Case {
        bool dark, all, cueEditor;
    };
    // The two runs give opposite answers, so each written flag is checked both ways.
    for (const Case c : {Case{true, false, true}, Case{false, true, false}}) {
        TestFolder dir;
        ScriptedDialogs dialogs;
        // The answers are used in the order asked: 0 for the language choice, then dark colours,
        // all functions and cue editor.
        dialogs.answer(0).answer(c.dark).answer(c.all).answer(c.cueEditor);
        // The folder has no settings file yet, which is why LoadSettings asks every first-start
        // question.
        TMainSettings main(dir.file(QStringLiteral("mixora.ini")), kVersion, QRect(0, 0, 800, 600));
        ASSERT_TRUE(main.LoadSettings(false));

        const QStringList expected = {
            QStringLiteral("choice: Mixora: Language / Taal"),
            QStringLiteral("question: Use dark interface colors?"),
            QStringLiteral("question: Enable all functions?"),
            QStringLiteral("question: Show Cue-Editor?"),
            QStringLiteral("message: ") + WelcomeText(true),
            QStringLiteral("message: ") + ReleaseNotesText(true, kVersion),
        };
        EXPECT_EQ(dialogs.shown, expected);
        auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
        // The choice 0 (English) is stored as Language=1. The Dutch test below stores 0 for choice
        // 1.
        EXPECT_EQ(iniValue(dir, "Interface", "Language"), QStringLiteral("1"));
        EXPECT_EQ(iniValue(dir, "Interface", "DarkColors"), flag(c.dark));
        // The one "all functions" answer sets three keys: AdminMode, DestructiveMode and
        // ExpertMode.
        EXPECT_EQ(iniValue(dir, "Interface", "AdminMode"), flag(c.all));
        EXPECT_EQ(iniValue(dir, "Interface", "DestructiveMode"), flag(c.all));
        EXPECT_EQ(iniValue(dir, "Interface", "ExpertMode"), flag(c.all));
        EXPECT_EQ(iniValue(dir, "Interface", "ShowCueEditor"), flag(c.cueEditor));
        EXPECT_EQ(iniValue(dir, "Version", "WhatsNew"), kVersion);
        // The answers are in force at once.
        const TMixoraSettings& s = main.Settings();
        EXPECT_TRUE(s.Bool(QStringLiteral("Language")));
        EXPECT_EQ(s.Bool(QStringLiteral("DarkColors")), c.dark);
        EXPECT_EQ(s.Bool(QStringLiteral("AdminMode")), c.all);
        EXPECT_EQ(s.Bool(QStringLiteral("ExpertMode")), c.all);
        EXPECT_EQ(s.Bool(QStringLiteral("ShowCueEditor")), c.cueEditor);

        // Everything has been answered: the next start asks nothing.
        dialogs.shown.clear();
        // A second object reads the same file with the same version, so neither the questions nor
        // the release notes are due again.
        TMainSettings again(dir.file(QStringLiteral("mixora.ini")), kVersion,
                            QRect(0, 0, 800, 600));
        ASSERT_TRUE(again.LoadSettings(false));
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(QLatin1Char('|')).toStdString();
        // What the second object loads equals what the first held in memory, so the write kept
        // every answer in force.
        EXPECT_TRUE(again.Settings() == main.Settings());
    }
}

// Every caption and button follows the chosen language, and the buttons read Ja/Nee. The language
// choice itself stays bilingual with English as default 0.
TEST(FirstStart, DutchIsAskedInDutchWithDutchButtons) {
    TestFolder dir;
    CaptionDialogs dialogs;
    dialogs.language = 1; // "Nederlands"
    TMainSettings main(dir.file(QStringLiteral("mixora.ini")), kVersion, QRect(0, 0, 800, 600));
    ASSERT_TRUE(main.LoadSettings(false));
    const QStringList expected = {
        QStringLiteral("choice: Language / Taal (English|Nederlands) default 0"),
        QStringLiteral("question: Donkere interface kleuren gebruiken? [Ja/Nee]"),
        QStringLiteral("question: Alle functies activeren? [Ja/Nee]"),
        QStringLiteral("question: Toon Cue-Editor? [Ja/Nee]"),
        QStringLiteral("message: ") + WelcomeText(false),
        QStringLiteral("message: ") + ReleaseNotesText(false, kVersion),
    };
    EXPECT_EQ(dialogs.shown, expected);
    // Choosing button 1 stores Language=0, the reverse of the English run.
    EXPECT_EQ(iniValue(dir, "Interface", "Language"), QStringLiteral("0"));
    // WelcomeText(false) is the Dutch text and WelcomeText(true) the English one, matching the
    // stored flag.
    EXPECT_TRUE(
        WelcomeText(false).startsWith(QStringLiteral("Om met Mixora van start te gaan:\n")));
    EXPECT_TRUE(WelcomeText(true).endsWith(QStringLiteral("F8\n\nEnjoy Mixora!")));
}

// Language is present but DarkColors is not, so the language choice is skipped. The three
// questions come in Dutch because Language=0. WhatsNew already equals the version, so no release
// notes follow.
TEST(FirstStart, LanguageWithoutDarkColorsAsksOnlyTheThreeQuestions) {
    TestFolder dir;
    dir.write(QStringLiteral("mixora.ini"),
              "[Interface]\nLanguage=0\n[Version]\nWhatsNew=" + kVersion.toUtf8() + "\n");
    ScriptedDialogs dialogs;
    dialogs.answer(false).answer(true).answer(false);
    TMainSettings main(dir.file(QStringLiteral("mixora.ini")), kVersion, QRect(0, 0, 800, 600));
    ASSERT_TRUE(main.LoadSettings(false));
    const QStringList expected = {
        QStringLiteral("question: Donkere interface kleuren gebruiken?"),
        QStringLiteral("question: Alle functies activeren?"),
        QStringLiteral("question: Toon Cue-Editor?"),
        QStringLiteral("message: ") + WelcomeText(false),
    };
    EXPECT_EQ(dialogs.shown, expected);
    EXPECT_EQ(iniValue(dir, "Interface", "DarkColors"), QStringLiteral("0"));
    EXPECT_EQ(iniValue(dir, "Interface", "AdminMode"), QStringLiteral("1"));
}

TEST(FirstStart, ReleaseNotesOnceWhenTheVersionChanged) {
    TestFolder dir;
    dir.write(QStringLiteral("mixora.ini"),
              "[Interface]\nLanguage=1\nDarkColors=0\n[Version]\nWhatsNew=1.9.0.0\n");
    ScriptedDialogs dialogs;
    TMainSettings main(dir.file(QStringLiteral("mixora.ini")), kVersion, QRect(0, 0, 800, 600));
    ASSERT_TRUE(main.LoadSettings(false));
    ASSERT_TRUE(main.LoadSettings(false));
    EXPECT_EQ(dialogs.shown,
              QStringList{QStringLiteral("message: ") + ReleaseNotesText(true, kVersion)});
    EXPECT_EQ(iniValue(dir, "Version", "WhatsNew"), kVersion);
}

// LoadSettings(true) is the partial load. It asks nothing and leaves Language unwritten, yet it
// still writes the Output default UseMutipleSoundCardConfigs=1.
TEST(FirstStart, PartialLoadNeverAsks) {
    TestFolder dir;
    ScriptedDialogs dialogs; // any question would fail the test
    TMainSettings main(dir.file(QStringLiteral("mixora.ini")), kVersion, QRect(0, 0, 800, 600));
    ASSERT_TRUE(main.LoadSettings(true));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(iniValue(dir, "Interface", "Language"), QStringLiteral("<absent>"));
    EXPECT_EQ(iniValue(dir, "Output", "UseMutipleSoundCardConfigs"), QStringLiteral("1"));
}

// The file starts with an empty REMOTE_PASSWORD and read permission for group and others, so the
// checks can tell whether a load narrowed them.
TEST(SettingsFile, APasswordMakesTheFilePrivate) {
    TestFolder dir;
    const QString file = dir.write(QStringLiteral("mixora.ini"),
                                   "[Interface]\nLanguage=1\nDarkColors=0\n[Version]\nWhatsNew=" +
                                       kVersion.toUtf8() + "\n[POWERGOLD]\nREMOTE_PASSWORD=\n");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    TMainSettings main(file, kVersion, QRect(0, 0, 800, 600));
    ASSERT_TRUE(main.LoadSettings(false));
    // No password: the file keeps the permissions it had.
    EXPECT_TRUE(QFileInfo(file).permissions().testFlag(QFileDevice::ReadOther));

    // The password is written through a separate IniFile, and the next LoadSettings on the same
    // object picks it up from disk.
    IniFile ini(file);
    ini.WriteString(QStringLiteral("POWERGOLD"), QStringLiteral("REMOTE_PASSWORD"),
                    QStringLiteral("geheim"));
    ASSERT_TRUE(ini.UpdateFile());
    ASSERT_TRUE(main.LoadSettings(false));
    // The owner keeps read access while the group and others lose it.
    const QFileDevice::Permissions p = QFileInfo(file).permissions();
    EXPECT_TRUE(p.testFlag(QFileDevice::ReadOwner));
    EXPECT_FALSE(p.testFlag(QFileDevice::ReadGroup));
    EXPECT_FALSE(p.testFlag(QFileDevice::ReadOther));
    // And it stays private through every later write.
    ASSERT_TRUE(main.SaveSettings());
    EXPECT_FALSE(QFileInfo(file).permissions().testFlag(QFileDevice::ReadOther));
}

TEST(SettingsFile, AFailedWriteIsLoggedAndLeavesTheFile) {
    TestFolder dir;
    // The "sub" folder is never created, so the save cannot open the file.
    const QString file = dir.file(QStringLiteral("sub/mixora.ini")); // a folder that is missing
    TMainSettings main(file, kVersion, QRect(0, 0, 800, 600));
    EXPECT_FALSE(main.SaveSettings());
    EXPECT_FALSE(QFileInfo::exists(file));
    // The failure is logged to MP3Error.Log in the test folder, prefixed "SaveSettings : ".
    EXPECT_TRUE(dir.read(QStringLiteral("MP3Error.Log")).contains("SaveSettings : "));
}
