// Language files applied to real widgets: the key forms, the edge cases of each property,
// which components a window's section reaches, and SetLanguage switching back and forth.
#include "IniLang.h"
#include "TempDir.h"
#include "uMessages.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Names the object and hands it back, so creating and naming fit one expression; language keys
// find components by these names.
template <class T> T* named(T* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

// A main window as the program builds them: menus and actions, controls nested in panels and
// tabs, an embedded deck frame and a dialog of its own.
struct TestWindow {
    // Named frmMain below, the section and key prefix of its texts.
    QMainWindow win;
    QMenu* mniFile;
    QAction* mniOpen;
    QAction* actFind;
    QLabel* lblName;
    QLabel* lblDeep;
    QLabel* lblOnlyNl;
    QLabel* waitList;
    QPushButton* btnGo;
    QLineEdit* edtName;
    QComboBox* cbKind;
    QPlainTextEdit* memNotes;
    QGroupBox* gbBox;
    QTabWidget* tabs;
    QWidget* tsFirst;
    QWidget* frame;
    QLabel* lblInFrame;
    QDialog* dialog;
    QLabel* lblInDialog;

    // lblDeep sits two levels down inside the group box; out_lblWaitList takes its text from the
    // catalogue; tsFirst has no parent until addTab takes it; frmLeft and frmSettings each have a
    // section of their own.
    TestWindow() {
        win.setObjectName(QStringLiteral("frmMain"));
        win.setWindowTitle(QStringLiteral("Built-in"));
        mniFile = named(win.menuBar()->addMenu(QStringLiteral("File")), "mniFile");
        mniOpen = named(mniFile->addAction(QStringLiteral("Open")), "mniOpen");
        actFind = named(new QAction(QStringLiteral("Find"), &win), "actFind");

        auto* central = named(new QWidget(&win), "pnlMain");
        win.setCentralWidget(central);
        auto* layout = new QVBoxLayout(central);
        lblName = named(new QLabel(QStringLiteral("Name"), central), "lblName");
        btnGo = named(new QPushButton(QStringLiteral("Go"), central), "btnGo");
        edtName = named(new QLineEdit(QStringLiteral("typed"), central), "edtName");
        cbKind = named(new QComboBox(central), "cbKind");
        cbKind->addItems(
            {QStringLiteral("Artist"), QStringLiteral("Title"), QStringLiteral("Year")});
        memNotes = named(new QPlainTextEdit(central), "memNotes");
        memNotes->setPlainText(QStringLiteral("one\ntwo\nthree"));
        gbBox = named(new QGroupBox(QStringLiteral("Box"), central), "gbBox");
        auto* inner = named(new QWidget(gbBox), "pnlInner");
        lblDeep = named(new QLabel(QStringLiteral("Deep"), inner), "lblDeep");
        lblOnlyNl = named(new QLabel(QStringLiteral("Only"), central), "lblOnlyNl");
        waitList = named(new QLabel(QStringLiteral("wait"), central), "out_lblWaitList");
        tabs = named(new QTabWidget(central), "pcPages");
        tsFirst = named(new QWidget, "tsFirst");
        tabs->addTab(tsFirst, QStringLiteral("First"));
        frame = named(new QWidget(central), "frmLeft");
        lblInFrame = named(new QLabel(QStringLiteral("Deck"), frame), "lblInFrame");
        for (QWidget* w : std::initializer_list<QWidget*>{lblName, btnGo, edtName, cbKind, memNotes,
                                                          gbBox, lblOnlyNl, tabs, frame})
            layout->addWidget(w);
        dialog = named(new QDialog(&win), "frmSettings");
        lblInDialog = named(new QLabel(QStringLiteral("Setting"), dialog), "lblInDialog");
    }
};

// Keys take the form Window.Property or Window.Component.Property, with items[n] and lines[n] for
// lists; a backslash-n in a value becomes a line break, as the tooltip check shows.
const QByteArray kEnglish = R"([frmMain]
frmMain.Caption=Main window
frmMain.mniFile.Caption=File
frmMain.mniOpen.Caption=Open...
frmMain.actFind.Caption=Find
frmMain.actFind.ShortCut=F
frmMain.lblName.Caption=Name
frmMain.btnGo.Caption=Go
frmMain.btnGo.Hint=Start the\nsearch
frmMain.cbKind.items[0]=Artist
frmMain.cbKind.items[1]=Title
frmMain.memNotes.lines[0]=First line
frmMain.memNotes.lines[1]=Second line
frmMain.gbBox.Caption=Options
frmMain.lblDeep.Caption=Deep
frmMain.tsFirst.Caption=General
[frmLeft]
frmLeft.lblInFrame.Caption=Left deck
[frmSettings]
frmSettings.Caption=Settings
frmSettings.lblInDialog.Caption=Setting
[frmMessages]
frmMessages.STR_ALL.Caption=All songs
frmMessages.STR_WAITLIST.Caption=Waitlist
)";

// An upper-case section and a lower-case key test case-blind lookup; "\N" tests the escape in
// capitals; items[7] and lines[9] lie past the end; lblInFrame and lblInDialog under frmMain must
// not reach the frame or dialog; an edit's Caption, a button's ShortCut, lblGone and
// STR_NO_SUCH_TEXT must all be passed over. The last line is added as escaped bytes, compared
// below as UTF-8.
const QByteArray kDutch = QByteArray(R"([FRMMAIN]
frmMain.Caption=Hoofdvenster
frmmain.mnifile.caption=Bestand
frmMain.mniOpen.Caption=Openen...
frmMain.actFind.Caption=Zoeken
frmMain.actFind.ShortCut=Z
frmMain.lblName.Caption=Naam
frmMain.lblOnlyNl.Caption=Alleen Nederlands
frmMain.btnGo.Caption=Start
frmMain.btnGo.Hint=Start het\Nzoeken
frmMain.cbKind.items[0]=Artiest
frmMain.cbKind.items[1]=
frmMain.cbKind.items[7]=Bestaat niet
frmMain.memNotes.lines[0]=Eerste regel
frmMain.memNotes.lines[1]=
frmMain.memNotes.lines[9]=Bestaat niet
frmMain.gbBox.Caption=Opties
frmMain.lblDeep.Caption=Diep
frmMain.tsFirst.Caption=Algemeen
frmMain.lblInFrame.Caption=Niet via het hoofdvenster
frmMain.lblInDialog.Caption=Niet via het hoofdvenster
frmMain.edtName.Caption=Een edit heeft geen Caption
frmMain.btnGo.ShortCut=G
frmMain.lblGone.Caption=Bestaat niet
[frmLeft]
frmLeft.lblInFrame.Caption=Linker speler
[frmSettings]
frmSettings.Caption=Instellingen
frmSettings.lblInDialog.Caption=Instelling
[frmMessages]
frmMessages.STR_ALL.Caption=Alles
frmMessages.STR_WAITLIST.Caption=Wachtlijst
frmMessages.STR_NO_SUCH_TEXT.Caption=Bestaat niet
)") + "frmMessages.STR_YES.Caption=J\xc3\xa1\n";

// Puts the catalogue back to the built-in texts, so later tests do not see this test's language.
struct ResetMessagesAfter {
    ~ResetMessagesAfter() { ResetMessages(); }
};

// A language file parsed from memory, for ApplyLanguage without files on disk.
IniFile parsed(const QByteArray& text) {
    IniFile ini;
    ini.loadFromData(text);
    return ini;
}
} // namespace

TEST(IniLang, SwitchingEnglishDutchEnglishOnARealWindow) {
    TestFolder home;
    ResetMessagesAfter reset;
    home.write(QStringLiteral("eng.ini"), kEnglish);
    // The Dutch file's name in capitals: it must be found anyway.
    home.write(QStringLiteral("NED.INI"), kDutch); // found without regard to case
    TestWindow t;
    TLanguage language(&t.win);

    // false asks for Dutch, whose code is "NL"; true asks for English, "ENG".
    language.SetLanguage(false);
    EXPECT_EQ(language.Code(), QStringLiteral("NL"));
    EXPECT_EQ(t.win.windowTitle(), QStringLiteral("Hoofdvenster"));
    EXPECT_EQ(t.mniFile->title(), QStringLiteral("Bestand"));
    EXPECT_EQ(t.mniOpen->text(), QStringLiteral("Openen..."));
    EXPECT_EQ(t.actFind->text(), QStringLiteral("Zoeken"));
    // A ShortCut value becomes Ctrl plus the key of its first character.
    EXPECT_EQ(t.actFind->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(t.lblName->text(), QStringLiteral("Naam"));
    EXPECT_EQ(t.lblOnlyNl->text(), QStringLiteral("Alleen Nederlands"));
    EXPECT_EQ(t.btnGo->text(), QStringLiteral("Start"));
    EXPECT_EQ(t.btnGo->toolTip(), QStringLiteral("Start het\nzoeken"));
    EXPECT_EQ(t.btnGo->shortcut(), QKeySequence()) << "ShortCut is for actions only";
    // items[7] does not add entries; the combo box keeps its three.
    EXPECT_EQ(t.cbKind->count(), 3) << "only existing items";
    EXPECT_EQ(t.cbKind->itemText(0), QStringLiteral("Artiest"));
    // In a combo box an empty value keeps the old text, unlike memo lines below.
    EXPECT_EQ(t.cbKind->itemText(1), QStringLiteral("Title")) << "an empty item keeps its text";
    EXPECT_EQ(t.memNotes->toPlainText(), QStringLiteral("Eerste regel\n\nthree"))
        << "an empty line value empties the line, a missing key keeps it";
    EXPECT_EQ(t.gbBox->title(), QStringLiteral("Opties"));
    EXPECT_EQ(t.lblDeep->text(), QStringLiteral("Diep"));
    EXPECT_EQ(t.tabs->tabText(0), QStringLiteral("Algemeen"));
    // A QLineEdit's text is no Caption: the key is ignored.
    EXPECT_EQ(t.edtName->text(), QStringLiteral("typed"));
    // The frame and the dialog take their own sections only.
    EXPECT_EQ(t.lblInFrame->text(), QStringLiteral("Linker speler"));
    EXPECT_EQ(t.dialog->windowTitle(), QStringLiteral("Instellingen"));
    EXPECT_EQ(t.lblInDialog->text(), QStringLiteral("Instelling"));
    // The catalogue, and the wait list's caption from it.
    EXPECT_EQ(Msg(u"STR_ALL"), QStringLiteral("Alles"));
    EXPECT_EQ(Msg(u"STR_YES"), QString::fromUtf8("J\xc3\xa1"));
    // The wait list label takes STR_WAITLIST from the catalogue, not a frmMain key.
    EXPECT_EQ(t.waitList->text(), QStringLiteral("Wachtlijst"));

    language.SetLanguage(true);
    EXPECT_EQ(language.Code(), QStringLiteral("ENG"));
    EXPECT_EQ(t.win.windowTitle(), QStringLiteral("Main window"));
    EXPECT_EQ(t.mniFile->title(), QStringLiteral("File"));
    EXPECT_EQ(t.actFind->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_EQ(t.btnGo->toolTip(), QStringLiteral("Start the\nsearch"));
    // The Hint sets the status tip as well as the tooltip.
    EXPECT_EQ(t.btnGo->statusTip(), QStringLiteral("Start the\nsearch"));
    EXPECT_EQ(t.cbKind->itemText(1), QStringLiteral("Title"));
    EXPECT_EQ(t.memNotes->toPlainText(), QStringLiteral("First line\nSecond line\nthree"));
    EXPECT_EQ(t.tabs->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(t.lblInFrame->text(), QStringLiteral("Left deck"));
    EXPECT_EQ(Msg(u"STR_ALL"), QStringLiteral("All songs"));
    EXPECT_EQ(t.waitList->text(), QStringLiteral("Waitlist"));
    // What only the Dutch file set stays as it left it.
    EXPECT_EQ(t.lblOnlyNl->text(), QStringLiteral("Alleen Nederlands"));
    EXPECT_EQ(Msg(u"STR_YES"), QString::fromUtf8("J\xc3\xa1"));

    // The same language again loads nothing.
    t.lblName->setText(QStringLiteral("changed by hand"));
    // Asking again for the current language reads nothing, so a text changed by hand survives.
    language.SetLanguage(true);
    EXPECT_EQ(t.lblName->text(), QStringLiteral("changed by hand"));
    // Switching back reloads the file.
    language.SetLanguage(false);
    EXPECT_EQ(t.lblName->text(), QStringLiteral("Naam"));
    // A successful switch writes no log line.
    EXPECT_TRUE(home.read(QStringLiteral("MP3Error.Log")).isEmpty());
}

TEST(IniLang, AMissingFileIsSilentAndLookedForAgain) {
    TestFolder home;
    ResetMessagesAfter reset;
    TestWindow t;
    TLanguage language(&t.win);
    language.SetLanguage(true);
    // Without eng.ini the code stays empty and no texts change.
    EXPECT_EQ(language.Code(), QString());
    EXPECT_EQ(t.mniFile->title(), QStringLiteral("File"));
    EXPECT_EQ(t.waitList->text(), QStringLiteral("wait"));
    // A missing file is not an error: no log file is even created.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("MP3Error.Log"))));

    home.write(QStringLiteral("eng.ini"), "[frmMain]\nfrmMain.mniFile.Caption=&File\n");
    // A missing file is not remembered: the next call finds the one written since.
    language.SetLanguage(true);
    EXPECT_EQ(language.Code(), QStringLiteral("ENG"));
    // The ampersand is stored as written.
    EXPECT_EQ(t.mniFile->title(), QStringLiteral("&File"));
    // Without a catalogue section the wait list shows the built-in text.
    EXPECT_EQ(t.waitList->text(), QStringLiteral("Waitlist"));
}

TEST(IniLang, AnUnreadableFileIsLoggedAndLookedForAgain) {
    TestFolder home;
    TestWindow t;
    TLanguage language(&t.win);
    // A file whose reading fails even for a privileged user.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/proc/self/mem"), home.file(QStringLiteral("ned.ini"))));
    language.SetLanguage(false);
    // On a failed read no language is taken on.
    EXPECT_EQ(language.Code(), QString());
    const QString log = QString::fromUtf8(home.read(QStringLiteral("MP3Error.Log")));
    EXPECT_TRUE(log.contains(QStringLiteral(": SetLanguage : ned.ini : Cannot read ")))
        << log.toStdString();
    // One line for one failure.
    EXPECT_EQ(log.count(QLatin1Char('\n')), 1);
}

TEST(IniLang, TheWaitListCaptionCanBeHandedToACallback) {
    TestFolder home;
    ResetMessagesAfter reset;
    home.write(QStringLiteral("ned.ini"), kDutch);
    TestWindow t;
    TLanguage language(&t.win);
    QStringList captions;
    // With a callback set, the caption goes to it instead of the label.
    language.SetWaitListCaption([&](const QString& text) { captions << text; });
    language.SetLanguage(false);
    // Called once, with the Dutch catalogue's text.
    EXPECT_EQ(captions, QStringList{QStringLiteral("Wachtlijst")});
    EXPECT_EQ(t.waitList->text(), QStringLiteral("wait"));
}

// Capital letters and digits give Ctrl plus their own key; other characters give a key chosen by
// their character code; some characters give none; empty or blank values leave the action's
// shortcut alone.
TEST(IniLang, ShortCutsAreCtrlPlusTheKeyOfTheFirstCharacter) {
    const struct {
        const char* value;
        const char* expected; // empty: the action keeps its shortcut
    } cases[] = {
        // capital letters and digits name their own keys
        {"F", "Ctrl+F"},
        {"Find", "Ctrl+F"},
        {"7", "Ctrl+7"},
        // other characters give the key with their code: F1 to F12, the keypad's digits...
        {"p", "Ctrl+F1"},
        {"{", "Ctrl+F12"},
        {"a", "Ctrl+Num+1"},
        {"!", "Ctrl+PgUp"},
        {".", "Ctrl+Del"},
        // ... or none; values are trimmed, so a space leaves nothing
        {"", ""},
        {" ", ""},
        {";", ""},
        {"\xc3\xa9", ""},
    };
    for (const auto& c : cases) {
        QWidget window;
        window.setObjectName(QStringLiteral("frmMain"));
        auto* action = named(new QAction(&window), "actFind");
        // Ctrl+Q is set first, so "keeps its shortcut" can be seen.
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
        // Applied straight from memory to a one-window list, with no TLanguage or files.
        ApplyLanguage({&window},
                      parsed(QByteArray("[frmMain]\nfrmMain.actFind.ShortCut=") + c.value + "\n"));
        const QKeySequence expected = *c.expected ? QKeySequence(QString::fromLatin1(c.expected))
                                                  : QKeySequence(QStringLiteral("Ctrl+Q"));
        EXPECT_EQ(action->shortcut(), expected) << "value '" << c.value << "'";
    }
}

// The main window's components include menus, actions, nested panels, tab pages and the out_
// label. The frame and the dialog, which have sections of their own, are left out along with their
// children, as are Qt's own qt_ objects.
TEST(IniLang, AWindowsSectionReachesItsOwnPartsOnly) {
    TestWindow t;
    QStringList names;
    for (QObject* o : LanguageComponents(&t.win))
        names << o->objectName();
    for (const char* name :
         {"mniFile", "mniOpen", "actFind", "pnlMain", "lblName", "btnGo", "cbKind", "memNotes",
          "gbBox", "pnlInner", "lblDeep", "tsFirst", "out_lblWaitList"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    for (const char* name : {"frmLeft", "lblInFrame", "frmSettings", "lblInDialog"})
        EXPECT_FALSE(names.contains(QLatin1String(name))) << name;
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith(QLatin1String("qt_"))) << name.toStdString();
    // In creation order: the menu before what was made after it.
    EXPECT_LT(names.indexOf(QStringLiteral("mniFile")), names.indexOf(QStringLiteral("lblName")));
}

TEST(IniLang, EmptyValuesKeepTextsAndWindowsThatDoNotExistArePassedOver) {
    ResetMessagesAfter reset;
    TestWindow t;
    TfrmMessages messages;
    // A null entry in the window list is passed over; the messages form stands for the frmMessages
    // section.
    ApplyLanguage({nullptr, &t.win, &messages},
                  parsed("[frmMain]\nfrmMain.Caption=\nfrmMain.lblName.Caption=\n"
                         "frmMain.btnGo.Hint=\n[frmMessages]\nfrmMessages.STR_ALL.Caption=\n"
                         "frmMessages.STR_NEW_LIST.Caption=Nieuwe lijst\n"));
    // Empty values keep the built-in title and caption.
    EXPECT_EQ(t.win.windowTitle(), QStringLiteral("Built-in"));
    EXPECT_EQ(t.lblName->text(), QStringLiteral("Name"));
    // The empty Hint leaves the tooltip as it was, which was already empty.
    EXPECT_EQ(t.btnGo->toolTip(), QString());
    // An empty catalogue value keeps the built-in text, while a filled one replaces it.
    EXPECT_EQ(Msg(u"STR_ALL"), QStringLiteral("All"));
    EXPECT_EQ(Msg(u"STR_NEW_LIST"), QStringLiteral("Nieuwe lijst"));
}
