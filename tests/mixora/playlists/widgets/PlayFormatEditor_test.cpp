// The play format editor under the offscreen platform: the list commands, the edit panels with
// their refused characters, a drop from the source list, the query builder from the value
// popup, and the test of the next value.
#include "ProgramRandom.h"
#include "ScriptedDialogs.h"
#include "fmPlayFormatEditor.h"
#include "fmQueryBuilder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

// The two text lines give Ochtend, 6:00 to 12:00 with items a=Pop and b=Rock, and Middag, 12:00 to
// 18:00 with item c=Jazz, as the list texts and item values in the tests show. The source
// callbacks feed the source list, where a playlist shows as its id and name joined by " // ".
class PlayFormatEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes whatever ProgramRandom draws repeat from run to run, including the
        // item the test button reports.
        SeedProgramRandom(7);
        for (const char* text :
             {"Ochtend|6:00:00|12:00:00||0|0|0||1899/12/30|1899/12/30|^a|Pop^b|Rock",
              "Middag|12:00:00|18:00:00||0|0|0||1899/12/30|1899/12/30|^c|Jazz"})
            formats.Formats.push_back(TPlayformatList::FromText(QString::fromUtf8(text)));
        editor = std::make_unique<TfrmPlayFormatEditor>(formats);
        editor->Sources.Playlists = [] {
            return QList<QPair<QString, QString>>{{QStringLiteral("101"), QStringLiteral("Rock")}};
        };
        editor->Sources.Genres = [] { return QStringList{"Pop", "Jazz"}; };
        editor->RefreshFormats();
        editor->ShowEditor();
    }
    // A missing name is recorded as a non-fatal failure that names the widget looked for.
    template <typename T> T* child(const char* name) {
        T* found = editor->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QStringList texts(const char* list) {
        QStringList result;
        auto* w = child<QListWidget>(list);
        for (int i = 0; i < w->count(); ++i)
            result << w->item(i)->text();
        return result;
    }
    void trigger(const char* action) { child<QAction>(action)->trigger(); }
    // Reads the model rather than the widgets, as "Description=Value" for each item of the format.
    QStringList itemValues(int format) {
        QStringList values;
        for (const auto& item : formats.Formats[format]->Items)
            values << item->Description + "=" + item->Value;
        return values;
    }

    // The formats ask this clock for the current time, so 14:00 makes Middag the active format and
    // sets the default test moment.
    QDateTime now{QDate(2026, 12, 14), QTime(14, 0)};
    TPlayformats formats{[this] { return now; }, ProgramRandom()};
    ScriptedDialogs dialogs;
    // Declared last, so the editor is destroyed before the formats and the dialogs it was built
    // with.
    std::unique_ptr<TfrmPlayFormatEditor> editor;
};

} // namespace

TEST_F(PlayFormatEditorTest, ShowsTheActiveFormatAndRunsTheListCommands) {
    EXPECT_EQ(texts("lbList"), (QStringList{"Ochtend - Van 6:00:00-12:00:00 (2 items)",
                                            "Middag - Van 12:00:00-18:00:00 (1 item)"}));
    EXPECT_EQ(editor->SelectedFormat(), 1) << "the format active at 14:00";
    EXPECT_EQ(texts("lbGenre"), (QStringList{"All", "Playlist 101 // Rock", "Pop", "Jazz"}));
    EXPECT_EQ(child<QLineEdit>("edtDescription")->text(), "Middag");

    // The copy is appended with its items and marks the formats modified. Moving it up to index 1
    // takes the selection with it.
    trigger("mniFormatCopy");
    ASSERT_EQ(formats.Formats.size(), 3u);
    EXPECT_EQ(formats.Formats[2]->Description, "Kopie van Middag");
    EXPECT_EQ(itemValues(2), QStringList{"c=Jazz"});
    EXPECT_TRUE(formats.Modified);
    trigger("mniFormatUp");
    EXPECT_EQ(formats.Formats[1]->Description, "Kopie van Middag");
    EXPECT_EQ(editor->SelectedFormat(), 1);
    trigger("mniFormatInsert");
    EXPECT_EQ(formats.Formats.back()->Description, "Nieuw");

    // Delete asks with the display text, Cancel being the default; No keeps the format.
    editor->RefreshFormats(0);
    // The answer no keeps the count at 4. The answer yes deletes Ochtend, and the selection stays
    // at index 0, which is now the next format.
    dialogs.answer(false).answer(true);
    trigger("mniFormatDelete");
    EXPECT_EQ(formats.Formats.size(), 4u);
    trigger("mniFormatDelete");
    EXPECT_EQ(dialogs.shown.last(),
              "question: De lijst [Ochtend - Van 6:00:00-12:00:00 (2 items)] verwijderen?");
    EXPECT_EQ(formats.Formats.size(), 3u);
    EXPECT_EQ(editor->SelectedFormat(), 0) << "the next one";

    // Items: insert, copy and paste, move, delete.
    editor->RefreshFormats(1); // Middag
    trigger("mniItemInsert");
    EXPECT_EQ(itemValues(1), (QStringList{"c=Jazz", "Leeg="}));
    // Paste stays disabled until an item has been copied.
    EXPECT_FALSE(child<QAction>("mniItemPaste")->isEnabled());
    child<QListWidget>("lbItems")->setCurrentRow(0);
    trigger("mniItemCopy");
    trigger("mniItemPaste");
    trigger("mniItemUp");
    EXPECT_EQ(itemValues(1), (QStringList{"c=Jazz", "c=Jazz", "Leeg="}));
    child<QListWidget>("lbItems")->setCurrentRow(2);
    // Leeg moves from row 2 to row 1, which is the row the delete then asks about and removes.
    trigger("mniItemUp");
    EXPECT_EQ(itemValues(1), (QStringList{"c=Jazz", "Leeg=", "c=Jazz"}));
    dialogs.answer(true);
    trigger("mniItemDelete");
    EXPECT_EQ(dialogs.shown.last(), "question: Playlist item [Leeg] verwijderen van deze lijst?");
    EXPECT_EQ(itemValues(1), (QStringList{"c=Jazz", "c=Jazz"}));
}

TEST_F(PlayFormatEditorTest, EditPanelsRefuseSeparatorsAndCopyChangesBack) {
    editor->RefreshFormats(0);
    formats.Modified = false;
    // While a panel is open, the format list is disabled. A refused value leaves the panel open
    // and the model unchanged.
    editor->EditFormat();
    EXPECT_TRUE(editor->Editing());
    EXPECT_FALSE(child<QListWidget>("lbList")->isEnabled());
    child<QLineEdit>("edtDescription")->setText("Ochtend|Nacht");
    EXPECT_FALSE(editor->AcceptEdit());
    EXPECT_EQ(dialogs.shown.last(),
              "message: Het teken [|] kan hier niet gebruikt worden: het scheidt de delen van een "
              "speelformat.");
    EXPECT_TRUE(editor->Editing());
    EXPECT_EQ(formats.Formats[0]->Description, "Ochtend");

    child<QLineEdit>("edtDescription")->setText("Vroeg");
    child<QCheckBox>("cbDay6")->setChecked(true);
    child<QCheckBox>("cbWeaverEnabled")->setChecked(true);
    child<QLineEdit>("edtWeaverGenre")->setText("Jingle");
    child<QSpinBox>("spnWeaverMin")->setValue(3);
    child<QSpinBox>("spnWeaverMax")->setValue(5);
    ASSERT_TRUE(editor->AcceptEdit());
    EXPECT_FALSE(editor->Editing());
    const TPlayformatList& f = *formats.Formats[0];
    EXPECT_EQ(f.Description, "Vroeg");
    // Checking cbDay6 stores the days as the text "6".
    EXPECT_EQ(f.Days, "6");
    EXPECT_TRUE(f.WeaverEnabled);
    EXPECT_EQ(f.WeaverGenre, "Jingle");
    EXPECT_EQ(f.WeaverMax, 5);
    EXPECT_TRUE(formats.Modified);

    // Escape discards; an item value keeps its "|" (the stored form of a quote) but not "^".
    formats.Modified = false;
    editor->EditItem();
    child<QLineEdit>("edtItemDescription")->setText("weg");
    // Escape closes the item panel without applying its text and leaves Modified false.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(child<QLineEdit>("edtItemDescription"), &escape);
    EXPECT_FALSE(editor->Editing());
    EXPECT_EQ(formats.Formats[0]->Items[0]->Description, "a");
    EXPECT_FALSE(formats.Modified);
    editor->EditItem();
    child<QLineEdit>("edtItemValue")->setText("x^y");
    // A "^" in the value is refused. The "||" in the next value is kept, and Enter applies it.
    EXPECT_FALSE(editor->AcceptEdit());
    child<QLineEdit>("edtItemValue")->setText("Lower(FILENAME) = 'it||s'");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(child<QLineEdit>("edtItemValue"), &enter);
    EXPECT_FALSE(editor->Editing());
    EXPECT_EQ(formats.Formats[0]->Items[0]->Value, "Lower(FILENAME) = 'it||s'");
    EXPECT_TRUE(formats.Modified);
}

TEST_F(PlayFormatEditorTest, DropFromTheSourceListInsertsAtTheDropRow) {
    // Gives the list a real size, so the rectangle of item 0 and a point near the bottom of the
    // viewport are distinct drop targets.
    editor->resize(900, 500);
    editor->RefreshFormats(0);
    auto* items = child<QListWidget>("lbItems");
    auto* source = child<QListWidget>("lbGenre");
    auto drop = [&](int sourceRow, QPoint at) {
        // The caller owns the mime data that the model returns, so it is deleted once both events
        // have been delivered.
        QMimeData* data = source->model()->mimeData({source->model()->index(sourceRow, 0)});
        // A drop goes to the widget that accepted the drag's entry.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(items->viewport(), &enter);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(items->viewport(), &event);
        delete data;
        return event.isAccepted();
    };
    EXPECT_TRUE(drop(1, items->visualItemRect(items->item(0)).center()));
    // Dropping on item 0 inserts before it. The source text "Playlist 101 // Rock" becomes the
    // value, and "Rock" becomes the description.
    EXPECT_EQ(itemValues(0), (QStringList{"Rock=Playlist 101 // Rock", "a=Pop", "b=Rock"}));
    // A drop below the last row appends.
    EXPECT_TRUE(drop(3, QPoint(5, items->viewport()->height() - 2)));
    EXPECT_EQ(itemValues(0).last(), "Jazz=Jazz");
    EXPECT_TRUE(formats.Modified);
}

TEST_F(PlayFormatEditorTest, QueryBuilderFromTheValuePopupAndTheTest) {
    editor->RefreshFormats(0);
    editor->EditItem();
    auto* value = child<QLineEdit>("edtItemValue");
    for (const auto& [button, expected] :
         {std::pair{"btnOk", "Lower(Genre) in ('pop')"}, std::pair{"btnClear", ""}}) {
        value->setText("Lower(Genre) in ('pop')");
        // The popup is expected to hold 6 actions: the query builder entry, a separator and the
        // four sources.
        emit value->customContextMenuRequested(QPoint(1, 1));
        auto* menu = value->findChild<QMenu*>("pmValue");
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->actions().size(), 2 + 4) << "Querybuilder, a separator, the sources";
        menu->findChild<QAction*>("mniQuerybuilder")->trigger();
        menu->close();
        // The builder must be the active modal widget once trigger returns, so the button click
        // below is what closes it.
        auto* dialog = qobject_cast<TfrmQueryBuilder*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->Condition(), "Lower(Genre) in ('pop')") << "read back";
        dialog->findChild<QPushButton*>(button)->click();
        EXPECT_EQ(value->text(), expected) << button;
        // Flushes deferred deletions, so a menu or dialog scheduled with deleteLater this round is
        // not found again by the next round's lookups.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Manual: the text offered for editing.
    value->setText("Year > '1990'");
    // The queued text answers the builder's input dialog and replaces the value.
    dialogs.answer(QStringLiteral("Year > '2000'"));
    emit value->customContextMenuRequested(QPoint(1, 1));
    value->findChild<QMenu*>("pmValue")->findChild<QAction*>("mniQuerybuilder")->trigger();
    qobject_cast<TfrmQueryBuilder*>(QApplication::activeModalWidget())
        ->findChild<QPushButton*>("btnManual")
        ->click();
    EXPECT_EQ(dialogs.shown.last(), "input: Enter select query.");
    EXPECT_EQ(value->text(), "Year > '2000'");
    editor->CancelEdit();

    // The test runs the selection's question for the test moment.
    child<QPushButton>("btnTest")->click();
    EXPECT_EQ(child<QLabel>("lblTestResult")->text(), "Jazz(c)");
    child<QTimeEdit>("tmTestTime")->setTime(QTime(8, 0));
    child<QPushButton>("btnTest")->click();
    EXPECT_EQ(child<QLabel>("lblTestResult")->text(), "Rock(b)");
}
