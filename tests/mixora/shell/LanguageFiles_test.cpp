// The language files that ship with the program, checked against the program itself so they
// cannot rot: every key names a window, a component of a real main window or a catalogue entry,
// and applying them to a real main window switches its texts back and forth.
#include "IniFile.h"
#include "IniLang.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Version.h"
#include "fmImportExport.h"
#include "fmMain.h"
#include "fmToepassen.h"
#include "uBatchCommands.h"
#include "uMessages.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The files beside the built program, where the build copies them.
QString shippedFile(const char* name) {
    return QFileInfo(QStringLiteral(MIXORA_PROGRAM)).absolutePath() + QLatin1Char('/') +
           QLatin1String(name);
}

QByteArray readShipped(const char* name) {
    QFile f(shippedFile(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
}

// The text a component shows as its Caption.
QString captionOf(const QObject* o) {
    if (auto* menu = qobject_cast<const QMenu*>(o))
        return menu->title();
    if (auto* action = qobject_cast<const QAction*>(o))
        return action->text();
    return o->property("text").toString();
}

QStringList placeholders(const QString& text) {
    static const QRegularExpression re(QStringLiteral("%[-0-9.:*]*[a-zA-Z%]"));
    QStringList found;
    for (const QRegularExpressionMatch& m : re.globalMatch(text))
        found << m.captured();
    return found;
}

struct MainWindow {
    explicit MainWindow(const TestFolder& dir) {
        // The decks on "no sound": a missing sound card would be logged.
        dir.write(QStringLiteral("mixora.ini"),
                  "[Interface]\nLanguage=1\nDarkColors=0\n[Version]\nWhatsNew=" MIXORA_VERSION
                  "\n[Output]\nLeftDevice=0\nRightDevice=0\n");
        frm = std::make_unique<TfrmMain>(dir.file(QStringLiteral("mixora.ini")));
    }
    // A component of the main window, or of one of its parts with a section of its own.
    QObject* component(const QString& name, const QString& window = QString()) const {
        const QObject* in = frm.get();
        if (!window.isEmpty())
            in = frm->findChild<QObject*>(window);
        if (!in)
            return nullptr;
        for (QObject* o : LanguageComponents(in)) {
            if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return o;
        }
        return nullptr;
    }
    std::unique_ptr<TfrmMain> frm;
};

struct ResetMessagesAfter {
    ~ResetMessagesAfter() { ResetMessages(); }
};
} // namespace

TEST(LanguageFiles, EveryKeyNamesSomethingThatExists) {
    TestFolder dir;
    ScriptedDialogs dialogs;
    MainWindow w(dir);
    const QStringList windows = TranslatedWindowNames();
    // The parts of the main window with a section of their own: the decks and the dialogs of
    // the batch commands.
    const QStringList parts{QStringLiteral("frmLeft"), QStringLiteral("frmRight"),
                            QStringLiteral("frmToepassen"), QStringLiteral("frmImportExport")};
    const QRegularExpression keyForm(
        QStringLiteral("^([A-Za-z0-9_]+)\\.(?:([A-Za-z0-9_]+)\\.)?"
                       "(Caption|Hint|ShortCut|lines\\[\\d+\\]|items\\[\\d+\\])$"));
    for (const char* name : {"eng.ini", "ned.ini"}) {
        IniFile ini;
        ini.loadFromData(readShipped(name));
        for (const QString& section : ini.ReadSections()) {
            EXPECT_TRUE(windows.contains(section))
                << name << ": [" << section.toStdString() << "] is no translated window";
            for (const QString& key : ini.ReadSection(section)) {
                const std::string where = std::string(name) + ": " + key.toStdString();
                const QRegularExpressionMatch m = keyForm.match(key);
                ASSERT_TRUE(m.hasMatch()) << where;
                EXPECT_EQ(m.captured(1), section) << where;
                const QString component = m.captured(2);
                if (section == QLatin1String("frmMessages")) {
                    EXPECT_TRUE(IsMessageKey(component)) << where;
                    EXPECT_EQ(m.captured(3), QStringLiteral("Caption")) << where;
                } else if (section == QLatin1String("frmMain") && !component.isEmpty()) {
                    EXPECT_NE(w.component(component), nullptr) << where;
                } else if (section == QLatin1String("frmPlayFormatEditor") ||
                           parts.contains(section)) {
                    if (component.isEmpty())
                        EXPECT_NE(w.frm->findChild<QObject*>(section), nullptr) << where;
                    else
                        EXPECT_NE(w.component(component, section), nullptr) << where;
                } else if (section != QLatin1String("frmMain")) {
                    // The other windows are not built yet; their sections come with them.
                    ADD_FAILURE() << where << ": window not checked by this test yet";
                }
                EXPECT_FALSE(ini.ReadString(section, key).isEmpty()) << where;
            }
        }
    }
}

TEST(LanguageFiles, BothFilesHoldTheWholeCatalogueWithTheSamePlaceholders) {
    IniFile eng;
    eng.loadFromData(readShipped("eng.ini"));
    IniFile ned;
    ned.loadFromData(readShipped("ned.ini"));
    const QString section = QStringLiteral("frmMessages");
    for (const QString& key : MessageKeys()) {
        const QString entry = section + QLatin1Char('.') + key + QStringLiteral(".Caption");
        // The English file gives the built-in texts, so switching back restores them exactly.
        EXPECT_EQ(eng.ReadString(section, entry), BuiltInMessage(key)) << key.toStdString();
        const QString dutch = ned.ReadString(section, entry);
        EXPECT_FALSE(dutch.isEmpty()) << key.toStdString();
        EXPECT_EQ(placeholders(dutch), placeholders(BuiltInMessage(key))) << key.toStdString();
    }
    EXPECT_EQ(eng.ReadSection(section).size(), MessageKeys().size());
    EXPECT_EQ(ned.ReadSection(section).size(), MessageKeys().size());
    for (const char* window : {"frmMain", "frmLeft", "frmRight", "frmToepassen", "frmImportExport"})
        EXPECT_EQ(eng.ReadSection(QLatin1String(window)).size(),
                  ned.ReadSection(QLatin1String(window)).size())
            << window;
    // Both decks carry the same texts.
    for (const IniFile* file : {&eng, &ned})
        EXPECT_EQ(file->ReadSection(QStringLiteral("frmLeft")).size(),
                  file->ReadSection(QStringLiteral("frmRight")).size());
}

TEST(LanguageFiles, TheMainWindowSwitchesEnglishDutchEnglish) {
    TestFolder dir;
    ScriptedDialogs dialogs;
    ResetMessagesAfter reset;
    dir.write(QStringLiteral("eng.ini"), readShipped("eng.ini"));
    dir.write(QStringLiteral("ned.ini"), readShipped("ned.ini"));
    MainWindow w(dir);
    TLanguage language(w.frm.get());

    for (const auto& [english, file] :
         {std::pair{true, "eng.ini"}, std::pair{false, "ned.ini"}, std::pair{true, "eng.ini"}}) {
        language.SetLanguage(english);
        IniFile ini;
        ini.loadFromData(readShipped(file));
        // The main window, both decks and the batch commands' dialogs, each from its own
        // section.
        for (const QString& section :
             {QStringLiteral("frmMain"), QStringLiteral("frmLeft"), QStringLiteral("frmRight"),
              QStringLiteral("frmToepassen"), QStringLiteral("frmImportExport")}) {
            const QString window = section == QLatin1String("frmMain") ? QString() : section;
            int captions = 0;
            for (const QString& key : ini.ReadSection(section)) {
                const QStringList parts = key.split(QLatin1Char('.'));
                if (parts.size() != 3 || parts[2] != QLatin1String("Caption"))
                    continue;
                QObject* component = w.component(parts[1], window);
                ASSERT_NE(component, nullptr) << key.toStdString();
                EXPECT_EQ(captionOf(component), ini.ReadString(section, key))
                    << file << ": " << key.toStdString();
                ++captions;
            }
            EXPECT_GT(captions, 0) << section.toStdString();
        }
        EXPECT_EQ(Msg(u"STR_EXIT_PROGRAM"),
                  english ? QStringLiteral("Do you want to exit?")
                          : QStringLiteral("Wil je het programma afsluiten?"));
        // The dialogs the batch commands show are the ones that changed.
        TBatchCommands* batch = w.frm->BatchCommands();
        EXPECT_EQ(batch->ApplyDialog()->SelectionButton()->text(),
                  english ? QStringLiteral("Selection") : QStringLiteral("Selectie"));
        EXPECT_EQ(batch->FieldDialog()->Boxes().at(2)->text(),
                  english ? QStringLiteral("Title") : QStringLiteral("Titel"));
        // The play format editor, docked into the main window, follows as well.
        EXPECT_EQ(captionOf(w.component(QStringLiteral("mniFormatUp"),
                                        QStringLiteral("frmPlayFormatEditor"))),
                  english ? QStringLiteral("Up") : QStringLiteral("Hoger"));
    }
    EXPECT_EQ(w.frm->FileMenu()->title(), QStringLiteral("File"));
    EXPECT_TRUE(dir.read(QStringLiteral("MP3Error.Log")).isEmpty());
}
